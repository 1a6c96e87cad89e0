// A corpus trace on the plot with its event annotations, and the overview strip of the
// whole trace with the visible window framed: grabbed to a PNG and checked pixel by pixel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "../support/SorCorpus.h"
#include "../support/TempDir.h"
#include "settings/TTraceColors.h"
#include "view/TMarkersBox.h"
#include "view/TTrcEventInfoDraw.h"
#include "view/TTrcOverview.h"
#include "view/TrcDraw.h"
#include "trace/TTrc.h"

TEST(DrawScreenshot, CorpusTraceWithAnnotationsAndTheOverviewStrip) {
  const auto path =
      std::filesystem::path(QV_SOR_CORPUS) / "JamesHarrison_otdrs__example3-anritsu-accessmastermt9085.sor";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  TTrc trc(path.c_str());
  ASSERT_TRUE(sor_corpus::Load(path, *trc.Data));
  trc.Color = 0x800000;  // the first colour of a trace list: navy
  ASSERT_GE(trc.Data->KeyEvents->events.Count(), 3);
  const TTraceColors colours;
  const TColor eventsColour = colours.GetColor(8), sectionsColour = colours.GetColor(9);

  // The plot as a trace window sets it up: X over the trace, Y from its lowest level to 0 dB,
  // the window from a quarter of the trace to near its end, where its events lie.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* plot = new TMarkersBox(&window, 4);
  plot->setFixedSize(720, 360);
  plot->Color = colours.GetColor(10);
  auto* strip = new QLabel(&window);
  strip->setFixedSize(720, 90);
  layout->addWidget(plot);
  layout->addWidget(strip);
  const int32_t xMax = TruncToInt(trc.Data->GetEndDistance() * 10000);
  const int32_t yMin = TruncToInt(trc.Data->GetBottomLevel() * 1000);
  plot->SetValueRect({0, yMin, xMax, 0});
  const TRect border{xMax / 4, yMin, xMax * 95 / 100, 0};
  plot->SetBorderRect(border);

  TTrcEventInfoDraw info;
  info.Build(&trc);
  std::vector<TEventInfoShow> shown;
  plot->OnBoxPaint = [&](TMarkersBox* box) {
    DrawTrace(nullptr, &trc, box, 0, 1000, 10000);
    info.Setup(box->Canvas(), eventsColour, sectionsColour);
    const TRect client{0, 0, box->width(), box->height()};
    info.Paint(client, box->GetValueRect(), 0, box->GetBorderRect());
    std::vector<TEventInfoItem> items = info.Items;
    shown = LayoutEventInfo(items, client, box->GetValueRect(), 0, box->GetBorderRect());
  };
  plot->SetReadyForDrawing();

  QImage stripImage(720, 90, QImage::Format_RGB32);
  TCanvas stripCanvas;
  stripCanvas.SetImage(&stripImage, nullptr);
  stripCanvas.Brush = TBrush{clWhite, bsSolid};
  TTrcOverview overview;
  overview.SetTarget(&stripCanvas, {0, 0, 720, 90});
  overview.DrawTrace(&trc, nullptr, true, true, true, 0, 1000, 10000, &border);
  overview.DrawEventGlyphs(&trc, true, true);
  strip->setPixmap(QPixmap::fromImage(stripImage));

  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  plot->Repaint();
  TTempDir dir;
  const QString png = QString::fromStdString(dir.File("draw_screenshot.png"));
  ASSERT_TRUE(window.grab().save(png, "PNG"));
  const QImage shot = QImage(png).convertToFormat(QImage::Format_RGB32);
  auto at = [&](QWidget* w, int x, int y) { return ColorFromRgb(shot.pixel(w->mapTo(&window, QPoint(x, y)))); };

  // The trace in nearly every column of the plot.
  int traced = 0;
  for (int x = 0; x < 720; ++x) {
    bool found = false;
    for (int y = 0; y < 360 && !found; ++y) found = at(plot, x, y) == 0x800000;
    traced += found;
  }
  EXPECT_GT(traced, 700);

  // At least two events with their labels, each marker a 21-pixel line in the events colour,
  // and its loss label up and left of it (text is smoothed: counted as pixels that are
  // neither background nor trace).
  int labelled = 0;
  for (size_t k = 0; k < info.Items.size(); ++k) {
    const TEventInfoItem& item = info.Items[k];
    if (item.Kind != eikEvent || shown[k] != eisMarkerAndLabels) continue;
    ++labelled;
    int line = 0;
    for (int y = item.Y - 10; y < item.Y + 10; ++y) line += at(plot, item.X, y) == eventsColour;
    EXPECT_EQ(line, 20) << item.X;
    int label = 0;
    for (int y = std::max(0, item.Y - 40); y < item.Y - 10; ++y)
      for (int x = std::max(0, item.X - 60); x < item.X - 2; ++x) {
        const TColor c = at(plot, x, y);
        label += c != plot->Color && c != 0x800000;
      }
    if (!item.End || item.Reflectance != 0) { EXPECT_GT(label, 5) << item.X; }
  }
  EXPECT_GE(labelled, 2);

  // The strip: the whole trace, and the frame of the visible window (its left edge at 25 %).
  int stripTraced = 0;
  for (int x = 0; x < 720; x += 3)
    for (int y = 0; y < 90; ++y) stripTraced += at(strip, x, y) == 0x800000;
  EXPECT_GT(stripTraced, 200);
  const int frameX = overview.ZoomRect.Left;
  EXPECT_NEAR(frameX, 720 / 4, 2);
  int inverted = 0;
  for (int y = 1; y < 89; ++y) inverted += at(strip, frameX, y) == clBlack || at(strip, frameX, y) == (0x800000 ^ 0xFFFFFF);
  EXPECT_GE(inverted, 30);  // a dotted line: every other pixel
}

