// The event search on traces that hold no fibre to speak of: it ends, answers 0 or 1, and
// leaves a list of finite, ordered stretches on the trace; the same trace twice gives the same
// list.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"
#include "tests/analysis/SearchTables.h"

using search_tables::Degenerate;

namespace {


bool Finite(double x) { return std::isfinite(x); }

void ExpectSoundList(const TAuto& a) {
  const double first = a.trace ? a.trace->PointToDistance(-1) : 0;
  const double last = a.trace ? a.trace->PointToDistance(static_cast<double>(a.PointsHeld()) + 1) : 0;
  const double lo = first < last ? first : last, hi = first < last ? last : first;
  for (int32_t i = 0; i < a.lines->Count(); ++i) {
    SCOPED_TRACE("stretch " + std::to_string(i));
    const TEventLine* s = a.lines->Get(i);
    EXPECT_TRUE(Finite(s->start) && Finite(s->end) && Finite(s->startLevel) && Finite(s->endLevel));
    EXPECT_TRUE(Finite(s->loss) && Finite(s->peakLevel) && Finite(s->peakDistance));
    if (s->start >= 0) {  // a launch stretch may be left without a start
      EXPECT_GE(s->start, lo - 1e-9);
      EXPECT_LE(s->end, hi + 1e-9);
    }
  }
  EXPECT_TRUE(Finite(a.searchStart) && Finite(a.searchEnd) && Finite(a.noiseFloor));
  EXPECT_TRUE(Finite(a.launchLevel) && Finite(a.endLevel) && Finite(a.totalLoss));
  EXPECT_TRUE(Finite(a.launchPeakLevel) && Finite(a.launchPeakPosition) && Finite(a.endPeakLevel));
  EXPECT_TRUE(Finite(a.maxSlope) && a.maxSlope >= 1.0);
}

TEST(SearchDegenerate, EndsWithASoundListOnEveryTrace) {
  for (Degenerate& d : search_tables::DegenerateTraces()) {
    for (int launch : {1, 0}) {
      SCOPED_TRACE(d.name + (launch ? "" : ", without the launch flag"));
      TSorData copy;
      copy.Assign(*d.trace);
      TAuto a;
      const int32_t r = a.Analyse(&copy, launch);
      EXPECT_TRUE(r == 0 || r == 1);
      ExpectSoundList(a);
      // On giving up the list holds at most the launch stretch.
      if (r == 0) {
        EXPECT_LE(a.lines->Count(), 1);
      } else {
        EXPECT_GE(a.lines->Count(), 1);
      }
      // The same trace again gives the same list.
      TSorData again;
      again.Assign(*d.trace);
      TAuto b;
      EXPECT_EQ(b.Analyse(&again, launch), r);
      ASSERT_EQ(b.lines->Count(), a.lines->Count());
      for (int32_t i = 0; i < a.lines->Count(); ++i) {
        EXPECT_EQ(b.lines->Get(i)->start, a.lines->Get(i)->start);
        EXPECT_EQ(b.lines->Get(i)->end, a.lines->Get(i)->end);
        EXPECT_EQ(b.lines->Get(i)->loss, a.lines->Get(i)->loss);
      }
      EXPECT_EQ(b.searchEnd, a.searchEnd);
      EXPECT_EQ(b.totalLoss, a.totalLoss);
    }
  }
}

TEST(SearchDegenerate, GivesUpWhereNothingCanBeMeasured) {
  for (Degenerate& d : search_tables::DegenerateTraces()) {
    const std::string& n = d.name;
    if (n != "no spacing" && n != "negative spacing" && n != "no points" && n != "one point" && n != "two points")
      continue;
    SCOPED_TRACE(n);
    TAuto a;
    EXPECT_EQ(a.Analyse(d.trace.get(), 1), 0);
    EXPECT_LE(a.lines->Count(), 1);
  }
}

TEST(SearchDegenerate, WindowsStayOnTheTrace) {
  for (Degenerate& d : search_tables::DegenerateTraces()) {
    SCOPED_TRACE(d.name);
    TAuto a;
    a.Analyse(d.trace.get(), 1);
    const int32_t held = a.PointsHeld();
    for (int32_t w : {a.win1, a.win2, a.win3}) {
      EXPECT_GE(w, 0);
      EXPECT_LE(w, (held > 0 ? held : 0) + 1);
    }
  }
}

}  // namespace
