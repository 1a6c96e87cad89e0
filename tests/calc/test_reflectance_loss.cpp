#include <gtest/gtest.h>

#include <cmath>

#include "tests/calc/CalcFixture.h"
#include "trace/TrcCalc.h"

using calc_test::Layout;
using calc_test::MakeTrace;

namespace {

double T(int32_t i) { return 200.0 * i; }

// The reflectance of a peak of height h dB for a pulse of w ns and backscatter bc dB.
double Reflectance(double h, double w, double bc) { return 10 * std::log10((std::pow(10.0, 0.2 * h) - 1) * w) + bc; }

TEST(Reflectance, FromHeight) {
  EXPECT_NEAR(ReflectanceFromHeight(3, 100, -80), Reflectance(3, 100, -80), 1e-12);
  // No height: 0.001 dB stands in for it.
  EXPECT_NEAR(ReflectanceFromHeight(0, 100, -80), Reflectance(0.001, 100, -80), 1e-12);
  EXPECT_NEAR(ReflectanceFromHeight(-4, 100, -80), Reflectance(0.001, 100, -80), 1e-12);
  // No pulse: no logarithm of zero; the backscatter alone, as for an event without height.
  for (double w : {0.0, -10.0, std::nan("")}) {
    double r = ReflectanceFromHeight(3, w, -80);
    EXPECT_TRUE(std::isfinite(r)) << w;
    EXPECT_EQ(r, -80) << w;
  }
}

TEST(Reflectance, ASyntheticPeakComesOutAsBuilt) {
  // A backscatter line at -20 dB falling 0.001 dB a point, and a peak 3 dB above it at 1000.
  auto t = MakeTrace(Layout(), [](int32_t i) { return 20000 + i - (i == 1000 ? 3000 : 0); });
  double bc = t->FxdParams->GetBackscatter();
  ASSERT_EQ(bc, -80);
  double h = t->GetLevel(1000) - t->GetLevel(995);
  EXPECT_NEAR(h, 2.995, 1e-12);
  EXPECT_NEAR(ReflectanceBetween(t.get(), T(995), T(1000)), Reflectance(h, 100, bc), 1e-12);
  EXPECT_EQ(EventReflectance(t.get(), T(1000), 0), bc);
  EXPECT_EQ(EventReflectance(t.get(), T(1000), -1), bc);
}

TEST(Reflectance, ReceiverRecoveryCorrection) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 20000 + i; });
  t->XKMParams->modes[0].BWU1 = 500;  // dB/km: the receiver's own recovery
  double perUnit = 500 / t->DistanceToTime(1.0);
  EXPECT_NEAR(RecoverySlope(t.get()), perUnit, 1e-15);

  // The factor for a 100 ns pulse over points 40 ns apart, as the formula gives it.
  double w = 100, c = 40, s = NsToTime(perUnit);
  double f = 5.0 / 6 * c;
  double factor = (1 - std::pow(10.0, -0.2 * w * s)) * (1 - std::exp(-f / w)) * (w / f);
  EXPECT_NEAR(BackscatterFactor(w, s, c), factor, 1e-15);
  double correction = 5 * std::log10(factor);
  EXPECT_NEAR(ReflectionHeightCorrection(t.get(), T(1000)), correction, 1e-12);
  EXPECT_LT(correction, 0);
  EXPECT_NEAR(EventReflectance(t.get(), T(1000), 3), Reflectance(3 - correction, 100, -80), 1e-12);

  // No pulse or no spacing: no factor, hence no correction.
  EXPECT_EQ(BackscatterFactor(0, s, c), 0.0);
  EXPECT_EQ(BackscatterFactor(w, s, 0), 0.0);
  EXPECT_EQ(LinearToDb5(BackscatterFactor(0, s, c)), 0.0);
}

