// Where the trace leaves a fitted line, where inside a pulse length a step begins, and the steps
// of the windows that slide along the walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "modules/analysis/AutoCalc.h"
#include "tests/analysis/AnalysisTestSupport.h"

using analysis_test::Layout;
using analysis_test::Levels;
using analysis_test::Link;
using analysis_test::MakeFibre;
using analysis_test::MakeTrace;

namespace {

// 100 ns pulses at 100 time units a point: 5 points a pulse, so the departure walk uses
// v = ceil(5 + 1) = 6. A bandwidth figure gives the receiver a recovery so that rec is known.
Layout Plain() {
  Layout l;
  l.bandwidth = 2000;
  return l;
}

// A step of height h dB whose first point is s, spread over v points as the step fit models
// it (the first point already h / v down), on a line falling e dB per point.
std::vector<double> StepTrace(int32_t n, double start, double e, int32_t s, int32_t v, double h) {
  return Levels(n, [=](int32_t i) {
    double step = i < s ? 0 : h * std::min(1.0, (i - s + 1) / static_cast<double>(v));
    return start - e * i - step;
  });
}

TEST(FindLineDeparture, AStraightLineIsNeverLeft) {
  struct Case {
    double perPoint;
    int32_t c;
  } cases[] = {{0.0, 21}, {0.001, 21}, {0.004, 15}, {0.002, 51}};
  for (const auto& c : cases) {
    auto t = MakeTrace(Levels(3000, [&](int32_t i) { return -5.0 - c.perPoint * i; }), Plain());
    double departure = 99;
    int32_t at = FindLineDeparture(t.get(), 100, 2900, c.c, 0.05, 0.05, -40, c.perPoint, departure);
    EXPECT_EQ(at, 2900) << c.perPoint;
    EXPECT_NEAR(departure, 0, 1e-9) << c.perPoint;
  }
  // An even window reads the line half a point late; still no departure.
  auto t = MakeTrace(Levels(3000, [](int32_t i) { return -5.0 - 0.002 * i; }), Plain());
  double departure = 0;
  EXPECT_EQ(FindLineDeparture(t.get(), 100, 2900, 20, 0.05, 0.05, -40, 0.002, departure), 2900);
  EXPECT_LT(std::fabs(departure), 0.05);
}

TEST(FindLineDeparture, ALargeStepIsPlacedAtItsFirstPoint) {
  struct Case {
    int32_t s;
    double h;
    int32_t c;
  } cases[] = {{1500, 0.5, 21}, {1501, 0.8, 21}, {1733, 0.4, 31}, {2000, 0.3, 11}};
  for (const auto& c : cases) {
    auto t = MakeTrace(StepTrace(3000, -8.0, 0.0, c.s, 6, c.h), Plain());
    double departure = 0;
    int32_t at = FindLineDeparture(t.get(), 100, 3000, c.c, 0.1, 0.1, -40, 0.0, departure);
    EXPECT_EQ(at, c.s) << c.s;
    EXPECT_NEAR(departure, c.h, 0.01) << c.s;
  }
}

TEST(FindLineDeparture, ARiseStartsWhereTheTraceLeavesTheLine) {
  // A reflection 2 dB high over one pulse length at point 1200 of a flat trace.
  auto t = MakeTrace(Levels(3000, [](int32_t i) { return i >= 1200 && i < 1206 ? -8.0 : -10.0; }), Plain());
  double departure = 0;
  int32_t at = FindLineDeparture(t.get(), 100, 3000, 21, 0.1, 0.1, -40, 0.0, departure);
  EXPECT_GE(at, 1199);
  EXPECT_LE(at, 1200);
  EXPECT_LT(departure, -0.1);
}

TEST(FindLineDeparture, FindsASmallLossInANoisyFibre) {
  // 0.3 dB at 5 km, noise of 1e-3 dB RMS about the event.
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    TFibreDescription d = Link();
    d.events.push_back({5.0, 0.3, 0});
    d.noise = true;
    d.noiseFloor = FibreNoiseFloorForRms(d.launchLevel - 5.0 * d.attenuation, 0.001);
    d.seed = seed;
    TFibreLevels fl;
    auto t = MakeFibre(d, &fl);
    const int32_t event = fl.eventPoints[0];
    const double perPoint = d.attenuation * t->FxdParams->GetPointSpacingKm();
    double departure = 0;
    int32_t at = FindLineDeparture(t.get(), event - 600, event + 400, 41, 0.05, 0.1, -40, perPoint, departure);
    EXPECT_GE(at, event - 2) << seed;
    EXPECT_LE(at, event + static_cast<int32_t>(fl.pulsePoints) + 2) << seed;
    EXPECT_GT(departure, 0.1) << seed;
  }
}

