// The data-point block answers sizes and extremes without a pass per point; these tests
// compare those fast paths with the plain forms on random and awkward layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/sor/TSorBlockDataPoints.h"

namespace {

// Groups whose TPS, held values and scale factors disagree in every way a file or a caller
// can make them: empty groups, TPS above the values held, SF 0, TNDP past all groups.
void RandomBlock(std::mt19937& rng, TSorBlockDataPoints& block) {
  block.ClearGroups();
  int groups = static_cast<int>(rng() % 4);
  int32_t total = 0;
  for (int k = 0; k < groups; ++k) {
    auto g = std::make_unique<TSorBlockDataPoints1SF>();
    g->TPS = static_cast<int32_t>(rng() % 40);
    g->values.resize(rng() % 3 == 0 ? g->TPS / 2 : g->TPS);
    for (auto& v : g->values) v = static_cast<uint16_t>(rng() % 50);
    g->SF = rng() % 5 == 0 ? 0 : static_cast<int16_t>(500 + rng() % 1500);
    total += g->TPS;
    block.AddGroup(std::move(g));
  }
  block.TSF = static_cast<int16_t>(groups + (rng() % 4 == 0 ? 1 : 0));
  block.TNDP = total + static_cast<int32_t>(rng() % 3 == 0 ? rng() % 20 : 0);
  block.revision = rng() % 2 ? 200 : 100;
}

}  // namespace

TEST(DataPointsFastPaths, SizeEqualsTheBytesWritten) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    TSorBlockDataPoints block;
    RandomBlock(rng, block);
    TSorFile counter(nullptr, "vw");
    block.WriteBody(counter);
    EXPECT_EQ(block.GetSize(), static_cast<int32_t>(counter.Tell())) << round;
  }
}

TEST(DataPointsFastPaths, ExtremesEqualAPointByPointScan) {
  std::mt19937 rng(11);
  for (int round = 0; round < 500; ++round) {
    TSorBlockDataPoints block;
    RandomBlock(rng, block);
    int32_t a = static_cast<int32_t>(rng() % 50) - 5;
    int32_t b = static_cast<int32_t>(rng() % 150) - 5;
    double lo, hi;
    int32_t loAt, hiAt;
    block.FindMinMax(a, b, lo, loAt, hi, hiAt);
    // The plain form: every point through GetLevel, strict comparisons.
    int32_t from = a < 0 ? 0 : a, to = b > block.TNDP ? block.TNDP : b;
    double wantLo = block.GetLevel(from), wantHi = wantLo;
    int32_t wantLoAt = from, wantHiAt = from;
    for (int32_t i = from + 1; i < to; ++i) {
      double l = block.GetLevel(i);
      if (l < wantLo) wantLo = l, wantLoAt = i;
      if (l > wantHi) wantHi = l, wantHiAt = i;
    }
    ASSERT_EQ(lo, wantLo) << round;
    ASSERT_EQ(hi, wantHi) << round;
    ASSERT_EQ(loAt, wantLoAt) << round;
    ASSERT_EQ(hiAt, wantHiAt) << round;
  }
}

TEST(DataPointsFastPaths, HugeCountWithoutGroupsIsAnsweredAtOnce) {
  TSorBlockDataPoints block;
  block.TNDP = 2000000000;  // a damaged count: no group holds any point
  EXPECT_EQ(block.GetMinLevel(), 0);
}

TEST(DataPointsFastPaths, RangeAtTheLargestIndex) {
  TSorBlockDataPoints block;
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = 3;
  g->values = {1000, 2000, 3000};
  block.AddGroup(std::move(g));
  block.TSF = 1;
  block.TNDP = 3;
  double lo, hi;
  int32_t loAt, hiAt;
  block.FindMinMax(INT32_MAX, INT32_MAX, lo, loAt, hi, hiAt);  // past the points: the outside level
  EXPECT_EQ(loAt, INT32_MAX);
  EXPECT_EQ(lo, -65.5);
}

TEST(DataPointsFastPaths, LowestLevelEqualsTheFullScan) {
  // GetMinLevel answers from each group's lowest and highest value; it must give exactly the
  // lowest level of FindMinMax over all points, the sign of a zero level included.
  std::mt19937 rng(23);
  for (int round = 0; round < 800; ++round) {
    TSorBlockDataPoints block;
    RandomBlock(rng, block);
    for (int32_t k = 0; k < block.GroupCount(); ++k)
      block.EditGroup(k, [&](TSorBlockDataPoints1SF& g) {
        if (round % 3 == 1)  // the whole range of 16 bits, on both sides of 0x8000
          for (auto& v : g.values) v = static_cast<uint16_t>(rng());
        if (round % 4 == 2) g.SF = static_cast<int16_t>(-g.SF);  // levels rising with the value
        if (round % 7 == 3)
          for (auto& v : g.values) v = 0;  // levels of -0 and +0
      });
    if (round % 5 == 4) block.TNDP = static_cast<int32_t>(rng() % 60);  // cuts a group short
    double lo, hi;
    int32_t loAt, hiAt;
    block.FindMinMax(0, block.TNDP, lo, loAt, hi, hiAt);
    double got = block.GetMinLevel();
    EXPECT_EQ(got, lo) << round;
    EXPECT_EQ(std::signbit(got), std::signbit(lo)) << round;
  }
  TSorBlockDataPoints empty;
  EXPECT_EQ(empty.GetMinLevel(), -65.5);
}

TEST(DataPointsFastPaths, LowestLevelOfLongGroupsWhereverTheExtremesLie) {
  // Long groups are scanned many values at a time: the lowest and highest value must be
  // found in every lane and in the tail after the last whole stride.
  for (int32_t n : {1, 7, 8, 31, 32, 33, 63, 64, 65, 95, 96, 97, 130, 1000}) {
    for (int16_t sf : {1000, -1000}) {
      for (int32_t at = 0; at < n; ++at) {
        TSorBlockDataPoints block;
        auto g = std::make_unique<TSorBlockDataPoints1SF>();
        g->TPS = n;
        g->SF = sf;
        g->values.assign(static_cast<size_t>(n), 0x8000);  // around the sign flip of the lanes
        g->values[static_cast<size_t>(at)] = sf > 0 ? 0xFFFF : 0x0001;  // the lowest level
        block.AddGroup(std::move(g));
        block.TSF = 1;
        block.TNDP = n;
        double lo, hi;
        int32_t loAt, hiAt;
        block.FindMinMax(0, n, lo, loAt, hi, hiAt);
        ASSERT_EQ(loAt, at) << n;
        ASSERT_EQ(block.GetMinLevel(), lo) << "n " << n << " at " << at << " sf " << sf;
      }
    }
  }
}
