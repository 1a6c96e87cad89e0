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

using analysis_test::Layout;
using analysis_test::Levels;
using analysis_test::MakeTrace;

namespace {

struct Degenerate {
  std::string name;
  std::unique_ptr<TSorData> trace;
};

// Pure noise around a level, as the fibre model's noise would show it.
std::vector<double> Noise(int32_t n, double floor, uint32_t seed) {
  TFibreNoise noise(seed);
  const double sigma = std::pow(10.0, floor / 5);
  return Levels(n, [&](int32_t) {
    const double p = std::fabs(sigma * noise.Normal());
    return p > 0 ? std::max(5 * std::log10(p), -65.535) : -65.535;
  });
}

std::vector<Degenerate> Traces() {
  std::vector<Degenerate> v;
  Layout plain;
  plain.bandwidth = 2000;
  Layout measured;  // no bandwidth figure: the recovery is measured on the trace, or 1000 dB/km
  v.push_back({"all equal", MakeTrace(Levels(4000, [](int32_t) { return -20.0; }), plain)});
  v.push_back({"all equal, recovery measured", MakeTrace(Levels(4000, [](int32_t) { return -20.0; }), measured)});
  v.push_back({"pure noise", MakeTrace(Noise(6000, -30, 1), plain)});
  v.push_back({"pure noise, recovery measured", MakeTrace(Noise(6000, -30, 2), measured)});
  v.push_back({"two points", MakeTrace({-10.0, -10.5}, plain)});
  v.push_back({"one point", MakeTrace({-10.0}, plain)});
  v.push_back({"no points", MakeTrace({}, plain)});
  v.push_back({"shorter than the windows", MakeTrace(Levels(6, [](int32_t i) { return -10.0 - i; }), plain)});
  v.push_back({"a few windows long", MakeTrace(Levels(30, [](int32_t i) { return i < 5 ? -3.0 : -15.0 - 0.01 * i; }), plain)});
  v.push_back({"all at 0 dB", MakeTrace(Levels(3000, [](int32_t) { return 0.0; }), plain)});
  v.push_back({"all at the bottom", MakeTrace(Levels(3000, [](int32_t) { return -65.535; }), plain)});
  v.push_back({"top and bottom", MakeTrace(Levels(3000, [](int32_t i) { return i % 2 ? 0.0 : -65.535; }), plain)});
  v.push_back({"top then bottom", MakeTrace(Levels(3000, [](int32_t i) { return i < 1500 ? 0.0 : -65.535; }), plain)});
  v.push_back({"a step down every 50 points",
               MakeTrace(Levels(3000, [](int32_t i) { return -5.0 - 1.0 * (i / 50); }), plain)});
  v.push_back({"saw teeth", MakeTrace(Levels(3000, [](int32_t i) { return -10.0 - 0.5 * (i % 40); }), plain)});
  v.push_back({"rising", MakeTrace(Levels(3000, [](int32_t i) { return -60.0 + 0.015 * i; }), plain)});
  Layout noSpacing = plain;
  noSpacing.spacing = 0;
  v.push_back({"no spacing", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), noSpacing)});
  Layout negativeSpacing = plain;
  negativeSpacing.spacing = -1000000;
  v.push_back({"negative spacing", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), negativeSpacing)});
  Layout tinySpacing = plain;
  tinySpacing.spacing = 1;  // 1e-4 time units: a pulse is millions of points
  v.push_back({"tiny spacing", MakeTrace(Levels(2000, [](int32_t i) { return -10.0 - 0.01 * i; }), tinySpacing)});
  Layout hugeSpacing = plain;
  hugeSpacing.spacing = 2000000000;
  v.push_back({"huge spacing", MakeTrace(Levels(2000, [](int32_t i) { return -10.0 - 0.01 * i; }), hugeSpacing)});
  Layout noPulse = plain;
  noPulse.pulseNs = 0;
  v.push_back({"no pulse", MakeTrace(Levels(3000, [](int32_t i) { return -10.0 - 0.001 * i; }), noPulse)});
  Layout longPulse = plain;
  longPulse.pulseNs = 20000;  // 1000 points a pulse, on a trace of 300
  v.push_back({"pulse longer than the trace", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), longPulse)});
  Layout slowReceiver = plain;
  slowReceiver.bandwidth = 1;  // 1 dB/km of recovery: windows of thousands of points
  v.push_back({"slow receiver", MakeTrace(Noise(3000, -25, 3), slowReceiver)});
  Layout offset = plain;
  offset.offset = -5000;
  offset.userOffset = 123456;
  v.push_back({"offsets", MakeTrace(Levels(3000, [](int32_t i) { return -10.0 - 0.002 * i; }), offset)});
  // A file that announces more points than it holds.
  auto shortHeld = MakeTrace(Levels(1000, [](int32_t i) { return -10.0 - 0.002 * i; }), plain);
  shortHeld->FxdParams->NPPW[0] = 100000;
  v.push_back({"more points announced than held", std::move(shortHeld)});
  // A filtered trace (the services clear the flag; Analyse itself still honours it).
  auto filtered = MakeTrace(Noise(3000, -30, 4), plain);
  filtered->XKMParams->SetFiltered(1);
  v.push_back({"filtered", std::move(filtered)});
  return v;
}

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
  for (Degenerate& d : Traces()) {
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
  for (Degenerate& d : Traces()) {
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
  for (Degenerate& d : Traces()) {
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
