/*
 * Checks the functions that place a plot's grid lines, dash marks and labels in pixels, choose the
 * decimals for a label step and turn a value into text. The tests share no state and pass plain
 * numbers, so they can run in any order. Expected pixels are exact, which pins truncation and the
 * order of results as well as the spacing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "view/GridMath.h"

TEST(GridLineCoords, EvenLinesBordersAndFixedIntervals) {
  TGridSpacing even;
  EXPECT_EQ(GridLineCoords(even, 0, 500, 0), (std::vector<int>{50, 100, 150, 200, 250, 300, 350, 400, 450}));
  TGridSpacing border;
  border.DrawBorder = true;
  border.LinesCount = 3;
  // The borders come first, 0 and the last pixel 499, then the inner lines at steps of 500 / 4;
  // comparing whole vectors fixes this order.
  EXPECT_EQ(GridLineCoords(border, 0, 500, 0), (std::vector<int>{0, 499, 125, 250, 375}));
  TGridSpacing offset;
  offset.LinesCount = 2;
  EXPECT_EQ(GridLineCoords(offset, 20, 320, 0), (std::vector<int>{120, 220}));
  TGridSpacing odd;
  odd.LinesCount = 2;
  // 100 / 3 puts the second line at 66.67, which is cut to 66, not rounded to 67.
  EXPECT_EQ(GridLineCoords(odd, 0, 100, 0), (std::vector<int>{33, 66}));
  TGridSpacing fixed;
  fixed.FixedInterval = true;
  fixed.Interval = 100;
  EXPECT_EQ(GridLineCoords(fixed, 0, 500, 10), (std::vector<int>{10, 110, 210, 310, 410}));
  fixed.Interval = 0;  // counts as 1
  // A line exactly on the end counts, so 0 to 500 in steps of 1 gives 501.
  EXPECT_EQ(GridLineCoords(fixed, 0, 500, 0).size(), 501u);
  TGridSpacing none;
  none.LinesCount = 0;
  EXPECT_TRUE(GridLineCoords(none, 0, 500, 0).empty());
}

TEST(GridMarkCoords, DashesEveryTenPixels) {
  const std::vector<TGridMark> marks = GridMarkCoords(0, 500, 49, 2);
  ASSERT_EQ(marks.size(), 49u);
  EXPECT_EQ(marks[0].From, 9);  // 10 - MarksSize/2
  EXPECT_EQ(marks[0].To, 11);
  EXPECT_EQ(marks[1].From, 19);
  // Mark i is centred on 10 * (i + 1), so the last one starts at 490 - 1.
  EXPECT_EQ(marks[48].From, 489);
  const std::vector<TGridMark> thin = GridMarkCoords(0, 500, 49, 1);
  EXPECT_EQ(thin[0].From, 10);  // 1/2 is 0 in whole pixels
  EXPECT_EQ(thin[0].To, 11);
  EXPECT_TRUE(GridMarkCoords(0, 500, 0, 1).empty());
}

TEST(GridLabelDecimals, FromTheStepBetweenLabels) {
  struct Case {
    double step;
    int decimals;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The rows fit 1 - log10(|step|), rounded and kept within 0 to 15: 0.25 gives 1.60, so 2, while
  // 5 gives 0.30, so 0.
  const Case cases[] = {
      {0.25, 2}, {2.5, 1}, {50, 0},  {5, 0},   {1, 1},   {0.999, 1}, {0.1, 2},  {0.05, 2},
      {0.01, 3}, {-0.25, 2}, {-50, 0},
      // An empty value range gives a step of 0: no logarithm is taken.
      {0.0, 0}, {-0.0, 0}, {std::nan(""), 0}, {inf, 0}, {-inf, 0},
      {1e-30, 15},  // never more decimals than significant digits
  };
  for (const Case& c : cases) EXPECT_EQ(GridLabelDecimals(c.step), c.decimals) << c.step;
}

TEST(GridLabels, PlacesAndValues) {
  const std::vector<TGridLabel> labels = GridLabels(0, 500, 0.0, 10.0, 50, 0);
  ASSERT_EQ(labels.size(), 10u);  // at the start and at every one of 9 lines
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].Pixel, int(i) * 50);
    EXPECT_NEAR(labels[i].Value, double(i), 1e-12);
  }
  // A falling range with an offset: pixel 125 is 25 of 500 along, so 5 - 5 * 25 / 500 = 4.75.
  const std::vector<TGridLabel> shifted = GridLabels(100, 600, 5.0, 0.0, 250, 25);
  ASSERT_EQ(shifted.size(), 2u);
  EXPECT_EQ(shifted[0].Pixel, 125);
  EXPECT_DOUBLE_EQ(shifted[0].Value, 4.75);
  EXPECT_DOUBLE_EQ(shifted[1].Value, 2.25);
  // An empty value range still labels every line, all with the same value.
  const std::vector<TGridLabel> flat = GridLabels(0, 500, 3.0, 3.0, 50, 0);
  ASSERT_EQ(flat.size(), 10u);
  EXPECT_EQ(flat[9].Value, 3.0);
}

// Stepping by zero, a negative number or NaN would never reach the end of the range, so these
// calls must return an empty list.
TEST(GridLabels, DegenerateSpacingGivesNoLabelsAndNeverLoops) {
  EXPECT_TRUE(GridLabels(0, 0, 0.0, 1.0, 0, 0).empty());
  EXPECT_TRUE(GridLabels(0, 500, 0.0, 1.0, 0, -5).empty());
  EXPECT_TRUE(GridLabels(0, 500, 0.0, 1.0, -10, 0).empty());
  EXPECT_TRUE(GridLabels(0, 500, 0.0, 1.0, std::nan(""), 0).empty());
  // The spacing is valid here, but the range has no length.
  EXPECT_TRUE(GridLabels(7, 7, 0.0, 1.0, 50, -20).empty());
}

TEST(FormatFixed, FifteenSignificantDigits) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // A negative value that rounds to zero loses its minus sign, and 1e16, with more than 15 whole
  // digits, switches to exponent form.
  const Case cases[] = {
      {2.5, 1, "2.5"},        {0.25, 2, "0.25"},   {3.0, 1, "3.0"},        {-3.0, 1, "-3.0"},
      {1234.5678, 2, "1234.57"}, {12.0, 0, "12"}, {-0.04, 1, "0.0"},      {-0.0, 2, "0.00"},
      {0.1 + 0.2, 17, "0.30000000000000000"},  // rounded to 15 digits before the decimals
      {1e16, 0, "1.00000000000000E+16"},
      {123456789.123456789, 9, "123456789.123457000"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value;
}