TEST(Reflectance, RecoverySlopeSources) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 20000 + i; });
  double perKm = t->DistanceToTime(1.0);
  t->XKMParams->modes[0].BWU1 = 400;
  t->XKMParams->modes[0].BWU2 = 600;
  EXPECT_NEAR(RecoverySlope(t.get()) * perKm, 240, 1e-9);  // the two stages in series
  t->XKMParams->modes[0].BWU1 = 0;
  t->XKMParams->modes[0].BWU2 = 0;
  t->FxdParams->AO = 5000;  // starts after one pulse length: not measured
  EXPECT_NEAR(RecoverySlope(t.get()) * perKm, 1000, 1e-9);
  t->FxdParams->SetGroupIndex(0);  // no distance: no slope rather than a division by zero
  EXPECT_EQ(RecoverySlope(t.get()), 0.0);

  // Measured on the fall after the launch peak: 2 dB a point down to the backscatter.
  auto m = MakeTrace(Layout(), [](int32_t i) { return i < 4 ? 0 : i < 14 ? 2000 * (i - 3) : 20000 + i; });
  double expected = 2 / (m->PointToDistance(1) - m->PointToDistance(0));
  EXPECT_NEAR(RecoverySlope(m.get()) * m->DistanceToTime(1.0), expected, 1e-9);

  // A gentle fall to the end level of the measurement (-8.49 dB for a 100 ns pulse), 0.2 dB a
  // point, is a slow receiver and is kept.
  Layout longer;
  longer.points = 6000;
  auto slow = MakeTrace(longer, [](int32_t i) { return i < 4 ? 0 : i < 25 ? 5000 + 200 * (i - 4) : 9200 + i; });
  double slowExpected = 0.2 / (slow->PointToDistance(1) - slow->PointToDistance(0));
  EXPECT_NEAR(RecoverySlope(slow.get()) * slow->DistanceToTime(1.0), slowExpected, 1e-6);
  // A trace that starts above that level reaches it only on the fibre, 0.2 dB/km far out:
  // the fibre's attenuation is no receiver's recovery, which then counts as not measured.
  auto fibre = MakeTrace(longer, [](int32_t i) { return i < 4 ? 0 : 5000 + SorTrunc(i * 0.8); });
  ASSERT_LT(fibre->GetLevel(5999), -8.5);
  EXPECT_NEAR(RecoverySlope(fibre.get()) * fibre->DistanceToTime(1.0), 1000, 1e-9);
}

// A line at -20 dB with a peak at point 1000 (raw value given), markers around it.
struct ClassCase {
  int32_t peakRaw;
  const char* code;
  double threshold;
  char expected;
};

TEST(Reflectance, ClassRules) {
  const ClassCase cases[] = {
      {20000 + 1000 - 15000, "0F9999", -40, '1'},  // 15 dB: about -30 dB, above the threshold
      {20000 + 1000 - 9900, "0F9999", -40, '0'},   // 9.9 dB: about -40.2 dB, below it
      {20000 + 1000 - 9900, "1A9999", -40, '1'},   // the user's own reflective event stays
      {20000 + 1000 - 9900, "1F9999", -40, '0'},   // found by the analysis: it does not
      {20000 + 1000 - 9900, "0A9999", -40, '0'},
      {200, "0F9999", -5, '2'},                    // -0.2 dB: saturated whatever the reflectance
      {150, "1A9999", 0, '2'},
      {210, "0F9999", -5, '0'},                    // just below saturation
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.code);
    auto t = MakeTrace(Layout(), [&](int32_t i) { return i == 1000 ? c.peakRaw : 20000 + i; });
    t->FxdParams->SetReflectionThreshold(c.threshold);
    TSorBlockKeyEvents1E e;
    e.EC = c.code;
    e.EPT = SorTrunc(T(998));
    e.ML[0] = SorTrunc(T(900));
    e.ML[1] = SorTrunc(T(990));
    e.ML[2] = SorTrunc(T(1010));
    e.ML[3] = SorTrunc(T(1100));
    RecalcReflectance(t.get(), &e);
    EXPECT_EQ(e.ML[4], SorTrunc(T(1000)));  // the peak was found
    double r = Reflectance(t->GetLevel(1000) - t->GetLevel(990), 100, -80);
    EXPECT_EQ(e.ER, SorTrunc(r * 1000));
    EXPECT_EQ(e.EC.c_str()[0], c.expected);
    EXPECT_STREQ(e.EC.c_str() + 1, c.code + 1);  // only the class changes
  }
}

