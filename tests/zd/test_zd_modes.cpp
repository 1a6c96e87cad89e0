// Every acquisition mode of a ZD measurement on the in-memory port, each compared with the
// plain measurement of the same fibre: the backscatter slope per unit of time agrees, the
// sweeps are all there, and each mode leaves its own mark in the trace or on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "tests/zd/ZdRig.h"

namespace {

// Backscatter from point 0 to 3000 falling 0.6 dB per 1000 points, with a launch that
// saturates the normal gain over the first 40 points.
std::vector<double> Signal() {
  std::vector<double> s(40000, 0.0);
  for (int i = 0; i < 3000; ++i) s[static_cast<std::size_t>(i)] = 0.4 * std::pow(10.0, -0.0006 * i / 5);
  for (int i = 0; i < 40; ++i) s[static_cast<std::size_t>(i)] = 2.0;
  return s;
}

// The signal in single clock ticks (two to a plain point) and the phases asked for.
void Phases(ZdRig& rig, TParametersMF& s, int hPoints) {
  std::vector<double> plain = Signal();
  std::vector<double> fine(plain.size() * 2);
  for (std::size_t k = 0; k < fine.size(); ++k) fine[k] = plain[k / 2];
  rig.sim.Signal = fine;
  rig.sim.SignalTicks = 1;
  s.Options.hPoints = static_cast<std::uint32_t>(hPoints);
}

struct Result {
  int result = -1;
  int lastState = 0;
  double slope = 0;  // dB per time unit over the backscatter
};

// Levels per unit of time by least squares over the time stretch [t0, t1].
double SlopeOverTime(const TSorData& t, double t0, double t1) {
  const TSorBlockFixedParameters& f = *t.FxdParams;
  int a = static_cast<int>(f.TimeToPoint(t0)), b = static_cast<int>(f.TimeToPoint(t1));
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (int i = std::max(a, 0); i < b && i < t.DataPts->TNDP; ++i, ++n) {
    double x = f.PointToTime(i), y = t.GetLevel(i);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  if (n < 10) return 0;
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

struct ModeCase {
  const char* name;
  std::function<void(ZdRig&, TParametersMF&)> setUp;
  std::function<void(ZdRig&, const TSorData&)> check;
  const char* text = "MFID=ZD-700\r\nSN=XKM\r\nTS=1\r\n";
  double lmaxNs = 200000;
  int serial = 1, takt = 2;
  bool compare = true;  // the slope against the plain trace
  int phases = 1;       // the merged trace counts the sweeps of one phase
};

Result Measure(const ModeCase& c) {
  Result r;
  TSorData trace;
  ZdRig rig(107, c.text);
  EXPECT_EQ(rig.Attach(), 0);
  rig.sim.Signal = Signal();
  TParametersMF set;
  rig.Fill(set, c.lmaxNs, c.serial, c.takt, 1);
  set.ScaleAVR = 63;
  set.AVR = 4;
  set.GI = 1.5;
  set.Pulse = 100;
  if (c.setUp) c.setUp(rig, set);
  std::string path = rig.dir.File("meas.ini");
  EXPECT_EQ(set.WriteFile(path.c_str()), 0);
  std::strncpy(rig.device.Record.MeasFile, path.c_str(), sizeof rig.device.Record.MeasFile - 1);
  r.result = rig.device.InitMeasure(&trace, 1);
  TRangeView view;
  view.Mode = TRangeView::kWhole;
  view.PointCount = 500;
  int state = 1;
  for (int i = 0; i < 200 && state != 7 && r.result == 0; ++i) r.result = rig.device.MeasStep(&trace, &view, &state);
  r.lastState = state;
  EXPECT_EQ(r.result, 0) << rig.Log();
  // Every sweep of the set (ScaleAVR as the device made it a multiple of its pulses).
  EXPECT_EQ(static_cast<std::uint32_t>(trace.FxdParams->NAV * c.phases),
            static_cast<std::uint32_t>(rig.device.Params->ScaleAVR) * rig.device.Params->AVR);
  r.slope = SlopeOverTime(trace, trace.FxdParams->PointToTime(0) + 20000, trace.FxdParams->PointToTime(0) + 90000);
  if (c.check) c.check(rig, trace);
  return r;
}

class Modes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Modes, AgreeWithThePlainTrace) {
  static const Result plain = [] {
    ModeCase c;
    c.name = "Plain";
    return Measure(c);
  }();
  ASSERT_LT(plain.slope, 0);
  Result r = Measure(GetParam());
  EXPECT_EQ(r.lastState, 7);
  if (GetParam().compare) { EXPECT_NEAR(r.slope, plain.slope, 0.05 * std::fabs(plain.slope)) << GetParam().name; }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Modes,
    ::testing::Values(
        ModeCase{"Checksums",
                 [](ZdRig& rig, TParametersMF&) { rig.sim.CorruptChecksums = 2; },
                 [](ZdRig& rig, const TSorData&) { EXPECT_GE(rig.device.Opt.crcMode, 1u); }},
        // Two and four sampling phases interleaved into one trace of finer spacing.
        // Each phase starts 4 ticks later: with a step of 4 ticks per phase they interleave.
        // (Phases advance only on devices without the TS sensor.)
        ModeCase{"TwoPhases", [](ZdRig& rig, TParametersMF& s) { Phases(rig, s, 1); },
                 [](ZdRig& rig, const TSorData& t) {
                   EXPECT_NEAR(t.FxdParams->GetPointSpacingNs(0), rig.device.PointSpacing() / 2, 1e-3);
                 },
                 "MFID=ZD-700\r\nSN=XKM\r\n", 200000, 1, 8, true, 2},
        ModeCase{"FourPhases", [](ZdRig& rig, TParametersMF& s) { Phases(rig, s, 3); },
                 [](ZdRig& rig, const TSorData& t) {
                   EXPECT_NEAR(t.FxdParams->GetPointSpacingNs(0), rig.device.PointSpacing() / 4, 1e-3);
                 },
                 "MFID=ZD-700\r\nSN=XKM\r\n", 200000, 1, 16, true, 4},
        // The low-gain extra pass: the saturated launch is taken from it (MAX of a gain pass).
        ModeCase{"GainPass",
                 [](ZdRig& rig, TParametersMF& s) {
                   rig.device.UnitObj->swG_5dB = 5;
                   rig.sim.GainStepDb = 5;
                   s.Options.vG = 1;
                 },
                 [](ZdRig& rig, const TSorData& t) {
                   EXPECT_TRUE(t.XKMParams->MAX == 45000 || t.XKMParams->MAX == 50000) << t.XKMParams->MAX;
                   bool lowGain = false;
                   for (std::uint16_t w : rig.sim.ControlWords) lowGain = lowGain || (w & 4);
                   EXPECT_TRUE(lowGain);
                   EXPECT_EQ(rig.device.Extra1, nullptr);  // released at the end
                 }},
        ModeCase{"ScaledReads", [](ZdRig&, TParametersMF& s) { s.Options.sseMode = 1; }, nullptr},
        ModeCase{"ZMode",
                 [](ZdRig&, TParametersMF& s) { s.Options.ModeZ = 2; }, nullptr,
                 "MFID=ZD-700\r\nSN=XKM\r\nTS=1\r\nOVL=3\r\n", 200000, 4, 8},
        // Two receiver channels: the item's trace comes from channel mode 0.
        ModeCase{"TwoChannels", [](ZdRig&, TParametersMF& s) { s.Options.twoK = 1; },
                 [](ZdRig& rig, const TSorData& t) {
                   ASSERT_EQ(t.EmbData->GetCount(), 1);
                   auto* e = static_cast<TSorData*>(t.EmbData->GetItem(0)->GetData());
                   ASSERT_NE(e, nullptr);
                   EXPECT_GT(e->DataPts->TNDP, 0);
                   EXPECT_EQ(e->FxdParams->NAV, 63 * 4);
                   const auto& modes = rig.sim.ChannelModes;
                   EXPECT_NE(std::find(modes.begin(), modes.end(), 0), modes.end());
                   EXPECT_EQ(modes.back(), 3);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A fast measurement runs until the host stops it: each time its sweeps are reached the
// acquisition restarts with a new set-up.
TEST(ZdFast, RestartsUntilStopped) {
  ZdRig rig(107, "MFID=ZD-700\r\nSN=XKM\r\nTS=1\r\n");
  ASSERT_EQ(rig.Attach(), 0);
  rig.sim.Signal = Signal();
  TParametersMF set;
  rig.Fill(set, 200000, 1, 2, 1);
  set.FastMs = 100;
  std::string path = rig.dir.File("meas.ini");
  ASSERT_EQ(set.WriteFile(path.c_str()), 0);
  std::strncpy(rig.device.Record.MeasFile, path.c_str(), sizeof rig.device.Record.MeasFile - 1);
  TSorData trace;
  ASSERT_EQ(rig.device.InitMeasure(&trace, 0), 0);
  EXPECT_EQ(rig.device.Params->AVR, 1);
  TRangeView view;
  view.Mode = TRangeView::kWhole;
  int state = 1;
  int result = 0;
  for (int i = 0; i < 60 && state != 7 && result == 0; ++i) {
    if (i == 40) state = 5;
    result = rig.device.MeasStep(&trace, &view, &state);
  }
  EXPECT_EQ(result, 0) << rig.Log();
  EXPECT_EQ(state, 7);
  EXPECT_GE(rig.sim.Blocks.size(), 5u);  // a set-up at every restart
  EXPECT_TRUE(trace.XKMParams->IsFast());
  EXPECT_GT(trace.DataPts->TNDP, 0);
}

}  // namespace
