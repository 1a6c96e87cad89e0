// Noise of the fibre model: a seed gives one trace, other seeds other noise, the generator
// is Gaussian, and the far-end form gives the RMS it names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "FibreTestSupport.h"

namespace {

TFibreDescription NoisyLink(uint32_t seed) {
  TFibreDescription d = PlainLink();
  d.events = {{3, 0.3, -45}, {7, 0.5, 0}};
  d.noise = true;
  d.farEndRms = 0.05;
  d.seed = seed;
  return d;
}

int32_t CountDifferent(const std::vector<double>& a, const std::vector<double>& b) {
  int32_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(FibreNoise, SameSeedSameTrace) {
  TFibreLevels a = SimulateFibreLevels(NoisyLink(42));
  TFibreLevels b = SimulateFibreLevels(NoisyLink(42));
  EXPECT_EQ(a.levels, b.levels);
}

TEST(FibreNoise, DifferentSeedsDifferentNoise) {
  TFibreLevels a = SimulateFibreLevels(NoisyLink(1));
  TFibreLevels b = SimulateFibreLevels(NoisyLink(2));
  ASSERT_EQ(a.levels.size(), b.levels.size());
  // Noise touches nearly every point (a few may round to the same 0.001 dB step) ...
  EXPECT_GT(CountDifferent(a.levels, b.levels), static_cast<int32_t>(a.levels.size() * 8 / 10));
  // ... but not where the events are.
  EXPECT_EQ(a.eventPoints, b.eventPoints);
  EXPECT_EQ(a.endPoint, b.endPoint);
}

TEST(FibreNoise, WithoutNoiseTheSeedDoesNotMatter) {
  TFibreDescription d = NoisyLink(1);
  d.noise = false;
  TFibreLevels a = SimulateFibreLevels(d);
  d.seed = 99;
  EXPECT_EQ(SimulateFibreLevels(d).levels, a.levels);
}

// The far-end form: just before the end, the trace differs from its noise-free self by the
// RMS asked for; near the start, where the backscatter is stronger, by much less.
TEST(FibreNoise, FarEndRmsIsTheRmsBeforeTheEnd) {
  for (double rms : {0.02, 0.05, 0.2}) {
    TFibreDescription d = NoisyLink(5);
    d.farEndRms = rms;
    TFibreLevels noisy = SimulateFibreLevels(d);
    d.noise = false;
    TFibreLevels clean = SimulateFibreLevels(d);
    // The floor sits where a noise RMS of `rms` dB is met at the level before the end.
    double endLevel = -5 - 0.2 * 10 - 0.8;
    EXPECT_NEAR(noisy.noiseFloor, endLevel + 5 * std::log10(rms * std::log(10.0) / 5), 1e-9);

    auto rmsOver = [&](int32_t a, int32_t b) {
      double s = 0;
      for (int32_t i = a; i < b; ++i) s += (noisy.levels[i] - clean.levels[i]) * (noisy.levels[i] - clean.levels[i]);
      return std::sqrt(s / (b - a));
    };
    int32_t guard = static_cast<int32_t>(std::ceil(noisy.pulsePoints)) + 1;
    int32_t span = 300;  // 0.6 km: the level changes by 0.12 dB over it
    EXPECT_NEAR(rmsOver(noisy.endPoint - guard - span, noisy.endPoint - guard), rms, rms * 0.15) << rms;
    // 2.8 dB higher near the start: about 10^(-2.8/5) of the far-end RMS.
    EXPECT_LT(rmsOver(guard, guard + span), rms * 0.4) << rms;
  }
}

TEST(FibreNoise, NoiseFloorForRmsInvertsTheSmallNoiseSlope) {
  // For small noise, 5 log10(P + n) moves by (5 / ln 10) n / P: a floor 10 dB under the
  // level (sigma / P = 0.01) gives 0.0217 dB.
  EXPECT_NEAR(FibreNoiseFloorForRms(-10, 5 / std::log(10.0) * 0.01), -20, 1e-12);
  EXPECT_NEAR(FibreNoiseFloorForRms(0, 5 / std::log(10.0)), 0, 1e-12);
}

// The generator: the Box-Muller pairs of the seeded engine, Gaussian with mean 0 and variance 1.
TEST(FibreNoiseGenerator, IsBoxMullerOverTheSeededEngine) {
  TFibreNoise noise(2024);
  std::mt19937 engine(2024);
  for (int k = 0; k < 100; ++k) {
    double u1 = (engine() + 1.0) / 4294967296.0;
    double u2 = engine() / 4294967296.0;
    double r = std::sqrt(-2 * std::log(u1));
    const double twoPi = 6.283185307179586;
    ASSERT_DOUBLE_EQ(noise.Normal(), r * std::cos(twoPi * u2)) << k;
    ASSERT_DOUBLE_EQ(noise.Normal(), r * std::sin(twoPi * u2)) << k;
  }
}

TEST(FibreNoiseGenerator, MomentsAreGaussian) {
  TFibreNoise noise(77);
  const int n = 200000;
  double s1 = 0, s2 = 0, s4 = 0;
  int beyond2 = 0;
  for (int i = 0; i < n; ++i) {
    double x = noise.Normal();
    ASSERT_TRUE(std::isfinite(x));
    s1 += x;
    s2 += x * x;
    s4 += x * x * x * x;
    beyond2 += std::fabs(x) > 2;
  }
  EXPECT_NEAR(s1 / n, 0, 0.01);
  EXPECT_NEAR(s2 / n, 1, 0.015);
  EXPECT_NEAR(s4 / n, 3, 0.1);                  // Gaussian kurtosis
  EXPECT_NEAR(beyond2 / double(n), 0.0455, 0.003);  // two-sided tail beyond 2 sigma
}

TEST(FibreLevelValue, RoundsAndHoldsTheSixteenBitRange) {
  struct Case {
    double level;
    uint16_t value;
  } cases[] = {{0, 0}, {1.5, 0}, {-0.0004, 0}, {-0.0006, 1}, {-12.3456, 12346}, {-65.535, 65535},
               {-70, 65535}, {-INFINITY, 65535}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(FibreLevelToValue(c.level), c.value) << c.level;
}

}  // namespace
