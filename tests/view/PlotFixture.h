#pragma once
// Shared pieces of the plot widget tests: a synthetic trace given as plain levels, and a
// shown, ready plot that draws it.
#include <QImage>
#include <QTest>
#include <cstdint>
#include <memory>
#include <vector>

#include "view/TTrcBox.h"

// Plot values (0.001 dB, growing downwards) of a fibre, one point every Spacing positions
// (0.0001 km): a backscatter slope, a non-reflective step, a reflective spike, the fibre end
// and the noise floor.
struct TSyntheticTrace {
  int32_t Spacing = 100;
  std::vector<int32_t> Values;

  static TSyntheticTrace Fibre() {
    TSyntheticTrace t;
    for (int32_t i = 0; i <= 1000; ++i) {
      const int32_t p = i * t.Spacing;
      int32_t v = 2000 + p / 5;
      if (p >= 40000) v += 1500;
      if (p >= 70000 && p < 70300) v -= 3000;
      if (p >= 90000) v = 30000 + (i % 7) * 150;
      t.Values.push_back(v);
    }
    return t;
  }
  int32_t MaxPosition() const { return int32_t(Values.size() - 1) * Spacing; }
  // The value of the point at or before a position, clamped to the trace.
  int32_t ValueAt(int32_t position) const {
    if (Values.empty()) return 0;
    int64_t i = position < 0 ? 0 : int64_t(position) / Spacing;
    if (i >= int64_t(Values.size())) i = int64_t(Values.size()) - 1;
    return Values[size_t(i)];
  }
};

// A top-level plot, shown offscreen, with the trace, its ranges and a black trace line.
struct TPlot {
  std::unique_ptr<TTrcBox> Box;
  TSyntheticTrace Trace = TSyntheticTrace::Fibre();
  int Paints = 0;

  explicit TPlot(QSize size = QSize(640, 480), bool ready = true) : Box(std::make_unique<TTrcBox>()) {
    Box->resize(size);
    Box->MaxZoomScaleX = 1000;
    Box->MaxZoomScaleY = 1000;
    Box->SetOnNeedValueForPosition([this](int32_t p) { return Trace.ValueAt(p); });
    Box->OnPaint = [this](TMarkersBox* sender) { DrawTrace(*sender); };
    Box->SetMinMaxValues(0, Trace.MaxPosition(), 0, 32000);
    Box->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Box.get()));
    if (ready) Box->SetReadyForDrawing(1);
  }

  void DrawTrace(TMarkersBox& box) {
    ++Paints;
    std::vector<QPoint> points;
    for (size_t i = 0; i < Trace.Values.size(); ++i) {
      const int32_t p = int32_t(i) * Trace.Spacing;
      points.emplace_back(TruncToInt(box.PositionToPixel(p)), TruncToInt(box.ValueToPixel(Trace.Values[i])));
    }
    TCanvas& canvas = *box.Canvas();
    const TPen saved = canvas.Pen;
    canvas.Pen = TPen{clBlack, pmCopy, psSolid, 1};
    canvas.Polyline(points.data(), int(points.size()));
    canvas.Pen = saved;
  }

  TMarkersBox& Surface() const { return *Box->MarkersBox; }
  TMarker& Marker(int n) const { return *Box->MarkersBox->GetMarker(n); }
  QImage Image() const { return Box->MarkersBox->Image().copy(); }
  int PixelOf(int32_t position) const { return TruncToInt(Surface().PositionToPixel(position)); }
};

inline int DifferentPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}
