// Window statistics and level scans of TAuto: scalar helpers, window means and their slide,
// noise-aware means, and the scans for peaks, humps, exits, crossings and settled slopes.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"

using analysis_test::Layout;
using analysis_test::Levels;
using analysis_test::MakeTrace;

namespace {

// A TAuto on a hand-made trace: point count, the bottom of the linear scale at the lowest
// level (as the search sets it) and a given noise floor.
void Attach(TAuto& a, TSorData* t, double noiseFloor) {
  a.trace = t;
  a.pointCount = t->FxdParams->GetPointCount();
  if (t->XKMParams->MAX == 0) t->XKMParams->MAX = static_cast<uint16_t>(SorTrunc(t->DataPts->GetMinLevel() * -1000));
  a.noiseFloor = noiseFloor;
}

TEST(ScalarHelpers, LevelToPowerAndSnrFigure) {
  EXPECT_DOUBLE_EQ(TAuto::LevelToPower(0), 1);
  EXPECT_DOUBLE_EQ(TAuto::LevelToPower(5), 10);
  EXPECT_DOUBLE_EQ(TAuto::LevelToPower(-5), 0.1);
  EXPECT_DOUBLE_EQ(TAuto::LevelToPower(70), std::pow(10.0, 0.2 * 65.535));  // held at 65.535 dB
  EXPECT_DOUBLE_EQ(TAuto::SnrFigure(5, 1), -5 * std::log10(9.0) + 2);
  EXPECT_NEAR(TAuto::SnrFigure(5, 100), TAuto::SnrFigure(5, 1) - 5, 1e-12);
  // Nothing at or below 0 dB above the floor: taken as 0.001 dB.
  EXPECT_DOUBLE_EQ(TAuto::SnrFigure(0, 1), TAuto::SnrFigure(0.001, 1));
  EXPECT_DOUBLE_EQ(TAuto::SnrFigure(-3, 1), TAuto::SnrFigure(0.001, 1));
  EXPECT_DOUBLE_EQ(TAuto::SnrFigure(5, 0), TAuto::SnrFigure(5, 1));  // no points counts as one
}

TEST(ScalarHelpers, PointsForSnr) {
  const double s = TAuto::SnrFigure(0.05, 1);
  struct Case {
    double x;
    int32_t points;
  } cases[] = {
      {s, 1},                   // 10^0 = 1 point
      {s - 2.5, 10},            // 10^1
      {s - 5.0, 100},           // 10^2
      {s + 5, 1},               // a hundredth of a point: rounds up to 1
      {s + 10, 0},              // a ten-thousandth: nothing left to average
      {-1000, 32767},           // held at 32767
  };
  for (const auto& c : cases) EXPECT_EQ(TAuto::PointsForSnr(c.x, 0.05), c.points) << c.x;
}

TEST(ScalarHelpers, NoiseTermNeverFallsBelowItsFloor) {
  EXPECT_NEAR(TAuto::NoiseTerm(0, 1), 5 * std::log10(std::pow(10.0, 0.4) + 1) + 0.002, 1e-12);
  EXPECT_NEAR(TAuto::NoiseTerm(60, 1), 0.002, 1e-9);  // far above the floor
  double previous = 1e9;
  for (double x = -20; x <= 70; x += 0.5) {
    for (int32_t n : {0, 1, 4, 100, 32767}) EXPECT_GE(TAuto::NoiseTerm(x, n), 0.002) << x << " " << n;
    double t = TAuto::NoiseTerm(x, 1);
    EXPECT_LE(t, previous) << x;  // less noise the higher the level
    previous = t;
    EXPECT_LT(TAuto::NoiseTerm(x, 100), TAuto::NoiseTerm(x, 1) + 1e-15);
  }
}

TEST(ScalarHelpers, AdaptiveWindowHalvesBeyondTwentyAndKeepsItsLimits) {
  TAuto a;
  a.noiseFloor = -30;
  const double target = 0.05;
  // A level at which 39.5 points (rounded up: 40) would be wanted.
  const double level = a.noiseFloor + TAuto::SnrFigure(target, 1) - 2.5 * std::log10(39.5);
  ASSERT_EQ(TAuto::PointsForSnr(level - a.noiseFloor, target), 40);
  EXPECT_EQ(a.AdaptiveWindow(level, target, 1, 1000), 30);  // 20 + 20 / 2
  EXPECT_EQ(a.AdaptiveWindow(level, target, 35, 1000), 35);
  EXPECT_EQ(a.AdaptiveWindow(level, target, 1, 25), 25);
  const double twelve = a.noiseFloor + TAuto::SnrFigure(target, 1) - 2.5 * std::log10(11.5);
  EXPECT_EQ(a.AdaptiveWindow(twelve, target, 1, 1000), 12);  // up to 20 as it is
  EXPECT_EQ(a.AdaptiveWindow(-1000, target, 4, 100), 100);   // deep in the noise: the largest
}

TEST(ScalarHelpers, MinLossResolutionFollowsThePulse) {
  for (int16_t pulse : {100, 400, 10000}) {
    Layout l;
    l.pulseNs = pulse;
    auto t = MakeTrace(Levels(10, [](int32_t) { return -10.0; }), l);
    TAuto a;
    a.trace = t.get();
    EXPECT_NEAR(a.MinLossResolution(), 0.5 / std::sqrt(static_cast<double>(pulse)) + 0.002, 1e-15);
  }
}

TEST(WindowMeans, SlidingAgreesWithTakingInFull) {
  // Levels with structure, half of them below the bottom of the linear scale, which stretches
  // them by a scale factor of 2.
  auto t = MakeTrace(Levels(600, [](int32_t i) { return -20.0 + 3 * std::sin(i * 0.07) - 0.01 * i; }));
  t->XKMParams->MAX = 21000;
  t->XKMParams->SetScaleFactor(2);
  TAuto a;
  a.trace = t.get();
  a.pointCount = 600;
  for (int linear : {0, 1}) {
    for (int32_t n : {1, 4, 17}) {
      double m = a.MeanLevel(5, n, linear);
      for (int32_t i = 6; i < 560; ++i) {
        m = a.SlideMean(i, n, linear, m);
        ASSERT_NEAR(m, a.MeanLevel(i, n, linear), 1e-6) << "linear " << linear << " n " << n << " at " << i;
      }
    }
  }
  EXPECT_EQ(a.SlideMean(10, 0, 0, -5), 0);  // a mean of no points
}

TEST(WindowMeans, NearTheNoiseTheLinearMeanIsNotPulledDownByNoiseDips) {
  // Backscatter at -20 dB, then noise jumping between -28 and -42 dB about a floor of -30 dB,
  // then nothing (-55 dB).
  auto t = MakeTrace(Levels(800, [](int32_t i) { return i < 200 ? -20.0 : i < 600 ? (i % 2 ? -42.0 : -28.0) : -55.0; }));
  TAuto a;
  Attach(a, t.get(), -30);
  EXPECT_NEAR(a.MeanLevel(300, 10, 0), -35.0, 1e-9);  // dB: biased low by the dips
  EXPECT_NEAR(a.MeanLevel(300, 10, 1), -55 + 5 * std::log10((std::pow(10.0, 27 / 5.0) + std::pow(10.0, 13 / 5.0)) / 2),
              1e-9);
  EXPECT_GT(a.MeanLevel(300, 10, 1), -30);
  // A walk for -34 dB goes over to linear means near the floor, so the noise does not stop it
  // (a dB mean of the noise is -35): it stops where the trace really drops.
  const int32_t exit = a.FindLevelExit(0, -34, 10);
  EXPECT_GE(exit, 590);
  EXPECT_LE(exit, 600);
  // Pointwise the first dip stops it.
  EXPECT_EQ(a.FindLevelExit(0, -34, 1), 201);
}

TEST(WindowMeans, WindowSlope) {
  auto t = MakeTrace(Levels(500, [](int32_t i) { return -5.0 - 0.004 * i; }));
  TAuto a;
  Attach(a, t.get(), -60);
  EXPECT_NEAR(a.WindowSlope(100, 300, 20), 0.004, 1e-12);
  EXPECT_NEAR(a.WindowSlope(100, 300, 20, 1), 0.004, 1e-4);
  EXPECT_EQ(a.WindowSlope(100, 140, 20), 0);  // no longer than twice the window
  EXPECT_EQ(a.WindowSlope(100, 139, 20), 0);
  EXPECT_EQ(a.WindowSlope(100, 300, 0), 0);
  EXPECT_EQ(a.WindowSlope(300, 100, 20), 0);
}

TEST(WindowMeans, FitSegmentLineTakesTheLineThroughItsStretch) {
  auto t = MakeTrace(Levels(500, [](int32_t i) { return -5.0 - 0.004 * i; }));
  TAuto a;
  Attach(a, t.get(), -60);
  TEventLine s;
  s.start = a.Distance(100);
  s.end = a.Distance(400);
  a.FitSegmentLine(s);
  // The ends are taken at whole positions: within a hundredth of a point of the line.
  EXPECT_NEAR(s.startLevel, -5.0 - 0.004 * 100, 1e-4);
  EXPECT_NEAR(s.endLevel, -5.0 - 0.004 * 400, 1e-4);
  EXPECT_NEAR(s.Slope(), 0.004 * 300 / (s.end - s.start), 1e-3);
  TEventLine empty;
  EXPECT_EQ(empty.Slope(), 0);
}

TEST(LevelScans, ExtremesPeaksAndHumps) {
  // Two peaks (-15 at 20, -16 at 70) with a valley of -22 at 40 on a -20 dB floor.
  auto t = MakeTrace(Levels(100, [](int32_t i) {
    return i == 20 ? -15.0 : i == 70 ? -16.0 : i == 40 ? -22.0 : i == 41 ? -22.0 : -20.0;
  }));
  TAuto a;
  Attach(a, t.get(), -60);
  int32_t at = -1;
  EXPECT_EQ(a.MaxLevelAt(0, 100, at), -15.0);
  EXPECT_EQ(at, 20);
  EXPECT_EQ(a.MinLevelAt(0, 100, at), -22.0);
  EXPECT_EQ(at, 40);  // the first of equal lows
  EXPECT_EQ(a.MaxLevelAt(21, 49, at), -20.0);  // over 21..69: the peak at 70 is outside
  EXPECT_EQ(at, 21);
  EXPECT_EQ(a.MaxLevel(60, 20), -16.0);
  TEventLine s;
  a.FindPeak(60, 20, s);
  EXPECT_EQ(s.peakLevel, -16.0);
  EXPECT_DOUBLE_EQ(s.peakDistance, a.Distance(70));

  EXPECT_EQ(a.FindHump(10, 86, 15, 0.5), 40);  // two events close together
  EXPECT_EQ(a.FindHump(10, 39, 15, 0.5), 0);   // shorter than two windows
  EXPECT_EQ(a.FindHump(10, 86, 15, 14.0), 0);  // a valley too shallow for x
  auto flat = MakeTrace(Levels(100, [](int32_t) { return -20.0; }));
  TAuto b;
  Attach(b, flat.get(), -60);
  EXPECT_EQ(b.FindHump(10, 86, 15, 0.5), 0);
}

TEST(LevelScans, LocalMinimumAndBackOffNoise) {
  auto t = MakeTrace({-10.0, -10.1, -9.9, -10.2, -10.3, -10.4, -9.0, -9.0, -9.0});
  TAuto a;
  Attach(a, t.get(), -60);
  EXPECT_EQ(a.LocalMinimum(0, 9), 2);  // points 3 and 4 both below -10
  EXPECT_EQ(a.LocalMinimum(6, 9), 7);  // none: end - 2
  EXPECT_EQ(a.LocalMinimum(6, 6), 4);  // an end before the start: end - 2

  // A falling edge of 0.5 dB a point from 100 to 109, with one flat step at 105.
  auto edge = MakeTrace(Levels(200, [](int32_t i) {
    if (i < 100) return -10.0;
    if (i < 110) return -10.0 - 0.5 * ((i <= 105 ? i - 99 : i - 100));
    return -15.0;
  }));
  TAuto b;
  Attach(b, edge.get(), -60);
  EXPECT_EQ(b.BackOffNoise(109, 50, 0.1), 99);   // back over the edge, past the flat step
  EXPECT_EQ(b.BackOffNoise(109, 102, 0.1), 103);  // not below lo + 1
  EXPECT_EQ(b.BackOffNoise(109, 104, 0.1), 106);  // the step two back is looked at only above lo + 2
  EXPECT_EQ(b.BackOffNoise(109, 50, 0.3), 106);   // the flat step stops a coarser walk
  EXPECT_EQ(b.BackOffNoise(109, 50, 0.4), 109);   // too coarse to move at all
  EXPECT_EQ(b.BackOffNoise(150, 50, 0.1), 150);  // nothing to back off from
}

TEST(LevelScans, FindLevelExit) {
  auto t = MakeTrace(Levels(1000, [](int32_t i) { return -5.0 - 0.01 * i; }));
  TAuto a;
  Attach(a, t.get(), -60);
  EXPECT_EQ(a.FindLevelExit(0, -7.0, 1), 201);     // first point below -7
  EXPECT_EQ(a.FindLevelExit(300, -7.0, 1), 300);   // already below
  EXPECT_EQ(a.FindLevelExit(0, -7.0, 11), 196);    // first window whose mean is below
  EXPECT_EQ(a.FindLevelExit(0, -7.0, 11, -6.5), 146);  // the low limit stops it first
  // v and the low limit below every point: the point count, or the last window start.
  EXPECT_EQ(a.FindLevelExit(0, -90, 1, -90), 1000);
  EXPECT_EQ(a.FindLevelExit(0, -90, 25, -90), 975);
  EXPECT_EQ(a.FindLevelExit(-40, -7.0, 1), 201);  // from before the data: from its start
}

TEST(LevelScans, FindLineCrossing) {
  // Flat at -20 dB, 1 dB higher from point 300.
  auto t = MakeTrace(Levels(600, [](int32_t i) { return i < 300 ? -20.0 : -19.0; }));
  TAuto a;
  Attach(a, t.get(), -60);
  const int32_t c = a.FindLineCrossing(0, 600, -19.5, 0.0, 10);
  EXPECT_GE(c, 299);
  EXPECT_LE(c, 302);
  EXPECT_EQ(a.FindLineCrossing(0, 500, -18.0, 0.0, 10), 490);  // none: end - n
  EXPECT_EQ(a.FindLineCrossing(0, 5000, -18.0, 0.0, 10), 590);  // end at most N
  // A falling line lowers the level to beat as the window moves: at 2 dB/km (0.004 dB a
  // point) -19 dB has come down to -20 dB after 250 points.
  const int32_t sloped = a.FindLineCrossing(0, 600, -19.0, 2.0, 10);
  EXPECT_GE(sloped, 250);
  EXPECT_LE(sloped, 252);
  // At 0.1 dB/km the level to beat has come down by only 0.06 dB: the rise itself crosses.
  const int32_t gentle = a.FindLineCrossing(0, 600, -19.0, 0.1, 10);
  EXPECT_GE(gentle, 304);
  EXPECT_LE(gentle, 306);
  EXPECT_EQ(a.FindLineCrossing(200, 600, -18.5, 2000.0, 10), 205);
}

TEST(LevelScans, FollowSlopeSettlesAfterTheRecovery) {
  // A steep fall of 0.3 dB a point (the receiver recovering) until point 29, then fibre at
  // 0.004 dB a point (2 dB/km at these 2 m points).
  auto t = MakeTrace(Levels(400, [](int32_t i) { return i < 29 ? -2.0 - 0.3 * i : -10.7 - 0.004 * (i - 29); }));
  TAuto a;
  Attach(a, t.get(), -60);
  const int32_t k = a.FollowSlope(0, 10, 300, 20, 1);
  EXPECT_GE(k, 27);
  EXPECT_LE(k, 29);
  EXPECT_EQ(a.FollowSlope(40, 10, 300, 20, 1), 40);   // already settled
  EXPECT_EQ(a.FollowSlope(0, 10, 300, 0.5, 0.1), 300 - 10 - 2);  // never settles: the end
  EXPECT_EQ(a.FollowSlope(0, 10, 5, 20, 1), 0);        // no room: where it started
}

}  // namespace
