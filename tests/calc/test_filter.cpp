#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/calc/CalcFixture.h"
#include "trace/TSorFilter.h"
#include "trace/TrcCalc.h"

using calc_test::AllLevelsFinite;
using calc_test::Layout;
using calc_test::MakeTrace;
using calc_test::RawPoints;

namespace {

// A noisy backscatter line with a reflection, then a noise tail from point 1500.
std::unique_ptr<TSorData> NoisyTrace(Layout l = Layout()) {
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  return MakeTrace(l, [&](int32_t i) -> int32_t {
    if (i >= 1500) return 30000 + static_cast<int32_t>(next() % 3000);
    int32_t v = 5000 + 5 * i + static_cast<int32_t>(next() % 100) - 50;
    return i == 800 ? v - 4000 : v;
  });
}

TEST(FilterKernel, DecaysAndSumsToOne) {
  for (int32_t n : {2, 5, 40}) {
    TFilter f(n);
    ASSERT_EQ(f.GetLength(), n);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += f.GetWeight(i);
    EXPECT_NEAR(sum, 1.0, 1e-12) << n;
    for (int32_t i = 1; i < n; ++i) EXPECT_NEAR(f.GetWeight(i) / f.GetWeight(i - 1), std::pow(0.125, 1.0 / n), 1e-12);
    EXPECT_NEAR(f.GetWeight(n - 1) / f.GetWeight(0), std::pow(0.125, (n - 1.0) / n), 1e-12);
  }
  // One tap is no kernel; so are 0 and a negative length.
  for (int32_t n : {1, 0, -3}) {
    TFilter f(n);
    EXPECT_EQ(f.GetLength(), 0) << n;
    EXPECT_EQ(f.GetWeight(0), 0.0);
  }
  // No more taps than the maker block can count.
  TFilter big(100000);
  EXPECT_EQ(big.GetLength(), TFilter::kMaxLength);
}

TEST(Smoothing, SwitchedOffGivesBackIdenticalPoints) {
  for (int mode : {5, 1}) {
    SCOPED_TRACE(mode);
    auto t = NoisyTrace();
    auto original = RawPoints(t->DataPts);
    TSorFilter f(t.get());
    if (mode == 1) {
      t->XKMParams->SetFilterLevel(1.0, 0);
      f.SetStrength(0.8);
    }
    f.Apply(mode);
    EXPECT_TRUE(t->XKMParams->IsFiltered());
    ASSERT_NE(t->UnsmoothedPts, nullptr);
    EXPECT_EQ(RawPoints(t->UnsmoothedPts), original);
    EXPECT_NE(RawPoints(t->DataPts), original);
    EXPECT_TRUE(AllLevelsFinite(*t));

    f.Apply(0);
    EXPECT_EQ(RawPoints(t->DataPts), original);
    EXPECT_EQ(t->UnsmoothedPts, nullptr);
    EXPECT_FALSE(t->XKMParams->IsFiltered());
  }
}

TEST(Smoothing, ApplyingTwiceSmoothsTheUnsmoothedPoints) {
  auto t = NoisyTrace();
  auto original = RawPoints(t->DataPts);
  TSorFilter f(t.get());
  f.Apply(5);
  auto once = RawPoints(t->DataPts);
  f.Apply(5);
  EXPECT_EQ(RawPoints(t->DataPts), once);
  EXPECT_EQ(RawPoints(t->UnsmoothedPts), original);
}

TEST(Smoothing, OffOnANeverSmoothedTraceOnlyClearsTheFlag) {
  auto t = NoisyTrace();
  auto original = RawPoints(t->DataPts);
  t->XKMParams->SetFiltered(1);
  TSorFilter(t.get()).Apply(0);
  EXPECT_FALSE(t->XKMParams->IsFiltered());
  EXPECT_EQ(t->UnsmoothedPts, nullptr);
  EXPECT_EQ(RawPoints(t->DataPts), original);
  // As the flag says: clear, so off.
  TSorFilter(t.get()).Apply(-1);
  EXPECT_EQ(RawPoints(t->DataPts), original);
  EXPECT_EQ(t->UnsmoothedPts, nullptr);
  // A null trace does nothing.
  TSorFilter none(nullptr);
  none.Apply(5);
  none.CorrectZero();
  EXPECT_EQ(none.NextStrength(1), 0);
}

TEST(Smoothing, ASmoothedTraceSavedAndReopenedIsSmoothedAgain) {
  auto t = NoisyTrace();
  auto original = RawPoints(t->DataPts);
  TSorFilter(t.get()).Apply(5);
  auto smoothed = RawPoints(t->DataPts);
  std::string path = ::testing::TempDir() + "calc_smoothed.sor";
  ASSERT_EQ(t->SaveToFile(path.c_str(), "wb"), 0);

  TSorData reopened;
  {
    TSorFile in(path.c_str(), "rb");
    reopened.Read(in);
    ASSERT_EQ(in.error, 0);
  }
  std::remove(path.c_str());
  // The file holds the unsmoothed points and the mark.
  EXPECT_EQ(RawPoints(reopened.DataPts), original);
  EXPECT_EQ(reopened.UnsmoothedPts, nullptr);
  ASSERT_TRUE(reopened.XKMParams->IsFiltered());

  // What the file loader does after a read: the same smoothing again.
  EXPECT_EQ(TSorFilter(&reopened).ReapplyStored(), 1);
  EXPECT_EQ(RawPoints(reopened.DataPts), smoothed);
  ASSERT_NE(reopened.UnsmoothedPts, nullptr);
  EXPECT_EQ(RawPoints(reopened.UnsmoothedPts), original);
  TSorFilter(&reopened).Apply(0);
  EXPECT_EQ(RawPoints(reopened.DataPts), original);

  // A trace saved without smoothing is left as read.
  EXPECT_EQ(TSorFilter(&reopened).ReapplyStored(), 0);
  EXPECT_EQ(RawPoints(reopened.DataPts), original);
  EXPECT_EQ(reopened.UnsmoothedPts, nullptr);
}

// One FIR pass written out plainly: point j from the linear levels of points j, j-1, ...
// (point 0 standing for those before it), stored as the data points store a level.
std::vector<uint16_t> ReferenceFirPass(const TSorData& t, const TFilter& k) {
  const TSorBlockXKMParameters* x = t.XKMParams;
  int32_t n = t.DataPts->TNDP;
  std::vector<double> lin(n);
  for (int32_t i = 0; i < n; ++i) lin[i] = x->DbToLinear(t.GetLevel(i), 0);
  std::vector<uint16_t> out = RawPoints(t.DataPts);
  for (int32_t j = 1; j < n; ++j) {
    double sum = 0;
    for (int32_t i = 0; i < k.GetLength(); ++i) sum += k.GetWeight(i) * lin[j - i < 0 ? 0 : j - i];
    out[j] = static_cast<uint16_t>(SorTrunc(-x->LinearToLevel(sum) * 1000));
  }
  return out;
}

TEST(Smoothing, FirMatchesAPlainConvolution) {
  for (double level : {1.0, 2.0}) {
    SCOPED_TRACE(level);
    auto t = NoisyTrace();
    t->XKMParams->SetFilterLevel(level, 0);
    TSorFilter f(t.get());
    f.SetStrength(0.8);
    ASSERT_EQ(f.GetLength(), 8);  // 13^0.8 + 0.75: a 100 ns pulse is 2.5 points, P = 13
    auto reference = calc_test::MakeTrace(Layout(), [](int32_t) { return 0; });
    reference->Assign(*t);
    for (int pass = 0; pass < level; ++pass) {
      auto expected = ReferenceFirPass(*reference, f);
      reference->DataPts->EditGroup(0, [&](TSorBlockDataPoints1SF& g) { g.values = expected; });
    }
    f.SmoothFir();
    EXPECT_EQ(RawPoints(t->DataPts), RawPoints(reference->DataPts));
    // The kernel goes into the maker block.
    ASSERT_EQ(t->XKMParams->TMC, 8);
    ASSERT_EQ(t->XKMParams->MC.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t->XKMParams->MC[i], SorTrunc(f.GetWeight(i) * 10000));
  }
}

TEST(Smoothing, NextStrengthCyclesThroughTheTable) {
  auto t = NoisyTrace();
  auto original = RawPoints(t->DataPts);
  TSorFilter f(t.get());
  EXPECT_EQ(f.NextStrength(0), 0);
  EXPECT_EQ(f.KernelLengthFor(1.0), 13.0);

  struct Step {
    int index;
    int16_t count;
  } steps[] = {{1, 4}, {2, 8}, {0, 0}};  // trunc(13^0.5 + 0.75), trunc(13^0.8 + 0.75), none
  for (const Step& s : steps) {
    EXPECT_EQ(f.NextStrength(1), s.index);
    EXPECT_EQ(t->XKMParams->TMC, s.count);
    EXPECT_EQ(t->XKMParams->FLevel10, 10);
    EXPECT_EQ(TSorFilter(t.get()).NextStrength(0), s.index);  // read back from the trace
    if (s.count) {
      EXPECT_TRUE(t->XKMParams->IsFiltered());
      EXPECT_NEAR(f.GetStrength(), std::log(s.count) / std::log(13.0), 1e-12);
      EXPECT_NE(RawPoints(t->DataPts), original);
    } else {
      EXPECT_FALSE(t->XKMParams->IsFiltered());
      EXPECT_EQ(t->UnsmoothedPts, nullptr);
      EXPECT_EQ(RawPoints(t->DataPts), original);
      EXPECT_EQ(f.GetStrength(), 0.0);
    }
  }
}

TEST(Smoothing, StoredKernelOfOneCoefficientIsNoKernel) {
  auto t = NoisyTrace();
  auto original = RawPoints(t->DataPts);
  t->XKMParams->SetMCCount(1);
  t->XKMParams->SetMC(1.0, 0);
  TSorFilter f(t.get());
  f.SetStrength(0.8);  // the trace's kernel wins over the filter's own
  f.SmoothFir();
  EXPECT_EQ(f.GetLength(), 0);
  EXPECT_EQ(RawPoints(t->DataPts), original);
}

TEST(Smoothing, StoredKernelCountDisagreeingWithItsCoefficients) {
  struct Case {
    int16_t count;  // TMC
    size_t held;    // coefficients really in the list
    int32_t taps;
  } cases[] = {{50, 3, 3}, {3, 50, 3}, {-4, 2, 0}, {200, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto t = NoisyTrace();
    auto original = RawPoints(t->DataPts);
    TSorBlockXKMParameters* x = t->XKMParams;
    x->TMC = c.count;
    x->MC.assign(c.held, 2500);
    TSorFilter f(t.get());
    f.LoadKernel(t.get());
    ASSERT_EQ(f.GetLength(), c.taps);
    for (int32_t i = 0; i < c.taps; ++i) EXPECT_EQ(f.GetWeight(i), 0.25);
    f.SmoothFir();
    EXPECT_TRUE(AllLevelsFinite(*t));
    if (c.taps) {
      EXPECT_NE(RawPoints(t->DataPts), original);
      // Stored back whole: the count and the list agree again.
      EXPECT_EQ(x->TMC, c.taps);
      EXPECT_EQ(x->MC.size(), static_cast<size_t>(c.taps));
    } else {
      EXPECT_EQ(RawPoints(t->DataPts), original);
    }
  }
}

TEST(Smoothing, AdaptiveLeavesADegenerateTraceUnchanged) {
  struct Case {
    const char* what;
    void (*spoil)(TSorData&);
  } cases[] = {
      {"no point spacing", [](TSorData& t) { t.FxdParams->DS[0] = 0; }},
      {"no group index", [](TSorData& t) { t.FxdParams->GI = 0; }},
      {"negative pulse width", [](TSorData& t) { t.FxdParams->PWU[0] = -1; }},
      {"negative filter level", [](TSorData& t) { t.XKMParams->FLevel10 = -10; }},
      {"negative point spacing", [](TSorData& t) { t.FxdParams->DS[0] = -2000000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = NoisyTrace();
    c.spoil(*t);
    auto original = RawPoints(t->DataPts);
    TSorFilter f(t.get());
    f.SmoothAdaptive();
    EXPECT_EQ(RawPoints(t->DataPts), original);
    f.Apply(5);
    EXPECT_EQ(RawPoints(t->DataPts), original);
    EXPECT_TRUE(AllLevelsFinite(*t));
    f.Apply(0);
    EXPECT_EQ(RawPoints(t->DataPts), original);
  }
}

TEST(Smoothing, AdaptiveWithWidePointsSmoothsOnlyBelowTheNoise) {
  Layout l;
  l.spacing = 20000000;  // 2000 units (40 m) a point: the first-pass coefficient is tiny
  auto t = NoisyTrace(l);
  auto original = RawPoints(t->DataPts);
  auto copy = MakeTrace(l, [](int32_t) { return 0; });
  copy->Assign(*t);
  const double threshold = NoiseFloor(copy.get()) + 2.5;
  TSorFilter(t.get()).SmoothAdaptive();
  auto smoothed = RawPoints(t->DataPts);
  int changedBelow = 0;
  for (int32_t i = 0; i < 2000; ++i) {
    double level = -original[i] / 1000.0;
    if (i < 10 || level >= threshold) EXPECT_EQ(smoothed[i], original[i]) << i;
    else changedBelow += smoothed[i] != original[i];
  }
  EXPECT_GT(changedBelow, 100);
}

// A 100 km acquisition: fibre to 30 km, then a tail whose zero level undershoots the bottom
// of the scale (-30 dB) and recovers towards the end of the range; with lastHighest the tail
// keeps rising to the very last sample.
std::unique_ptr<TSorData> UndershootTrace(bool lastHighest = false) {
  Layout l;
  l.points = 25000;
  const double AR = 25000 * 200.0, q = 0.25 * 0.05 * AR;
  auto t = MakeTrace(l, [&](int32_t i) {
    double time = i * 200.0;
    double km = time * 1e-10 * 299792.5 / 1.5;
    double level;
    if (km < 30) {
      level = -5 - 0.2 * km;
    } else {
      double u = (AR - time) / q - 1;  // sample index of the time
      auto baseline = [](double k) { return 5 * ((k - 30) / 22 * ((k - 30) / 22) - 1); };
      double y = u >= 2 || lastHighest ? baseline(u) : baseline(2) * (0.6 + 0.2 * u);
      level = -30 + TSorBlockXKMParameters::LinearToDbOffset(y);
    }
    return static_cast<int32_t>(-level * 1000);
  });
  t->XKMParams->MAX = 30000;
  t->AfterLoad();
  return t;
}

// Mean distance from the bottom level on the linear scale over the far 60 % of the range.
double TailOffset(const TSorData& t) {
  double sum = 0;
  int n = 0;
  for (int32_t i = 10000; i < t.DataPts->TNDP; ++i, ++n) sum += std::fabs(t.XKMParams->DbToLinear(t.GetLevel(i), 1));
  return sum / n;
}

TEST(ZeroCorrection, LiftsAnUndershootingTail) {
  auto t = UndershootTrace();
  auto original = RawPoints(t->DataPts);
  double before = TailOffset(*t);
  TSorFilter f(t.get());
  f.CorrectZero();
  f.CorrectZero();  // callers run it twice
  auto corrected = RawPoints(t->DataPts);
  EXPECT_TRUE(AllLevelsFinite(*t));
  EXPECT_LT(TailOffset(*t), before / 3);
  // The fibre is lifted by the same linear amount, which is small against its level.
  for (int32_t i = 0; i < 7000; ++i) {
    ASSERT_LE(corrected[i], original[i]) << i;
    ASSERT_GE(corrected[i] + 20, original[i]) << i;
  }
}

// The offset from the two tail samples: a pair that gives no finite offset stops the correction.
TEST(ZeroCorrection, OffsetFromTheTailSamples) {
  struct Case {
    double nearer, farther;
    bool ok;
    double offset;
  } cases[] = {
      {1, 2, true, 0},          // not curved enough: no offset
      {-1, 0, true, -0.5},      // -1 / (0 + 2)
      {-2, -1, true, -4.0 / 3}, // -4 / (-1 + 4)
      {-1, -2, false, 0},       // ratio exactly 2: the division has nothing to divide by
      {-3, -6, false, 0},
      {-1e300, 1e-300, false, 0},  // the square overflows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nearer << " " << c.farther);
    double offset = 99;
    EXPECT_EQ(TSorFilter::ZeroOffset(c.nearer, c.farther, offset), c.ok);
    EXPECT_DOUBLE_EQ(offset, c.offset);
  }
}

TEST(ZeroCorrection, LeavesOtherTracesAlone) {
  struct Case {
    const char* what;
    void (*change)(TSorData&);
  } cases[] = {
      {"range shorter than 70 km", [](TSorData& t) { t.FxdParams->AR = SorTrunc(t.FxdParams->DistanceToTime(69)); }},
      {"bottom above -1 dB", [](TSorData& t) { t.XKMParams->MAX = 900; }},
      {"no bottom level", [](TSorData& t) { t.XKMParams->MAX = 0; }},
      {"no acquisition range", [](TSorData& t) { t.FxdParams->AR = 0; }},
      {"negative acquisition range", [](TSorData& t) { t.FxdParams->AR = -5000000; }},
      {"first point late", [](TSorData& t) { t.FxdParams->AO = 3000000; }},
      {"flat tail at the bottom", [](TSorData& t) {
         for (int32_t i = 7500; i < t.DataPts->TNDP; ++i) t.DataPts->SetLevel(i, -30);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t = UndershootTrace();
    c.change(*t);
    auto original = RawPoints(t->DataPts);
    TSorFilter(t.get()).CorrectZero();
    EXPECT_EQ(RawPoints(t->DataPts), original);
  }
  // The highest sample is the latest one: there is no sample after it to draw the line from.
  auto last = UndershootTrace(true);
  auto lastOriginal = RawPoints(last->DataPts);
  TSorFilter(last.get()).CorrectZero();
  EXPECT_EQ(RawPoints(last->DataPts), lastOriginal);

  // Without a group index the 70 km test passes; whatever happens stays a number.
  auto t = UndershootTrace();
  t->FxdParams->GI = 0;
  TSorFilter(t.get()).CorrectZero();
  EXPECT_TRUE(AllLevelsFinite(*t));
}

}  // namespace
