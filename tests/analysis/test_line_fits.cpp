// Line fits, line end levels, reflection heights, the splice reflectance and the level scans.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/analysis/AutoCalc.h"
#include "tests/analysis/AnalysisTestSupport.h"
#include "trace/TrcCalc.h"

using analysis_test::Layout;
using analysis_test::Levels;
using analysis_test::MakeTrace;

namespace {

TEST(LineFitPoints, ExactLinesGiveTheirSlopeAndEndLevels) {
  struct Case {
    const char* name;
    double start;     // dB at point 0
    double perPoint;  // dB per point (negative falls)
    int32_t a, b;
    int32_t ao, uo;
  } cases[] = {
      {"flat", -12.0, 0.0, 10, 90, 0, 0},
      {"falling", -5.0, -0.004, 0, 200, 0, 0},
      {"rising", -30.0, 0.011, 17, 20, 0, 0},  // three points, the fewest that fit
      {"steep", -2.0, -0.25, 50, 150, 0, 0},
      {"with offsets", -5.0, -0.003, 33, 170, 4321, -777},
  };
  for (const Case& c : cases) {
    Layout l;
    l.offset = c.ao;
    l.userOffset = c.uo;
    auto t = MakeTrace(Levels(200, [&](int32_t i) { return c.start + c.perPoint * i; }), l);
    double rms = -1, la = 0, lb = 0;
    ASSERT_EQ(LineFitPoints(t.get(), c.a, c.b, rms, la, lb), 1) << c.name;
    EXPECT_NEAR(la, c.start + c.perPoint * c.a, 1e-9) << c.name;
    EXPECT_NEAR(lb, c.start + c.perPoint * c.b, 1e-9) << c.name;
    EXPECT_NEAR((lb - la) / (c.b - c.a), c.perPoint, 1e-12) << c.name;
    EXPECT_NEAR(rms, 0, 1e-9) << c.name;
  }
}

TEST(LineFitPoints, RmsIsTheScatterAboutTheLine) {
  // A falling line with every other point 0.02 dB high: the fit runs through the middle,
  // 0.01 dB from every point.
  auto t = MakeTrace(Levels(400, [](int32_t i) { return -8.0 - 0.002 * i + (i % 2 ? 0.02 : 0.0); }));
  double rms = 0, la = 0, lb = 0;
  ASSERT_EQ(LineFitPoints(t.get(), 100, 300, rms, la, lb), 1);
  EXPECT_NEAR(rms, 0.01, 2e-4);
  EXPECT_NEAR((la - lb) / 200, 0.002, 1e-6);
}

TEST(LineFitPoints, RefusesTooFewPointsAndPlacesOutsideTheTrace) {
  auto t = MakeTrace(Levels(50, [](int32_t i) { return -10.0 - 0.01 * i; }));
  struct Case {
    int32_t a, b;
    int expected;
  } cases[] = {
      {10, 12, 0},  // two points
      {10, 10, 0},
      {12, 10, 0},  // reversed
      {-3, 20, 0},  // starts before the data
      {40, 51, 0},  // beyond the point count
      {10, 13, 1},
      {40, 50, 1},  // ends at the point count: fitted over the points held
  };
  for (const auto& c : cases) {
    double rms = 7, la = 7, lb = 7;
    EXPECT_EQ(LineFitPoints(t.get(), c.a, c.b, rms, la, lb), c.expected) << c.a << ".." << c.b;
    if (c.expected == 0) {
      EXPECT_EQ(rms, 7);  // outputs untouched
      EXPECT_EQ(la, 7);
      EXPECT_EQ(lb, 7);
    } else {
      EXPECT_NEAR(la, -10.0 - 0.01 * c.a, 1e-9);
      EXPECT_NEAR(lb, -10.0 - 0.01 * c.b, 1e-9);
    }
  }
}

TEST(LineEndLevels, GivesTheLineAtBothPositionsEitherWayRound) {
  Layout l;
  l.userOffset = 2500;  // positions on the trace's axis, the user offset taken off
  auto t = MakeTrace(Levels(300, [](int32_t i) { return -6.0 - 0.005 * i; }), l);
  const double p1 = t->PointToTime(40), p2 = t->PointToTime(240);
  double l1 = 0, l2 = 0;
  LineEndLevels(t.get(), p1, p2, l1, l2);
  EXPECT_NEAR(l1, -6.0 - 0.005 * 40, 1e-9);
  EXPECT_NEAR(l2, -6.0 - 0.005 * 240, 1e-9);
  double r1 = 0, r2 = 0;
  LineEndLevels(t.get(), p2, p1, r1, r2);
  EXPECT_NEAR(r1, l2, 1e-9);
  EXPECT_NEAR(r2, l1, 1e-9);
}

TEST(HeightFromReflectance, InvertsTheReflectanceFormula) {
  // R = BC + 10 log10(w) is the reflectance of a peak whose power doubles: 5 log10 2 dB.
  EXPECT_NEAR(HeightFromReflectance(-80 + 10 * std::log10(100.0), 100, -80), 5 * std::log10(2.0), 1e-12);
  struct Case {
    double h, w, bc;
  } cases[] = {{0.05, 10, -80}, {0.5, 100, -79.4}, {3.0, 1000, -81}, {12.0, 20000, -75}};
  for (const auto& c : cases) {
    double r = ReflectanceFromHeight(c.h, c.w, c.bc);
    EXPECT_NEAR(HeightFromReflectance(r, c.w, c.bc), c.h, 1e-9) << c.h;
  }
  EXPECT_EQ(HeightFromReflectance(-40, 0, -80), 0);  // no pulse: no height
  EXPECT_EQ(HeightFromReflectance(-40, -5, -80), 0);
}

TEST(TraceHeightForReflectance, UsesThePulseAndBackscatterOfTheTrace) {
  Layout l;
  l.pulseNs = 1000;
  auto t = MakeTrace(Levels(100, [](int32_t) { return -10.0; }), l);
  t->FxdParams->SetBackscatter(-78.5);
  EXPECT_NEAR(TraceHeightForReflectance(t.get(), t->PointToTime(20), -45), HeightFromReflectance(-45, 1000, -78.5),
              1e-12);
}

TEST(SpliceReflectance, ReadsTheHeightAboveTheLineAfterTheSplice) {
  // 100 ns pulse over 100 time units a point: five points. A splice at point 100 with 0.1 dB
  // loss, and a peak 0.3 dB above the fibre over the first pulse length after it.
  const int32_t a = 100, c = 120;
  const double loss = 0.1, peak = 0.3;
  auto level = [&](int32_t i) { return i <= a ? -10.0 : (i < a + 5 ? -10.0 - loss + peak : -10.0 - loss); };
  auto t = MakeTrace(Levels(300, level));
  // The line falls by the loss over the pulse (d = loss / 5 per point); the points 1..4 after
  // a stand above it by peak - loss + j d on average.
  double h = 0;
  for (int j = 1; j < 5; ++j) h += level(a + j) - level(a) + j * (loss / 5);
  h /= 4;
  double r = SpliceReflectance(t.get(), a, level(a), c, level(c), loss);
  EXPECT_NEAR(r, EventReflectance(t.get(), t->PointToTime(a), h), 1e-9);
  EXPECT_GT(r, t->FxdParams->GetBackscatter());
}

TEST(SpliceReflectance, CannotBeFormedForShortPulsesOrAnEmptyStretch) {
  Layout shortPulse;
  shortPulse.pulseNs = 10;  // 50 time units: half a point
  auto t = MakeTrace(Levels(100, [](int32_t) { return -10.0; }), shortPulse);
  EXPECT_EQ(SpliceReflectance(t.get(), 10, -10, 40, -10, 0.1), 0);
  auto u = MakeTrace(Levels(100, [](int32_t) { return -10.0; }));
  EXPECT_EQ(SpliceReflectance(u.get(), 40, -10, 40, -10, 0.1), 0);
  EXPECT_EQ(SpliceReflectance(u.get(), 41, -10, 40, -10, 0.1), 0);
}

TEST(LevelScans, FirstAndLastPointAbove) {
  // Levels -20 everywhere but -5 at points 10 and 30.
  auto t = MakeTrace(Levels(50, [](int32_t i) { return i == 10 || i == 30 ? -5.0 : -20.0; }));
  struct Case {
    int32_t i;
    double v;
    int32_t first, last;
  } cases[] = {
      {0, -10, 10, -1},    {10, -10, 10, 10}, {11, -10, 30, 10},  {31, -10, 50, 30},
      {49, -1, 50, -1},    // above everything: the point count, and -1
      {-7, -10, 10, -1},   // before the data: only data points count
      {900, -10, 50, 30},  // past the data
      {0, -30, 0, 0},      {49, -30, 49, 49},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstPointAbove(t.get(), c.i, c.v), c.first) << c.i << " " << c.v;
    EXPECT_EQ(LastPointAbove(t.get(), c.i, c.v), c.last) << c.i << " " << c.v;
  }
}

}  // namespace
