// Trace calculations on a trace whose segments count fewer points (NPPW) than its data points
// block holds: over the points past NPPW they give, bit for bit, what they give on the same trace
// with agreeing counts (each point at its own place on the time base).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "CalcFixture.h"
#include "trace/TrcCalc.h"

using namespace calc_test;

namespace {

// 2000 points falling 0.4 dB per 1000 points, a 0.5 dB drop at point 1500, a reflection of 12
// points at 1200.
std::unique_ptr<TSorData> Fibre() {
  Layout l;
  return MakeTrace(l, [](int32_t i) {
    int32_t v = 5000 + i * 4 / 10 + (i >= 1500 ? 500 : 0);
    if (i >= 1200 && i < 1212) v -= 3000;
    return v;
  });
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(CalcHeldPoints, CalculationsPastTheSegmentCountMatchAgreeingCounts) {
  auto full = Fibre();
  auto cut = std::make_unique<TSorData>();
  cut->Assign(*full);
  cut->FxdParams->NPPW[0] = 10;
  ASSERT_EQ(cut->FxdParams->GetPointCount(), 2000);

  auto both = [&](auto f) {
    const double a = f(full.get()), b = f(cut.get());
    EXPECT_TRUE(SameBits(a, b)) << a << " vs " << b;
    return b;
  };
  const double t1400 = full->FxdParams->PointToTime(1400), t1480 = full->FxdParams->PointToTime(1480);
  const double t1520 = full->FxdParams->PointToTime(1520), t1900 = full->FxdParams->PointToTime(1900);
  // Lines over the points before and after the drop.
  const double before = both([&](const TSorData* t) {
    double s, i;
    LeastSquaresLineAt(t, t1400, t1480, s, i);
    return s;
  });
  EXPECT_NEAR(before, -0.4e-3 / (full->FxdParams->GetPointSpacing(0)), 1e-9);  // dB per time unit
  both([&](const TSorData* t) {
    double s, i;
    LeastSquaresLineAt(t, t1520, t1900, s, i);
    return i;
  });
  const double mean = both([&](const TSorData* t) { return MeanLevelOverTime(t, t1520, t1900 - t1520, 0); });
  EXPECT_LT(mean, -5.5);
  both([&](const TSorData* t) { return BackscatterIntegral(t, t1400, t1900); });
  const double end = both([&](const TSorData* t) { return static_cast<double>(FindEventEnd(t, t1400, t1900)); });
  EXPECT_GE(end, 0);
  both([&](const TSorData* t) { return static_cast<double>(PointsHeld(t)); });

  // An event with its markers past NPPW: the same loss and reflectance.
  for (TSorData* t : {full.get(), cut.get()}) {
    auto* e = NewKeyEvent(static_cast<int32_t>(t->FxdParams->PointToTime(1500)), "0F9999");
    const int32_t marks[5] = {1300, 1450, 1550, 1700, 0};
    for (int k = 0; k < 4; ++k) e->ML[k] = static_cast<int32_t>(t->FxdParams->PointToTime(marks[k]));
    PutKeyEvent(*t, e);
    RecalcEvent(t, e);
  }
  const TSorBlockKeyEvents1E* a = full->KeyEvents->events.Get(0);
  const TSorBlockKeyEvents1E* b = cut->KeyEvents->events.Get(0);
  EXPECT_EQ(b->EL, a->EL);
  EXPECT_EQ(b->ER, a->ER);
  EXPECT_EQ(b->ACI, a->ACI);
  EXPECT_NEAR(b->EL, 500, 30);  // the 0.5 dB drop, in 0.001 dB
}
