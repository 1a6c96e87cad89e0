// The time base of FxdParams: points, times and distances, the unit accessors, and the
// degenerate blocks (no segment, zero spacing, zero group index).
#include <gtest/gtest.h>

#include <cmath>

#include "std_blocks_support.h"

using namespace stdblocks;

namespace {

// Two segments: 100 points 2 time units apart, then 50 points 4 apart.
TSorBlockFixedParameters TwoSegments() {
  TSorBlockFixedParameters f;
  // The count goes first: a count other than the default 3 replaces the arrays with zeroed ones,
  // so values set earlier would be lost.
  f.SetPulseCount(2);
  f.PWU[0] = 10;
  f.PWU[1] = 100;
  f.NPPW[0] = 100;
  f.NPPW[1] = 50;
  // DS counts ten-thousandths of a time unit: 20000 is 2 units, so segment 0 spans times 0 to 200
  // and segment 1 spans 200 to 400.
  f.DS[0] = 20000;
  f.DS[1] = 40000;
  f.AO = 0;
  return f;
}

}  // namespace

TEST(StdTimeBase, TwoSegmentExample) {
  TSorBlockFixedParameters f = TwoSegments();
  EXPECT_EQ(f.GetPointCount(), 150);
  EXPECT_DOUBLE_EQ(f.PointToTime(120), 100 * 2 + 20 * 4);
  EXPECT_DOUBLE_EQ(f.TimeToPoint(280), 120);
  // A time before the first point gives -1, not the -0.5 that extrapolating at spacing 2 would
  // give.
  EXPECT_DOUBLE_EQ(f.TimeToPoint(-1), -1);
  // Times past the end stop at the point count, 150, one above the last index 149.
  EXPECT_DOUBLE_EQ(f.TimeToPoint(500), 150);
  EXPECT_EQ(f.GetSegmentOfPoint(150), 1);
  EXPECT_EQ(f.GetSegmentOfPoint(99), 0);
  EXPECT_EQ(f.GetSegmentOfPoint(100), 1);
  EXPECT_DOUBLE_EQ(f.GetFirstTime(), 0);
  EXPECT_DOUBLE_EQ(f.GetLastTime(), 400);
  EXPECT_DOUBLE_EQ(f.PointToTime(1000), 400);  // beyond the points: just after the last
  EXPECT_DOUBLE_EQ(f.GetPointSpacing(1), 4);
  // The first argument is a point and the second a duration: 20 / 2 = 10 points in segment 0.
  // Point 120 lies in segment 1, so there it is 20 / 4 = 5; time 120 would still be in segment 0.
  EXPECT_DOUBLE_EQ(f.TimeToPoints(10, 20), 10);
  EXPECT_DOUBLE_EQ(f.TimeToPoints(120, 20), 5);
  EXPECT_EQ(f.GetPulseWidthAtTime(199), 10);
  EXPECT_EQ(f.GetPulseWidthAtTime(200), 100);
  EXPECT_EQ(f.GetPulseWidthAtTime(-50), 10);  // before the first point: segment 0
  // A nanosecond is 5 time units, so the pulse width 100 of segment 1 becomes 500, and its spacing
  // of 4 units becomes 0.8 ns.
  EXPECT_DOUBLE_EQ(f.GetPulseWidthTimeAt(300), 500);
  EXPECT_DOUBLE_EQ(f.GetPointSpacingNs(1), 0.8);
}

TEST(StdTimeBase, PointsAndTimesRoundTrip) {
  TSorBlockFixedParameters f = TwoSegments();
  for (int ao : {0, -35, 1200}) {
    f.AO = ao;
    SCOPED_TRACE(ao);
    // Both loops stop at the end of the last segment, because clamping beyond it loses the value
    // and no round trip is possible. Steps of 0.25 and 0.5 are exact in binary, so the loop
    // variables do not drift.
    for (double i = 0; i <= 150; i += 0.25) EXPECT_NEAR(f.TimeToPoint(f.PointToTime(i)), i, 1e-9);
    for (double t = ao; t <= ao + 400; t += 0.5) EXPECT_NEAR(f.PointToTime(f.TimeToPoint(t)), t, 1e-9);
    EXPECT_DOUBLE_EQ(f.GetFirstTime(), ao);
  }
}

