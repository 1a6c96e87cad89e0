// Refinement of the segment list: events found inside a stretch, the loss between two lines,
// merging of small events, the cut at the fibre end and the largest accepted slope.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"

using analysis_test::Link;
using analysis_test::MakeFibre;

namespace {

TEventLine Line(double start, double end, double startLevel, double endLevel, double loss = 0, double peak = 0,
                double peakKm = 0) {
  TEventLine s;
  s.start = start;
  s.end = end;
  s.startLevel = startLevel;
  s.endLevel = endLevel;
  s.loss = loss;
  s.peakLevel = peak;
  s.peakDistance = peakKm;
  return s;
}

void SetList(TAuto& a, const std::vector<TEventLine>& v) {
  a.lines->Clear();
  for (const TEventLine& s : v) a.lines->Add(new TEventLine(s));
}

// A run prepared on a noiseless link with the given events, so that the passes can be called
// one by one.
struct Prepared {
  std::unique_ptr<TSorData> trace;
  TFibreLevels levels;
  TAuto a;
};

void Prepare(Prepared& p, const std::vector<TFibreEvent>& events, bool noise = false) {
  TFibreDescription d = Link();
  d.launchLevel = -15;
  d.noise = noise;
  d.noiseFloor = -35;
  d.events = events;
  p.trace = MakeFibre(d, &p.levels);
  ASSERT_EQ(p.a.Analyse(p.trace.get(), 1), 1);
}

TEST(RefineLimitMaxSlope, TakesTenTimesTheSlopeNeverBelowOne) {
  const struct {
    double before, slope, after;
  } table[] = {{20, 0.2, 2.0}, {1.5, 0.2, 1.5}, {20, 0.01, 1.0}, {20, -3, 1.0}, {20, 5, 20}, {3, 0, 1.0}};
  for (const auto& row : table) {
    TAuto a;
    a.maxSlope = row.before;
    a.LimitMaxSlope(row.slope);
    EXPECT_DOUBLE_EQ(a.maxSlope, row.after) << row.before << " " << row.slope;
  }
  TAuto a;
  a.maxSlope = 7;
  a.LimitMaxSlope(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(a.maxSlope, 7);
}

TEST(RefineJoinSegments, LossIsTheDropBetweenTheTwoLinesAtTheEndOfTheFirst) {
  TAuto a;
  // Q longer than the gap: its own start level.
  SetList(a, {Line(0, 1, 0, -1), Line(1.5, 4, -2, -4.5)});
  a.JoinSegments();
  EXPECT_DOUBLE_EQ(a.lines->Get(1)->startLevel, -2);
  EXPECT_DOUBLE_EQ(a.lines->Get(0)->loss, -1 - (-2 + 1.0 * 0.5));
  // Q shorter than the gap: its start level leans on Q's end carried back with P's slope.
  SetList(a, {Line(0, 1, 0, -1), Line(3, 3.5, -3, -4.5)});
  a.JoinSegments();
  const double q0 = (-3 * 0.5 + (-4.5 + 0.5 * 1.0) * 1) / 1.5;
  EXPECT_DOUBLE_EQ(a.lines->Get(1)->startLevel, q0);
  EXPECT_DOUBLE_EQ(a.lines->Get(0)->loss, -1 - (q0 + (q0 + 4.5) / 0.5 * 2));
  // A rising P leans on the expected attenuation instead.
  a.expectedAttenuation = 0.25;
  SetList(a, {Line(0, 1, -1, 0), Line(3, 3.5, -3, -4.5)});
  a.JoinSegments();
  EXPECT_DOUBLE_EQ(a.lines->Get(1)->startLevel, (-3 * 0.5 + (-4.5 + 0.5 * 0.25) * 1) / 1.5);
  // Stretches of no length leave the levels alone and divide by nothing.
  SetList(a, {Line(1, 1, -1, -1), Line(2, 2, -3, -3)});
  a.JoinSegments();
  EXPECT_TRUE(std::isfinite(a.lines->Get(0)->loss));
}

TEST(RefineFilterEvents, ASingleStretchPassesUnchanged) {
  Prepared p;
  Prepare(p, {});
  const TEventLine only = Line(0.05, 9.9, -15.01, -16.98, 12.0, -17.0, 9.9);
  SetList(p.a, {only});
  p.a.FilterEvents(0.2, 0.2);
  ASSERT_EQ(p.a.lines->Count(), 1);
  const TEventLine* s = p.a.lines->Get(0);
  EXPECT_EQ(s->start, only.start);
  EXPECT_EQ(s->end, only.end);
  EXPECT_EQ(s->startLevel, only.startLevel);
  EXPECT_EQ(s->endLevel, only.endLevel);
  EXPECT_EQ(s->loss, only.loss);
  EXPECT_EQ(s->peakLevel, only.peakLevel);
  EXPECT_EQ(s->peakDistance, only.peakDistance);
}

// Two stretches of the 0.2 dB/km fibre around a non-reflective step of the given loss.
std::vector<TEventLine> AroundAStep(double loss) {
  return {Line(0.05, 4.0, -15.01, -15.8, 0, -15.8, 4.0), Line(4.02, 9.9, -15.804 - loss, -16.98 - loss, 12, -17, 9.9)};
}

TEST(RefineFilterEvents, SmallNonReflectiveEventsAreMergedLargerOnesStay) {
  Prepared p;
  Prepare(p, {});
  SetList(p.a, AroundAStep(0.15));
  p.a.FilterEvents(0.2, 0.2);
  ASSERT_EQ(p.a.lines->Count(), 1);
  EXPECT_EQ(p.a.lines->Get(0)->start, 0.05);  // the stretch after took over the one before
  EXPECT_EQ(p.a.lines->Get(0)->end, 9.9);

  SetList(p.a, AroundAStep(0.25));
  p.a.maxSlope = 20;
  p.a.FilterEvents(0.2, 0.2);
  ASSERT_EQ(p.a.lines->Count(), 2);
  EXPECT_NEAR(p.a.lines->Get(0)->loss, 0.25, 1e-9);
  // The first stretch is long enough to tighten the slope accepted: ten times its 0.2 dB/km.
  EXPECT_NEAR(p.a.maxSlope, 2.0, 0.01);
}

TEST(RefineFilterEvents, ALossAboveTheEndThresholdEndsTheFibre) {
  Prepared p;
  Prepare(p, {});
  SetList(p.a, {Line(0.05, 3.0, -15.01, -15.6, 0, -15.6, 3.0), Line(3.02, 5.0, -23.6, -24.0, 0, -10.0, 3.021),
                Line(5.02, 7.0, -24.1, -24.5, 0, -24.5, 5.0), Line(7.02, 9.0, -30, -30.4, 0, -30.4, 7.0)});
  p.a.FilterEvents(0.2, 0.2);
  ASSERT_EQ(p.a.lines->Count(), 1);
  EXPECT_EQ(p.a.searchEnd, 3.0);
  EXPECT_EQ(p.a.endPeakLevel, -15.6);
  EXPECT_EQ(p.a.endLevel, -15.6);
}

TEST(RefineFilterEvents, ALastStretchThatRisesIsDropped) {
  Prepared p;
  Prepare(p, {});
  SetList(p.a, {Line(0.05, 4.0, -15.01, -15.8, 0, -9.0, 4.001), Line(4.02, 6.0, -16.4, -16.0, 0, -16.0, 6.0)});
  p.a.FilterEvents(0.2, 0.2);
  ASSERT_EQ(p.a.lines->Count(), 1);
  EXPECT_EQ(p.a.searchEnd, 4.0);
  EXPECT_EQ(p.a.endPeakLevel, -9.0);
  EXPECT_EQ(p.a.endLevel, -15.8);
}

TEST(RefineClassifySegment, AStretchShorterThanMinPinIsNeverSplit) {
  Prepared p;
  Prepare(p, {{0.0, 0, -40}, {4.0, 0.5, 0}});
  const int32_t e = p.levels.eventPoints[1];
  // Nine points around a 0.5 dB step.
  TEventLine S = Line(p.a.Distance(e - 4), p.a.Distance(e + 5), -1, -2), C = S;
  const TEventLine before = S;
  EXPECT_EQ(p.a.ClassifySegment(C, S), '_');
  EXPECT_EQ(S.start, before.start);
  EXPECT_EQ(S.end, before.end);
}

TEST(RefineWalkSegment, FindsADropARiseOrNothing) {
  const struct {
    double loss;
    int32_t result;
  } table[] = {{0.3, 1}, {-0.3, -1}, {0.0, 0}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.loss);
    Prepared p;
    Prepare(p, {{0.0, 0, -40}, {4.0, row.loss, 0}}, true);
    const int32_t e = p.levels.eventPoints[1];
    int32_t at = 0;
    double step = 0;
    EXPECT_EQ(p.a.WalkSegment(e - 1000, e + 1000, at, step), row.result);
    if (row.result != 0) {
      EXPECT_NEAR(at, e, 2 * p.levels.pulsePoints);
      EXPECT_EQ(step > 0, row.loss > 0);
    }
  }
}

TEST(RefineSplitSegments, InsertsTheStretchesFoundInOrderAndEnds) {
  Prepared p;
  Prepare(p, {{0.0, 0, -40}, {2.5, 0.3, 0}, {5.0, 0.4, 0}, {7.5, -0.3, 0}}, true);
  const int32_t last = p.levels.endPoint - 10;
  SetList(p.a, {Line(p.a.Distance(30), p.a.Distance(last), -15, -17)});
  p.a.SplitSegments();
  ASSERT_EQ(p.a.lines->Count(), 4);
  for (int32_t i = 0; i < 3; ++i) {
    const TEventLine* s = p.a.lines->Get(i);
    EXPECT_NEAR(p.a.IndexOfDistance(s->end), p.levels.eventPoints[i + 1], 2 * p.levels.pulsePoints) << i;
    EXPECT_LT(s->end, p.a.lines->Get(i + 1)->start) << i;
    EXPECT_LT(s->start, s->end) << i;
  }
  EXPECT_EQ(p.a.lines->Get(3)->end, p.a.Distance(last));
}

}  // namespace
