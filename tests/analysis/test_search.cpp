// The event search on synthetic fibres: every described event is found where it lies, no
// other event is reported, over several noise seeds; and the set-up of a run.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"
#include "tests/analysis/SearchTables.h"

using analysis_test::Link;
using analysis_test::MakeFibre;
using search_tables::Describe;
using search_tables::FibreCase;
using search_tables::kEventKm;
using search_tables::PulseKm;

namespace {


// The events the search reported: where each stretch ends, the last one at the fibre end.
struct Found {
  int32_t point;
  double loss;
};

std::vector<Found> Reported(const TAuto& a) {
  std::vector<Found> v;
  for (int32_t i = 0; i < a.lines->Count(); ++i) {
    const TEventLine* s = a.lines->Get(i);
    v.push_back({a.IndexOfDistance(s->end), s->loss});
  }
  return v;
}

std::string Describe(const std::vector<Found>& found) {
  std::string s;
  for (const Found& f : found) s += " " + std::to_string(f.point) + "(" + std::to_string(f.loss) + ")";
  return s;
}

class SearchFibres : public ::testing::TestWithParam<FibreCase> {};

TEST_P(SearchFibres, FindsEveryEventAndNothingElse) {
  const FibreCase& c = GetParam();
  for (double floor : c.floors) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE("noise floor " + std::to_string(floor) + " seed " + std::to_string(seed));
      const TFibreDescription d = Describe(c, seed, floor);
      TFibreLevels fl;
      auto t = search_tables::MakeCase(c, seed, floor, &fl);
      TAuto a;
      a.th.THLoss = c.thLoss;
      ASSERT_EQ(a.Analyse(t.get(), 1), 1);

      const double reach = 2 * fl.pulsePoints;  // two pulse lengths
      std::vector<int32_t> expected;
      for (size_t k : c.reported) expected.push_back(fl.eventPoints[k + 1]);
      expected.push_back(fl.endPoint);
      const std::vector<Found> found = Reported(a);
      const std::string seen = Describe(found);

      for (size_t e = 0; e < expected.size(); ++e) {
        bool hit = false;
        for (const Found& f : found) hit = hit || std::fabs(f.point - expected[e]) <= reach;
        EXPECT_TRUE(hit) << "expected at " << expected[e] << ", found" << seen;
      }
      for (const Found& f : found) {
        bool known = false;
        for (int32_t e : expected) known = known || std::fabs(f.point - e) <= reach;
        EXPECT_TRUE(known) << "extra event at " << f.point << ", found" << seen;
      }
      // The loss of each reported event, and of the whole fibre.
      if (c.checkLoss) {
        for (size_t k : c.reported) {
          const int32_t at = fl.eventPoints[k + 1];
          for (const Found& f : found) {
            if (std::fabs(f.point - at) <= reach) {
              EXPECT_NEAR(f.loss, c.events[k].loss, 0.1) << "at " << at;
            }
          }
        }
      }
      double fibreLoss = d.attenuation * d.length;
      for (const TFibreEvent& e : c.events) fibreLoss += e.loss;
      EXPECT_NEAR(a.totalLoss, fibreLoss, 0.15) << seen;
      EXPECT_NEAR(a.IndexOfDistance(a.searchEnd), fl.endPoint, reach);
      EXPECT_GT(a.launchPeakLevel, -15.0);  // the launch connector's reflection
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SearchFibres, ::testing::ValuesIn(search_tables::FibreCases()),
                         [](const ::testing::TestParamInfo<FibreCase>& info) { return info.param.name; });

// Two reflections closer than two pulses: the stretch after them is still searched to the
// fibre end, however the pair is resolved.
TEST(SearchClose, TheFibreAfterTwoCloseReflectionsIsKept) {
  for (double apart : {1.2, 1.5, 1.8}) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE("apart " + std::to_string(apart) + " seed " + std::to_string(seed));
      FibreCase c{"close", {{kEventKm, 0.5, -45}, {kEventKm + apart * PulseKm(), 0.5, -45}}, {0, 1}};
      const TFibreDescription d = Describe(c, seed, -30);
      TFibreLevels fl;
      auto t = MakeFibre(d, &fl);
      TAuto a;
      ASSERT_EQ(a.Analyse(t.get(), 1), 1);
      const std::vector<Found> found = Reported(a);
      ASSERT_GE(found.size(), 2u) << Describe(found);
      EXPECT_NEAR(found.back().point, fl.endPoint, 2 * fl.pulsePoints) << Describe(found);
      EXPECT_NEAR(found.front().point, fl.eventPoints[1], 2 * fl.pulsePoints) << Describe(found);
      EXPECT_LE(found.size(), 3u) << Describe(found);
      EXPECT_NEAR(a.totalLoss, 3.0, 0.15);
    }
  }
}

// ---- the run's set-up ----

