// DrawTrace: the strokes it sends for synthetic traces (recorded), its pixel clamps, the
// colours of embedded reference traces, and what it leaves on a real plot canvas.
#include <gtest/gtest.h>

#include <QTest>
#include <random>
#include <set>

#include "DrawFixture.h"
#include "view/TMarkersBox.h"

using namespace draw_test;

namespace {

// 20 dB everywhere except where `spike` says.
std::unique_ptr<TTrc> FlatTrace(int32_t points, int32_t spikeAt = -1, int32_t spikeRaw = 1000) {
  return MakeTrc(points, [=](int32_t i) { return i == spikeAt ? spikeRaw : 20000; });
}

int32_t EndPosition(const TTrc& trc) { return TruncToInt(trc.Data->GetEndDistance() * 10000); }

// Pixel of a plot value in a view whose Y window is 0..32000 over `height` pixels.
int32_t PixelOfLevel(const TTraceView& v, double dB) {
  return ValueToClampedPixel(v.Map, TruncToInt(v.YValueMin + v.YValueMax - dB * 1000));
}

}  // namespace

TEST(TraceDrawing, PixelsAreHeldInsideTheDrawingRange) {
  TPlotMapping map;  // values map 1:1 to pixels
  map.YBorderMin = 0;
  map.YBorderMax = 100;
  map.Height = 100;
  const std::pair<int32_t, int32_t> cases[] = {
      {50, 50},           {16383, 16383},   {16384, 16383},   {2000000, 16383}, {-16383, -16383},
      {-16384, -16384}, {-16385, -16382}, {-2000000, -16382},
  };
  for (const auto& [value, pixel] : cases) EXPECT_EQ(ValueToClampedPixel(map, value), pixel) << value;
}

TEST(TraceDrawing, ReferenceTracesArePaler) {
  const std::pair<TColor, TColor> cases[] = {
      {0x800000, 0x805656},  // navy: red 86, green 86, blue 128
      {0xFFFFFF, 0xAAAAAA},  // white: 170 each
      {0x000000, 0x565656},  // black: 86 each
      {0x805656, 0x807272},  // once more: paler again
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PalerColor(in), out) << std::hex << in;
}

TEST(TraceDrawing, HiddenTraceOrTraceWithoutPointsSendsNothing) {
  auto hidden = FlatTrace(100);
  hidden->Hidden = 1;
  TTrc empty;
  const TTraceView view = View(0, 2000, 0, 32000, 600, 400);
  EXPECT_TRUE(Strokes(*hidden, view).empty());
  EXPECT_TRUE(Strokes(empty, view).empty());
}

TEST(TraceDrawing, FewPointsInViewAreDrawnPointByPointWithoutTheLastOne) {
  auto trc = MakeTrc(100, [](int32_t i) { return 10000 + 100 * i; });
  const TTraceView view = View(0, EndPosition(*trc), 0, 32000, 600, 400);
  TStrokeRecorder r;
  DrawTraceStrokes(*trc, view, 0, 1000, 10000, r);
  // The index range is 0..99 (the whole trace): a line to each point but the last.
  ASSERT_EQ(r.Lines, 99);
  const auto lines = r.LinePoints();
  for (int i = 0; i < 99; ++i) {
    const TSorData& d = *trc->Data;
    EXPECT_EQ(lines[i].first, TruncToInt(view.Map.PositionToPixel(TruncToInt(d.PointToDistance(i) * 10000)))) << i;
    EXPECT_EQ(lines[i].second, PixelOfLevel(view, d.GetLevel(i))) << i;
  }
  EXPECT_EQ(r.Strokes[1], "M 0," + std::to_string(PixelOfLevel(view, -10.0)));
}

TEST(TraceDrawing, ManyPointsInViewGiveTwoStrokesPerColumn) {
  auto trc = MakeTrc(5000, [](int32_t i) { return 5000 + (i * 7919) % 3000; });
  const TTraceView view = View(0, EndPosition(*trc), 0, 32000, 600, 400);
  TStrokeRecorder r;
  DrawTraceStrokes(*trc, view, 0, 1000, 10000, r);
  const auto lines = r.LinePoints();
  ASSERT_EQ(lines.size() % 2, 0u);
  ASSERT_GE(lines.size(), 2u * 590);
  ASSERT_LE(lines.size(), 2u * 600);
  for (size_t k = 0; k < lines.size(); k += 2) {
    EXPECT_EQ(lines[k].first, lines[k + 1].first) << k;
    if (k > 0) { EXPECT_EQ(lines[k].first, lines[k - 1].first + 1) << k; }
  }
  EXPECT_LT(lines.back().first, 600);
}

