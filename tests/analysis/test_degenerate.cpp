// Degenerate traces and arguments: every helper answers, with finite values and indexes on or
// next to the trace, and every walk ends.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/analysis/AutoCalc.h"
#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"

using analysis_test::Layout;
using analysis_test::Levels;
using analysis_test::MakeTrace;

namespace {

// Feeds traces with too few points, no slope, extreme levels, no spacing or an odd pulse to the
// analysis helpers, and checks ranges rather than exact answers. Traces() builds the set, each
// entry owning its trace; Attach() points a fresh TAuto at one and must run before the helpers are
// called. The main test then crosses start points with window lengths, both reaching far outside
// the data. Two smaller tests cover the scalar helpers and calls made without a trace.
struct Degenerate {
  std::string name;
  std::unique_ptr<TSorData> trace;
};

std::vector<Degenerate> Traces() {
  std::vector<Degenerate> v;
  Layout plain;
  plain.bandwidth = 2000;
  v.push_back({"all equal", MakeTrace(Levels(1000, [](int32_t) { return -20.0; }), plain)});
  v.push_back({"two points", MakeTrace({-10.0, -10.5}, plain)});
  v.push_back({"one point", MakeTrace({-10.0}, plain)});
  v.push_back({"no points", MakeTrace({}, plain)});
  v.push_back({"all at 0 dB", MakeTrace(Levels(500, [](int32_t) { return 0.0; }), plain)});
  v.push_back({"all at the bottom", MakeTrace(Levels(500, [](int32_t) { return -65.535; }), plain)});
  // Neighbouring points differ by the full 65.535 dB, so each step of a sliding window adds or
  // drops an extreme value.
  v.push_back({"top and bottom", MakeTrace(Levels(500, [](int32_t i) { return i % 2 ? 0.0 : -65.535; }), plain)});
  Layout noSpacing = plain;
  noSpacing.spacing = 0;
  v.push_back({"no spacing", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), noSpacing)});
  // Built from the defaults, not from plain, so this trace alone leaves the bandwidth figure
  // unset.
  Layout noPulse;
  noPulse.pulseNs = 0;
  v.push_back({"no pulse", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), noPulse)});
  Layout longPulse = plain;
  longPulse.pulseNs = 20000;  // 1000 points a pulse, on a trace of 300
  v.push_back({"pulse longer than the trace", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), longPulse)});
  return v;
}

// The quantities of a run, derived as the search does but held to sound values whatever the
// trace gives, so that each helper is reached.
void Attach(TAuto& a, TSorData* t) {
  a.trace = t;
  a.pointCount = t->FxdParams->GetPointCount();
  // MAX holds the depth of the lowest level in 0.001 dB: -20 dB gives about 20000, and -65.535 dB
  // still fits the 16 bits. The TNDP test keeps GetMinLevel from being asked about an empty trace.
  if (t->XKMParams->MAX == 0 && t->DataPts->TNDP > 0)
    t->XKMParams->MAX = static_cast<uint16_t>(SorTrunc(t->DataPts->GetMinLevel() * -1000));
  a.noiseFloor = -40;
  a.recoverySlope = 0.04;
  a.recoverySpan = 1.5 / 0.04;
  // The windows for 5 points a pulse and a recovery span of 37.5 time units, at 100 units a point:
  // ceil(5 + 1) = 6, ceil(5.375 + 1) = 7, ceil(6.125 + 1) = 8. They are fixed because dividing by
  // a zero spacing would give no usable count.
  a.win1 = 6;
  a.win2 = 7;
  a.win3 = 8;
}

bool Finite(double x) { return std::isfinite(x); }

// i + n held to the 32-bit range, as a caller near the ends of the range would have to.
int32_t Plus(int32_t i, int64_t n) {
  // The sum is made in 64 bits because signed 32-bit overflow is undefined: INT32_MIN with -50
  // stays INT32_MIN.
  int64_t x = static_cast<int64_t>(i) + n;
  return x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : static_cast<int32_t>(x);
}