TEST(StdTimeBase, TimesAndDistancesRoundTrip) {
  // 19.9861667 x 1.5 = 29.97925, so the speed of light enters as 299792.5 km/s. The exact
  // 299792.458 would give 19.9861639, outside the tolerance.
  EXPECT_NEAR(TimeToDistance(1e6, 1.5), 19.9861667, 1e-6);
  TSorBlockFixedParameters f = TwoSegments();
  f.SetGroupIndex(1.4682);
  // GI holds the index times 100000.
  EXPECT_EQ(f.GI, 146820);
  EXPECT_DOUBLE_EQ(f.GetGroupIndex(), 1.4682);
  for (double t : {0.0, 1.0, 280.0, 123456.5, -40.0}) {
    EXPECT_NEAR(f.DistanceToTime(f.TimeToDistance(t)), t, 1e-9 * (1 + std::fabs(t)));
    EXPECT_NEAR(DistanceToTime(TimeToDistance(t, 1.47), 1.47), t, 1e-9 * (1 + std::fabs(t)));
  }
  for (double km : {0.0, 0.001, 12.5, 100.0}) {
    EXPECT_NEAR(f.TimeToDistance(f.DistanceToTime(km)), km, 1e-12 * (1 + km));
    EXPECT_NEAR(DistanceToNs(km, 1.5), 0.2 * DistanceToTime(km, 1.5), 1e-9);
    EXPECT_NEAR(NsToDistance(DistanceToNs(km, 1.5), 1.5), km, 1e-12 * (1 + km));
  }
  EXPECT_DOUBLE_EQ(NsToTime(10), 50);
  EXPECT_DOUBLE_EQ(TimeToNs(50), 10);
  // These helpers use 5 x log10: 5 dB is 10^(5/5) = 10, and 100 is 5 x 2 = 10 dB.
  EXPECT_DOUBLE_EQ(Db5ToLinear(5), 10);
  EXPECT_DOUBLE_EQ(LinearToDb5(100), 10);
  // Zero and negative values have no finite real logarithm, so the answer is fixed at 0.
  EXPECT_EQ(LinearToDb5(0), 0);
  EXPECT_EQ(LinearToDb5(-3), 0);
  // Point spacing of segment 0 in km: 2 time units at the block's group index.
  EXPECT_DOUBLE_EQ(f.GetPointSpacingKm(), TimeToDistance(2, 1.4682));
}

TEST(StdTimeBase, DataSpacingFromNanoseconds) {
  TSorBlockFixedParameters f = TwoSegments();
  f.SetDataSpacing(2.5, 1);  // 2.5 ns = 12.5 time units
  EXPECT_EQ(f.DS[1], 125000);
  f.SetDataSpacing(0.4, 0);
  EXPECT_EQ(f.DS[0], 20000);
  EXPECT_DOUBLE_EQ(f.GetPointSpacingNs(0), 0.4);
  f.SetDataSpacing(1.0, 2);  // no such segment: nothing changes
  f.SetDataSpacing(1.0, -1);
  EXPECT_EQ(f.DS.size(), 2u);
  EXPECT_EQ(f.DS[0], 20000);
  f.SetDataSpacing(NAN, 0);  // no undefined conversion
  EXPECT_EQ(f.DS[0], 0);
  f.SetDataSpacing(1e30, 0);
  EXPECT_EQ(f.DS[0], INT32_MAX);
}