TEST(TraceDrawing, ASinglePeakShowsInItsOwnColumnOnly) {
  auto trc = FlatTrace(50000, 31234, 1000);  // one point at -1 dB on a -20 dB trace
  const TTraceView view = View(0, EndPosition(*trc), 0, 32000, 800, 400);
  TStrokeRecorder r;
  DrawTraceStrokes(*trc, view, 0, 1000, 10000, r);
  const int32_t flat = PixelOfLevel(view, -20.0), peak = PixelOfLevel(view, -1.0);
  const int32_t peakColumn = TruncToInt(view.Map.PositionToPixel(TruncToInt(trc->Data->PointToDistance(31234) * 10000)));
  std::set<int> columnsAtPeak;
  for (const auto& [x, y] : r.LinePoints()) {
    if (y == peak) {
      columnsAtPeak.insert(x);
    } else {
      EXPECT_EQ(y, flat) << x;
    }
  }
  // The peak's point falls into the column left or right of its own pixel, by the rule
  // that a column takes the points up to its right half.
  ASSERT_EQ(columnsAtPeak.size(), 1u);
  EXPECT_NEAR(*columnsAtPeak.begin(), peakColumn, 1);
}

TEST(TraceDrawing, ATraceStartingInsideTheViewRisesFromTheBottomEdge) {
  auto trc = FlatTrace(100);
  const TTraceView view = View(-500, EndPosition(*trc), 0, 32000, 600, 400);
  const auto strokes = Strokes(*trc, view);
  ASSERT_GE(strokes.size(), 3u);
  const int x0 = TruncToInt(view.Map.PositionToPixel(0));
  EXPECT_EQ(strokes[1], "M " + std::to_string(x0) + ",400");
  EXPECT_EQ(strokes[2], "L " + std::to_string(x0) + "," + std::to_string(PixelOfLevel(view, -20.0)));
}

TEST(TraceDrawing, EmbeddedReferenceTracesFollowInPalerShades) {
  auto trc = FlatTrace(100);
  TSorData inner, innermost;
  FillTrace(innermost, 60, [](int32_t) { return 25000; });
  FillTrace(inner, 80, [](int32_t) { return 22000; });
  Embed(inner, innermost);
  Embed(*trc->Data, inner);
  // A "SOR" item that is not first is not drawn, nor an item of another content type.
  auto* other = new TEmbData1E();
  other->SetDescription("RAW");
  trc->Data->EmbData->AddItem(other);

  const TTraceView view = View(0, EndPosition(*trc), 0, 32000, 600, 400);
  std::vector<std::string> colours;
  std::set<int> rows;
  TStrokeRecorder r;
  DrawTraceStrokes(*trc, view, 0, 1000, 10000, r);
  for (const std::string& s : r.Strokes)
    if (s[0] == 'C') colours.push_back(s);
  for (const auto& p : r.LinePoints()) rows.insert(p.second);
  EXPECT_EQ(colours, (std::vector<std::string>{"C 800000", "C 805656", "C 807272"}));
  EXPECT_EQ(rows, (std::set<int>{PixelOfLevel(view, -20), PixelOfLevel(view, -22), PixelOfLevel(view, -25)}));
}

TEST(TraceDrawing, ReadsTheTraceItselfNotACopy) {
  // Levels lent to a trace (as the event search lends its decoded levels) are never copied
  // with it: drawing that shows them read the trace in place.
  auto trc = FlatTrace(100);
  std::vector<double> lent(100, -7.0);
  trc->Data->decoded = lent.data();
  trc->Data->decodedCount = 100;
  const TTraceView view = View(0, EndPosition(*trc), 0, 32000, 600, 400);
  TStrokeRecorder r;
  DrawTraceStrokes(*trc, view, 0, 1000, 10000, r);
  ASSERT_GT(r.Lines, 0);
  for (const auto& p : r.LinePoints()) EXPECT_EQ(p.second, PixelOfLevel(view, -7.0));
  trc->Data->decoded = nullptr;
  trc->Data->decodedCount = 0;
}

// Golden strokes of one small trace at three zooms: the whole trace point by point, the
// whole trace in four columns, and a window over points 3 to 8 with a shift.
TEST(TraceDrawing, GoldenStrokesOfASmallTraceAtThreeZooms) {
  const int32_t raw[12] = {3000, 3200, 3400, 9000, 3800, 4000, 4200, 12000, 12100, 30000, 29000, 31000};
  auto trc = MakeTrc(12, [&](int32_t i) { return raw[i]; }, 0x008000);
  const int32_t end = EndPosition(*trc);
  ASSERT_EQ(end, 240);  // 12 points 0.002 km apart

  EXPECT_EQ(Strokes(*trc, View(0, end, 0, 32000, 48, 32)),
            (std::vector<std::string>{"C 008000", "M 0,3", "L 0,3", "L 4,3", "L 8,3", "L 12,9", "L 16,3",
                                      "L 20,4", "L 24,4", "L 28,12", "L 32,12", "L 36,30", "L 40,29"}));
  EXPECT_EQ(Strokes(*trc, View(0, end, 0, 32000, 4, 32)),
            (std::vector<std::string>{"C 008000", "M 0,3", "L 0,3", "L 0,3", "L 1,3", "L 1,9", "L 2,3",
                                      "L 2,4", "L 3,12", "L 3,30"}));
  trc->Shift = 1000;  // 1 dB down
  EXPECT_EQ(Strokes(*trc, View(60, 160, 0, 32000, 50, 32)),
            (std::vector<std::string>{"C 008000", "M -20,4", "L -20,4", "L -10,4", "L 0,10", "L 10,4",
                                      "L 20,5", "L 30,5", "L 40,13", "L 50,13"}));
}