TEST(Degenerate, ScalarHelpersStayFinite) {
  TAuto a;
  // Ten raised to anything near 1e300 overflows to infinity, so finite answers at the outer values
  // need a limit inside the helper.
  const double levels[] = {-1e300, -65.535, -1, 0, 0.001, 1, 65.535, 1e300};
  for (double x : levels)
    for (int32_t n : {INT32_MIN, -1, 0, 1, 4, INT32_MAX}) {
      EXPECT_TRUE(Finite(TAuto::SnrFigure(x, n))) << x << " " << n;
      const double t = TAuto::NoiseTerm(x, n);
      EXPECT_TRUE(Finite(t) && t >= 0.002) << x << " " << n;
      const int32_t p = TAuto::PointsForSnr(x, 0.05);
      EXPECT_TRUE(p >= 0 && p <= 32767) << x;
      // The last two arguments are the smallest and largest window allowed, and the answer must
      // stay within them for every level.
      const int32_t w = a.AdaptiveWindow(x, 0.05, 4, 100);
      EXPECT_TRUE(w >= 4 && w <= 100) << x;
      EXPECT_TRUE(Finite(TAuto::LevelToPower(x)) && TAuto::LevelToPower(x) >= 0) << x;
    }
  EXPECT_TRUE(Finite(a.MinLossResolution()));  // without a trace
  EXPECT_TRUE(Finite(HeightFromReflectance(0, 0, -80)));
  EXPECT_TRUE(Finite(HeightFromReflectance(1e300, 100, -80)));
}

