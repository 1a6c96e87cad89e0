/*
 * Checks the integer and floating-point arithmetic that places a visible window
 * (BorderMin..BorderMax) inside the data (ValueMin..ValueMax) along one axis. The functions under
 * test take plain numbers or a TAxisWindow, so no control is built, and most of them are driven by
 * tables of named cases. They fall into three groups: fitting a window into the data, changing its
 * width, and converting between window start and scroll bar position. Many expected values depend
 * on truncation or on products beyond 32 bits, so a change of rounding or of type shows up here.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "view/PlotMath.h"

namespace {

// The arguments go window first, then data, the same order as in the tables below; swapping the
// pairs would still compile.
TAxisWindow Axis(int32_t bMin, int32_t bMax, int32_t vMin, int32_t vMax) {
  TAxisWindow a;
  a.BorderMin = bMin;
  a.BorderMax = bMax;
  a.ValueMin = vMin;
  a.ValueMax = vMax;
  return a;
}

}  // namespace

// The narrowest window allowed is 10 times the scale, so scale 100 gives 1000 positions. A window
// that is too narrow grows to that width, one that sticks out is moved back with its width kept,
// and one wider than the data is replaced by the data range.
TEST(AdjustBorders, KeepsTheWindowInsideTheDataAndAboveTheGreatestMagnification) {
  struct Case {
    const char* name;
    TAxisWindow in;
    double scale;
    bool integerBar;
    int32_t min, max;
    bool whole;
    int32_t bar;
  };
  // The bar value is the window start scaled to the free travel, data width less window width, and
  // truncated: 50000 x 1000 / (100000 - 1000) = 505, and 25000 x 1000 / 90000 = 277. A window
  // exactly as wide as the data has no travel, so its bar is 0, and it does not count as
  // WholeRange.
  const Case cases[] = {
      {"too narrow: widened from its left edge", Axis(0, 500, 0, 100000), 100, false, 0, 1000, false, 0},
      {"too narrow in the middle", Axis(50000, 50500, 0, 100000), 100, false, 50000, 51000, false, 505},
      {"wider than the data: whole range", Axis(0, 200000, 0, 100000), 100, false, 0, 100000, true, 0},
      {"partly beyond the right end: moved left", Axis(95000, 105000, 0, 100000), 100, false, 90000, 100000, false,
       1000},
      {"partly beyond the left end: moved right", Axis(-5000, 5000, 0, 100000), 100, false, 0, 10000, false, 0},
      {"exactly the data", Axis(0, 100000, 0, 100000), 100, false, 0, 100000, false, 0},
      {"inside, vertical bar in integers", Axis(25000, 35000, 0, 100000), 100, true, 25000, 35000, false, 277},
      {"inside, horizontal bar in doubles", Axis(25000, 35000, 0, 100000), 100, false, 25000, 35000, false, 277},
      {"no magnification set yet: whole range", Axis(100, 200, 0, 100000), 0, false, 0, 100000, true, 0},
      // 800 km of data, 400 km shown from 200 km: 2,000,000 x 1000 overflows 32 bits.
      {"long trace, integer bar", Axis(2000000, 6000000, 0, 8000000), 1000, true, 2000000, 6000000, false, 500},
      {"long trace, double bar", Axis(2000000, 6000000, 0, 8000000), 1000, false, 2000000, 6000000, false, 500},
  };
  for (const Case& c : cases) {
    // AdjustBorders writes the corrected borders back into its argument, so each case works on a
    // copy.
    TAxisWindow a = c.in;
    const TAdjustResult r = AdjustBorders(a, c.scale, TBarRange{0, 1000}, c.integerBar);
    EXPECT_EQ(a.BorderMin, c.min) << c.name;
    EXPECT_EQ(a.BorderMax, c.max) << c.name;
    EXPECT_EQ(r.WholeRange, c.whole) << c.name;
    // The bar position is compared only when part of the data is shown; the bar column of the
    // whole-range rows is a filler.
    if (!c.whole) {
      EXPECT_EQ(r.BarPosition, c.bar) << c.name;
    }
  }
}

// The window is refitted so that the centre keeps its relative place. For 1000..1100 with centre
// 1050 the fraction is one half, so the new width of 1000 gives 1050 - 500 = 550. The limits of
// the data come after that: centre 5 would give -495..505, which is moved to 0..1000.
TEST(CheckBorders, RefitsKeepingTheCentreAtItsPlace) {
  struct Case {
    const char* name;
    int32_t min, max, center;
    double scale;
    int32_t outMin, outMax;
  };
  // Data 0..100000 throughout.
  const Case cases[] = {
      {"centre at the left edge stays the left edge", 1000, 1100, 1000, 100, 1000, 2000},
      {"centre in the middle stays in the middle", 1000, 1100, 1050, 100, 550, 1550},
      {"allowed window kept", 20000, 30000, 25000, 100, 20000, 30000},
      {"pushed past the start", 0, 10, 5, 100, 0, 1000},
      {"pushed past the end", 99990, 100000, 99995, 100, 99000, 100000},
      {"wider than the data", 0, 200000, 100000, 100, 0, 100000},
      {"one position wide", 500, 501, 500, 100, 500, 1500},
      {"no width (no division by zero)", 500, 500, 500, 100, 500, 1500},
  };
  for (const Case& c : cases) {
    int32_t mn = c.min, mx = c.max;
    CheckBorders(mn, mx, c.center, 0, 100000, c.scale);
    EXPECT_EQ(mn, c.outMin) << c.name;
    EXPECT_EQ(mx, c.outMax) << c.name;
  }
}

// Commands 2 and 3 divide the width by the small or large percentage, 4 and 5 multiply by it; the
// mode chooses which point of the window stays in place.
TEST(ZoomCalc, StepsAndAnchors) {
  struct Case {
    const char* name;
    int32_t min, max;
    TZoomCommand command;
    TZoomMode mode;
    double anchor;
    int32_t outMin, outMax;
  };
  // In small about the centre: 1000 x 100 / 130 = 769, the start moves by (1000 - 769) / 2 = 115,
  // and the end is 1115 + 769 = 1884. With scroll anchor 0.25 the point 1250 stays a quarter of
  // the way in: 1250 - 0.25 x 5000 = 0. No data range is passed, so results may lie beyond the
  // data.
  const Case cases[] = {
      {"in small, centre", 1000, 2000, 2, zmCenter, 0, 1115, 1884},
      {"in large, right", 1000, 2000, 3, zmRight, 0, 1800, 2000},
      {"out small, left", 1000, 2000, 4, zmLeft, 0, 1000, 2300},
      {"out large, scroll anchor", 1000, 2000, 5, zmScroll, 0.25, 0, 5000},
      {"nothing", 1000, 2000, 0, zmCenter, 0, 1000, 2000},
      // 500 km window: w x 500 = 2.5e9 does not fit 32 bits.
      {"500 km out large", 0, 5000000, 5, zmLeft, 0, 0, 25000000},
      {"500 km in large", 0, 5000000, 3, zmLeft, 0, 0, 1000000},
      {"2000 km out small", 0, 20000000, 4, zmLeft, 0, 0, 26000000},
      {"1000 km in small, centre", 0, 10000000, 2, zmCenter, 0, 1153846, 8846153},
  };
  for (const Case& c : cases) {
    int32_t mn = c.min, mx = c.max;
    ZoomCalc(mn, mx, c.anchor, c.command, c.mode, 130, 500);
    EXPECT_EQ(mn, c.outMin) << c.name;
    EXPECT_EQ(mx, c.outMax) << c.name;
  }
}

// A percentage of 0 must not become a divisor when zooming in; the window stays as it was, for the
// small and for the large step.
TEST(ZoomCalc, ZeroPercentStepsLeaveTheWidth) {
  int32_t mn = 1000, mx = 2000;
  ZoomCalc(mn, mx, 0, 2, zmLeft, 0, 0);
  EXPECT_EQ(mn, 1000);
  EXPECT_EQ(mx, 2000);
  ZoomCalc(mn, mx, 0, 3, zmLeft, 0, 0);
  EXPECT_EQ(mx, 2000);
}

// Commands 1, 4 and 5 need a window narrower than the data. Commands 2 and 3 need one wider than
// 10 x scale, here 1000, so width 1000 is refused and 1001 accepted. Commands 0 and 6 change
// nothing.
TEST(CanZoomAxis, WhatEachCommandCanChange) {
  struct Case {
    TZoomCommand command;
    int64_t width, range;
    bool can;
  };
  const Case cases[] = {
      {0, 1000, 100000, false}, {1, 1000, 100000, true},  {1, 100000, 100000, false}, {4, 1000, 100000, true},
      {5, 100000, 100000, false}, {2, 1000, 100000, false}, {2, 1001, 100000, true},   {3, 100000, 100000, true},
      {6, 1000, 100000, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CanZoomAxis(c.command, c.width, c.range, 100), c.can) << c.command << " " << c.width;
}

TEST(Scrolling, BarPositionToWindowStart) {
  const TBarRange bar{0, 1000};
  // The inverse of the bar value above: bar share times free travel, 500 / 1000 x (100000 - 1000)
  // = 49500. At the bar's end the window start is 99000, so the window ends with the data.
  EXPECT_DOUBLE_EQ(ScrollPositionX(Axis(0, 1000, 0, 100000), 500, bar), 49500.0);
  EXPECT_DOUBLE_EQ(ScrollPositionX(Axis(0, 1000, 0, 100000), 1000, bar), 99000.0);
  EXPECT_EQ(ScrollPositionY(Axis(0, 1000, 0, 100000), 500, bar), 49500);
  EXPECT_EQ(ScrollPositionY(Axis(0, 1000, 0, 100000), 3, bar), 297);
  // 999 x 10,000,000 overflows 32 bits.
  EXPECT_EQ(ScrollPositionY(Axis(0, 0, 0, 10000000), 999, bar), 9990000);
  EXPECT_EQ(ScrollPositionY(Axis(0, 0, 5, 10), 7, TBarRange{3, 3}), 5);  // empty bar
}

// A quarter of the window is measured against the whole data range, not the free travel: 10000 x
// 1000 / 100000 = 100. The result is truncated, so 2.5 becomes 2 and a narrow enough window gives
// a step of 0.
TEST(Scrolling, QuarterWindowStep) {
  EXPECT_EQ(QuarterWindowBarStep(Axis(0, 1000, 0, 100000), TBarRange{0, 1000}), 2);
  EXPECT_EQ(QuarterWindowBarStep(Axis(0, 40000, 0, 100000), TBarRange{0, 1000}), 100);
  EXPECT_EQ(QuarterWindowBarStep(Axis(0, 0, 0, 100000), TBarRange{0, 1000}), 0);
  EXPECT_EQ(QuarterWindowBarStep(Axis(0, 0, 7, 7), TBarRange{0, 1000}), 0);  // empty range
}

// Values grow downwards, so a greater value is a lower trace. Scrolling right moves the window
// only when the centre value has passed the level, which then takes that value; scrolling left
// centres on the lowest sample whatever the level was.
TEST(AutoScrollVertical, FollowsTheTrace) {
  const auto trace = [](int32_t p) { return p; };  // the trace sinks one value per position
  struct Case {
    const char* name;
    TAxisWindow y;
    bool right;
    int32_t level;
    int32_t outMin, outMax, outLevel;
  };
  // X window 10000..11000: centre value 10500, lowest sample at 11000 - 1000/6 = 10834.
  const Case cases[] = {
      {"right, trace below the level: centre on it", Axis(0, 1000, 0, 100000), true, -65535, 10000, 11000, 10500},
      {"right, trace above the level: stay", Axis(0, 1000, 0, 100000), true, 20000, 0, 1000, 20000},
      {"left: centre on the lowest sample", Axis(0, 1000, 0, 100000), false, 20000, 10334, 11334, 10834},
      {"right, kept above the data's bottom", Axis(0, 1000, 0, 10000), true, -65535, 9000, 10000, 10500},
  };
  for (const Case& c : cases) {
    TAxisWindow y = c.y;
    // The level is passed by reference and carries over from one call to the next. It keeps the
    // trace value even where the window is stopped by the data: 10500 in the last case, with the
    // window at 9000..10000.
    int32_t level = c.level;
    AutoScrollVertical(y, 10000, 11000, c.right, level, trace);
    EXPECT_EQ(y.BorderMin, c.outMin) << c.name;
    EXPECT_EQ(y.BorderMax, c.outMax) << c.name;
    EXPECT_EQ(level, c.outLevel) << c.name;
  }
  // Scrolling up to the top of the data stops at its start.
  TAxisWindow y = Axis(5000, 6000, 0, 100000);
  int32_t level = 0;
  // The lowest sample is 100 - 100 / 6 = 84, and centring on it would start the window at -416; it
  // stops at 0 with its width of 1000 kept.
  AutoScrollVertical(y, 0, 100, false, level, trace);
  EXPECT_EQ(y.BorderMin, 0);
  EXPECT_EQ(y.BorderMax, 1000);
}

TEST(CenteredBorderMin, CentresOnAFractionOfTheData) {
  EXPECT_EQ(CenteredBorderMin(Axis(0, 1000, 0, 100000), 0.5), 49500);
  EXPECT_EQ(CenteredBorderMin(Axis(0, 1001, 0, 100000), 0.5), 49500);  // half width 500
  // The result is not limited to the data: 1000 + 0 - 500 = 500 lies before ValueMin, so a caller
  // has to fit the window afterwards.
  EXPECT_EQ(CenteredBorderMin(Axis(0, 1000, 1000, 101000), 0.0), 500);
}
