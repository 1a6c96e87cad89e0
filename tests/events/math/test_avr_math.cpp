// The figures of the averaging window from a fixture noise table and a fixture trace: labels,
// plot points, the quantile list, and noise tables that would divide by zero or take the log
// of nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "core/sor/TSorData.h"
#include "view/events/AvrMath.h"

namespace {

// A trace of `points` points 200 time units (about 0.002 km) apart whose point i is -raw(i)/1000 dB.
std::unique_ptr<TSorData> MakeTrace(int32_t points, const std::function<int32_t(int32_t)>& raw) {
  auto t = std::make_unique<TSorData>();
  TSorBlockFixedParameters* f = t->FxdParams;
  f->SetPulseCount(1);
  f->PWU[0] = 100;
  f->DS[0] = 2000000;
  f->NPPW[0] = points;
  f->SetGroupIndex(2.99792458);
  f->AR = points * 200;
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = points;
  g->SF = 1000;
  g->values.resize(points);
  for (int32_t i = 0; i < points; ++i) g->values[i] = static_cast<uint16_t>(raw(i));
  t->DataPts->AddGroup(std::move(g));
  t->DataPts->TSF = 1;
  t->DataPts->TNDP = points;
  t->AfterLoad();
  return t;
}

// -10 dB up to point 150, then -20 dB with one -15 dB peak at point 200.
int32_t FixtureLevel(int32_t i) { return i < 150 ? 10000 : i == 200 ? 15000 : 20000; }

void SetNoiseTable(TSorData& d, uint16_t snl, uint16_t nasf, uint16_t nlsf, const std::vector<TXKMNoiseStep>& steps) {
  TSorBlockXKMParameters& x = *d.XKMParams;
  x.SNL = snl;
  x.NASF = nasf;
  x.NLSF = nlsf;
  x.noiseSteps = steps;
  x.TNL = static_cast<uint16_t>(steps.size());
}

// Four steps: 1, 2, 4 and 8 times the first step's averages, 0.75 dB better each doubling
// (15 x 50 = 750 units of 0.001 dB): the ideal line, at 10 dB to 12.25 dB.
std::unique_ptr<TSorData> FixtureTrace(int32_t points = 300) {
  auto d = MakeTrace(points, FixtureLevel);
  SetNoiseTable(*d, 10000, 4, 50, {{1, 0}, {1, 15}, {2, 15}, {4, 15}});
  d->FxdParams->NAV = 16;
  d->FxdParams->PO = 0;
  return d;
}

TEST(AvrFigures, LabelsOfTheFixtureNoiseTable) {
  auto d = FixtureTrace();
  const TAvrFigures f = AvrFigures(*d, 0.1, 0.2, 480, 625);
  ASSERT_TRUE(f.Done);
  // Levels 10 to 12.25 dB: a 5 dB range centred on them, in whole dB.
  EXPECT_EQ(f.LabelX, "X1 = 1, X2 = 8 rep,   Y1 = 8.00, Y2 = 13.00");
  // ENOB = log2(10^2 / sqrt(min(NAV, NASF) = 4)) = log2(50); dQ = 3 x 0.7526 - 2.25 dB.
  EXPECT_EQ(f.LabelY, "Y0 = 10.00 dB  ENOB = 5.64 dQ = 0.01 dB");
  // P0 at 0.1 km is -10 dB; the strongest level of the second half is the -15 dB peak at 0.4 km.
  EXPECT_EQ(f.LabelDB, "P0 = -10.00 dB, DRs = 2.25 dB, DRp(0.400) = 5.00 dB");
  // 300 points: the 2 highest levels of the last 100 are -15 and -20 dB; the flat line between
  // the markers is at -10 dB.
  EXPECT_EQ(f.LabelDR98, "DR98(-20.00 dB) = 10.00 dB, DR98(+1.5) = 11.50 dB");
}

TEST(AvrFigures, PlotOfTheFixtureNoiseTable) {
  auto d = FixtureTrace();
  // 480 px for log2(8) = 3 doublings (160 px each), 625 px for 5 dB (0.125 px per 0.001 dB).
  const TAvrPlot p = AvrFigures(*d, 0.1, 0.2, 480, 625).Plot;
  ASSERT_TRUE(p.Drawn);
  const std::vector<std::pair<int, int>> curve = {{0, 375}, {160, 281}, {320, 187}, {480, 93}};
  EXPECT_EQ(p.Curve, curve);
  ASSERT_EQ(p.Grid.size(), 12u);
  const int rows[] = {625, 500, 375, 250, 125, 0};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(p.Grid[c].Y1, rows[c]) << c;
    EXPECT_EQ(p.Grid[c].Y2, rows[c]) << c;
    EXPECT_EQ(p.Grid[c].X2, 480) << c;
    EXPECT_EQ(p.Grid[6 + c].X1, 96 * c) << c;
    EXPECT_EQ(p.Grid[6 + c].Y2, 625) << c;
  }
  // The ideal line: 3 x 752.6 units from each end.
  EXPECT_EQ(p.IdealFromLast.X1, 480);
  EXPECT_EQ(p.IdealFromLast.Y1, 93);
  EXPECT_EQ(p.IdealFromLast.X2, 0);
  EXPECT_EQ(p.IdealFromLast.Y2, 375);  // level 9992.3
  EXPECT_EQ(p.IdealFromFirst.X1, 0);
  EXPECT_EQ(p.IdealFromFirst.Y1, 375);
  EXPECT_EQ(p.IdealFromFirst.X2, 480);
  EXPECT_EQ(p.IdealFromFirst.Y2, 92);  // level 12257.7
}

