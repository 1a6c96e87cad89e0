// The acquisition accumulators: lookups by position, noise statistics, adding sweeps,
// linearity, the splice of two gain passes and the interleaving of sampling phases,
// against plain references on synthetic and random data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "modules/measure/common/TLinCode.h"

namespace {

void SetMain(TLinCode& a, std::int32_t start, const std::vector<std::uint32_t>& data, std::int32_t step = 1) {
  a.Main.Start = start;
  a.Main.Step = step;
  a.Main.Count = static_cast<std::int32_t>(data.size());
  a.Main.Data = data;
}

std::vector<std::uint32_t> Random(std::mt19937& rng, int n, std::uint32_t lo, std::uint32_t hi) {
  std::uniform_int_distribution<std::uint32_t> d(lo, hi);
  std::vector<std::uint32_t> v(static_cast<std::size_t>(n));
  for (auto& x : v) x = d(rng);
  return v;
}

}  // namespace

TEST(DimCode, ValueAtByPosition) {
  TDimCode c;
  c.Start = 100;
  c.Step = 2;
  c.Count = 3;
  c.Data = {7, 8, 9};
  struct Case {
    int position;
    std::uint32_t value;
  } cases[] = {{99, 0}, {100, 7}, {101, 7}, {102, 8}, {104, 9}, {105, 9}, {106, 9}, {200, 9}, {-5, 0}};
  for (const Case& k : cases) EXPECT_EQ(c.ValueAt(k.position), k.value) << k.position;
  EXPECT_EQ(c.End(), 106);
  EXPECT_EQ(c.Max(), 9u);
  TDimCode empty;
  EXPECT_EQ(empty.ValueAt(0), 0u);
  EXPECT_EQ(empty.Max(), 0u);
}