TEST(TraceDrawing, OnThePlotCanvasInTheTraceColourWithThePenKept) {
  TMarkersBox box(nullptr, 4);
  box.resize(300, 200);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  auto trc = MakeTrc(3000, [](int32_t i) { return 3000 + i * 5; }, 0x0000FF);
  // As a trace window sets it: levels from the bottom (-32 dB) up to 0 dB.
  box.SetValueRect({0, -32000, EndPosition(*trc), 0});
  box.SetBorderRect({0, -32000, EndPosition(*trc), 0});
  box.Repaint();
  const TPen before{0x123456, pmXor, psDot, 3};
  box.Canvas()->Pen = before;

  DrawTrace(nullptr, trc.get(), &box, 0, 1000, 10000);
  EXPECT_EQ(box.Canvas()->Pen, before);

  TStrokeRecorder r;
  TTraceView view;
  view.Map = box.Mapping();
  view.YValueMin = -32000;
  view.YValueMax = 0;
  DrawTraceStrokes(*trc, view, 0, 1000, 10000, r);
  const QImage image = box.Image();
  int hits = 0;
  for (const auto& [x, y] : r.LinePoints())
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && ColorFromRgb(image.pixel(x, y)) == 0x0000FF)
      ++hits;
  // Every stroke end lies on the drawn line (the very last one is left out by the pen).
  EXPECT_GE(hits, int(r.LinePoints().size()) - 2);

  // Nothing for a hidden trace: the picture stays as it was.
  const QImage drawn = box.Image().copy();
  trc->Hidden = 1;
  trc->Color = 0x00FF00;
  DrawTrace(nullptr, trc.get(), &box, 0, 1000, 10000);
  DrawTrace(nullptr, nullptr, &box, 0, 1000, 10000);
  DrawTrace(nullptr, trc.get(), nullptr, 0, 1000, 10000);
  EXPECT_EQ(box.Image(), drawn);
}

// The column search and the scan over stored values are fast paths: they must give exactly
// what the plain point-by-point rule gives.
TEST(TraceDrawing, ColumnSearchFindsWhatAWalkFinds) {
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    const int32_t last = int32_t(random() % 300);
    const int32_t v = last ? int32_t(random() % last) : 0;
    const int32_t cut = v + int32_t(random() % (last - v + 2));  // the run ends here
    auto in = [&](int32_t i) { return i < cut; };
    EXPECT_EQ(EndOfColumn(v, last, true, in), EndOfColumn(v, last, false, in)) << v << " " << last << " " << cut;
  }
}

TEST(TraceDrawing, StoredValuesAndLentLevelsDrawTheSame) {
  std::mt19937 random(11);
  auto trc = MakeTrc(20000, [&](int32_t) { return int32_t(random() % 40000); });
  // The same levels lent as decoded numbers take the plain path through GetLevel.
  std::vector<double> lent(20000);
  for (int32_t i = 0; i < 20000; ++i) lent[i] = trc->Data->GetLevel(i);
  for (const TTraceView& view : {View(0, EndPosition(*trc), -40000, 0, 733, 300, -40000, 0),
                                 View(1234, 23456, -30000, -5000, 1920, 1000, -40000, 0)}) {
    const auto fast = Strokes(*trc, view);
    trc->Data->decoded = lent.data();
    trc->Data->decodedCount = 20000;
    const auto plain = Strokes(*trc, view);
    trc->Data->decoded = nullptr;
    trc->Data->decodedCount = 0;
    EXPECT_GT(fast.size(), 100u);
    EXPECT_EQ(fast, plain);
  }
}

TEST(TraceDrawing, AFallingDistanceIsWalkedPointByPoint) {
  // A broken file with a negative spacing: the search's premise fails, so the columns are
  // walked; drawing still ends and stays inside the plot.
  auto trc = FlatTrace(5000);
  EXPECT_TRUE(DistanceGrowsWithPoints(*trc->Data));
  trc->Data->FxdParams->DS[0] = -2000000;
  EXPECT_FALSE(DistanceGrowsWithPoints(*trc->Data));
  TStrokeRecorder r;
  DrawTraceStrokes(*trc, View(-100000, 0, 0, 32000, 600, 400), 0, 1000, 10000, r);
  for (const auto& [x, y] : r.LinePoints()) EXPECT_LT(x, 600);
}