TEST(AvrFigures, NoiseTablesAtTheEdges) {
  struct Case {
    const char* what;
    uint16_t nasf;
    uint16_t lfpo;
    std::vector<TXKMNoiseStep> steps;
    const char* labelX;
    const char* labelY;
    const char* drs;  // P0 + the last level
    bool plotted;
  } cases[] = {
      // NASF comes from the file: 0 gives no count of averages and nothing to divide by.
      {"NASF 0", 0, 0, {{1, 0}, {1, 15}, {2, 15}, {4, 15}}, "X1 = 0, X2 = 0 rep,   Y1 = 8.00, Y2 = 13.00",
       "Y0 = 10.00 dB  ENOB = 0.00", "2.25", false},
      {"same averages first and last", 4, 0, {{2, 0}, {0, 20}}, "X1 = 2, X2 = 2 rep,   Y1 = 8.00, Y2 = 13.00",
       "Y0 = 10.00 dB  ENOB = 5.64", "1.00", false},
      // A range of exactly 5 dB is plotted 10 dB high.
      {"5 dB range", 4, 0, {{1, 0}, {1, 100}}, "X1 = 1, X2 = 2 rep,   Y1 = 7.00, Y2 = 17.00",
       "Y0 = 10.00 dB  ENOB = 5.64 dQ = -4.25 dB", "5.00", true},
      {"laser level", 4, 2500, {{1, 0}, {1, 15}}, "X1 = 1, X2 = 2 rep,   Y1 = 7.00, Y2 = 12.00",
       "Y0 = 7.50 dB / 10.00 dB  ENOB = 5.64 dQ = 0.00 dB", "0.75", true},
      // Fewer averages at the end than at the start: nothing to put on a log axis.
      {"falling averages", 4, 0, {{4, 0}, {-2, 15}}, "X1 = 4, X2 = 2 rep,   Y1 = 7.00, Y2 = 12.00",
       "Y0 = 10.00 dB  ENOB = 5.64", "0.75", false},
      {"no steps", 4, 0, {}, "X1 = 0, X2 = 0 rep,   Y1 = 7.00, Y2 = 12.00", "Y0 = 10.00 dB  ENOB = 5.64", "0.00",
       false},
  };
  for (const Case& c : cases) {
    auto d = FixtureTrace();
    SetNoiseTable(*d, 10000, c.nasf, 50, c.steps);
    d->XKMParams->LFPO = c.lfpo;
    const TAvrFigures f = AvrFigures(*d, 0.1, 0.2, 480, 625);
    ASSERT_TRUE(f.Done) << c.what;
    EXPECT_EQ(f.LabelX, c.labelX) << c.what;
    EXPECT_EQ(f.LabelY, c.labelY) << c.what;
    EXPECT_EQ(f.Plot.Drawn, c.plotted) << c.what;
    EXPECT_EQ(f.LabelDB, "P0 = -10.00 dB, DRs = " + std::string(c.drs) + " dB, DRp(0.400) = 5.00 dB") << c.what;
  }
}

TEST(AvrFigures, AStepBelowTheFirstSitsAtTheAxis) {
  auto d = FixtureTrace();
  // Steps 3, 1, 6: the middle one has fewer averages than the first.
  SetNoiseTable(*d, 10000, 1, 50, {{3, 0}, {-2, 10}, {5, 10}});
  const TAvrPlot p = AvrFigures(*d, 0.1, 0.2, 400, 500).Plot;
  ASSERT_TRUE(p.Drawn);
  ASSERT_EQ(p.Curve.size(), 3u);
  EXPECT_EQ(p.Curve[1].first, 0);
  EXPECT_EQ(p.Curve[2].first, 400);
}

