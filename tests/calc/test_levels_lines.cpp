#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <utility>
#include <vector>

#include "tests/calc/CalcFixture.h"
#include "trace/TrcCalc.h"

using calc_test::Layout;
using calc_test::MakeTrace;

namespace {

// Point i of the default layout lies at 200 x i time units (no offsets).
double T(int32_t i) { return 200.0 * i; }

TEST(LeastSquares, AStraightLineIsFoundExactly) {
  struct Case {
    int32_t offset;  // AO
    double intercept;
  } cases[] = {{0, -1.0}, {5000, -1.0 + 0.001 * 5000 / 200}};
  for (const Case& c : cases) {
    Layout l;
    l.offset = c.offset;
    // Level -(1 + 0.001 i) dB: 0.001 dB down per 200 time units.
    auto t = MakeTrace(l, [](int32_t i) { return 1000 + i; });
    double slope = 0, intercept = 0;
    LeastSquaresLine(t.get(), c.offset + SorTrunc(T(100)), c.offset + SorTrunc(T(900)), slope, intercept);
    EXPECT_NEAR(slope, -0.001 / 200, 1e-15) << c.offset;
    EXPECT_NEAR(intercept, c.intercept, 1e-9) << c.offset;
    double s2 = 0, b2 = 0;
    LeastSquaresLineAt(t.get(), c.offset + T(1500), c.offset + T(10), s2, b2);  // reversed: no points
    EXPECT_EQ(s2, 1.0);
    EXPECT_EQ(b2, 0.0);
  }
}

TEST(LeastSquares, BothTimesOnOnePointGiveThatLevel) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 1000 + 7 * i; });
  double slope = 5, intercept = 5;
  LeastSquaresLineAt(t.get(), T(300) + 10, T(300) + 150, slope, intercept);
  EXPECT_EQ(slope, 0.0);
  EXPECT_DOUBLE_EQ(intercept, -(1000 + 7 * 300) / 1000.0);
}

TEST(LineThroughPoints, SlopeAndInterceptOfTwoPoints) {
  struct Case {
    double x1, y1, x2, y2, slope, intercept;
  } cases[] = {
      {0, 1, 2, 5, 2, 1},      // y = 2x + 1
      {1, 3, 3, 3, 0, 3},      // horizontal
      {4, 3, 4, 9, 0, 3},      // vertical: no slope, the first level
      {-2, 0, 2, -4, -1, -2},  // y = -x - 2
  };
  for (const Case& c : cases) {
    double s, b;
    LineThroughPoints(c.x1, c.y1, c.x2, c.y2, s, b);
    EXPECT_DOUBLE_EQ(s, c.slope);
    EXPECT_DOUBLE_EQ(b, c.intercept);
  }
}

TEST(ClipLineToRect, KeepsTheVisiblePiece) {
  struct Case {
    int32_t x1, y1, x2, y2;
    int32_t rect[4];  // xmin, ymin, xmax, ymax
    int result;
    int32_t ex1, ey1, ex2, ey2;
  } cases[] = {
      {0, 0, 10, 10, {-5, -5, 20, 20}, 1, 0, 0, 10, 10},      // inside
      {-10, 5, 30, 5, {0, 0, 20, 20}, 1, 0, 5, 20, 5},        // horizontal, cut at both sides
      {0, 30, 10, 40, {0, 0, 20, 20}, 0, 0, 0, 0, 0},          // above
      {0, 0, 100, 100, {10, 20, 50, 40}, 1, 20, 20, 40, 40},  // cut by the levels
      {0, 100, 100, 0, {10, 10, 30, 30}, 0, 0, 0, 0, 0},       // falling line passing the corner
      {0, 40, 40, 0, {10, 10, 30, 30}, 1, 10, 30, 30, 10},    // falling line through the box
  };
  for (const Case& c : cases) {
    int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    int r = ClipLineToRect(x1, y1, x2, y2, c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    EXPECT_EQ(r, c.result) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    if (r) {
      EXPECT_EQ(x1, c.ex1);
      EXPECT_EQ(y1, c.ey1);
      EXPECT_EQ(x2, c.ex2);
      EXPECT_EQ(y2, c.ey2);
    }
  }
}

TEST(MeanLevel, OverPointsInDecibelsAndOnTheLinearScale) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return i % 2 ? 20000 : 10000; });  // -10, -20, -10, ...
  EXPECT_EQ(MeanLevelOver(t.get(), 0, 0, 0), 0.0);
  EXPECT_EQ(MeanLevelOver(t.get(), 0, -3, 1), 0.0);
  EXPECT_DOUBLE_EQ(MeanLevelOver(t.get(), 10, 4, 0), -15.0);
  // Linear mean (no bottom level set): -10 dB is -10^2 and -20 dB is -10^4 on the display scale.
  EXPECT_NEAR(MeanLevelOver(t.get(), 10, 4, 1), -5 * std::log10((100.0 + 10000.0) / 2), 1e-12);
  EXPECT_NEAR(MeanLevelOver(t.get(), 10, 1, 1), -10.0, 1e-12);
  // By time: four points from point 10.
  EXPECT_DOUBLE_EQ(MeanLevelOverTime(t.get(), T(10), T(4), 0), -15.0);
  // Points outside the data count as -65.5.
  EXPECT_DOUBLE_EQ(MeanLevelOver(t.get(), 1999, 2, 0), (-20.0 - 65.5) / 2);

  // Below the bottom level a doubled scale stretches the levels.
  t->XKMParams->MAX = 15000;
  t->XKMParams->SetScaleFactor(2);
  EXPECT_DOUBLE_EQ(MeanLevelOver(t.get(), 10, 2, 0), (-10.0 + (-15.0 + 2 * (-20.0 + 15.0))) / 2);
}

