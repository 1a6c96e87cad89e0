// The time base of FxdParams linked to the data points block of its trace: where the block holds
// more points than the segments count (NPPW), the last segment carries on at its own spacing up
// to the points held; where the counts agree, or the segments count more, nothing changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "std_blocks_support.h"

using namespace stdblocks;

namespace {

// A data points block of one group holding `held` points (TNDP the same).
void Hold(TSorBlockDataPoints& p, int32_t held) {
  p.ClearGroups();
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = held;
  g->values.assign(static_cast<size_t>(held), 1000);
  p.AddGroup(std::move(g));
  p.TSF = 1;
  p.TNDP = held;
}

TSorBlockFixedParameters Segments(const std::vector<int32_t>& nppw, const std::vector<int32_t>& ds, int32_t ao) {
  TSorBlockFixedParameters f;
  f.SetPulseCount(static_cast<int>(nppw.size()));
  for (size_t k = 0; k < nppw.size(); ++k) {
    f.PWU[k] = static_cast<int16_t>(10 * (k + 1));
    f.NPPW[k] = nppw[k];
    f.DS[k] = ds[k];
  }
  f.AO = ao;
  return f;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct HeldCase {
  const char* name;
  std::vector<int32_t> nppw;
  std::vector<int32_t> ds;
  int32_t ao;
  int32_t held;
  int32_t count;      // the point count the linked block answers
  int32_t probe;      // a point past the segments' count where there is one
  double probeTime;   // its time
  double lastTime;    // the time just after the last point
  int probeSegment;   // the segment holding the probe
};

// One segment of 10 points holding 5002: the last point lies at 5001 spacings. Two segments of
// 100 and 50 points holding 200: points past 150 go on 4 time units apart.
const HeldCase kCarried[] = {
    {"one segment", {10}, {20000}, 0, 5002, 5002, 5001, 5001 * 2.0, 5002 * 2.0, 0},
    {"one segment, offset", {10}, {1000000}, -350, 38029, 38029, 38028, -350 + 38028 * 100.0, -350 + 38029 * 100.0, 0},
    {"two segments", {100, 50}, {20000, 40000}, 0, 200, 200, 180, 100 * 2.0 + 80 * 4.0, 100 * 2.0 + 100 * 4.0, 1},
    {"empty first segment", {0, 2}, {20000, 40000}, 7, 1000, 1000, 999, 7 + 999 * 4.0, 7 + 1000 * 4.0, 1},
};

class CarriedPoints : public ::testing::TestWithParam<HeldCase> {};

}  // namespace

TEST_P(CarriedPoints, LastSegmentCarriesOnToThePointsHeld) {
  const HeldCase& c = GetParam();
  TSorBlockFixedParameters f = Segments(c.nppw, c.ds, c.ao);
  TSorBlockDataPoints points;
  Hold(points, c.held);
  f.LinkDataPoints(&points);

  EXPECT_EQ(f.GetPointCount(), c.count);
  EXPECT_EQ(f.NPPW, c.nppw);  // the segments keep what was read
  EXPECT_DOUBLE_EQ(f.PointToTime(c.probe), c.probeTime);
  EXPECT_DOUBLE_EQ(f.PointToTime(c.count - 1), c.lastTime - f.GetPointSpacing(static_cast<int>(c.nppw.size()) - 1));
  EXPECT_DOUBLE_EQ(f.GetLastTime(), c.lastTime);
  EXPECT_DOUBLE_EQ(f.PointToTime(c.count + 1000), c.lastTime);  // beyond the points: just after the last
  EXPECT_NEAR(f.TimeToPoint(c.probeTime), c.probe, 1e-9);
  EXPECT_DOUBLE_EQ(f.TimeToPoint(c.lastTime + 1), c.count);
  EXPECT_EQ(f.GetSegmentOfPoint(c.probe), c.probeSegment);
  EXPECT_EQ(f.GetPulseWidthAtTime(c.probeTime), f.PWU[c.probeSegment]);
  // Every point has its own time: the times grow by the last segment's spacing.
  const double spacing = f.GetPointSpacing(static_cast<int>(c.nppw.size()) - 1);
  int32_t from = 0;
  for (int32_t n : c.nppw) from += n;
  for (int32_t i = from; i + 1 < c.count; i += 7) EXPECT_NEAR(f.PointToTime(i + 1) - f.PointToTime(i), spacing, 1e-6) << i;
  for (double i = 0; i < c.count; i += c.count / 97.0) EXPECT_NEAR(f.TimeToPoint(f.PointToTime(i)), i, 1e-6) << i;
  // The first segment's points, whose time is AO + DS[0] x 1e-4 x i, reach the carried ones
  // only when the first segment is the last.
  const int32_t first = f.FirstSegmentPoints();
  EXPECT_EQ(first, c.nppw.size() == 1 ? c.count : c.nppw[0]);
  for (int32_t i = 0; i < first; i += 13)
    EXPECT_TRUE(SameBits(f.PointToTime(i), f.AO + f.DS[0] * 0.0001 * i)) << i;
}

INSTANTIATE_TEST_SUITE_P(StdTimeBase, CarriedPoints, ::testing::ValuesIn(kCarried),
                         [](const ::testing::TestParamInfo<HeldCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Where the data points agree with the segments, or hold fewer, the linked block answers bit
// for bit what the block on its own answers (the sum of NPPW, the time just after it).
TEST(StdTimeBaseHeld, AgreeingOrFewerPointsChangeNothing) {
  for (int32_t held : {150, 149, 20, 0}) {
    SCOPED_TRACE(held);
    TSorBlockFixedParameters alone = Segments({100, 50}, {20000, 40000}, -35);
    TSorBlockFixedParameters linked = Segments({100, 50}, {20000, 40000}, -35);
    TSorBlockDataPoints points;
    Hold(points, held);
    linked.LinkDataPoints(&points);
    EXPECT_EQ(linked.CarriedPoints(), 0);
    EXPECT_EQ(linked.GetPointCount(), 150);
    EXPECT_EQ(linked.FirstSegmentPoints(), alone.FirstSegmentPoints());
    for (double i = -3; i <= 160; i += 0.25) {
      EXPECT_TRUE(SameBits(linked.PointToTime(i), alone.PointToTime(i))) << i;
      const double t = alone.PointToTime(i);
      EXPECT_TRUE(SameBits(linked.TimeToPoint(t), alone.TimeToPoint(t))) << t;
    }
    EXPECT_TRUE(SameBits(linked.GetLastTime(), alone.GetLastTime()));
  }
}

// The link follows the points as they are now: a data block emptied (as a new measurement
// does) or refilled changes the count at once; a block copied by value is not linked.
TEST(StdTimeBaseHeld, LinkFollowsTheDataPointsAndIsNotCopied) {
  TSorBlockFixedParameters f = Segments({10}, {20000}, 0);
  TSorBlockDataPoints points;
  Hold(points, 5002);
  f.LinkDataPoints(&points);
  EXPECT_EQ(f.GetPointCount(), 5002);
  points.TNDP = 0;
  EXPECT_EQ(f.GetPointCount(), 10);
  Hold(points, 300);
  EXPECT_EQ(f.GetPointCount(), 300);

  TSorBlockFixedParameters copy = f;
  EXPECT_EQ(copy.GetPointCount(), 10);
  TSorBlockFixedParameters assigned;
  assigned.Assign(f);
  EXPECT_EQ(assigned.GetPointCount(), 10);
  // A block with no segment has nothing to carry on.
  TSorBlockFixedParameters none;
  none.SetPulseCount(0);
  none.LinkDataPoints(&points);
  EXPECT_EQ(none.GetPointCount(), 0);
  EXPECT_DOUBLE_EQ(none.GetLastTime(), none.AO);
}

// The points a data block answers for: TNDP, cut to the points its groups count (a large TNDP
// over a small group never makes a long trace).
TEST(StdTimeBaseHeld, PointsHeldIsTndpCutToTheGroups) {
  struct Row {
    int32_t tndp;
    std::vector<int32_t> groupPoints;
    int16_t tsf;
    int32_t expect;
  };
  const Row rows[] = {
      {5002, {5002}, 1, 5002},
      {1000000, {10}, 1, 10},
      {5, {10}, 1, 5},
      {-4, {10}, 1, 0},
      {20, {10, 10}, 2, 20},
      {20, {10, 10}, 1, 10},   // TSF counts one group: the second is not the block's
      {20, {10, -3}, 2, 10},   // a negative group count counts nothing
      {30, {}, 2, 0},          // groups announced but none held
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.tndp << " over " << r.groupPoints.size() << " groups, TSF " << r.tsf);
    TSorBlockDataPoints p;
    for (int32_t n : r.groupPoints) {
      auto g = std::make_unique<TSorBlockDataPoints1SF>();
      g->TPS = n;
      g->values.assign(n > 0 ? static_cast<size_t>(n) : 0, 0);
      p.AddGroup(std::move(g));
    }
    p.TSF = r.tsf;
    p.TNDP = r.tndp;
    EXPECT_EQ(p.PointsHeld(), r.expect);
    TSorBlockFixedParameters f = Segments({4}, {10000}, 0);
    f.LinkDataPoints(&p);
    EXPECT_EQ(f.GetPointCount(), r.expect > 4 ? r.expect : 4);
  }
}

// The block is written as it was read: the carried points never go into NPPW.
TEST(StdTimeBaseHeld, WrittenBlockKeepsItsSegmentCounts) {
  TSorBlockFixedParameters f = Segments({10}, {20000}, 0);
  const Bytes before = WriteBlock(f, 209);
  TSorBlockDataPoints points;
  Hold(points, 5002);
  f.LinkDataPoints(&points);
  ASSERT_EQ(f.GetPointCount(), 5002);
  EXPECT_EQ(WriteBlock(f, 209), before);
  TSorBlockFixedParameters back;
  ASSERT_EQ(ReadBlock(back, before, 209), 0);
  EXPECT_EQ(back.NPPW, std::vector<int32_t>{10});
}