TEST(EventLoss, AStepComesOutAsBuilt) {
  // 0.001 dB a point down, and a 0.5 dB step between points 999 and 1000.
  auto t = MakeTrace(Layout(), [](int32_t i) { return 5000 + i + (i >= 1000 ? 500 : 0); });
  TSorBlockKeyEvents1E e;
  e.EPT = SorTrunc(T(1000) - 100);
  e.ML[0] = SorTrunc(T(500));
  e.ML[1] = SorTrunc(T(990));
  e.ML[2] = SorTrunc(T(1010));
  e.ML[3] = SorTrunc(T(1500));
  e.LMT = "2P";
  RecalcLoss(t.get(), &e);
  EXPECT_NEAR(e.GetLoss(), 0.5, 0.001 + 1e-9);  // stored truncated to 0.001 dB
  EXPECT_STREQ(e.LMT.c_str(), "LS");
  // The attenuation of the line before: 0.001 dB per 200 time units, in dB/km.
  double dBkm = 0.001 / t->TimeToDistance(200);
  EXPECT_NEAR(e.GetAttenuation(), dBkm, 0.001 + 1e-9);
  EXPECT_GT(e.ACI, 240);

  // Without an end of the line after, there is no loss.
  e.ML[3] = 0;
  e.LMT = "2P";
  RecalcLoss(t.get(), &e);
  EXPECT_EQ(e.EL, 0);
  EXPECT_STREQ(e.LMT.c_str(), "2P");

  // No span before the event: no attenuation.
  e.ML[1] = e.ML[0];
  RecalcAttenuation(t.get(), &e);
  EXPECT_EQ(e.ACI, 0);
}

TEST(EventLoss, EndEventAgainstTheBottomLevel) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 5000 + i; });
  t->SetBottomLevel(-10);
  TSorBlockKeyEvents1E e;
  e.EC = "0E9999";
  e.EPT = SorTrunc(T(1990));
  e.ML[0] = SorTrunc(T(1000));
  e.ML[1] = SorTrunc(T(1900));
  e.ML[2] = e.ML[3] = SorTrunc(t->GetEndTime() - 5);
  RecalcLoss(t.get(), &e);
  double s1, b1;
  LeastSquaresLine(t.get(), e.ML[0], e.ML[1], s1, b1);
  EXPECT_EQ(e.EL, SorTrunc((e.EPT * s1 + b1 + 10) * 1000));
  EXPECT_NEAR(e.GetLoss(), 10 - (5 + 1.99), 0.002);  // the line at the event less the bottom
}

TEST(EventLoss, MakerEventBetweenItsMarkers) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 1000 + i; });
  for (const char* lmt : {"LS", "2P"}) {
    TSorBlockXKMEvents1E m;
    m.LMT = lmt;
    m.ML[0] = SorTrunc(T(100));
    m.ML[1] = SorTrunc(T(600));
    EXPECT_EQ(RecalcXKMEventLoss(t.get(), &m), 0);
    EXPECT_NEAR(m.GetLoss(), 0.5, 0.001 + 1e-9) << lmt;
  }
}