TEST(SearchSetUp, ExpectedAttenuationFollowsTheWavelength) {
  const struct {
    double nw;
    double expected;
  } table[] = {{850, 3.0}, {1300, 1.0}, {1310, 0.33}, {1550, 0.2}, {1625, 0.21}, {1490, 0.2 * std::pow(1550 / 1490.0, 3)}};
  for (const auto& row : table) {
    TFibreDescription d = Link();
    d.wavelength = row.nw;
    auto t = MakeFibre(d);
    TAuto a;
    a.Analyse(t.get(), 1);
    EXPECT_NEAR(a.expectedAttenuation, row.expected, 1e-12) << row.nw;
  }
  EXPECT_NEAR(0.2 * std::pow(1550 / 1490.0, 3), 0.2252, 1e-4);
}

TEST(SearchSetUp, ThresholdsOfTheRun) {
  auto t = MakeFibre(Link());
  TAuto a;
  a.th.THEnd = 0.5;   // raised to 1.0
  a.th.Event = 0.7;   // replaced by THLoss
  a.th.THLoss = 0.15;
  a.th.THRef = -55;
  a.maxSlope = 1;  // every run starts again at 20 dB/km
  ASSERT_EQ(a.Analyse(t.get(), 1), 1);
  EXPECT_EQ(a.th.THEnd, 1.0);
  EXPECT_EQ(a.th.Event, 0.15);
  // Tightened to ten times the fibre's 0.2 dB/km.
  EXPECT_NEAR(a.maxSlope, 2.0, 0.05);
  // The working copy carries the thresholds of the run.
  EXPECT_EQ(t->FxdParams->LT, 150);
  EXPECT_EQ(t->FxdParams->RT, 55000);
  EXPECT_EQ(t->FxdParams->ET, 1000);
  // The windows: one pulse (5.1 points) and its recovery.
  EXPECT_EQ(a.win1, 7);
  EXPECT_GE(a.win2, a.win1);
  EXPECT_GE(a.win3, a.win2);
  EXPECT_EQ(a.trace, t.get());
}

TEST(SearchSetUp, GivesUpWithoutSpacingRecoveryOrTrace) {
  TAuto a;
  EXPECT_EQ(a.Analyse(nullptr, 1), 0);
  EXPECT_EQ(a.lines->Count(), 0);

  auto noSpacing = MakeFibre(Link());
  noSpacing->FxdParams->DS[0] = 0;
  EXPECT_EQ(a.Analyse(noSpacing.get(), 1), 0);
  EXPECT_EQ(a.lines->Count(), 0);

  // No group index: no km, so no recovery slope.
  auto noRecovery = MakeFibre(Link());
  noRecovery->FxdParams->GI = 0;
  EXPECT_EQ(a.Analyse(noRecovery.get(), 1), 0);
  EXPECT_EQ(a.lines->Count(), 0);
}

TEST(SearchSetUp, ALaunchRegionReachingTheLastPointGivesUp) {
  // Nothing but the launch pulse and its fall into the noise.
  TFibreDescription d = Link();
  d.length = 0.02;
  d.rangeKm = 0.03;
  d.events.push_back({0.0, 0.0, -40});
  auto t = MakeFibre(d);
  TAuto a;
  EXPECT_EQ(a.Analyse(t.get(), 1), 0);
  EXPECT_LE(a.lines->Count(), 1);
}

TEST(SearchSetUp, TheNoiseFloorIsNeverBelowTheBottomLevel) {
  TFibreDescription d = Link();
  d.noise = true;
  d.noiseFloor = -40;
  auto t = MakeFibre(d);
  t->XKMParams->MAX = 20000;  // bottom at -20 dB, above the measured floor
  TAuto a;
  a.Analyse(t.get(), 1);
  EXPECT_EQ(a.noiseFloor, -20.0);

  auto u = MakeFibre(d);
  u->XKMParams->MAX = 0;  // set from the lowest level
  TAuto b;
  b.Analyse(u.get(), 1);
  EXPECT_EQ(u->XKMParams->MAX, static_cast<uint16_t>(SorTrunc(u->DataPts->GetMinLevel() * -1000)));
  EXPECT_GE(b.noiseFloor, u->XKMParams->MAX * -0.001);
}

// ---- launch flag ----

// A launch cord (a connector 50 m out, inside the launch region), a splice at 4 km and a
// connector at 6 km.
TFibreDescription WithLaunchCord() {
  TFibreDescription d = Link();
  d.launchLevel = -15;
  d.noise = true;
  d.noiseFloor = -35;
  d.events = {{0.0, 0.0, -40}, {0.05, 0.5, -45}, {kEventKm, 0.3, 0}, {6.0, 0.5, -45}};
  return d;
}

TEST(SearchLaunch, WithTheFlagTheListStartsWithTheLaunchStretch) {
  TFibreLevels fl;
  auto t = MakeFibre(WithLaunchCord(), &fl);
  TAuto a;
  ASSERT_EQ(a.Analyse(t.get(), 1), 1);
  const std::vector<Found> found = Reported(a);
  ASSERT_EQ(found.size(), 4u) << Describe(found);
  // The launch stretch ends at the cord's connector and starts after the launch pulse.
  EXPECT_LT(a.IndexOfDistance(a.lines->Get(0)->start), fl.eventPoints[1]);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(found[i].point, fl.eventPoints[i + 1], 2 * fl.pulsePoints) << i;
  EXPECT_NEAR(found[3].point, fl.endPoint, 2 * fl.pulsePoints);
}

