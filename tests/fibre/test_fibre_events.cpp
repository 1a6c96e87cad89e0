// Events of the fibre model: steps and peaks where they were placed, the fibre end, and
// saturation of strong reflections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "FibreTestSupport.h"

namespace {

struct EventCase {
  const char* name;
  TFibreEvent event;
  double farEndRms;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class FibreEventPlacement : public ::testing::TestWithParam<EventCase> {};

// An event's step has its loss between the lines fitted before and after it, the level
// crosses half the step within one pulse length after its point, and a reflective event
// peaks there with the height its reflectance gives.
TEST_P(FibreEventPlacement, StepAndPeakAtThePosition) {
  const EventCase c = GetParam();
  TFibreDescription d = PlainLink();
  d.attenuation = 0.3;
  d.launchLevel = -15;  // room for the peaks under 0 dB
  d.events = {c.event};
  d.noise = c.farEndRms > 0;
  d.farEndRms = c.farEndRms;
  d.seed = 11;
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  const int32_t ep = out.eventPoints[0];
  const double pp = out.pulsePoints;
  const int32_t guard = static_cast<int32_t>(std::ceil(2 * pp)) + 2;

  // The event's first point is the first point at or after its position.
  ASSERT_GT(ep, 0);
  EXPECT_GE(trace.PointToDistance(ep), c.event.position - 1e-9);
  EXPECT_LT(trace.PointToDistance(ep - 1), c.event.position);

  TFitLine before = FitLevels(trace, guard, ep - 1);
  TFitLine after = FitLevels(trace, ep + guard, out.endPoint - guard);
  double tol = c.farEndRms > 0 ? 0.02 : 0.003;
  EXPECT_NEAR(before.At(c.event.position) - after.At(c.event.position), c.event.loss, tol);
  EXPECT_NEAR(before.slope, -0.3, c.farEndRms > 0 ? 0.01 : 1e-3);
  EXPECT_NEAR(after.slope, -0.3, c.farEndRms > 0 ? 0.01 : 1e-3);

  const double x = c.event.position;
  if (c.event.reflectance < 0) {
    // The highest point near the event lies within one pulse length from its first point.
    int32_t top = ep - guard;
    for (int32_t i = ep - guard; i < ep + guard; ++i)
      if (trace.GetLevel(i) > trace.GetLevel(top)) top = i;
    EXPECT_GE(top, ep);
    EXPECT_LT(top, ep + std::max(pp, 1.0));
    double height = trace.GetLevel(top) - before.At(x);
    EXPECT_NEAR(ReflectanceOfHeight(height, d.pulseWidth, d.backscatterCoefficient), c.event.reflectance, 0.2);
    // The peak is one pulse long: gone two pulse lengths later.
    EXPECT_NEAR(trace.GetLevel(ep + guard), after.At(trace.PointToDistance(ep + guard)), 5 * tol);
  } else {
    // No peak: nothing rises above the line before the event (a gainer rises only to the line after).
    double ceiling = std::max(before.At(x), after.At(x)) + 4 * tol;
    for (int32_t i = ep - guard; i < ep + guard; ++i) EXPECT_LE(trace.GetLevel(i), ceiling) << i;
    // The level crosses half the step within one pulse length of the event.
    if (c.farEndRms == 0) {
      double half = 0.5 * (before.At(x) + after.At(x));
      int32_t cross = -1;
      for (int32_t i = ep - guard; i < ep + guard && cross < 0; ++i)
        if ((trace.GetLevel(i) - half) * (c.event.loss > 0 ? 1 : -1) < 0) cross = i;
      EXPECT_GE(cross, ep);
      EXPECT_LE(cross, ep + pp);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Events, FibreEventPlacement,
    ::testing::Values(EventCase{"Splice", {4, 0.5, 0}, 0}, EventCase{"SpliceInNoise", {4, 0.5, 0}, 0.01},
                      EventCase{"Gainer", {3.3, -0.3, 0}, 0}, EventCase{"Connector", {5, 0.3, -45}, 0},
                      EventCase{"ConnectorInNoise", {5, 0.3, -45}, 0.01},
                      EventCase{"ReflectionWithoutLoss", {6.001, 0, -55}, 0}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// Events are listed in the order described, whatever their positions; one at or past the
// end is not in the fibre.
TEST(FibreEvents, PointsFollowTheDescribedOrder) {
  TFibreDescription d = PlainLink();
  d.events = {{7, 0.2, 0}, {2, 0.1, 0}, {12, 0.3, -40}, {10, 0.1, 0}, {4.5, 0.1, -50}};
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  ASSERT_EQ(out.eventPoints.size(), 5u);
  for (int k : {0, 1, 4}) {
    EXPECT_GE(trace.PointToDistance(out.eventPoints[k]), d.events[k].position - 1e-9) << k;
    EXPECT_LT(trace.PointToDistance(out.eventPoints[k] - 1), d.events[k].position) << k;
  }
  EXPECT_LT(out.eventPoints[1], out.eventPoints[4]);
  EXPECT_LT(out.eventPoints[4], out.eventPoints[0]);
  EXPECT_EQ(out.eventPoints[2], -1);
  EXPECT_EQ(out.eventPoints[3], -1);
  // The losses add up: the level just before the end is launch - 0.2 x 10 - 0.4.
  EXPECT_NEAR(trace.GetLevel(out.endPoint - 1), -5 - 0.2 * trace.PointToDistance(out.endPoint - 1) - 0.4, 0.002);
}

// Into noise, the fibre end falls to the noise floor: past it the levels are the noise,
// whose RMS in linear power is the floor.
TEST(FibreEnd, IntoNoiseFallsToTheNoiseFloor) {
  TFibreDescription d = PlainLink();
  d.noise = true;
  d.noiseFloor = -30;
  d.seed = 3;
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  EXPECT_DOUBLE_EQ(out.noiseFloor, -30);
  EXPECT_EQ(trace.FxdParams->GetNoiseFloor(), -30);
  const int32_t count = trace.DataPts->TNDP;
  const int32_t tail = out.endPoint + static_cast<int32_t>(std::ceil(out.pulsePoints)) + 1;
  ASSERT_GT(count - tail, 1000);

  std::vector<double> noise;
  double power2 = 0;
  for (int32_t i = tail; i < count; ++i) {
    noise.push_back(trace.GetLevel(i));
    double p = std::pow(10.0, trace.GetLevel(i) / 5);
    power2 += p * p;
  }
  EXPECT_NEAR(5 * std::log10(std::sqrt(power2 / noise.size())), -30, 0.3);
  std::nth_element(noise.begin(), noise.begin() + noise.size() / 2, noise.end());
  // The median of |gaussian| is 0.674 sigma: 0.86 dB under the floor.
  EXPECT_NEAR(noise[noise.size() / 2], -30.86, 0.5);
  // Just before the end the backscatter is still far above the floor.
  EXPECT_NEAR(trace.GetLevel(out.endPoint - 1), -7, 0.1);
}

TEST(FibreEnd, WithoutNoiseThePointsPastTheEndAreAtTheBottom) {
  TFibreDescription d = PlainLink();
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  const int32_t tail = out.endPoint + static_cast<int32_t>(std::ceil(out.pulsePoints));
  for (int32_t i = tail; i < trace.DataPts->TNDP; ++i) ASSERT_EQ(trace.GetLevel(i), -65.535) << i;
  // Within the pulse length the level falls steadily, and far.
  for (int32_t i = out.endPoint; i < tail; ++i) EXPECT_LE(trace.GetLevel(i), trace.GetLevel(i - 1)) << i;
  EXPECT_LT(trace.GetLevel(tail - 1), trace.GetLevel(out.endPoint - 1) - 10);
  EXPECT_EQ(trace.FxdParams->GetNoiseFloor(), -65.535);
}

// Into a reflection, the end shows its peak from the end point, then falls to the noise.
TEST(FibreEnd, IntoAReflectionPeaksAtTheEnd) {
  TFibreDescription d = PlainLink();
  d.pulseWidth = 1000;
  d.endReflective = true;
  d.endReflectance = -40;
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  const double pp = out.pulsePoints;
  int32_t top = out.endPoint - 20;
  for (int32_t i = out.endPoint - 20; i < out.endPoint + 3 * pp; ++i)
    if (trace.GetLevel(i) > trace.GetLevel(top)) top = i;
  EXPECT_GE(top, out.endPoint);
  EXPECT_LT(top, out.endPoint + pp);
  double base = trace.GetLevel(out.endPoint - 1);
  EXPECT_NEAR(ReflectanceOfHeight(trace.GetLevel(out.endPoint) - base, 1000, -80), -40, 0.2);
  EXPECT_EQ(trace.GetLevel(static_cast<int32_t>(out.endPoint + pp) + 1), -65.535);
}

// Saturation clips every level above the saturation level to it; the rest is untouched.
TEST(FibreSaturation, ClipsStrongReflectionsOnly) {
  TFibreDescription d = PlainLink();
  d.pulseWidth = 1000;
  d.events = {{3, 0.5, -30}, {6, 0.2, -50}};
  d.noise = true;
  d.noiseFloor = -40;
  TSorData plain, clipped;
  TFibreLevels free = BuildFibreTrace(d, plain);
  d.saturate = true;
  d.saturationLevel = -4;
  TFibreLevels sat = BuildFibreTrace(d, clipped);

  int32_t atTop = 0;
  for (size_t i = 0; i < sat.levels.size(); ++i) {
    ASSERT_LE(sat.levels[i], -4) << i;
    if (free.levels[i] > -4) {
      ASSERT_EQ(sat.levels[i], -4) << i;
      ++atTop;
    } else {
      ASSERT_EQ(sat.levels[i], free.levels[i]) << i;
    }
  }
  // The strong reflection is clipped over its whole pulse: a flat top.
  EXPECT_GE(atTop, static_cast<int32_t>(sat.pulsePoints) - 1);
  EXPECT_EQ(sat.levels[sat.eventPoints[0]], -4);
  // The weak one stays a peak under the saturation level.
  EXPECT_GT(sat.levels[sat.eventPoints[1]], sat.levels[sat.eventPoints[1] - 1] + 1);
}

// Without saturation a reflection above 0 dB stops at the top of the 16-bit range, never
// wrapping round to a low level.
TEST(FibreSaturation, LevelsAboveZeroStayAtTheTop) {
  TFibreDescription d = PlainLink();
  d.pulseWidth = 10;
  d.spacingKm = 0.0005;
  d.launchLevel = -1;
  d.events = {{1, 0.3, -14}};
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  EXPECT_EQ(trace.GetLevel(out.eventPoints[0]), 0);
  EXPECT_EQ(trace.DataPts->Group(0)->values[out.eventPoints[0]], 0);
  for (int32_t i = 0; i < trace.DataPts->TNDP; ++i) ASSERT_LE(trace.GetLevel(i), 0);
}

// A pulse shorter than one point spacing still shows its peak on one point.
TEST(FibreEvents, ShortPulseStillShowsThePeak) {
  TFibreDescription d = PlainLink();
  d.pulseWidth = 5;  // about half a metre; points are 2 m apart
  d.launchLevel = -20;  // room for the 11.5 dB peak under 0 dB
  d.events = {{4.0013, 0.2, -50}};
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  ASSERT_LT(out.pulsePoints, 1);
  const int32_t ep = out.eventPoints[0];
  double base = trace.GetLevel(ep - 1);
  EXPECT_GT(trace.GetLevel(ep) - base, 3);
  EXPECT_NEAR(ReflectanceOfHeight(trace.GetLevel(ep) - base, 5, -80), -50, 0.2);
  EXPECT_NEAR(trace.GetLevel(ep + 1), base - 0.2 - 0.2 * 0.004, 0.003);
}

}  // namespace
