/*
 * Checks the integer arithmetic behind moving markers: key steps that speed up, limits set by the
 * range and neighbouring markers, the thirds of a view, and the event bar's conversions between
 * positions and pixels. Large inputs are included because intermediate sums and products can
 * exceed 32 bits even when the result fits.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "view/PlotMath.h"

TEST(AcceleratedStep, SlowUntilTheDelayThenFast) {
  TPlotMapping map;
  map.XBorderMin = 0;
  map.XBorderMax = 1000;
  map.Width = 500;  // 2 positions per pixel: slow 0.1 px -> 1.2 -> 1, fast 1 px -> 3
  int32_t count = 0;
  std::vector<int32_t> steps;
  for (int i = 0; i < 13; ++i) steps.push_back(AcceleratedStep(map, 0.1, 1.0, 10, count, true));
  const std::vector<int32_t> expected = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3};
  EXPECT_EQ(steps, expected);  // the twelfth press is the first fast one
  // The count goes up only on slow steps: eleven take it from 0 to 11, past the delay of 10, and
  // the two fast ones leave it there.
  EXPECT_EQ(count, 11);
  // A step that does not count (direction 0) leaves the count alone.
  int32_t still = 3;
  EXPECT_EQ(AcceleratedStep(map, 0.1, 1.0, 10, still, false), 1);
  EXPECT_EQ(still, 3);
}

// The limits apply in turn and the later one wins: with neighbours at 505 and 500, 500 first drops
// to 495, then rises to 510. The range is not applied again, so a next marker at 0 gives -10.
TEST(ClampMarkerPosition, RangeThenNeighbours) {
  struct Case {
    const char* name;
    int32_t p;
    bool hasNext;
    int32_t next;
    bool hasPrev;
    int32_t prev;
    int32_t out;
  };
  // Range 0..1000, spacing 10.
  const Case cases[] = {
      {"inside, alone", 500, false, 0, false, 0, 500},
      {"left of the range", -50, false, 0, false, 0, 0},
      {"right of the range", 5000, false, 0, false, 0, 1000},
      {"left of the range, previous marker pushes", -50, false, 0, true, 20, 30},
      {"too close to the next", 495, true, 500, false, 0, 490},
      {"too close to the previous", 505, false, 0, true, 500, 510},
      {"squeezed: the previous wins", 500, true, 505, true, 500, 510},
      {"next marker at the start", 500, true, 0, false, 0, -10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClampMarkerPosition(c.p, 0, 1000, 10, c.hasNext ? &c.next : nullptr, c.hasPrev ? &c.prev : nullptr),
              c.out)
        << c.name;
  }
  const int32_t far = INT32_MIN;
  // The limit next - spacing lies below INT32_MIN and must not wrap to a large positive position.
  EXPECT_EQ(ClampMarkerPosition(0, INT32_MIN, INT32_MAX, 10, &far, nullptr), INT32_MIN);  // saturates
}

TEST(ViewThirds, OneAndTwoThirds) {
  const TViewThirds t = ViewThirds(0, 1000);
  EXPECT_EQ(t.A, 333);
  EXPECT_EQ(t.B, 666);
  EXPECT_EQ(t.Mid, 166);
  const TViewThirds big = ViewThirds(0, 2000000000);  // 2 x width overflows 32 bits
  EXPECT_EQ(big.A, 666666666);
  EXPECT_EQ(big.B, 1333333333);
}

TEST(EventBarMapping, PositionsAndPixels) {
  EXPECT_EQ(EventBarPosToPix(333, 0, 1000, 500), 167);  // 166.5 + 0.5
  EXPECT_EQ(EventBarPosToPix(0, 0, 1000, 500), 0);
  EXPECT_EQ(EventBarPosToPix(5, 7, 7, 500), 1);  // empty range
  // Rounding makes the round trip inexact: 333 maps to pixel 167, which maps back to 334.
  EXPECT_EQ(EventBarPixToPos(167, 0, 1000, 500), 334);
  EXPECT_EQ(EventBarPixToPos(167, 0, 1000, 0), 1);  // no width
  // 4000000 * 1000 does not fit in 32 bits, though the result is only 500.
  EXPECT_EQ(EventBarPosToPix(4000000, 0, 8000000, 1000), 500);
}