// Files whose instruments wrote a user offset: the whole trace on the plot, from its start in
// the launch cable (before 0) to its end, grabbed; the mark of the last key event (the fibre's
// end) stands where the drawn trace falls or rises by a dB or more.
TEST(DrawScreenshot, TheEndMarkOfAFileWithAUserOffsetStandsOnTheTracesEnd) {
  for (const char* name : {"JamesHarrison_otdrs__example1-noyes-ofl280.sor",
                           "JamesHarrison_otdrs__example4-exfo-ftb4ftbx730c-mfdgainer-1550nm.sor",
                           "mjuenema_otdrparser__example.sor"}) {
    SCOPED_TRACE(name);
    const auto path = std::filesystem::path(QV_SOR_CORPUS) / name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    TTrc trc(path.c_str());
    ASSERT_TRUE(sor_corpus::Load(path, *trc.Data));
    ASSERT_NE(trc.Data->GenParams->UO, 0);
    trc.Color = 0x800000;
    const TTraceColors colours;

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* plot = new TMarkersBox(&window, 4);
    plot->setFixedSize(720, 360);
    plot->Color = colours.GetColor(10);
    layout->addWidget(plot);
    const int32_t xMin = TruncToInt(trc.Data->GetStartDistance() * 10000);
    const int32_t xMax = TruncToInt(trc.Data->GetEndDistance() * 10000);
    const int32_t yMin = TruncToInt(trc.Data->GetBottomLevel() * 1000);
    EXPECT_LT(xMin, 0);  // the launch cable, before the launch connector at 0
    plot->SetValueRect({xMin, yMin, xMax, 0});
    plot->SetBorderRect({xMin, yMin, xMax, 0});
    TTrcEventInfoDraw info;
    info.Build(&trc);
    plot->OnBoxPaint = [&](TMarkersBox* box) {
      DrawTrace(nullptr, &trc, box, 0, 1000, 10000);
      info.Setup(box->Canvas(), colours.GetColor(8), colours.GetColor(9));
      info.Paint({0, 0, box->width(), box->height()}, box->GetValueRect(), 0, box->GetBorderRect());
    };
    plot->SetReadyForDrawing();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    plot->Repaint();
    TTempDir dir;
    const QString png = QString::fromStdString(dir.File("offset_trace.png"));
    ASSERT_TRUE(window.grab().save(png, "PNG"));
    const QImage shot = QImage(png).convertToFormat(QImage::Format_RGB32);
    auto at = [&](int x, int y) { return ColorFromRgb(shot.pixel(plot->mapTo(&window, QPoint(x, y)))); };

    // The last event's mark (the events come first in the items, in table order).
    const TEventInfoItem* end = nullptr;
    for (const TEventInfoItem& item : info.Items)
      if (item.Kind == eikEvent) end = &item;
    ASSERT_NE(end, nullptr);
    ASSERT_GE(end->X, 4);
    ASSERT_LT(end->X, 716);
    // The trace's pixels in the columns a few pixels either side of the mark.
    int top = 360, bottom = -1;
    for (int x = end->X - 4; x <= end->X + 4; ++x)
      for (int y = 0; y < 360; ++y)
        if (at(x, y) == 0x800000) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GE(bottom, 0) << "no trace at the mark's column " << end->X;
    const double pixelsPerDb = 360.0 / (-yMin / 1000.0);
    EXPECT_GE(bottom - top, pixelsPerDb) << "mark at column " << end->X;
  }
}
