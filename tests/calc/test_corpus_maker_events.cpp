// The real files whose instruments wrote a user offset or a scale factor other than 1.0, read
// as the program reads them, against what the makers' own analyses stored: the last key
// event lies where the trace falls or rises by a dB or more (its end), and each section the
// maker rated has the slope of its points at the maker's attenuation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/SorCorpus.h"
#include "trace/TrcCalc.h"

namespace fs = std::filesystem;

namespace {

// A file whose points are read with a user offset or with a scale factor other than 1000.
bool OffsetOrScaled(const TSorData& t) {
  if (t.GenParams->UO != 0) return true;
  for (int32_t k = 0; k < t.DataPts->GroupCount(); ++k)
    if (t.DataPts->Group(k)->SF != 1000) return true;
  return false;
}

struct Loaded {
  std::string name;
  std::unique_ptr<TSorData> trace;
};

std::vector<Loaded> OffsetOrScaledFiles() {
  std::vector<Loaded> out;
  for (const fs::path& path : sor_corpus::Files()) {
    auto t = std::make_unique<TSorData>();
    if (!sor_corpus::Load(path, *t) || !OffsetOrScaled(*t)) continue;
    out.push_back({path.filename().string(), std::move(t)});
  }
  return out;
}

int32_t HeldEvents(const TSorData& t) { return std::min<int32_t>(t.KeyEvents->TNKE, t.KeyEvents->events.Count()); }

// One pulse length of the trace's first segment in time units.
double PulseTime(const TSorData& t) { return NsToTime(t.FxdParams->GetPulseWidthAtTime(t.FxdParams->GetFirstTime())); }

// The largest change of level over the points from a reach before time at to a reach after it:
// a pulse length, three points or 30 m, whichever is longest.
double LevelChangeAround(const TSorData& t, double at) {
  const double reach = std::max({PulseTime(t), 3 * t.FxdParams->GetPointSpacing(0), t.DistanceToTime(0.03)});
  const int32_t last = PointsHeld(&t) - 1;
  const int32_t a = std::clamp(SorTrunc(t.TimeToPoint(at - reach)), 0, last);
  const int32_t b = std::clamp(SorTrunc(t.TimeToPoint(at + reach)) + 1, 0, last);
  double lo = t.GetLevel(a), hi = lo;
  for (int32_t i = a + 1; i <= b; ++i) {
    lo = std::min(lo, t.GetLevel(i));
    hi = std::max(hi, t.GetLevel(i));
  }
  return hi - lo;
}

TEST(CalcCorpusMakers, TheLastKeyEventLiesWhereTheTraceChanges) {
  if (sor_corpus::Files().empty()) GTEST_SKIP() << "no SOR corpus at " << QV_SOR_CORPUS;
  const std::vector<Loaded> files = OffsetOrScaledFiles();
  ASSERT_FALSE(files.empty());
  for (const Loaded& f : files) {
    SCOPED_TRACE(f.name);
    const TSorData& t = *f.trace;
    const int32_t n = HeldEvents(t);
    ASSERT_GT(n, 0);
    const TSorBlockKeyEvents1E* last = t.KeyEvents->events.Get(n - 1);
    EXPECT_GE(LevelChangeAround(t, last->EPT), 1.0) << "last key event at " << t.TimeToDistance(last->EPT) << " km";
  }
}

// A section the maker rated: one with an attenuation, at least 0.5 km long from the event
// before it (or from the trace's start, from 0 at the earliest, for the first event). Its
// middle, a fifth of it and two pulse lengths at the least kept off either end (the dead zone
// of the events), is fitted with a line whose slope must be within 20 % of the maker's figure.
TEST(CalcCorpusMakers, RatedSectionsHaveTheMakersAttenuation) {
  if (sor_corpus::Files().empty()) GTEST_SKIP() << "no SOR corpus at " << QV_SOR_CORPUS;
  int rated = 0;
  for (const Loaded& f : OffsetOrScaledFiles()) {
    SCOPED_TRACE(f.name);
    const TSorData& t = *f.trace;
    for (int32_t i = 0; i < HeldEvents(t); ++i) {
      const TSorBlockKeyEvents1E* e = t.KeyEvents->events.Get(i);
      const double from = i > 0 ? t.KeyEvents->events.Get(i - 1)->EPT : std::max(0.0, t.GetStartTime());
      const double span = e->EPT - from;
      if (e->ACI <= 0 || span < t.DistanceToTime(0.5)) continue;
      const double trim = std::max(2 * PulseTime(t), 0.2 * span);
      double slope = 0, intercept = 0;
      LeastSquaresLineAt(&t, from + trim, e->EPT - trim, slope, intercept);
      const double perKm = -slope * t.DistanceToTime(1.0);
      EXPECT_NEAR(perKm, e->GetAttenuation(), 0.2 * e->GetAttenuation())
          << "section before event " << i << " at " << t.TimeToDistance(e->EPT) << " km";
      ++rated;
    }
  }
  EXPECT_GT(rated, 0);
}

}  // namespace