TEST(LinCode, PartsAreNumberedOneAfterTheOther) {
  TLinCode a;
  a.Low.Start = 0;
  a.Low.Count = 2;
  a.Low.Data = {1, 2};
  SetMain(a, 2, {3, 4, 5});
  a.High.Start = 5;
  a.High.Step = 4;
  a.High.Count = 2;
  a.High.Data = {6, 7};
  EXPECT_EQ(a.Count(), 7);
  EXPECT_EQ(a.PartCount(), 3);
  EXPECT_EQ(a.FirstStart(), 0);
  EXPECT_EQ(a.End(), 13);
  std::vector<std::uint32_t> got;
  for (int i = 0; i < 8; ++i) got.push_back(a.GetAt(i));
  EXPECT_EQ(got, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(a.PositionOf(6), 9);
  EXPECT_EQ(a.PositionOf(7), 0);
  EXPECT_EQ(a.ValueAt(1), 2u);
  EXPECT_EQ(a.ValueAt(4), 5u);
  EXPECT_EQ(a.ValueAt(12), 7u);
  EXPECT_EQ(a.ValueAt(13), 0u);
  a.SetAt(7, 99);  // beyond the last part: nothing
  a.SetAt(-1, 99);
  EXPECT_EQ(a.Max(), 7u);
}

// The edge cases of the accumulators as one table of small checks.
TEST(LinCode, EdgeCases) {
  {  // a noise window before the first sample: -1, the zero level kept
    TLinCode a;
    SetMain(a, 10, std::vector<std::uint32_t>(50, 100));
    a.NoiseStart = 5;
    a.NoiseLength = 20;
    a.Zero = 0;
    EXPECT_EQ(a.EstimateNoise(), -1);
    EXPECT_EQ(a.NoiseRms(), 0);
    EXPECT_EQ(a.Zero, 0u);
    EXPECT_EQ(a.Noise, 0u);
  }
  {  // a window under 2 positions has no sample in one half: as an unusable window
    TLinCode a;
    SetMain(a, 0, std::vector<std::uint32_t>(50, 100));
    a.NoiseStart = 10;
    for (int length : {0, 1, -4}) {
      a.NoiseLength = length;
      EXPECT_EQ(a.EstimateNoise(), -1) << length;
      EXPECT_EQ(a.Zero, 0u);
    }
  }
  {  // Accumulate with a sweep count of 0 (here or there), or a full scale of 0: refused
    for (int which = 0; which < 4; ++which) {
      TLinCode a, b;
      SetMain(a, 0, {1, 2, 3});
      SetMain(b, 0, {4, 5, 6});
      a.Sweeps = b.Sweeps = 10;
      a.FullScale = b.FullScale = 1000;
      if (which == 0) a.Sweeps = 0;
      if (which == 1) b.Sweeps = 0;
      if (which == 2) a.FullScale = 0;
      if (which == 3) b.FullScale = 0;
      EXPECT_EQ(a.Accumulate(b), 0) << which;
      EXPECT_EQ(a.Main.Data, (std::vector<std::uint32_t>{1, 2, 3})) << which;
    }
  }
  {  // Linearize(0, 0): elements unchanged, corrected full scale = full scale - zero
    TLinCode a;
    SetMain(a, 0, {10, 500, 900});
    a.FullScale = 1000;
    a.Zero = 40;
    a.Linearize(0, 0);
    EXPECT_EQ(a.Main.Data, (std::vector<std::uint32_t>{10, 500, 900}));
    EXPECT_EQ(a.CorrectedFullScale, 960u);
    EXPECT_DOUBLE_EQ(a.InverseFullScale, 0.001);
    EXPECT_DOUBLE_EQ(a.ZeroRatio, 40.0 / 960);
  }
  {  // Blend with w = -1 stores b + zero; a = 0 stores nothing
    TLinCode a;
    SetMain(a, 0, {1, 1});
    a.Zero = 5;
    a.Blend(0, 30, 20, -1);
    a.Blend(1, 0, 20, 3);
    EXPECT_EQ(a.Main.Data, (std::vector<std::uint32_t>{25, 1}));
  }
  {  // Merge with one column: a copy of entry (0, 0), interleave factor 1
    TMLinCode grid(1, 1);
    TLinCode a;
    SetMain(a, 3, {5, 6, 7});
    a.LowerLevel = 1;
    a.FullScale = 100;
    grid.Add(a, 0, -1);
    TLinCode out;
    EXPECT_EQ(grid.Merge(out), 1);
    EXPECT_EQ(out.Main.Data, a.Main.Data);
    EXPECT_EQ(out.Main.Start, 3);
    EXPECT_EQ(out.Main.Interleave, 1);
  }
  {  // PhaseRatio with first's count 2 larger than other's: 1
    TLinCode a, b;
    SetMain(a, 0, {1, 2, 3, 4, 5});
    SetMain(b, 0, {1, 2, 3});
    EXPECT_EQ(TMLinCode::PhaseRatio(a, b, 0.5), 1.0);
  }
}

TEST(LinCode, NoiseStatisticsMatchAPlainReference) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 20; ++trial) {
    TLinCode a;
    SetMain(a, 0, Random(rng, 400, 900, 1100));
    a.NoiseStart = 100 + trial;
    a.NoiseLength = 101 + trial * 3;
    double s1 = 0, s2 = 0;
    int h = a.NoiseLength / 2;
    for (int k = 0; k < h; ++k) {
      s1 += a.Main.Data[std::size_t(a.NoiseStart + k)];
      s2 += a.Main.Data[std::size_t(a.NoiseStart + h + k)];
    }
    double mean = s1 > s2 ? s1 / h : (s1 + s2) / (2 * h);
    EXPECT_NEAR(a.EstimateNoise(), mean, 1e-9);
    EXPECT_EQ(a.Zero, static_cast<std::uint32_t>(mean + 0.5));
    double sq = 0;
    for (int k = 0; k < a.NoiseLength; ++k) {
      double d = a.Main.Data[std::size_t(a.NoiseStart + k)] - (a.Zero + 0.5);
      sq += d * d;
    }
    double rms = std::sqrt(sq / a.NoiseLength);
    EXPECT_NEAR(a.NoiseRms(), rms, 1e-9);
    EXPECT_EQ(a.Noise, static_cast<std::uint32_t>(rms));
    a.FullScale = 100000;
    EXPECT_NEAR(a.SignalToNoise(), (100000.0 - a.Zero) / rms, 1e-6);
  }
}