TEST(StdTimeBase, UnitAccessors) {
  TSorBlockFixedParameters f;
  f.SetBackscatter(-80);
  // Backscatter is stored with its sign dropped, in tenths: -80 becomes 800.
  EXPECT_EQ(f.BC, 800);
  EXPECT_DOUBLE_EQ(f.GetBackscatter(), -80);
  f.SetBackscatter(-81.56);
  EXPECT_EQ(f.BC, 816);  // rounded: 815.6 + 0.5
  f.SetNoiseFloor(-25.5);
  // The noise floor is scaled by NFSF, 1000 in a new block, with the sign flipped: 25.5 x 1000.
  EXPECT_EQ(f.NF, 25500);
  EXPECT_DOUBLE_EQ(f.GetNoiseFloor(), -25.5);
  f.SetNoiseFloor(-0.0009);  // truncated, not rounded
  EXPECT_EQ(f.NF, 0);
  f.SetPowerOffset(1.2346);
  EXPECT_EQ(f.PO, 1235);  // rounded: 1234.6 + 0.5
  EXPECT_DOUBLE_EQ(f.GetPowerOffset(), 1.235);
  f.SetPowerOffset(0.0004);
  EXPECT_EQ(f.PO, 0);
  f.SetLossThreshold(0.05);
  EXPECT_EQ(f.LT, 50);
  EXPECT_DOUBLE_EQ(f.GetLossThreshold(), 0.05);
  f.SetReflectionThreshold(-40);
  EXPECT_EQ(f.RT, 40000);
  EXPECT_DOUBLE_EQ(f.GetReflectionThreshold(), -40);
  f.SetEndThreshold(3.0004);
  EXPECT_EQ(f.ET, 3000);
  EXPECT_DOUBLE_EQ(f.GetEndThreshold(), 3);
  // Stored in the field's width: 70 dB does not fit 16 bits unsigned.
  f.SetEndThreshold(70);
  // Only the low 16 bits remain: 70000 - 65536 = 4464.
  EXPECT_EQ(f.ET, static_cast<uint16_t>(70000));
}

TEST(StdTimeBase, DefaultsOfANewBlock) {
  TSorBlockFixedParameters f;
  EXPECT_EQ(f.TPW, 3);
  ASSERT_EQ(f.PWU.size(), 3u);
  EXPECT_EQ(f.PWU[0], 10);
  EXPECT_EQ(f.DS[0], 10);
  EXPECT_EQ(f.NPPW[0], 10);
  EXPECT_EQ(f.PWU[1], 0);  // the other segments start empty
  EXPECT_EQ(f.NPPW[2], 0);
  // Only the first of the three default segments has points: 10 + 0 + 0.
  EXPECT_EQ(f.GetPointCount(), 10);
  EXPECT_EQ(f.GI, 1);
  EXPECT_EQ(f.UD, "km");
  EXPECT_EQ(f.TT, "ST");
  EXPECT_EQ(f.NFSF, 1000);
  EXPECT_EQ(f.LT, 200);
  EXPECT_EQ(f.RT, 40000);
  EXPECT_EQ(f.ET, 3000);
  EXPECT_EQ(f.BC, 800);
  std::time_t now = std::time(nullptr);
  EXPECT_LE(std::llabs(static_cast<long long>(f.DTS) - static_cast<long long>(now)), 5);
  // Same count: nothing happens; another count: fresh zeroed arrays.
  f.PWU[0] = 77;
  f.SetPulseCount(3);
  EXPECT_EQ(f.PWU[0], 77);
  f.SetPulseCount(1);
  EXPECT_EQ(f.TPW, 1);
  ASSERT_EQ(f.PWU.size(), 1u);
  EXPECT_EQ(f.PWU[0], 0);
  f.SetPulseCount(-4);
  EXPECT_EQ(f.TPW, 0);
  EXPECT_TRUE(f.PWU.empty());
}

TEST(StdTimeBase, FormatDateTime) {
  UseUtc();
  TSorBlockFixedParameters f;
  f.DTS = kStamp;
  EXPECT_EQ(f.FormatDateTime(), "09.03.2008   14:05:07");
  f.DTS = 0;
  EXPECT_EQ(f.FormatDateTime(), "01.01.1970   00:00:00");
  // Read as a signed 32-bit number this stamp would be -1, one second before 1970.
  f.DTS = 0xFFFFFFFFu;  // an unsigned stamp reaches 2106
  EXPECT_EQ(f.FormatDateTime(), "07.02.2106   06:28:15");
}

