// The two-window detector and the loss estimate, on the synthetic fibre model.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"

using analysis_test::Layout;
using analysis_test::Levels;
using analysis_test::Link;
using analysis_test::MakeFibre;
using analysis_test::MakeTrace;
using analysis_test::Prepare;

namespace {

// The link with noise of rmsDb dB RMS at 5 km, and optionally one event there.
TFibreDescription NoisyLink(uint32_t seed, double rmsDb, bool withEvent, double loss = 0.3, double reflectance = 0) {
  TFibreDescription d = Link();
  if (withEvent) d.events.push_back({5.0, loss, reflectance});
  d.noise = true;
  d.noiseFloor = FibreNoiseFloorForRms(d.launchLevel - 5.0 * d.attenuation, rmsDb);
  d.seed = seed;
  return d;
}

// The detector's window in the tests, and the fibre's own drop per point.
struct Walk {
  int32_t c = 30;
  double slope = 0;  // dB per point
};

Walk WalkOf(const TFibreDescription& d, const TSorData& t) {
  Walk w;
  w.slope = d.attenuation * t.FxdParams->GetPointSpacingKm();
  return w;
}

TEST(DetectEvent, FindsAStepOfThreeTenthsOfADbInFineNoise) {
  for (uint32_t seed = 1; seed <= 25; ++seed) {
    TFibreDescription d = NoisyLink(seed, 0.001, true);
    TFibreLevels fl;
    auto t = MakeFibre(d, &fl);
    TAuto a;
    Prepare(a, t.get());
    const Walk w = WalkOf(d, *t);
    const int32_t event = fl.eventPoints[0];
    double diff = 0;
    const int32_t i = a.DetectEvent(0.1, 0.1, 200, a.pointCount, w.c, a.win1, a.win3, w.slope, diff);
    // The first window still lies before the event, the second beyond it.
    EXPECT_LE(i + w.c, event + 1) << seed;
    EXPECT_GE(i + 2 * w.c + a.win3 + a.win1, event) << seed;
    EXPECT_GT(diff, 0.1) << seed;
    EXPECT_LT(diff, 0.35) << seed;
  }
}

TEST(DetectEvent, DoesNotFireOnNoiseAlone) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    TFibreDescription d = NoisyLink(seed, 0.001, false);
    TFibreLevels fl;
    auto t = MakeFibre(d, &fl);
    TAuto a;
    Prepare(a, t.get());
    const Walk w = WalkOf(d, *t);
    // Up to shortly before the fibre end.
    const int32_t b = fl.endPoint - 20;
    double diff = 0;
    const int32_t i = a.DetectEvent(0.05, 0.05, 200, b, w.c, a.win1, a.win3, w.slope, diff);
    EXPECT_GE(i, b - 2 * w.c - a.win3) << seed;  // walked to its end
    EXPECT_LT(std::fabs(diff), 0.05) << seed;
    // The same noise against limits at its own size does fire: the walk is not blind.
    if (seed == 1) {
      EXPECT_LT(a.DetectEvent(0.0002, 0.0002, 200, b, w.c, a.win1, a.win3, w.slope, diff), b - 2 * w.c - a.win3);
    }
  }
}

TEST(DetectEvent, WithTheSearchLimitsOnlyTheFibreEndFires) {
  // The limits the event search uses: THEnd for drops, a noise allowance for rises. A 0.3 dB
  // splice is left to the finer walks; the end of the fibre is found.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    TFibreDescription d = NoisyLink(seed, 0.001, seed % 2 == 0);
    TFibreLevels fl;
    auto t = MakeFibre(d, &fl);
    TAuto a;
    Prepare(a, t.get());
    const Walk w = WalkOf(d, *t);
    const int32_t n = a.AdaptiveWindow(a.MeanLevel(200, a.win2) - 0.5, 0.5, a.win2, a.th.MaxWindow);
    const double allowance = TAuto::NoiseTerm(a.MeanLevel(200, a.win2) - a.noiseFloor, n) + a.th.Event;
    double diff = 0;
    const int32_t i = a.DetectEvent(1.0, allowance, 200, a.pointCount, n, a.win1, a.win3, w.slope, diff);
    EXPECT_GE(i, fl.endPoint - 2 * n - a.win3 - a.win1) << seed;
    EXPECT_LE(i, fl.endPoint) << seed;
    EXPECT_GT(diff, 1.0) << seed;
  }
}

TEST(DetectEvent, ARiseGivesWhereTheReflectionStarts) {
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    TFibreDescription d = NoisyLink(seed, 0.001, true, 0.2, -45);
    TFibreLevels fl;
    auto t = MakeFibre(d, &fl);
    TAuto a;
    Prepare(a, t.get());
    const Walk w = WalkOf(d, *t);
    const int32_t event = fl.eventPoints[0];
    double diff = 0;
    const int32_t i = a.DetectEvent(1.0, 0.2, 200, a.pointCount, w.c, a.win1, a.win3, w.slope, diff);
    EXPECT_LT(diff, -0.2) << seed;
    EXPECT_GE(i, event - 3) << seed;
    EXPECT_LE(i, event + 1) << seed;
  }
}