TEST(LinCode, AccumulateMatchesAPlainReference) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 30; ++trial) {
    TLinCode a, b;
    SetMain(a, 4, Random(rng, 300, 0, 3000000));
    SetMain(b, 4, Random(rng, 300, 0, 3000000));
    a.Sweeps = 1 + rng() % 5000;
    b.Sweeps = 1 + rng() % 5000;
    a.FullScale = 1000 * a.Sweeps;
    b.FullScale = 1000 * b.Sweeps * (1 + rng() % 3);
    a.Zero = 10 * a.Sweeps;
    b.Zero = 20 * b.Sweeps;
    a.Noise = 3;
    b.Noise = 4;
    std::vector<std::uint32_t> before = a.Main.Data;
    double x = (double(a.FullScale) / a.Sweeps) / (double(b.FullScale) / b.Sweeps);
    std::uint32_t fs = a.FullScale, zero = a.Zero, sweeps = a.Sweeps;
    ASSERT_EQ(a.Accumulate(b), 1);
    for (std::size_t i = 0; i < before.size(); ++i)
      EXPECT_NEAR(double(a.Main.Data[i]), std::trunc(before[i] / x) + b.Main.Data[i], 1.0) << i;
    EXPECT_NEAR(double(a.FullScale), std::trunc(b.FullScale + fs / x), 1.0);
    EXPECT_NEAR(double(a.Zero), std::trunc(b.Zero + zero / x), 1.0);
    EXPECT_NEAR(double(a.Noise), std::trunc(std::sqrt(16 + 9 / (x * x))), 1.0);
    EXPECT_EQ(a.Sweeps, sweeps + b.Sweeps);
  }
}

TEST(LinCode, TwoHalfBlocksMakeOneBlock) {
  std::mt19937 rng(3);
  std::vector<std::uint32_t> first = Random(rng, 500, 0, 1000000), second = Random(rng, 500, 0, 1000000);
  TLinCode a, b, whole;
  SetMain(a, 0, first);
  SetMain(b, 0, second);
  std::vector<std::uint32_t> sum(500);
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = first[i] + second[i];
  SetMain(whole, 0, sum);
  a.Sweeps = b.Sweeps = 512;
  whole.Sweeps = 1024;
  a.FullScale = b.FullScale = 512u * 4000;
  whole.FullScale = 1024u * 4000;
  a.Zero = b.Zero = 512u * 30;
  whole.Zero = 1024u * 30;
  ASSERT_EQ(a.Accumulate(b), 1);
  EXPECT_EQ(a.Main.Data, whole.Main.Data);
  EXPECT_EQ(a.FullScale, whole.FullScale);
  EXPECT_EQ(a.Zero, whole.Zero);
  EXPECT_EQ(a.Sweeps, whole.Sweeps);
}

TEST(LinCode, LinearizeMatchesAPlainReference) {
  std::mt19937 rng(5);
  TLinCode a;
  SetMain(a, 0, Random(rng, 200, 0, 60000));
  a.FullScale = 65535;
  a.Zero = 1000;
  std::vector<std::uint32_t> before = a.Main.Data;
  const double ca = 0.05, cb = 0.02;
  a.Linearize(ca, cb);
  double inv = 1.0 / 65535;
  double t = (65535.0 - 1000) * inv;
  double g = (ca - cb * t) * t + 1;
  EXPECT_NEAR(a.LinearityGain, g, 1e-12);
  EXPECT_NEAR(double(a.CorrectedFullScale), std::trunc((65535.0 - 1000) * g), 1.0);
  for (std::size_t i = 0; i < before.size(); ++i) {
    double expected = before[i];
    if (before[i] > 1000) {
      double d = before[i] - 1000.0, l = d * inv;
      expected = std::trunc(d * ((ca - cb * l) * l + 1) + 1000);
    }
    EXPECT_NEAR(double(a.Main.Data[i]), expected, 1.0) << i;
  }
}