TEST(StdTimeBase, BlockWithoutSegments) {
  TSorBlockFixedParameters f;
  f.SetPulseCount(0);
  EXPECT_EQ(f.GetPointCount(), 0);
  EXPECT_EQ(f.GetSegmentOfPoint(0), 0);
  EXPECT_EQ(f.GetSegmentOfPoint(-5), 0);
  EXPECT_EQ(f.GetPulseWidthAtTime(0), 0);
  EXPECT_EQ(f.GetPulseWidthTimeAt(100), 0);
  EXPECT_EQ(f.GetPointSpacing(0), 0);
  EXPECT_EQ(f.TimeToPoints(0, 100), 0);
  EXPECT_EQ(f.GetPointSpacingKm(), 0);
  EXPECT_EQ(f.TimeToPoint(10), 0);
  EXPECT_EQ(f.PointToTime(10), f.AO);
  // TPW larger than the arrays (set by hand) uses only the segments really held.
  TSorBlockFixedParameters g = TwoSegments();
  g.TPW = 9;
  EXPECT_EQ(g.GetPointCount(), 150);
  // A point beyond the end answers with the last held segment, 1, and not with TPW - 1 = 8.
  EXPECT_EQ(g.GetSegmentOfPoint(1000), 1);
  EXPECT_EQ(g.GetPulseWidthAtTime(1e9), 100);
}

TEST(StdTimeBase, ZeroSpacingAndZeroGroupIndexStayFinite) {
  TSorBlockFixedParameters f = TwoSegments();
  f.DS[0] = 0;
  f.DS[1] = 0;
  for (double t : {-1.0, 0.0, 1.0, 1e6}) EXPECT_TRUE(std::isfinite(f.TimeToPoint(t)));
  EXPECT_EQ(f.TimeToPoints(5, 100), 0);
  EXPECT_EQ(f.TimeToPoint(0), 150);  // every segment has zero length: all points at AO
  // Both segments end where they start, so time 0 is already past segment 0 and the last segment's
  // width answers.
  EXPECT_EQ(f.GetPulseWidthAtTime(0), 100);

  f = TwoSegments();
  f.GI = 0;
  EXPECT_EQ(f.TimeToDistance(1000), 0);
  EXPECT_EQ(f.DistanceToTime(5), 0);
  EXPECT_EQ(f.GetPointSpacingKm(), 0);
  EXPECT_EQ(TimeToDistance(1000, 0), 0);
  EXPECT_EQ(DistanceToTime(5, 0), 0);
  EXPECT_EQ(DistanceToNs(5, 0), 0);
  EXPECT_EQ(NsToDistance(5, 0), 0);
  // A NaN group index is treated like a zero one, so NaN does not spread into distances.
  EXPECT_EQ(TimeToDistance(1000, NAN), 0);
  f.SetGroupIndex(0);
  EXPECT_EQ(f.GI, 0);

  f.NFSF = 0;
  // NF is non-zero here, so the 0 read back comes from the zero scale factor. Setting then
  // multiplies by that factor, and 20 x 0 overwrites the 30000.
  f.NF = 30000;
  EXPECT_EQ(f.GetNoiseFloor(), 0);
  f.SetNoiseFloor(-20);
  EXPECT_EQ(f.NF, 0);
}

TEST(StdTimeBase, TruncationHelperIsDefinedEverywhere) {
  EXPECT_EQ(SorTrunc(1.9), 1);
  // Truncation goes toward zero; rounding down would give -2.
  EXPECT_EQ(SorTrunc(-1.9), -1);
  EXPECT_EQ(SorTrunc(NAN), 0);
  // Converting a double outside the int range is undefined in C++, so such values saturate at the
  // nearest limit: 3e9 exceeds 2147483647 and gives INT32_MAX.
  EXPECT_EQ(SorTrunc(INFINITY), INT32_MAX);
  EXPECT_EQ(SorTrunc(-INFINITY), INT32_MIN);
  EXPECT_EQ(SorTrunc(3e9), INT32_MAX);
  EXPECT_EQ(SorTrunc(-3e9), INT32_MIN);
}