TEST(DetectEvent, ANegativeSlopeWorksAsNone) {
  TFibreDescription d = NoisyLink(3, 0.001, true);
  auto t = MakeFibre(d);
  TAuto a;
  Prepare(a, t.get());
  double d1 = 0, d2 = 0;
  EXPECT_EQ(a.DetectEvent(0.1, 0.1, 200, a.pointCount, 30, a.win1, a.win3, -0.5, d1),
            a.DetectEvent(0.1, 0.1, 200, a.pointCount, 30, a.win1, a.win3, 0.0, d2));
  EXPECT_EQ(d1, d2);
  // The gap range given backwards is the single gap d.
  EXPECT_EQ(a.DetectEvent(0.1, 0.1, 200, a.pointCount, 30, a.win3, a.win1, 0.0, d1),
            a.DetectEvent(0.1, 0.1, 200, a.pointCount, 30, a.win3, a.win3, 0.0, d2));
}

TEST(DetectEvent, SlidWindowsGiveWhatFullWindowsGive) {
  // Windows under 15 points move by one point and are slid: the walk must decide exactly as
  // one that takes every mean in full.
  TFibreDescription d = NoisyLink(7, 0.001, true);
  TFibreLevels fl;
  auto t = MakeFibre(d, &fl);
  TAuto a;
  Prepare(a, t.get());
  const double slope = d.attenuation * t->FxdParams->GetPointSpacingKm();
  double diff = 0;
  const int32_t c = 12, gap = a.win1;
  const int32_t i = a.DetectEvent(0.1, 0.1, 200, a.pointCount, c, gap, gap, slope, diff);
  // By hand: the first place where the two full means differ by more than 0.1 dB.
  int32_t expected = 200;
  double expectedDiff = 0;
  for (; expected < a.pointCount; ++expected) {
    expectedDiff = a.MeanLevel(expected, c) - a.MeanLevel(expected + c + gap, c) - (c + gap) * slope;
    if (expectedDiff > 0.1 || -expectedDiff > 0.1) break;
  }
  EXPECT_EQ(i, expected);
  EXPECT_NEAR(diff, expectedDiff, 1e-9);
}

TEST(EstimateLoss, TheSmallestStepTheScatterLetsOneSee) {
  TAuto a;
  // Fewer than three points: nothing.
  auto t = MakeTrace(Levels(400, [](int32_t i) { return -5.0 - 0.002 * i + (i % 2 ? 0.02 : 0.0); }));
  a.trace = t.get();
  a.pointCount = 400;
  a.noiseFloor = -40;
  TLineLoss none = a.EstimateLoss(10, 12);
  EXPECT_EQ(none.loss, 0);
  EXPECT_EQ(none.slope, 0);
  // A line with 0.01 dB of scatter well above the floor.
  TLineLoss l = a.EstimateLoss(100, 300);
  EXPECT_NEAR(l.slope, 0.002, 1e-5);
  EXPECT_GE(l.loss, 0.002);
  EXPECT_LE(l.loss, 0.25);
  // Far above the floor the loss is the spread of the line's +-2 RMS band: 4 x 0.01 dB.
  EXPECT_NEAR(l.loss, 0.04, 1e-3);
  // The same line near the floor: the loss stays 0.
  a.noiseFloor = -7.5;
  EXPECT_EQ(a.EstimateLoss(100, 300).loss, 0);
  // No scatter: the smallest loss.
  auto clean = MakeTrace(Levels(400, [](int32_t i) { return -5.0 - 0.002 * i; }));
  a.trace = clean.get();
  a.noiseFloor = -40;
  TLineLoss c = a.EstimateLoss(100, 300);
  EXPECT_EQ(c.loss, 0.002);
  EXPECT_NEAR(c.slope, 0.002, 1e-12);
}

TEST(EstimateLoss, GrowsWithTheNoiseAndIsHeldToItsRange) {
  double previous = 0;
  for (double rms : {0.0005, 0.002, 0.01, 0.05, 0.5}) {
    TFibreDescription d = NoisyLink(11, rms, false);
    auto t = MakeFibre(d);
    TAuto a;
    Prepare(a, t.get());
    a.noiseFloor = -40;  // every stretch counts as far above the floor
    TLineLoss l = a.EstimateLoss(1000, 2000);
    EXPECT_GE(l.loss, previous) << rms;
    EXPECT_GE(l.loss, 0.002) << rms;
    EXPECT_LE(l.loss, 0.25) << rms;
    EXPECT_NEAR(l.slope, d.attenuation * t->FxdParams->GetPointSpacingKm(), 2e-4) << rms;
    previous = l.loss;
  }
  EXPECT_EQ(previous, 0.25);
}

TEST(EstimateLoss, BestWindowTriesTheNearStretchWhenTheLongOneIsCoarse) {
  // Scatter of 0.1 dB up to point 1000, a clean line after it.
  auto t = MakeTrace(Levels(2000, [](int32_t i) { return -5.0 - 0.002 * i + (i < 1000 && i % 2 ? 0.2 : 0.0); }));
  TAuto a;
  a.trace = t.get();
  a.pointCount = 2000;
  a.noiseFloor = -40;
  // a = 1000, n = 50, lo = 100: the long stretch starts at min((1000 + 100) / 2, max(100, 800)) = 550.
  TLineLoss wide = a.EstimateLoss(550, 1050);
  ASSERT_GT(wide.loss, a.MinLossResolution());
  TLineLoss best = a.EstimateLossBestWindow(1000, 50, 100);
  EXPECT_EQ(best.loss, a.EstimateLoss(1000, 1050).loss);
  EXPECT_EQ(best.slope, wide.slope);  // the slope stays that of the long stretch
  // A window shorter than MinPin keeps the long stretch's loss.
  TLineLoss narrow = a.EstimateLossBestWindow(1000, 5, 100);
  EXPECT_EQ(narrow.loss, a.EstimateLoss(550, 1005).loss);
}

}  // namespace
