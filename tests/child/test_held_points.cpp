// Traces whose segments count fewer points (NPPW) than their data points block holds, opened in
// a trace window: the view spans every point held, the trace is drawn over its whole length,
// and the markers reach its end. Grabs go into the test's own temporary folder.
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ChildFixture.h"
#include "tests/support/SorCorpus.h"
#include "tests/support/TempDir.h"

using namespace child_test;

namespace {

// The rows holding the trace's colour in column x of the image, top to bottom.
std::vector<int> InkRows(const QImage& image, int x, TColor color) {
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y)
    if (ColorFromRgb(image.pixel(x, y)) == color) rows.push_back(y);
  return rows;
}

// The plot's columns (in window coordinates) holding the trace's colour.
struct Ink {
  int left = 0, width = 0;      // the plot inside the window
  std::vector<int> columns;     // window columns with ink inside the plot
};

Ink PlotInk(TfrmChild& window, const QImage& image, TColor color) {
  Ink ink;
  QWidget* plot = window.TrcBox->MarkersBox;
  ink.left = plot->mapTo(&window, QPoint(0, 0)).x();
  ink.width = plot->width();
  for (int x = ink.left; x < ink.left + ink.width && x < image.width(); ++x)
    if (!InkRows(image, x, color).empty()) ink.columns.push_back(x);
  return ink;
}

// A window of its own fake main window at 900 x 560 showing trc fitted.
struct TShownTrace {
  TFakeMain main;
  TfrmChild window{main};
  TTrc* trace = nullptr;
  explicit TShownTrace(std::unique_ptr<TTrc> trc) {
    window.resize(900, 560);
    window.show();
    trace = trc.release();
    window.AddTrace(trace, true);
    window.FitView(true);
    window.TrcBox->Repaint();
  }
};

}  // namespace

// NPPW 10 over 5002 points falling 1 dB per 1000 points: the view reaches the 5002nd point's
// distance, and the trace falls across the plot instead of lying flat with its points piled at
// the end.
TEST(ChildHeldPoints, ShortSegmentCountIsDrawnOverItsWholeLength) {
  auto trc = draw_test::MakeTrc(5002, [](int32_t i) { return 3000 + i; });
  trc->Data->FxdParams->NPPW[0] = 10;
  trc->Data->SetBottomLevel(-12);
  EXPECT_EQ(trc->Data->FxdParams->GetPointCount(), 5002);
  TShownTrace shown(std::move(trc));
  const TSorData& d = *shown.trace->Data;
  EXPECT_NEAR(shown.window.TrcBox->GetXValueMax() * 0.0001, d.GetEndDistance(), 0.01);
  EXPECT_GT(d.GetEndDistance(), 9.9);  // 5002 points 200 time units apart

  TTempDir dir;
  const QImage image = shown.window.grab().toImage();
  ASSERT_TRUE(image.save(QString::fromStdString(dir.File("held_points_crafted.png")), "PNG"));
  const Ink ink = PlotInk(shown.window, image, shown.trace->Color);
  ASSERT_FALSE(ink.columns.empty());
  EXPECT_GT(ink.columns.back(), ink.left + ink.width * 9 / 10);
  // A quarter and three quarters along the plot, the trace lies 2.5 dB apart: well apart on
  // the screen (the points piled at the end would leave both at the first points' level).
  const std::vector<int> q1 = InkRows(image, ink.left + ink.width / 4, shown.trace->Color);
  const std::vector<int> q3 = InkRows(image, ink.left + ink.width * 3 / 4, shown.trace->Color);
  ASSERT_FALSE(q1.empty());
  ASSERT_FALSE(q3.empty());
  EXPECT_GT(q3.front() - q1.back(), 40);
  std::printf("plot %d px from %d; ink in %zu columns, the last at %d; ink rows %d (a quarter along) and %d "
              "(three quarters); view to %.4f km\n",
              ink.width, ink.left, ink.columns.size(), ink.columns.back(), q1.back(), q3.front(),
              shown.window.TrcBox->GetXValueMax() * 0.0001);

  // The markers pushed to the right: the rightmost reaches the last point's distance.
  TMarkersBox& markers = *shown.window.TrcBox->MarkersBox;
  markers.ShiftMarkers(shown.window.TrcBox->GetXValueMax());
  int32_t rightmost = 0;
  for (int n = 0; n < 8; ++n)
    if (const TMarker* m = markers.GetMarker(n)) rightmost = std::max(rightmost, m->GetPosition());
  EXPECT_NEAR(rightmost * 0.0001, d.PointToDistance(5001), 0.05);
}

// The corpus file with NPPW 37503 over 38029 points, drawn fitted: trace ink far beyond the
// first half of the plot, up to its right end where the points past NPPW lie side by side.
TEST(ChildHeldPoints, CorpusFileIsDrawnOverItsWholeLength) {
  std::filesystem::path file;
  for (const auto& p : sor_corpus::Files())
    if (p.filename().string().find("otdrparser__issue14") != std::string::npos) file = p;
  if (file.empty()) GTEST_SKIP() << "no SOR corpus at " << QV_SOR_CORPUS;
  auto trc = std::make_unique<TTrc>(file.c_str());
  ASSERT_TRUE(sor_corpus::Load(file, *trc->Data));
  trc->Data->AfterLoad();
  EXPECT_EQ(trc->Data->FxdParams->GetPointCount(), 38029);
  TShownTrace shown(std::move(trc));
  const TSorData& d = *shown.trace->Data;
  // The view ends where 38029 points of 100 time units end (the file's AO and user offset are 0).
  ASSERT_EQ(d.FxdParams->AO, 0);
  ASSERT_EQ(d.GenParams->UO, 0);
  const double end = TimeToDistance(38029 * 100.0, d.FxdParams->GetGroupIndex());
  EXPECT_NEAR(shown.window.TrcBox->GetXValueMax() * 0.0001, end, 0.05);
  EXPECT_NEAR(d.GetEndDistance(), end, 1e-9);

  TTempDir dir;
  const QImage image = shown.window.grab().toImage();
  ASSERT_TRUE(image.save(QString::fromStdString(dir.File("held_points_corpus.png")), "PNG"));
  const Ink ink = PlotInk(shown.window, image, shown.trace->Color);
  ASSERT_FALSE(ink.columns.empty());
  const int half = ink.left + ink.width / 2;
  const auto beyondHalf = std::count_if(ink.columns.begin(), ink.columns.end(), [&](int x) { return x > half; });
  EXPECT_GT(beyondHalf, ink.width * 45 / 100);
  // Ink reaches the plot's right end column by column (the points past NPPW lie there).
  const int tail = ink.left + ink.width * 987 / 1000;
  const auto tailColumns = std::count_if(ink.columns.begin(), ink.columns.end(), [&](int x) { return x >= tail; });
  EXPECT_GE(tailColumns, 5);
  std::printf("plot %d px from %d; ink in %zu columns, %ld beyond half, %ld in the last 1.3 %%; view to %.4f km, "
              "trace to %.4f km\n",
              ink.width, ink.left, ink.columns.size(), static_cast<long>(beyondHalf), static_cast<long>(tailColumns),
              shown.window.TrcBox->GetXValueMax() * 0.0001, d.GetEndDistance());
}