namespace {

// Two gain passes of one decaying curve: the high gain saturates near the start, the low
// gain holds the whole curve at trueRatio less. The nominal ratio (from the scales) is 10.
struct GainPasses {
  static constexpr int kCount = 2000;
  static constexpr std::uint32_t kZero = 1000;
  static constexpr std::uint32_t kFullScale = 4000000;
  static constexpr double kAmplitude = 8.0 * kFullScale;
  TLinCode high, low;

  static double Curve(int i) { return kAmplitude * std::exp(-i / 400.0); }

  explicit GainPasses(double trueRatio) {
    std::vector<std::uint32_t> h(kCount), l(kCount);
    for (int i = 0; i < kCount; ++i) {
      h[std::size_t(i)] = static_cast<std::uint32_t>(std::min<double>(kFullScale, kZero + Curve(i)));
      l[std::size_t(i)] = static_cast<std::uint32_t>(kZero + Curve(i) / trueRatio);
    }
    for (TLinCode* a : {&high, &low}) {
      a->FullScale = kFullScale;
      a->Zero = kZero;
      a->Noise = 3;
      a->LowerLevel = kZero + 20;
      a->Sweeps = 1000;
    }
    SetMain(high, 0, h);
    SetMain(low, 0, l);
    high.Scale = 1.0;
    low.Scale = 0.1;
    high.Linearize(0, 0);
    low.Linearize(0, 0);
  }
};

}  // namespace

TEST(LinCode, SpliceRecoversTheGainRatio) {
  const double trueRatio = 10.4;
  GainPasses p(trueRatio);
  double r = p.high.Splice(&p.low, 1);
  EXPECT_NEAR(r, trueRatio, trueRatio * 0.01);
  // One curve without a step at the join: every sample on the true curve.
  for (int i = 0; i < GainPasses::kCount; ++i) {
    double expected = GainPasses::kZero + GainPasses::Curve(i);
    EXPECT_NEAR(double(p.high.Main.Data[std::size_t(i)]), expected, expected * 0.01 + 40) << i;
  }
  EXPECT_DOUBLE_EQ(p.high.Scale, 0.1);
}

TEST(LinCode, SpliceTypeZeroKeepsTheNominalRatio) {
  GainPasses p(10.4);
  EXPECT_DOUBLE_EQ(p.high.Splice(&p.low, 0), 10.0);
  // The saturated start is replaced from the other pass at the nominal ratio.
  double expected = GainPasses::kZero + GainPasses::Curve(0) / 10.4 * 10.0;
  EXPECT_NEAR(double(p.high.Main.Data[0]), expected, expected * 1e-6 + 20);
  EXPECT_EQ(p.high.Splice(nullptr, 1), 1.0);
}

TEST(LinCode, SpliceWithoutNoiseOrBaseDividesByNothing) {
  GainPasses p(10.0);
  for (TLinCode* a : {&p.high, &p.low}) {
    a->Noise = 0;
    a->LowerLevel = a->Zero;
  }
  double r = p.high.Splice(&p.low, 1);
  EXPECT_TRUE(std::isfinite(r));
  for (std::uint32_t v : p.high.Main.Data) EXPECT_GE(v, GainPasses::kZero - 1);
}

// A group's weight is its size over q. q is 10 unless each third of the group holds at
// least 4 ratios; then it comes from the spread of the thirds' means (at least 0.1). A
// total weight below 4 gives no estimate.
struct RatioGroups {
  int groupSize, groups;
  int weight;  // expected answer
};

class MatchRatioGroups : public ::testing::TestWithParam<RatioGroups> {};