TEST(FindLineDeparture, NoiseAloneIsNotADeparture) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    TFibreDescription d = Link();
    d.noise = true;
    d.noiseFloor = FibreNoiseFloorForRms(d.launchLevel - 5.0 * d.attenuation, 0.001);
    d.seed = seed;
    TFibreLevels fl;
    auto t = MakeFibre(d, &fl);
    const double perPoint = d.attenuation * t->FxdParams->GetPointSpacingKm();
    double departure = 0;
    EXPECT_EQ(FindLineDeparture(t.get(), 200, 4500, 41, 0.05, 0.05, -40, perPoint, departure), 4500) << seed;
    EXPECT_LT(std::fabs(departure), 0.05) << seed;
    // Limits below the noise itself are left at once: the walk does look at every point.
    EXPECT_LT(FindLineDeparture(t.get(), 200, 4500, 41, 0.0001, 0.0001, -40, perPoint, departure), 300) << seed;
  }
}

TEST(FitStepPosition, PlacesAStepOfKnownHeightAtItsIndex) {
  struct Case {
    int32_t s, v, c;
    double h;
  } cases[] = {
      {500, 6, 21, 0.3},  {500, 6, 21, 0.9}, {517, 10, 31, 0.5}, {400, 4, 15, 0.2},
      {640, 25, 61, 0.6},  // a long pulse
  };
  for (const auto& c : cases) {
    auto t = MakeTrace(StepTrace(1200, -8.0, 0.0, c.s, c.v, c.h), Plain());
    // From anywhere whose reference window ends before the step and whose offsets reach it.
    for (int32_t i = c.s - c.c + 1; i <= c.s - (c.c + 1) / 2; i += 3)
      EXPECT_EQ(FitStepPosition(t.get(), i, c.v, c.c, 0.0), c.s) << c.s << " from " << i;
  }
}

TEST(FitStepPosition, PlacesALargeStepOfTheFibreModel) {
  // A 3 dB loss: the fit uses its shaped pulse tables, whose first point still lies on the
  // line, so the step is placed at the last point before the drop; the walk's pulse length
  // (ceil(5.1 + 1) = 7 points) is longer than the model's fall, which moves it one further back.
  TFibreDescription d = Link();
  d.events.push_back({4.0, 3.0, 0});
  TFibreLevels fl;
  auto t = MakeFibre(d, &fl);
  const int32_t event = fl.eventPoints[0];
  const int32_t v = static_cast<int32_t>(std::ceil(fl.pulsePoints + 1));
  const double perPoint = d.attenuation * t->FxdParams->GetPointSpacingKm();
  int32_t at = FitStepPosition(t.get(), event - 15, v, 21, perPoint);
  EXPECT_GE(at, event - 2);
  EXPECT_LE(at, event);
}

TEST(FitStepPosition, AFlatTraceEndsAtAnOffsetInsideThePulse) {
  // Every offset fits alike: the search may go further, but no more than a pulse length.
  auto t = MakeTrace(Levels(1000, [](int32_t) { return -10.0; }), Plain());
  int32_t at = FitStepPosition(t.get(), 300, 6, 21, 0.0);
  EXPECT_GE(at, 300);
  EXPECT_LE(at, 300 + 21 + 6);
}


// Steps worked out ahead, a block of places at a time, are each place's own step to the last
// bit: on the decoded levels and without them, across both ends of the data, with the scale
// stretched below the bottom level, and when the walk turns back over places it has left.
TEST(SlideSteps, AreEachPlacesOwnStep) {
  auto t = MakeTrace(Levels(600, [](int32_t i) { return -10.0 - 0.011 * i - (i % 7) * 0.013; }));
  t->XKMParams->MAX = 14000;  // the bottom at -14 dB: the far part lies below it
  std::vector<double> decoded(600);
  for (int32_t i = 0; i < 600; ++i) decoded[static_cast<size_t>(i)] = t->GetLevel(i);
  std::vector<int64_t> places;
  for (int64_t p = -3; p <= 650; ++p) places.push_back(p);
  for (int64_t p = 650; p >= -3; p -= 3) places.push_back(p);
  for (int64_t p : {5, 305, 20, 590, 599, 600, 601}) places.push_back(p);
  for (int scale : {1, 2}) {
    t->XKMParams->SetScaleFactor(scale);
    for (bool lent : {false, true}) {
      t->decoded = lent ? decoded.data() : nullptr;
      t->decodedCount = lent ? 600 : 0;
      for (int64_t n : {4, 45}) {
        TSlideSteps steps(t.get(), n);
        for (int64_t p : places) {
          const TSorBlockXKMParameters* x = t->XKMParams;
          const double own = (x->ScaleBelowMax(t->GetLevel(static_cast<int32_t>(p + n - 1))) -
                              x->ScaleBelowMax(t->GetLevel(static_cast<int32_t>(p - 1)))) /
                             n;
          EXPECT_EQ(steps.At(p), own) << "scale " << scale << " lent " << lent << " n " << n << " place " << p;
        }
      }
    }
  }
  t->decoded = nullptr;
  t->decodedCount = 0;
}

}  // namespace