TEST(EventRecalc, EndEventUpdatesTheSummary) {
  // -5 dB up to point 1000, -7 dB after it; no attenuation.
  auto t = MakeTrace(Layout(), [](int32_t i) { return i < 1000 ? 5000 : 7000; });
  auto* launch = calc_test::NewKeyEvent(0, "1F9999");
  launch->ML[2] = SorTrunc(T(10));
  launch->ML[3] = SorTrunc(T(100));
  calc_test::PutKeyEvent(*t, launch);
  auto* end = calc_test::NewKeyEvent(SorTrunc(T(1900)), "0E9999");
  end->ML[0] = SorTrunc(T(1200));
  end->ML[1] = SorTrunc(T(1800));
  end->ML[4] = 12345;
  calc_test::PutKeyEvent(*t, end);
  t->KeyEvents->ELMP1 = 0;

  EXPECT_EQ(RecalcEvent(t.get(), end), 0);
  EXPECT_EQ(end->ML[2], SorTrunc(t->GetEndTime()));
  EXPECT_EQ(end->ML[3], SorTrunc(t->GetEndTime()));
  EXPECT_EQ(t->KeyEvents->ELMP2, end->EPT);
  EXPECT_EQ(t->KeyEvents->EEL, 2000);  // -5 at the start, -7 at the end
  EXPECT_EQ(t->KeyEvents->RLMP1, t->KeyEvents->ELMP1);
  EXPECT_EQ(t->KeyEvents->RLMP2, t->KeyEvents->ELMP2);
  EXPECT_EQ(t->KeyEvents->ORL, static_cast<uint16_t>(SorTrunc(TraceOrl(t.get(), 0, end->EPT) * 1000)));
  EXPECT_TRUE(std::isfinite(TraceOrl(t.get(), 0, end->EPT)));
}

TEST(EventRecalc, ReflectiveEventFindsItsPeakAgain) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return i == 1003 ? 10000 : 20000; });
  TSorBlockKeyEvents1E e;
  e.EC = "1F9999";
  e.EPT = SorTrunc(T(1000));
  e.ML[0] = SorTrunc(T(900));
  e.ML[1] = SorTrunc(T(995));
  e.ML[2] = SorTrunc(T(1010));
  e.ML[3] = SorTrunc(T(1100));
  e.ML[4] = SorTrunc(T(1008));  // stale
  RecalcEvent(t.get(), &e);
  EXPECT_EQ(e.ML[4], SorTrunc(T(1003)));
  EXPECT_NEAR(e.GetReflectance(), Reflectance(10, 100, -80), 0.001 + 1e-9);
  EXPECT_STREQ(e.LMT.c_str(), "LS");
}

TEST(Summary, BackscatterIntegralAndOrl) {
  auto t = MakeTrace(Layout(), [](int32_t) { return 20000; });
  EXPECT_EQ(BackscatterIntegral(t.get(), T(20), T(10)), 0.0);
  // A flat trace: the linear level times the span, per pulse length (100 ns = 500 units).
  const TSorBlockXKMParameters* x = t->XKMParams;
  double expected = x->LinearToLevel(x->DbToLinear(-20, 0) * (T(30) - T(10)) / 500);
  EXPECT_NEAR(BackscatterIntegral(t.get(), T(10), T(30)), expected, 1e-12);
  EXPECT_EQ(TraceOrl(t.get(), 0, T(1000)), 0.0);  // no events

  // A pulse of no width: no division, a finite answer.
  t->FxdParams->PWU[0] = 0;
  EXPECT_TRUE(std::isfinite(BackscatterIntegral(t.get(), T(10), T(30))));
  calc_test::PutKeyEvent(*t, calc_test::NewKeyEvent(0, "0F9999"));
  calc_test::PutKeyEvent(*t, calc_test::NewKeyEvent(SorTrunc(T(1500)), "0E9999"));
  t->KeyEvents->ELMP2 = SorTrunc(T(1500));
  UpdateOrl(t.get());
  EXPECT_TRUE(std::isfinite(TraceOrl(t.get(), 0, T(1500))));
  EXPECT_EQ(t->KeyEvents->RLMP2, SorTrunc(T(1500)));
}

TEST(Summary, EndToEndLossNeedsTwoEvents) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return i < 1000 ? 5000 : 7000; });
  calc_test::PutKeyEvent(*t, calc_test::NewKeyEvent(0, "0F9999"));
  t->KeyEvents->EEL = 777;
  UpdateEndToEndLoss(t.get());
  EXPECT_EQ(t->KeyEvents->EEL, 777);
}

}  // namespace
