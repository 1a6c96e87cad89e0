#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "tests/calc/CalcFixture.h"
#include "trace/TrcCalc.h"

using calc_test::Layout;
using calc_test::MakeTrace;

namespace {

double T(int32_t i) { return 200.0 * i; }

TEST(NoiseFloor, FromTheMakerBlockOrEstimatedFromTheTail) {
  // Points 1800..1899 reach -40 dB at most, points 1900..1999 -42 dB.
  auto t = MakeTrace(Layout(), [](int32_t i) {
    if (i >= 1900) return 42000 + (i % 7) * 100;
    if (i >= 1800) return 40000 + (i % 5) * 100;
    return 5000 + i;
  });
  struct Case {
    uint16_t snl;  // noise level in 0.001 dB: the margin is 2.4 dB less it
    double expected;
    bool stored;
  } cases[] = {
      {65400, -63.0, false},  // the lowest margin the 16-bit level can give: taken as it is
      {32400, -30.0, false},
      {7401, -5.001, false},
      {7400, -42.0, true},    // exactly -5: estimated from the trace
      {2400, -42.0, true},    // 0: estimated
  };
  for (const Case& c : cases) {
    t->XKMParams->SNL = c.snl;
    t->FxdParams->NF = 1;
    EXPECT_NEAR(NoiseFloor(t.get()), c.expected, 1e-9) << c.snl;
    if (c.stored) EXPECT_EQ(t->FxdParams->NF, 42000) << c.snl;
    else EXPECT_EQ(t->FxdParams->NF, 1) << c.snl;
  }
}

TEST(LevelWalks, FirstAndLastPointBelow) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return i < 100 ? 10000 : 30000; });
  EXPECT_EQ(FirstPointBelow(t.get(), 0, -20), 100);
  EXPECT_EQ(FirstPointBelow(t.get(), 150, -20), 150);
  EXPECT_EQ(FirstPointBelow(t.get(), 0, -70), 2000);  // none: the point count
  EXPECT_EQ(LastPointBelow(t.get(), 1999, -20), 1999);
  EXPECT_EQ(LastPointBelow(t.get(), 1999, -5), 1999);
  EXPECT_EQ(LastPointBelow(t.get(), 99, -20), -1);  // none
  auto u = MakeTrace(Layout(), [](int32_t i) { return i < 100 ? 30000 : 10000; });
  EXPECT_EQ(LastPointBelow(u.get(), 1500, -20), 99);
  // Indexes far outside the data end at once instead of walking there.
  EXPECT_EQ(FirstPointBelow(t.get(), INT32_MIN, -70), 2000);
  EXPECT_EQ(LastPointBelow(t.get(), INT32_MAX, -70), -1);
}

// A file may announce more points than its groups hold; the points not held read 0 dB. Every
// walk over the trace stops at the points held: a trace announcing 2^31 - 1 points while
// holding ten is walked over ten points.
TEST(LevelWalks, StopAtThePointsHeld) {
  Layout l;
  l.points = 10;
  auto t = MakeTrace(l, [](int32_t i) { return 5000 + 100 * i; });  // -5.0 .. -5.9 dB
  t->DataPts->TNDP = INT32_MAX;
  EXPECT_EQ(PointsHeld(t.get()), 10);
  EXPECT_EQ(FirstPointBelow(t.get(), 0, -30), 10);
  EXPECT_EQ(FirstPointBelow(t.get(), 3, -5.45), 5);
  EXPECT_EQ(LastPointBelow(t.get(), INT32_MAX, -5.45), 9);
  EXPECT_EQ(FindEventEnd(t.get(), 0, 0), SorTrunc(t->PointToTime(10)));
  EXPECT_EQ(MeanLevelAround(t.get(), 9, 3), -5.9);  // no pair of points held around the last one
  EXPECT_TRUE(std::isfinite(RecoverySlope(t.get())));

  // Groups that announce more than they hold: the points up to the first gap are held.
  t->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) { g.TPS = 20; });
  EXPECT_EQ(PointsHeld(t.get()), 10);
  t->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) { g.TPS = 10; });
  auto second = std::make_unique<TSorBlockDataPoints1SF>();
  second->TPS = 5;
  second->values.assign(5, 7000);
  t->DataPts->AddGroup(std::move(second));
  t->DataPts->TSF = 2;
  EXPECT_EQ(PointsHeld(t.get()), 15);
  t->DataPts->TNDP = 12;  // fewer announced than held: the announced count
  EXPECT_EQ(PointsHeld(t.get()), 12);
  t->DataPts->TNDP = -1;
  EXPECT_EQ(PointsHeld(t.get()), 0);
  EXPECT_EQ(PointsHeld(nullptr), 0);
}

