#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "view/PlotMath.h"

namespace {

TPlotMapping Map(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax, int32_t w, int32_t h) {
  TPlotMapping m;
  m.XBorderMin = xMin;
  m.XBorderMax = xMax;
  m.YBorderMin = yMin;
  m.YBorderMax = yMax;
  m.Width = w;
  m.Height = h;
  return m;
}

}  // namespace

TEST(TruncToInt, TowardZeroAndSaturating) {
  struct Case {
    double in;
    int32_t out;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{2.9, 2},          {-2.9, -2},         {0.5, 0},          {-0.5, 0},
                        {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {inf, INT32_MAX},  {-inf, INT32_MIN},
                        {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(TruncToInt(c.in), c.out) << c.in;
  EXPECT_EQ(ClampToInt(int64_t(INT32_MAX) + 1), INT32_MAX);
  EXPECT_EQ(ClampToInt(int64_t(INT32_MIN) - 1), INT32_MIN);
  EXPECT_EQ(ClampToInt(-42), -42);
}

TEST(TPlotMapping, Conversions) {
  struct Case {
    const char* name;
    TPlotMapping map;
    int32_t x, v, px, py;
    double toPixelX, toPixelY, pixelToX, pixelToY;
  };
  const Case cases[] = {
      // Window 0..100 over 200 pixels: pixel 0 is position 0.5 (-> 0), pixel 3 is 2.0.
      {"0..100 over 200", Map(0, 100, 0, 30, 200, 60), 50, 15, 3, 0, 100.0, 30.0, 2.0, 0.5},
      {"pixel 0", Map(0, 100, 0, 30, 200, 60), 0, 0, 0, 2, 0.0, 0.0, 0.5, 1.5},
      // 1000..2000 over 500: a position left of the window maps to a negative pixel.
      {"left of window", Map(1000, 2000, -500, 500, 500, 100), 999, 0, 250, 50, -0.5, 50.0, 1500.5, 0.5},
      // Empty windows map every coordinate to pixel 1.
      {"empty window", Map(7, 7, 3, 3, 200, 60), 12345, -999, 10, 10, 1.0, 1.0, 7.5, 3.5},
      // A client area of no size: every pixel is the window's start (+0.5).
      {"no client area", Map(100, 200, 10, 20, 0, 0), 150, 15, 77, 77, 0.0, 0.0, 100.5, 10.5},
      // 400 km in 0.0001 km over 1000 pixels.
      {"400 km", Map(0, 4000000, 0, 30000, 1000, 300), 3999999, 15000, 500, 150, 999.99975, 150.0, 2000000.5,
       15000.5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.map.PositionToPixel(c.x), c.toPixelX) << c.name;
    EXPECT_DOUBLE_EQ(c.map.ValueToPixel(c.v), c.toPixelY) << c.name;
    EXPECT_DOUBLE_EQ(c.map.PixelToPosition(c.px), c.pixelToX) << c.name;
    EXPECT_DOUBLE_EQ(c.map.PixelToValue(c.py), c.pixelToY) << c.name;
  }
}

TEST(TPlotMapping, PixelsRoundHalfUpToPositions) {
  const TPlotMapping m = Map(0, 100, 0, 30, 200, 60);
  EXPECT_EQ(TruncToInt(m.PixelToPosition(0)), 0);
  EXPECT_EQ(TruncToInt(m.PixelToPosition(3)), 2);
  EXPECT_EQ(TruncToInt(m.PositionsInPixels(3)), 2);  // the grab tolerance of three pixels
  EXPECT_DOUBLE_EQ(m.PositionsInPixels(3), 2.5);
  EXPECT_DOUBLE_EQ(m.ValuesInPixels(6), 4.0);
  // Empty client area: one position and one value per anything.
  const TPlotMapping none = Map(0, 100, 0, 30, 0, 0);
  EXPECT_DOUBLE_EQ(none.PositionsInPixels(50), 1.0);
  EXPECT_DOUBLE_EQ(none.ValuesInPixels(50), 1.0);
}

TEST(TPlotMapping, WholeIntRangeWindowDoesNotOverflow) {
  // The border difference is 2^32 - 1, which a 32-bit subtraction cannot hold.
  const TPlotMapping m = Map(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 1000, 1000);
  EXPECT_NEAR(m.PositionToPixel(0), 500.0, 1e-6);
  EXPECT_NEAR(m.ValueToPixel(INT32_MAX), 1000.0, 1e-9);
  EXPECT_NEAR(m.PositionsInPixels(1), 4294967.295 + 1, 1e-3);
}