TEST(AvrFigures, ShortTraces) {
  // Fewer than 10 points: nothing changes.
  EXPECT_FALSE(AvrFigures(*MakeTrace(9, FixtureLevel), 0, 0.01, 480, 300).Done);
  // Fewer than 150 points: no 2 % of the last third to take a level from.
  auto d = MakeTrace(149, [](int32_t i) { return 10000 + i * 10; });
  const TAvrFigures f = AvrFigures(*d, 0.02, 0.1, 480, 300);
  ASSERT_TRUE(f.Done);
  EXPECT_EQ(f.LabelDR98, "DR98 = ?, DR98(+1.5) = ?");
  // From 150 points on there is one level in the list.
  EXPECT_NE(Dr98Text(*MakeTrace(150, [](int32_t i) { return 10000 + i * 10; }), 0.02, 0.1).find("DR98(-"),
            std::string::npos);
}

TEST(AvrFigures, DamagedNoiseTableCountIsHeldToItsSteps) {
  auto d = FixtureTrace();
  d->XKMParams->TNL = 65535;  // three steps held, a count from a damaged file
  d->XKMParams->noiseSteps.resize(3);
  const TAvrFigures f = AvrFigures(*d, 0.1, 0.2, 480, 625);
  ASSERT_TRUE(f.Done);
  EXPECT_EQ(f.LabelX, "X1 = 1, X2 = 4 rep,   Y1 = 8.00, Y2 = 13.00");
}

TEST(NoiseSums, SameAsTheBlocksOwnSums) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> step(-128, 127);
  TSorBlockXKMParameters x;
  x.SNL = 30000;
  x.NASF = 3;
  x.NLSF = 300;  // large steps: the 16-bit sums wrap
  for (int i = 0; i < 400; ++i)
    x.noiseSteps.push_back({static_cast<int8_t>(step(random)), static_cast<int8_t>(step(random))});
  x.TNL = 400;
  const TNoiseSums sums(x);
  for (uint32_t n = 0; n <= 402; ++n) {
    uint16_t level = 0;
    int32_t averages = 0;
    x.GetNoiseSum(n, level, averages);
    ASSERT_EQ(sums.Level(n), level) << n;
    ASSERT_EQ(sums.Averages(n), averages) << n;
    ASSERT_EQ(sums.Steps(n), averages / 3) << n;
  }
}

TEST(MergeDescending, KeepsTheHighestWithEqualLevelsInOnePlace) {
  struct Case {
    double v;
    std::vector<double> after;
  } cases[] = {
      {8, {10, 8, 5, 5}},   // equal to an entry: it takes no second place
      {9, {10, 9, 8, 5}},   // in, and of the two equal lowest one goes
      {11, {11, 10, 8, 5}},
      {6, {10, 8, 6, 5}},
      {4, {10, 8, 5, 5}},   // below all: out
      {5, {10, 8, 5, 5}},
  };
  for (const Case& c : cases) {
    std::vector<double> list = {10, 8, 5, 5};
    MergeDescending(list, c.v);
    EXPECT_EQ(list, c.after) << c.v;
  }
  std::vector<double> empty;
  MergeDescending(empty, 3);
  EXPECT_TRUE(empty.empty());
}

}  // namespace

#include "tests/support/SorCorpus.h"

namespace {

TEST(AvrFigures, EveryCorpusTrace) {
  const auto files = sor_corpus::Files();
  if (files.empty()) GTEST_SKIP() << "no SOR corpus";
  int done = 0;
  for (const auto& file : files) {
    TSorData d;
    if (!sor_corpus::Load(file, d)) continue;
    const double start = d.GetStartDistance(), end = d.GetEndDistance();
    const TAvrFigures f = AvrFigures(d, start + (end - start) * 0.1, start + (end - start) * 0.4, 480, 300);
    if (!f.Done) continue;
    ++done;
    EXPECT_EQ(f.LabelX.rfind("X1 = ", 0), 0u) << file;
    EXPECT_EQ(f.LabelDR98.rfind("DR98", 0), 0u) << file;
    for (const auto& [x, y] : f.Plot.Curve) {
      EXPECT_GE(x, 0) << file;
      EXPECT_LE(x, 480) << file;
    }
  }
  EXPECT_GT(done, 0);
}

}  // namespace