TEST(LevelWalks, MaxDropSlope) {
  // Drops of 1, 3 and 3 dB at points 10, 20 and 30.
  auto t = MakeTrace(Layout(), [](int32_t i) { return 1000 * ((i > 10) + 3 * (i > 20) + 3 * (i > 30)); });
  int32_t at = -1;
  double km = t->PointToDistance(1) - t->PointToDistance(0);
  EXPECT_NEAR(MaxDropSlope(t.get(), 0, 100, 1, at), 3 / km, 1e-9);
  EXPECT_EQ(at, 20);  // the first of equal drops
  EXPECT_NEAR(MaxDropSlope(t.get(), 0, 15, 1, at), 1 / km, 1e-9);
  EXPECT_EQ(at, 10);
  EXPECT_EQ(MaxDropSlope(t.get(), 40, 100, 1, at), 0.0);  // no drop
  EXPECT_EQ(at, 40);
  // Points without distance between them: 0, no division.
  t->FxdParams->DS[0] = 0;
  EXPECT_EQ(MaxDropSlope(t.get(), 0, 100, 1, at), 0.0);
}

TEST(LevelWalks, FindEventFootWalksDownARisingEdge) {
  // Flat at -10 dB to point 50, then 1 dB a point up to point 55.
  auto t = MakeTrace(Layout(), [](int32_t i) { return i <= 50 ? 10000 : i <= 55 ? 10000 - 1000 * (i - 50) : 10000; });
  EXPECT_EQ(FindEventFoot(t.get(), 55, 40, 0.1), 50);
  EXPECT_EQ(FindEventFoot(t.get(), 30, 40, 0.1), 40);
  EXPECT_EQ(FindEventFoot(t.get(), 55, 53, 0.1), 54);  // stops above the lower bound
}

TEST(EventEnd, CalmStepsEndAtTheFifthPoint) {
  auto t = MakeTrace(Layout(), [](int32_t) { return 20000; });
  EXPECT_EQ(FindEventEnd(t.get(), T(300), 0), SorTrunc(T(305)));
  EXPECT_EQ(FindEventEnd(t.get(), T(300), T(1000)), SorTrunc(T(305)));
  // Too close to the end of the region: the end itself.
  EXPECT_EQ(FindEventEnd(t.get(), T(998), T(1000)), SorTrunc(T(1000)));
  EXPECT_EQ(FindEventEnd(t.get(), T(1998), 0), SorTrunc(T(2000)));
}

TEST(EventEnd, ARiseAndFallEndsWhereTheFallStops) {
  // Flat at -10 dB, 1 dB a point up over points 101..103, down to -10.5 dB by point 105.
  auto t = MakeTrace(Layout(), [](int32_t i) {
    switch (i) {
      case 101: return 9000;
      case 102: return 8000;
      case 103: return 7000;
      case 104: return 9500;
      default: return i < 101 ? 10000 : 10500;
    }
  });
  EXPECT_EQ(FindEventEnd(t.get(), T(100), 0), SorTrunc(T(105)));
  // Without a group index the thresholds are 0 and no division is made.
  t->FxdParams->GI = 0;
  int32_t r = FindEventEnd(t.get(), T(100), 0);
  EXPECT_GE(r, SorTrunc(T(100)));
  EXPECT_LE(r, SorTrunc(T(2000)));
}

}  // namespace