TEST_P(MatchRatioGroups, WeightFollowsTheThirds) {
  const RatioGroups c = GetParam();
  TLinCode a, b;
  std::vector<std::uint32_t> va, vb;
  for (int g = 0; g < c.groups; ++g) {
    for (int k = 0; k < c.groupSize; ++k) {
      va.push_back(9000);  // 8000 above zero against 1000: every ratio is 8
      vb.push_back(2000);
    }
    va.push_back(20000);  // above the band closes the group
    vb.push_back(3000);
  }
  SetMain(a, 0, va);
  SetMain(b, 0, vb);
  a.Zero = b.Zero = 1000;
  a.CorrectedFullScale = 9000;
  a.InverseFullScale = 1.0 / 10000;
  b.InverseFullScale = 1.0 / 1000;
  double ratio = 0;
  const int weight = a.MatchRatio(b, 1.0, 1.5, ratio);
  EXPECT_NEAR(weight, c.weight, c.weight > 100 ? 1 : 0);
  if (c.weight > 0) { EXPECT_NEAR(ratio, 8.0, 1e-9); }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchRatioGroups,
    ::testing::Values(RatioGroups{5, 3, 0},      // thirds of 1: q 10, weight 1.5
                      RatioGroups{11, 3, 0},     // thirds of 3: q 10, weight 3.3
                      RatioGroups{5, 9, 4},      // q 10: 9 x 0.5 = 4.5
                      RatioGroups{11, 4, 4},     // q 10: 4 x 1.1 = 4.4
                      RatioGroups{12, 3, 360})); // thirds of 4, equal: q 0.1, 3 x 120

TEST(MLinCode, MergeRestoresTheFineSampling) {
  const int n = 4, coarse = 300;
  auto fine = [](int p) { return 1000.0 + 3.0e6 * std::exp(-p / 900.0); };
  TMLinCode grid(n, 1);
  for (int r = 0; r < n; ++r) {
    TLinCode e;
    std::vector<std::uint32_t> v(coarse);
    for (int j = 0; j < coarse; ++j) v[std::size_t(j)] = static_cast<std::uint32_t>(fine(j * n + r));
    SetMain(e, 10, v);
    e.Zero = 1000;
    e.Noise = 2;
    e.FullScale = 4000000;
    e.LowerLevel = 1010;
    e.Sweeps = 100;
    grid.Add(e, 0, r);
  }
  EXPECT_EQ(grid.SweepSum(), 400u);
  TLinCode out;
  ASSERT_EQ(grid.Merge(out), n);
  EXPECT_EQ(out.Main.Count, n * coarse);
  EXPECT_EQ(out.Main.Start, 10);
  EXPECT_EQ(out.Main.Interleave, n);
  for (int p = 0; p < n * coarse; ++p)
    EXPECT_NEAR(double(out.Main.Data[std::size_t(p)]), fine(p), fine(p) * 0.01) << p;
}

TEST(MLinCode, MergeFillsMissingColumnsAndDropsOverlongOnes) {
  TMLinCode grid(3, 1);
  TLinCode first, longer;
  SetMain(first, 0, {500, 600, 700});
  first.Zero = 100;
  first.FullScale = 10000;
  first.LowerLevel = 150;
  grid.Add(first, 0, 0);
  SetMain(longer, 0, {510, 610, 710, 810, 910, 1010});  // twice as long as the first
  longer.Zero = 100;
  longer.FullScale = 10000;
  grid.Add(longer, 0, 2);  // column 1 stays empty
  TLinCode out;
  ASSERT_EQ(grid.Merge(out), 3);
  ASSERT_EQ(out.Main.Count, 9);
  ASSERT_EQ(out.Main.Data.size(), 9u);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(out.Main.Data[std::size_t(3 * j)], first.Main.Data[std::size_t(j)]);
    EXPECT_EQ(out.Main.Data[std::size_t(3 * j + 1)], 150u);  // the missing phase: lower level
  }
  EXPECT_NEAR(double(out.Main.Data[2]), 510, 60);
}

TEST(MLinCode, PhaseRatioStaysInsideTheOther) {
  // The other acquisition is one sample shorter: the last interpolation would need a
  // sample past its end.
  TLinCode a, b;
  std::vector<std::uint32_t> va, vb;
  for (int i = 0; i < 20; ++i) va.push_back(100000 - 100 * i);
  for (int i = 0; i < 19; ++i) vb.push_back(2 * (100000 - 100 * i));
  SetMain(a, 0, va);
  SetMain(b, 0, vb);
  a.FullScale = b.FullScale = 1000000;
  a.Noise = b.Noise = 1;
  double k = TMLinCode::PhaseRatio(a, b, 0.5);
  EXPECT_NEAR(k, 2.0, 0.01);
}