// Points a trace announces but does not hold answer one level each (0 dB up to the announced
// count, -65.5 dB after it): a window over them is counted, not walked point by point, and
// gives the mean the points would.
TEST(MeanLevel, AnnouncedButAbsentPointsAreCountedNotWalked) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 1000 + 7 * (i % 100); });
  t->DataPts->TNDP = 5000;       // 3000 announced points the trace does not hold
  t->FxdParams->NPPW[0] = 8000;  // and a time base reaching past them
  const TSorBlockXKMParameters* x = t->XKMParams;
  const std::pair<int32_t, int32_t> windows[] = {{1990, 20}, {1500, 5000}, {2500, 4000}, {6000, 1000}, {-1, 8000}};
  for (int linear : {0, 1}) {
    for (auto [first, n] : windows) {
      double sum = 0;
      for (int64_t i = first; i < first + n; ++i) {
        const double level = t->GetLevel(static_cast<int32_t>(i));
        sum += linear ? x->DbToLinear(level, 0) : x->ScaleBelowMax(level);
      }
      const double expected = linear ? x->ScaleBelowMax(x->LinearToLevel(sum / n)) : sum / n;
      EXPECT_NEAR(MeanLevelOver(t.get(), first, n, linear), expected, 1e-9 * std::max(1.0, std::fabs(expected)))
          << linear << " " << first << " " << n;
    }
  }
  // Two thousand million announced points in a trace of 2000: nearly all answer 0 dB.
  t->DataPts->TNDP = INT32_MAX;
  t->FxdParams->NPPW[0] = INT32_MAX;
  const double mean = MeanLevelOverTime(t.get(), T(1990), 200.0 * (INT32_MAX - 3000.0), 0);
  EXPECT_LT(mean, 0.0);
  EXPECT_GT(mean, -1e-6);
}

TEST(MeanLevel, AroundAPointStopsAtTheEdges) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 1000 * (i % 5); });
  EXPECT_EQ(MeanLevelAround(t.get(), -1, 2), 0.0);
  EXPECT_EQ(MeanLevelAround(t.get(), 2000, 2), 0.0);
  EXPECT_DOUBLE_EQ(MeanLevelAround(t.get(), 7, 0), -2.0);
  EXPECT_DOUBLE_EQ(MeanLevelAround(t.get(), 7, 2), -(0 + 1 + 2 + 3 + 4) / 5.0);
  EXPECT_DOUBLE_EQ(MeanLevelAround(t.get(), 1, 3), -(0 + 1 + 2) / 3.0);  // one pair only
}

TEST(Calculations, NullTraceAnswersZero) {
  double s = 9, b = 9;
  LeastSquaresLineAt(nullptr, 0, 10, s, b);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(MeanLevelOver(nullptr, 0, 5, 0), 0.0);
  EXPECT_EQ(NoiseFloor(nullptr), 0.0);
  EXPECT_EQ(FindEventEnd(nullptr, 0, 100), 0);
  EXPECT_EQ(InsertKeyEvent(nullptr, nullptr, 0), 1);
  RenumberKeyEvents(nullptr);
  DeleteEvent(nullptr, 1, 1);
}

}  // namespace

// Window means taken several at a time are the single means to the last bit: inside the
// decoded levels, across their end and past the data, from before the first point, with the
// scale stretched below the bottom level, and for counts that are not a multiple of the batch.
TEST(MeanLevel, SeveralWindowsAtOnceAreTheSingleMeansExactly) {
  uint32_t seed = 7;
  auto t = MakeTrace(Layout(), [&](int32_t) {  // noise between -15 and -40 dB
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>(15000 + (seed >> 8) % 25000);
  });
  std::vector<double> decoded(2000);
  for (int32_t i = 0; i < 2000; ++i) decoded[static_cast<size_t>(i)] = t->GetLevel(i);
  struct Case {
    int32_t first, stride, count, n;
  } cases[] = {{0, 4, 16, 45}, {3, 1, 13, 7}, {100, 7, 17, 64}, {1900, 4, 24, 45},
               {1990, 3, 9, 20}, {-5, 4, 8, 10}, {10, 4, 8, 1}, {10, 4, 3, 45}, {0, 0, 8, 30}};
  for (int scale : {1, 2}) {
    t->XKMParams->MAX = 30000;  // the bottom at -30 dB: a part of the points lies below it
    t->XKMParams->SetScaleFactor(scale);
    for (const Case& c : cases) {
      std::vector<double> single(static_cast<size_t>(c.count));
      for (int32_t k = 0; k < c.count; ++k) single[static_cast<size_t>(k)] = MeanLevelOver(t.get(), c.first + k * c.stride, c.n, 0);
      t->decoded = decoded.data();
      t->decodedCount = 2000;
      std::vector<double> many(static_cast<size_t>(c.count), 99.0);
      MeanLevelsOver(t.get(), c.first, c.stride, c.count, c.n, many.data());
      t->decoded = nullptr;
      t->decodedCount = 0;
      for (int32_t k = 0; k < c.count; ++k)
        EXPECT_EQ(many[static_cast<size_t>(k)], single[static_cast<size_t>(k)])
            << "scale " << scale << " first " << c.first << " stride " << c.stride << " window " << k;
    }
  }
}