TEST(SearchLaunch, WithoutTheFlagNoLaunchStretchAndNoSplit) {
  TFibreLevels fl;
  auto withFlag = MakeFibre(WithLaunchCord(), &fl);
  auto without = MakeFibre(WithLaunchCord());
  TAuto a, b;
  ASSERT_EQ(a.Analyse(withFlag.get(), 1), 1);
  ASSERT_EQ(b.Analyse(without.get(), 0), 1);
  const std::vector<Found> found = Reported(b);
  // The first stretch begins where the launch stretch began and runs past the cord and the
  // splice (no split pass) to the connector, which the forward search closed it at.
  ASSERT_EQ(found.size(), 2u) << Describe(found);
  EXPECT_EQ(b.lines->Get(0)->start, a.lines->Get(0)->start);
  EXPECT_NEAR(found[0].point, fl.eventPoints[3], 2 * fl.pulsePoints);
  EXPECT_NEAR(found[1].point, fl.endPoint, 2 * fl.pulsePoints);
}

// ---- the fibre end ----

TEST(SearchEnd, APlaceInTheNoiseBeforeALaterRiseEndsAtTheLastPointBelowTheFloor) {
  // Fibre into the noise at 2000, a burst of signal at 3000 (a second fibre seen through a
  // coupler), then noise again.
  std::vector<double> levels(5000);
  TFibreNoise noise(7);
  for (int32_t i = 0; i < 5000; ++i) {
    double signal = i < 2000 ? std::pow(10.0, (-15 - 0.0004 * i) / 5) : 0;
    if (i >= 3000 && i < 3040) signal = std::pow(10.0, -18.0 / 5);
    const double p = std::fabs(signal + std::pow(10.0, -35.0 / 5) * noise.Normal());
    levels[static_cast<size_t>(i)] = p > 0 ? std::max(5 * std::log10(p), -65.535) : -65.535;
  }
  analysis_test::Layout l;
  l.bandwidth = 2000;
  auto t = analysis_test::MakeTrace(levels, l);
  TAuto a;
  a.Analyse(t.get(), 1);
  // Search again from a place in the noise.
  TEventLine L;
  a.SearchEvents(L, 2500);
  const int32_t f = a.FirstAbove(2500, a.noiseFloor + 3.0);
  ASSERT_LT(f, 5000);
  EXPECT_GE(f, 3000);
  EXPECT_EQ(a.IndexOfDistance(a.searchEnd), a.LastBelow(f, a.noiseFloor));
  EXPECT_LE(a.endLevel - a.noiseFloor, -1.0);
}

// ---- the same input gives the same output ----

void ExpectSameRun(const TAuto& a, const TAuto& b) {
  ASSERT_EQ(a.lines->Count(), b.lines->Count());
  for (int32_t i = 0; i < a.lines->Count(); ++i) {
    const TEventLine *x = a.lines->Get(i), *y = b.lines->Get(i);
    EXPECT_EQ(x->start, y->start);
    EXPECT_EQ(x->end, y->end);
    EXPECT_EQ(x->startLevel, y->startLevel);
    EXPECT_EQ(x->endLevel, y->endLevel);
    EXPECT_EQ(x->loss, y->loss);
    EXPECT_EQ(x->peakLevel, y->peakLevel);
    EXPECT_EQ(x->peakDistance, y->peakDistance);
  }
  EXPECT_EQ(a.searchStart, b.searchStart);
  EXPECT_EQ(a.searchEnd, b.searchEnd);
  EXPECT_EQ(a.noiseFloor, b.noiseFloor);
  EXPECT_EQ(a.launchPeakLevel, b.launchPeakLevel);
  EXPECT_EQ(a.launchPeakPosition, b.launchPeakPosition);
  EXPECT_EQ(a.endPeakLevel, b.endPeakLevel);
  EXPECT_EQ(a.launchLevel, b.launchLevel);
  EXPECT_EQ(a.endLevel, b.endLevel);
  EXPECT_EQ(a.totalLoss, b.totalLoss);
  EXPECT_EQ(a.maxSlope, b.maxSlope);
}

TEST(SearchRepeat, TheSameTraceTwiceGivesTheSameResult) {
  for (const FibreCase& c : search_tables::FibreCases()) {
    SCOPED_TRACE(c.name);
    const TFibreDescription d = Describe(c, 3, -30);
    auto t1 = MakeFibre(d), t2 = MakeFibre(d);
    TAuto a, b;
    a.th.THLoss = b.th.THLoss = c.thLoss;
    a.Analyse(t1.get(), 1);
    b.Analyse(t2.get(), 1);
    ExpectSameRun(a, b);
    // And again on the same object and the same (already analysed) trace.
    TAuto again;
    again.th.THLoss = c.thLoss;
    again.Analyse(t1.get(), 1);
    ExpectSameRun(a, again);
    again.Analyse(t1.get(), 1);
    ExpectSameRun(a, again);
  }
}

}  // namespace
