// The analogue side and the services of a ZD device against the simulated core: the
// offset calibration, the converter writes per access form, temperature, optical power,
// live mode, the duration estimates and the trace's MAX level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/TLinCode.h"
#include "tests/zd/ZdRig.h"

namespace {

const char* const kSensorText = "MFID=ZD-700\r\nSN=XKM\r\nTS=1\r\n";
const char* const kPlainText = "MFID=ZD-700\r\nSN=XKM\r\n";

std::vector<int> OffsetWrites(const TZdDevice& sim) {
  std::vector<int> out;
  for (const auto& w : sim.DacWrites)
    if (w.first == 1) out.push_back(w.second);
  return out;
}

// ---- offset calibration ----

// Form 0: the attach steps the offset DAC and settles it where the zero level is 0.13.
TEST(ZdCalibration, AttachConvergesOnTheTarget) {
  ZdRig rig(101, kPlainText);
  ASSERT_EQ(rig.Attach(), 0) << rig.Log();
  EXPECT_NEAR(rig.sim.ZeroFraction(), 0.13, 0.001);
  EXPECT_EQ(rig.device.OffsetDac & ~15, rig.sim.OffsetDac);
  EXPECT_NEAR(rig.device.DacSlope, -1.0 / 65536, 1e-7);
  EXPECT_NEAR(rig.device.MeasureZeroLevel(), 0.13, 0.002);
}

struct CalibrationCase {
  const char* name;
  int dacAtZero;
  double dacSpan;
  std::vector<int> writes;  // mode 1 writes of the attach, as the instrument took them
  int offset;               // the stored offset DAC value
};

class Calibration : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(Calibration, StepsSlopeAndClamp) {
  const CalibrationCase c = GetParam();
  ZdRig rig(101, kPlainText);
  rig.sim.DacAtZero = c.dacAtZero;
  rig.sim.DacSpan = c.dacSpan;
  ASSERT_EQ(rig.Attach(), 0) << rig.Log();
  EXPECT_EQ(OffsetWrites(rig.sim), c.writes);
  EXPECT_EQ(rig.device.OffsetDac, c.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Calibration,
    ::testing::Values(
        // The zero level never leaves 0: five passes of +4096, then a slope of 0 keeps
        // the last value.
        CalibrationCase{"NeverSettles", 200000, 65536, {18432, 22528, 26624, 30720, 34816, 38912, 38912}, 38912},
        // A slope so flat that the correction lands beyond the DAC's range: clamped.
        CalibrationCase{"Clamped", 1000000, -6553600, {18432, 22528, 65520}, 65535}),
    [](const auto& info) { return std::string(info.param.name); });

// A zero measurement without a full scale fails the calibration; no value is made up.
TEST(ZdCalibration, NoFullScaleFailsCleanly) {
  ZdRig rig(101, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  rig.device.Adc->FullScale = 0;
  const int before = rig.device.OffsetDac;
  EXPECT_EQ(rig.device.CalibrateOffset(0.13), 0);
  EXPECT_EQ(rig.device.OffsetDac, before);
  EXPECT_TRUE(std::isfinite(rig.device.DacSlope));
}

// ---- converter writes per access form ----

struct DacCase {
  const char* name;
  int status;
  int mode;
  int answer;
  std::vector<std::pair<int, int>> dac;  // what the instrument took
  std::vector<std::uint16_t> words;      // control words
};

class DacWrites : public ::testing::TestWithParam<DacCase> {};

TEST_P(DacWrites, BytesPerForm) {
  const DacCase c = GetParam();
  ZdRig rig(c.status, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  rig.sim.DacWrites.clear();
  rig.sim.ControlWords.clear();
  EXPECT_EQ(rig.device.WriteDac(0x1234, c.mode), c.answer);
  EXPECT_EQ(rig.sim.DacWrites, c.dac);
  EXPECT_EQ(rig.sim.ControlWords, c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DacWrites,
    ::testing::Values(DacCase{"Form0Offset", 101, 1, 1, {{1, 0x1230}}, {}},
                      DacCase{"Form0Gain", 101, 0, 1, {{0, 0x1230}}, {}},
                      DacCase{"Form1Offset", 102, 1, 1, {}, {}},
                      DacCase{"Form2Gain", 107, 0, 1, {}, {}},
                      DacCase{"Form0ControlWord", 101, 2, 0x1234, {}, {0x1A34}},
                      DacCase{"Form2ControlWord", 107, 2, 0x1234, {}, {0x1A34}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- temperature (service 12) ----

struct TemperatureCase {
  const char* name;
  int ts;
  int u25;
  std::uint16_t adc;
  std::int16_t raw;
  bool allowed;  // averaged, step state 1
  int answer;
  int adcReads;
};

class Temperature : public ::testing::TestWithParam<TemperatureCase> {};

TEST_P(Temperature, Service12) {
  const TemperatureCase c = GetParam();
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  rig.device.TS = c.ts;
  rig.device.UnitObj->U25 = static_cast<std::int16_t>(c.u25);
  rig.sim.AdcChannels[0x15] = c.adc;
  rig.sim.SensorRaw = c.raw;
  rig.device.Averaged = c.allowed ? 1 : 0;
  rig.device.StepState = 1;
  int value = 12345;
  EXPECT_EQ(rig.device.ServiceFunction(12, &value, nullptr), c.answer);
  EXPECT_EQ(static_cast<int>(rig.sim.AdcAsked.size()), c.adcReads);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Temperature,
    ::testing::Values(
        TemperatureCase{"NoSensor", 0, 0, 5120, 0, true, 0, 0},
        // (5120 x 1280 / 65535 + 0.5 - 100) x 0.5 + 25 = 25.25 degrees.
        TemperatureCase{"ConverterChannel", 0, 100, 5120, 0, true, 252, 1},
        // Out of range: three readings, the third taken (561.196 degrees).
        TemperatureCase{"ThreeOutOfRange", 0, 100, 60000, 0, true, 5611, 3},
        TemperatureCase{"SensorHalfDegrees", 1, 0, 0, 50, true, 250, 0},
        TemperatureCase{"SensorSixteenths", 2, 0, 0, 400, true, 250, 0},
        TemperatureCase{"SensorBelowZero", 2, 0, 0, -41, true, -25, 0},
        TemperatureCase{"FastMeasurement", 1, 0, 0, 50, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZdTemperature, ThirdOutOfRangeReadingIsStored) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  rig.device.UnitObj->U25 = 100;
  rig.sim.AdcChannels[0x15] = 60000;
  double t = 0;
  EXPECT_TRUE(rig.device.ReadTemperature(&t));
  EXPECT_NEAR(t, (60000 * 1280.0 / 65535 + 0.5 - 100) * 0.5 + 25, 1e-9);
  EXPECT_DOUBLE_EQ(rig.device.UnitObj->Temperature, t);
}

// A sensor or converter that does not answer gives 0 at once (the port's time-out on the
// virtual clock), without an error byte.
TEST(ZdTemperature, SilentSensorAnswersZero) {
  for (int ts : {0, 1}) {
    ZdRig rig(107, kSensorText);
    ASSERT_EQ(rig.Attach(), 0);
    rig.device.TS = ts;
    rig.device.UnitObj->U25 = 100;
    rig.sim.SilentSensor = true;
    rig.sim.SilentAdc = true;
    rig.device.Averaged = 1;
    rig.device.StepState = 1;
    int value = 7;
    EXPECT_EQ(rig.device.ServiceFunction(12, &value, nullptr), 0) << ts;
    EXPECT_EQ(rig.device.ErrorByte(), 0);
  }
}

// After the first step the service is not allowed.
TEST(ZdTemperature, OnlyBeforeTheFirstStep) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  rig.sim.SensorRaw = 50;
  rig.device.Averaged = 1;
  rig.device.StepState = 4;
  int value = 0;
  EXPECT_EQ(rig.device.ServiceFunction(12, &value, nullptr), 0);
}

// ---- optical power (service 14) ----

struct PowerCase {
  const char* name;
  double kPW;
  double dM;
  std::uint16_t main, low;  // converter channels 0x16 and 0x1E
  int mode;
  bool silent;
  int answer;
  int value;
};

class Power : public ::testing::TestWithParam<PowerCase> {};

TEST_P(Power, Service14) {
  const PowerCase c = GetParam();
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  rig.device.UnitObj->kPW = c.kPW;
  rig.device.UnitObj->dM = c.dM;
  rig.device.UnitObj->oPW = 0;
  rig.sim.AdcChannels[0x16] = c.main;
  rig.sim.AdcChannels[0x1E] = c.low;
  rig.sim.SilentAdc = c.silent;
  int value = 0;
  int mode = c.mode;
  EXPECT_EQ(rig.device.ServiceFunction(14, &value, &mode), c.answer);
  if (c.answer) { EXPECT_EQ(value, c.value); }
  EXPECT_EQ(rig.device.ErrorByte(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Power,
    ::testing::Values(
        PowerCase{"NoMeter", 100, 0, 6553, 0, 0, false, 0, 0},
        // 10 log10(6553 / 65535) + 5 = -5.0003 dBm.
        PowerCase{"MainChannel", 5, 0, 6553, 0, 0, false, 1, -5000},
        // The raw reading x 8 for the host's zero offset.
        PowerCase{"RawForZero", 5, 0, 6553, 0, -1, false, 1, 52424000},
        // A weak main reading with the second range: 10 log10(1000 / 65535) + 5 - 6.
        PowerCase{"SecondRange", 5, 3, 100, 8000, 0, false, 1, -19164},
        PowerCase{"NoReply", 5, 0, 6553, 0, 0, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- live mode (service 16) ----

TEST(ZdLiveMode, StartsAndStops) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set);
  set.Lmax = 10;
  std::string path = rig.dir.File("meas.ini");
  ASSERT_EQ(set.WriteFile(path.c_str()), 0);
  std::strncpy(rig.device.Record.MeasFile, path.c_str(), sizeof rig.device.Record.MeasFile - 1);
  int value = 1;
  EXPECT_EQ(rig.device.ServiceFunction(16, &value, nullptr), 1);
  EXPECT_TRUE(rig.sim.LiveMode);
  EXPECT_EQ(rig.sim.LiveCount, 10 * 10000 / (4 * 20) - 1);
  value = 2;
  EXPECT_EQ(rig.device.ServiceFunction(16, &value, nullptr), 1);
  EXPECT_TRUE(rig.sim.LiveMode);
  value = 0;
  EXPECT_EQ(rig.device.ServiceFunction(16, &value, nullptr), 1);
  EXPECT_FALSE(rig.sim.LiveMode);
}

TEST(ZdLiveMode, RefusedWithoutStatusOrFile) {
  ZdRig rig(104, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  std::size_t written = rig.port.Written().size();
  int value = 0;
  EXPECT_EQ(rig.device.ServiceFunction(16, &value, nullptr), 0);
  EXPECT_EQ(rig.port.Written().size(), written);

  ZdRig other(107, kSensorText);
  ASSERT_EQ(other.Attach(), 0);
  std::strncpy(other.device.Record.MeasFile, other.dir.File("missing.ini").c_str(),
               sizeof other.device.Record.MeasFile - 1);
  value = 1;
  EXPECT_EQ(other.device.ServiceFunction(16, &value, nullptr), 0);
  EXPECT_FALSE(other.sim.LiveMode);
}

// ---- estimates (services 8 and 15) ----

TEST(ZdEstimates, HandComputedDurations) {
  ZdRig rig(107, kSensorText);  // granularity 63
  ASSERT_EQ(rig.Attach(), 0);
  rig.port.Rate = 115200;
  TParametersMF set;
  rig.Fill(set, 100000, 1, 2, 1);
  set.ScaleAVR = 63;
  set.AVR = 4;
  // p = 1e-4 s x 252 = 0.0252; x (5 / 2 / 63 + 1); q = 500 x 4 + 2500 = 4500; + 3 q / 11520.
  int ms = 0;
  EXPECT_EQ(rig.device.ServiceFunction(8, &ms, &set), 1);
  EXPECT_EQ(ms, 1198);
  // 10 s: b = round(10 / 0.00693) = 1443; 1443 - (10.6235 - 10) / 0.00693 = 1353.0.
  int chunks = 10;
  EXPECT_EQ(rig.device.ServiceFunction(15, &chunks, &set), 1);
  EXPECT_EQ(chunks, 1353);
  // Without a chunk time there is no count: 0, and the window uses its own estimate.
  set.LmaxNs = 0;
  chunks = 10;
  EXPECT_EQ(rig.device.ServiceFunction(15, &chunks, &set), 1);
  EXPECT_EQ(chunks, 0);
}

TEST(ZdServices, ModelSettingsNeedAPath) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  EXPECT_EQ(rig.device.ServiceFunction(17, nullptr, nullptr), 0);
  TString* none = nullptr;
  EXPECT_EQ(rig.device.ServiceFunction(17, nullptr, &none), 0);
  TString path(rig.dir.File("model.ini").c_str());
  TString* p = &path;
  EXPECT_EQ(rig.device.ServiceFunction(17, nullptr, &p), 1);
}

// ---- MAX of the trace ----

struct MaxCase {
  const char* name;
  double gainRatio;
  double gainProduct;
  double sc;
  std::uint16_t max;
  int scaleFactor;
};

class MaxLevel : public ::testing::TestWithParam<MaxCase> {};

TEST_P(MaxLevel, FromGainAndUnit) {
  const MaxCase c = GetParam();
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  rig.device.GainRatio = c.gainRatio;
  rig.device.UnitObj->SC = c.sc;
  TLinCode A;
  A.Main.Count = 10;
  A.Main.Allocate();
  A.Main.Data[1] = 1000;  // at full scale: 0 dB
  A.Main.Data[2] = 2000;  // above it: held at 0
  A.Sweeps = 100;
  A.FullScale = 1000;
  A.CorrectedFullScale = 1000;
  A.GainProduct = c.gainProduct;
  TSorData trace;
  rig.device.BuildTrace(&A, &trace);
  EXPECT_EQ(trace.XKMParams->MAX, c.max);
  EXPECT_EQ(trace.XKMParams->GetScaleFactor(), c.scaleFactor);
  EXPECT_EQ(trace.DataPts->TNDP, 10);
  const auto& values = trace.DataPts->Group(0)->values;
  EXPECT_EQ(values[0], c.max);  // no signal: the bottom of the linear scale
  EXPECT_EQ(values[1], 0);
  EXPECT_EQ(values[2], 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MaxLevel,
                         ::testing::Values(MaxCase{"GainPassStrong", 2.5, 120, 0, 50000, 2},
                                           MaxCase{"GainPassWeak", 2.5, 50, 0, 45000, 1},
                                           // 5 log10(0xFFF000) = 36.124 dB.
                                           MaxCase{"NoGainPass", 1, 1, 0, 36123, 1},
                                           MaxCase{"UnitScale", 1, 1, 48, 48000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// ---- joining the extra gain pass ----

// The measurement (full gain) saturates at its start; the extra pass at a tenth of the
// gain (nominally) sees the whole curve, truly 10.4 times lower. The splice type is the
// device's clcOffs x (vM + 1): types 1 and 2 take the estimated ratio, a type of 3 or
// more never accepts an estimate and keeps the nominal one.
struct SpliceTypeCase {
  std::uint32_t clcOffs, vM;
  double gainProduct;
};

class SpliceType : public ::testing::TestWithParam<SpliceTypeCase> {};

TEST_P(SpliceType, DecidesWhetherTheEstimateIsTaken) {
  const SpliceTypeCase c = GetParam();
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  rig.device.Opt.clcOffs = c.clcOffs;
  rig.device.Opt.vM = c.vM;
  const int count = 2000;
  const std::uint32_t zero = 1000, fullScale = 4000000;
  auto curve = [](int i) { return 8.0 * 4000000 * std::exp(-i / 400.0); };
  TLinCode A;
  auto* low = new TLinCode;
  for (TLinCode* a : {&A, low}) {
    a->Main.Start = 0;
    a->Main.Step = 1;
    a->Main.Count = count;
    a->Main.Allocate();
    a->FullScale = fullScale;
    a->Zero = zero;
    a->Noise = 3;
    a->LowerLevel = zero + 20;
    a->Sweeps = 1000;
  }
  for (int i = 0; i < count; ++i) {
    A.Main.Data[std::size_t(i)] = static_cast<std::uint32_t>(std::min<double>(fullScale, zero + curve(i)));
    low->Main.Data[std::size_t(i)] = static_cast<std::uint32_t>(zero + curve(i) / 10.4);
  }
  A.Scale = 1.0;
  low->Scale = 0.1;
  A.Linearize(0, 0);
  low->Linearize(0, 0);
  rig.device.Extra1 = low;  // the device owns and releases it
  TSorData trace;
  rig.device.BuildTrace(&A, &trace);
  EXPECT_NEAR(A.GainProduct, c.gainProduct, 0.05) << c.clcOffs << " x " << c.vM + 1;
}

INSTANTIATE_TEST_SUITE_P(Table, SpliceType,
                         ::testing::Values(SpliceTypeCase{0, 0, 10.0},    // type 0: nominal
                                           SpliceTypeCase{1, 0, 10.4},    // type 1: estimated
                                           SpliceTypeCase{2, 0, 10.4},    // type 2: wider bounds
                                           SpliceTypeCase{1, 1, 10.4},    // type 2
                                           SpliceTypeCase{3, 0, 10.0},    // type 3: never accepted
                                           SpliceTypeCase{2, 1, 10.0}));  // type 4

}  // namespace