TEST(Degenerate, EveryHelperAnswersOnEveryTrace) {
  for (Degenerate& d : Traces()) {
    SCOPED_TRACE(d.name);
    TSorData* t = d.trace.get();
    TAuto a;
    Attach(a, t);
    const int32_t N = t->DataPts->TNDP;
    const int32_t held = a.PointsHeld();
    // With no points, N / 2 is 0 and N - 1 is -1, so the list repeats some places but stays valid.
    const std::vector<int32_t> places = {INT32_MIN, -10, 0, 1, N / 2, N - 1, N, N + 10, INT32_MAX};
    // 10 * N + 10 is longer than the trace even when N is 0.
    const std::vector<int32_t> windows = {-5, 0, 1, 3, 4, N, 10 * N + 10};

    for (int32_t i : places) {
      SCOPED_TRACE("at " + std::to_string(i));
      // A forward search that finds nothing may answer held, one past the last point; the backward
      // searches below answer -1 instead.
      EXPECT_TRUE(a.FirstAbove(i, -30) >= 0 && a.FirstAbove(i, -30) <= held);
      const int32_t la = a.LastAbove(i, -30), lb = a.LastBelow(i, -30);
      // For an empty trace the upper bound becomes 1, so both -1 and 0 are accepted.
      EXPECT_TRUE(la >= -1 && la < (held > 0 ? held : 1));
      EXPECT_TRUE(lb >= -1 && lb < (held > 0 ? held : 1));
      EXPECT_TRUE(FirstPointAbove(t, i, -30) >= 0 && FirstPointAbove(t, i, -30) <= N);
      EXPECT_TRUE(LastPointAbove(t, i, -30) >= -1 && LastPointAbove(t, i, -30) < (N > 0 ? N : 1));
      (void)a.FindEventStart(i, Plus(i, -50), 0.0);  // ends, even with no tolerance
      const int32_t k = a.BackOffNoise(i, Plus(i, -100), -1.0);  // flat counts as falling
      EXPECT_LE(k, i);
      for (int32_t end : {INT32_MIN, 0, N, INT32_MAX}) {
        const int32_t m = a.LocalMinimum(i, end);
        // The first form is the answer when no minimum lies in range. It is computed in double
        // because INT32_MIN - 2 does not fit 32 bits; for end = 0 it is -2, which the second form
        // could never match.
        EXPECT_TRUE(m == SorTrunc(static_cast<double>(end) - 2) || (m >= 0 && m < static_cast<int64_t>(end) - 2));
      }
      for (int32_t n : windows) {
        SCOPED_TRACE("window " + std::to_string(n));
        for (int lin : {0, 1}) {
          EXPECT_TRUE(Finite(a.MeanLevel(i, n, lin)));
          // SlideMean moves a mean on by one point, so it is given the mean of the window starting
          // at i - 1.
          EXPECT_TRUE(Finite(a.SlideMean(i, n, lin, a.MeanLevel(Plus(i, -1), n, lin))));
          EXPECT_TRUE(Finite(a.WindowSlope(i, N, n, lin)));
        }
        int32_t at = 0;
        EXPECT_TRUE(Finite(a.MaxLevelAt(i, n, at)));
        EXPECT_TRUE(Finite(a.MinLevelAt(i, n, at)));
        const int32_t hump = a.FindHump(i, N, n, 0.5);
        // 0 stands for no hump; otherwise the answer must lie between the start and N.
        EXPECT_TRUE(hump == 0 || (hump >= i && hump <= N));
        for (double v : {-1e300, -30.0, 1e300}) {
          const int32_t x = a.FindLevelExit(i, v, n, v);
          EXPECT_TRUE(x >= 0 && x <= held);
          // The end is INT32_MAX, so only the data itself can stop the walk, at held or before.
          const int32_t c = a.FindLineCrossing(i, INT32_MAX, v, 0.2, n);
          EXPECT_TRUE(c >= 0 && c <= held);
        }
        const int32_t f = a.FollowSlope(i, n, INT32_MAX, 20, 0.16);
        // The start itself is accepted because it may be negative when the walk makes no progress.
        EXPECT_TRUE(f == i || (f >= 0 && f <= INT32_MAX));
        const TLineLoss l = a.EstimateLoss(i, Plus(i, n));
        EXPECT_TRUE(Finite(l.slope) && (l.loss == 0 || (l.loss >= 0.002 && l.loss <= 0.25)));
        const TLineLoss b = a.EstimateLossBestWindow(i, n, 0);
        EXPECT_TRUE(Finite(b.slope) && (b.loss == 0 || (b.loss >= 0.002 && b.loss <= 0.25)));
        double diff = 0;
        // The second end lies far beyond the data, so the walks must stop by themselves.
        for (int32_t b2 : {N, INT32_MAX}) {
          (void)a.DetectEvent(0.1, 0.1, i, b2, n, a.win1, a.win3, 0.001, diff);
          EXPECT_TRUE(Finite(diff));
          double departure = 0;
          const int32_t p = FindLineDeparture(t, i, b2, n, 0.1, 0.1, -40, 0.001, departure);
          EXPECT_TRUE(Finite(departure));
          EXPECT_TRUE(p == b2 || (p >= 0 && p <= b2));
        }
        const int32_t s = FitStepPosition(t, i, a.win1, n, 0.001);
        EXPECT_GE(s, i);
        double rms = 0, l1 = 0, l2 = 0;
        // The three results are read only when the fit reports success.
        if (LineFitPoints(t, i, Plus(i, n), rms, l1, l2)) {
          EXPECT_TRUE(Finite(rms) && Finite(l1) && Finite(l2));
        }
        // The end is added in double, since INT32_MAX plus a window would overflow int32_t.
        LineEndLevels(t, t->PointToTime(i), t->PointToTime(static_cast<double>(i) + n), l1, l2);
        EXPECT_TRUE(Finite(l1) && Finite(l2));
        EXPECT_TRUE(Finite(SpliceReflectance(t, i, -10, Plus(i, n), -10.5, 0.1)));
      }
    }
    TEventLine s;
    s.start = 0;
    // Segments are held in distances, while FindPeak below takes point numbers, so the same range
    // is given in both forms.
    s.end = t->PointToDistance(N);
    a.FitSegmentLine(s);
    EXPECT_TRUE(Finite(s.startLevel) && Finite(s.endLevel));
    a.FindPeak(0, N, s);
    EXPECT_TRUE(Finite(s.peakLevel) && Finite(s.peakDistance));
    EXPECT_TRUE(Finite(TraceHeightForReflectance(t, 0, -40)));
    EXPECT_TRUE(Finite(a.MinLossResolution()));
  }
}

// Each helper has its own answer for a missing trace: forward searches give 0, the backward one
// -1, the departure walk its end (10) and the step fit its start (7).
TEST(Degenerate, WithoutATraceNothingIsRead) {
  TAuto a;
  EXPECT_EQ(a.Level(5), -65.5);
  EXPECT_EQ(a.MeanLevel(0, 10), 0);
  EXPECT_EQ(a.FirstAbove(0, -30), 0);
  EXPECT_EQ(a.LastBelow(10, -30), -1);
  EXPECT_EQ(a.FindLevelExit(0, -30, 10), 0);
  double diff = 1;
  EXPECT_EQ(a.DetectEvent(0.1, 0.1, 0, 100, 10, 2, 4, 0, diff), 0);
  EXPECT_TRUE(Finite(diff));
  double rms = 0, l1 = 0, l2 = 0;
  EXPECT_EQ(LineFitPoints(nullptr, 0, 10, rms, l1, l2), 0);
  double departure = 0;
  EXPECT_EQ(FindLineDeparture(nullptr, 0, 10, 3, 0.1, 0.1, -40, 0, departure), 10);
  EXPECT_EQ(FitStepPosition(nullptr, 7, 3, 3, 0), 7);
}

}  // namespace
