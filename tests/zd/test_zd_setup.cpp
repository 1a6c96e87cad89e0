// The measurement set-up of a ZD device on the simulated core: the window and averaging
// arithmetic, the section plan, the parameter block upload in both forms, the chunk
// start and the wait with its polls on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"
#include "tests/zd/ZdRig.h"

namespace {

const char* const kNoSensor = "MFID=ZD-700\r\n";  // granularity 15, full scale 4095

struct WindowCase {
  const char* name;
  double lmax, l1, l2;
  int serial, takt;
  double sum;
  int scaleAvr, avr;
  // expected
  int points, startOffs, gap, skipped, ppa, acc, scaleAfter;
};

class SetUpArithmetic : public ::testing::TestWithParam<WindowCase> {};

// Base interval 20 ns; with Takt 2 and Serial 1 a point is 40 ns and the first point
// lies 16 ns before the pulse, so point(t) = (t + 16) / 40.
TEST_P(SetUpArithmetic, WindowAndAveraging) {
  const WindowCase c = GetParam();
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set, c.lmax, c.serial, c.takt, c.sum);
  set.L1 = c.l1;
  set.L2 = c.l2;
  set.ScaleAVR = static_cast<std::uint16_t>(c.scaleAvr);
  set.AVR = static_cast<std::uint16_t>(c.avr);
  ASSERT_EQ(rig.device.ApplyParameters(set), 1) << rig.Log();
  EXPECT_EQ(rig.device.WindowPoints, c.points);
  EXPECT_EQ(rig.device.StartOffs, c.startOffs);
  EXPECT_EQ(rig.device.Gap, c.gap);
  EXPECT_EQ(rig.device.Skipped, c.skipped);
  EXPECT_EQ(rig.device.PulsesPerAcc, c.ppa);
  EXPECT_EQ(rig.device.AccPerChunk, c.acc);
  EXPECT_EQ(set.ScaleAVR, c.scaleAfter);
  EXPECT_EQ(rig.device.SweepCount, 0u);
  EXPECT_EQ(rig.device.FirstWord, 576);
  EXPECT_EQ(rig.device.Capacity, 2 * 8192 - 576);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetUpArithmetic,
    ::testing::Values(
        // The whole range fits: the window covers it from point 0.
        WindowCase{"Fits", 100000, 0, 100000, 1, 2, 1, 30, 16, 2499, 0, 0, 0, 15, 2, 30},
        // Too long for the memory: from L1 less 30 points to L2, the rest as gap and skipped points.
        WindowCase{"Gap", 1000000, 200000, 500000, 1, 2, 1, 30, 16, 7527, 9940, 8448, 8275, 15, 2, 30},
        // The window alone is larger than the memory: it ends where the memory does.
        WindowCase{"Clipped", 1000000, 0, 1000000, 1, 2, 1, 30, 16, 15807, 0, 18384, 0, 15, 2, 30},
        // Granularity 15 and Sum 4: 3 pulses (15 / 4) per accumulation.
        WindowCase{"Sum4", 100000, 0, 100000, 1, 2, 4, 30, 16, 2499, 0, 0, 0, 3, 10, 30},
        // Sum 8: one pulse; 4095 x 8 stays below 65520.
        WindowCase{"Sum8", 100000, 0, 100000, 1, 2, 8, 30, 16, 2499, 0, 0, 0, 1, 30, 30},
        // ScaleAVR 100 with 3 pulses: 33 accumulations, ScaleAVR 99.
        WindowCase{"Scale100", 100000, 0, 100000, 1, 2, 4, 100, 16, 2499, 0, 0, 0, 3, 33, 99},
        // A Sum above the granularity still sends one pulse per accumulation.
        WindowCase{"SumAboveGrain", 100000, 0, 100000, 1, 2, 20, 30, 16, 2499, 0, 0, 0, 1, 30, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZdSetUp, FullScaleLimitsThePulsesPerAccumulation) {
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  rig.device.Granularity = 20;  // 4095 x 20 x 1 = 81900 > 65520: 65520 / 4095 = 16
  TParametersMF set;
  rig.Fill(set);
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  EXPECT_EQ(rig.device.PulsesPerAcc, 16);
  EXPECT_EQ(rig.device.AccPerChunk, 1);
  EXPECT_EQ(set.ScaleAVR, 16);
}

TEST(ZdSetUp, OptionsFollowTheAveraging) {
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set);
  set.Options.vA = 1;
  set.Options.vZ = 1;
  set.AVR = 15;
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  EXPECT_EQ(rig.device.Opt.vA, 0u);
  EXPECT_EQ(rig.device.Opt.vZ, 1u);
  set.AVR = 1;
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  EXPECT_EQ(rig.device.Opt.vZ, 0u);
  set.AVR = 16;
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  EXPECT_EQ(rig.device.Opt.vA, 1u);
}

// The converter constants are thirteen 16-bit fields in a fixed order; the set-up writes
// the filter code (the sixth) from the hardware filter bits and clears the eleventh, the
// spare after the four bandwidths, and leaves every other field as it was.
TEST(ZdSetUp, ConverterFieldsTheSetUpWrites) {
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  constexpr int kFields = 13;
  static_assert(sizeof(TADC) == kFields * sizeof(std::int16_t));
  std::int16_t before[kFields];
  std::memcpy(before, rig.device.Adc, sizeof before);
  before[10] = 111;  // the three spares marked
  before[11] = 222;
  before[12] = 333;
  std::memcpy(rig.device.Adc, before, sizeof before);
  TParametersMF set;
  rig.Fill(set);
  set.Options.hwFilter = 2;
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  std::int16_t after[kFields];
  std::memcpy(after, rig.device.Adc, sizeof after);
  std::int16_t expected[kFields];
  std::memcpy(expected, before, sizeof expected);
  expected[5] = 2;
  expected[10] = 0;
  for (int i = 0; i < kFields; ++i) EXPECT_EQ(after[i], expected[i]) << "field " << i + 1;
  EXPECT_EQ(rig.device.Adc->Bandwidth(), rig.device.Adc->BW[2]);
}

TEST(ZdSetUp, PulseAboveTheModuleLimitIsLowered) {
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  rig.device.UnitObj->Modules[0].Tmax = 60;
  TParametersMF set;
  rig.Fill(set);
  set.PulseNs = 1000;
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  EXPECT_EQ(set.PulseNs, 60);
  EXPECT_EQ(rig.device.PulseCode, 3);  // 60 / 20 + 0.125
}

TEST(ZdSetUp, WrongUnitGivesError11) {
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set);
  set.Unit = "OTHER";
  EXPECT_EQ(rig.device.ApplyParameters(set), 0);
  EXPECT_EQ(rig.device.ErrorByte(), measure_error::kParameterFile);
}

struct RefusedCase {
  const char* name;
  int serial, takt;
  double sum;
  int endAddress;
  int error;
  const char* logged;
};

class RefusedSetUp : public ::testing::TestWithParam<RefusedCase> {};

// Values that would divide by zero or plan a negative memory size refuse the set-up with
// a log entry; nothing is sent to the instrument.
TEST_P(RefusedSetUp, IsLoggedAndSendsNothing) {
  const RefusedCase c = GetParam();
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  rig.sim.Blocks.clear();  // those of the attach's offset calibration
  if (c.endAddress) rig.device.Record.EndAddress = static_cast<std::uint16_t>(c.endAddress);
  TParametersMF set;
  rig.Fill(set, 100000, c.serial, c.takt, c.sum);
  std::size_t before = rig.port.Written().size();
  EXPECT_EQ(rig.device.ApplyParameters(set), 0);
  EXPECT_EQ(rig.device.ErrorByte(), c.error);
  EXPECT_EQ(rig.Count(c.logged), 1);
  EXPECT_EQ(rig.port.Written().size(), before);
  EXPECT_TRUE(rig.sim.Blocks.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSetUp,
    ::testing::Values(RefusedCase{"SerialZero", 0, 2, 1, 0, measure_error::kParameterFile, "cycle, step or sum"},
                      RefusedCase{"TaktZero", 1, 0, 1, 0, measure_error::kParameterFile, "cycle, step or sum"},
                      RefusedCase{"SumZero", 1, 2, 0, 0, measure_error::kParameterFile, "cycle, step or sum"},
                      RefusedCase{"NoMemoryLeft", 1, 2, 1, 16384, measure_error::kSetUp, "no trace memory"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlanCase {
  const char* name;
  int serial, window, skipped, modeZ, vA2;
  // expected
  int modeAfter, vA2After, count, mask;
  std::vector<int> lengths;  // per used section, in table order
  std::vector<int> codes;
  int targetChunks;
};

class SectionPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SectionPlan, Table) {
  const PlanCase c = GetParam();
  TZD49 d;
  d.FirstWord = 576;
  d.RingStart = 3;
  d.Serial = static_cast<std::int16_t>(c.serial);
  d.WindowPoints = c.window;
  d.Skipped = c.skipped;
  d.Opt.ModeZ = static_cast<std::uint32_t>(c.modeZ);
  d.Opt.vA2 = static_cast<std::uint32_t>(c.vA2);
  d.PlanOverlaps();
  EXPECT_EQ(d.Opt.ModeZ, static_cast<std::uint32_t>(c.modeAfter));
  EXPECT_EQ(d.Opt.vA2, static_cast<std::uint32_t>(c.vA2After));
  EXPECT_EQ(d.Table.Count, c.count);
  EXPECT_EQ(d.Table.Mask, c.mask);
  EXPECT_EQ(d.TargetChunks, c.targetChunks);
  for (int i = 0; i < c.count; ++i) {
    const TZdSection& s = d.Table.Sections[i];
    EXPECT_EQ(s.Length, c.lengths[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(s.Code, c.codes[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(s.Code2, s.Code);
    // The first bank starts at the trace buffer, every other one at 8192.
    EXPECT_EQ(s.Base, s.Code == 0 ? 576 : 8192) << i;
    EXPECT_EQ(s.RingStart, s.Code == 0 ? 3 : 0) << i;
    EXPECT_EQ(s.Steps, s.Length / d.Table.Tail[0]) << i;
  }
  EXPECT_EQ(d.Table.Tail[0], c.modeAfter ? c.serial / 2 : c.serial);
  EXPECT_EQ(d.Table.Tail[9], d.RingMask);
  EXPECT_EQ(d.Table.Tail[10], c.modeAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SectionPlan,
    ::testing::Values(
        PlanCase{"OneSection", 1, 2499, 0, 0, 1, 0, 0, 1, 0, {2499}, {0}, 64},
        // Longer than the first bank: sections of at most 8192 points, the last record
        // swapped with the first; the first bank's limit is a multiple of 3 cycles.
        PlanCase{"ThreeSections", 2, 20000, 5000, 0, 1, 0, 1, 3, 3, {6004, 8192, 15804}, {5, 4, 0}, 64},
        PlanCase{"FiveSections", 1, 40000, 10000, 0, 0, 0, 0, 5, 15, {8192, 8192, 8192, 8192, 15808}, {7, 4, 5, 6, 0}, 64},
        // Z mode 1 without enough points falls back to plain sampling.
        PlanCase{"ZModeDropped", 2, 8000, 0, 1, 0, 0, 0, 1, 0, {8000}, {0}, 64},
        // Z mode 2 over the limit: half the points, 32 chunks, no vA2, no swap.
        PlanCase{"ZMode2", 4, 40000, 0, 2, 1, 2, 0, 2, 1, {15808, 4192}, {0, 4}, 32}),
    [](const auto& info) { return std::string(info.param.name); });

// The block the instrument takes is the same whether it went word by word (form 0) or as
// two block writes (forms 1 and 2).
TEST(ZdSetUp, ParameterBlockIsTheSameInEveryForm) {
  std::vector<std::vector<std::uint16_t>> blocks;
  for (int status : {101, 102, 107}) {
    ZdRig rig(status, kNoSensor);
    ASSERT_EQ(rig.Attach(), 0) << status;
    rig.sim.Blocks.clear();  // those of the attach's offset calibration
    rig.sim.BlockCommands = 0;
    TParametersMF set;
    rig.Fill(set, 1000000, 1, 2, 1);
    set.L1 = 200000;
    set.L2 = 500000;
    set.Options.vA = 1;
    ASSERT_EQ(rig.device.ApplyParameters(set), 1) << status << rig.Log();
    ASSERT_EQ(rig.sim.Blocks.size(), 1u);
    blocks.push_back(rig.sim.Blocks.back());
    if (status == 101) {
      EXPECT_EQ(rig.sim.BlockCommands, 0);  // the command form only
    } else {
      EXPECT_GE(rig.sim.BlockCommands, 2);
    }
  }
  EXPECT_EQ(blocks[0], blocks[1]);
  EXPECT_EQ(blocks[0], blocks[2]);
  const std::vector<std::uint16_t>& b = blocks[0];
  EXPECT_EQ(b[1], 1);         // one section
  EXPECT_EQ(b[2 + 3], 576);   // its base
  EXPECT_EQ(b[2 + 4], 8275 + 7527);  // its length: the skipped points and the window
  EXPECT_EQ(b[32], 1);
  EXPECT_EQ(b[33], 5);        // pulse code
  EXPECT_EQ(b[35], 9940 / 4);
  EXPECT_EQ(b[36], 1);        // vA
  EXPECT_EQ(b[38], 8448 / 4);
  EXPECT_EQ(b[39], 8275);
  EXPECT_EQ(b[40], 210);      // tail / 2
  EXPECT_EQ(b[41], 511);
}

TEST(ZdSetUp, ZModeUploadsThePreliminaryBlockFirst) {
  ZdRig rig(107, "MFID=ZD-700\r\nOVL=3\r\n");
  ASSERT_EQ(rig.Attach(), 0);
  rig.sim.Blocks.clear();  // those of the attach's offset calibration
  TParametersMF set;
  rig.Fill(set, 1000000, 4, 8, 1);
  set.Options.ModeZ = 2;
  ASSERT_EQ(rig.device.ApplyParameters(set), 1) << rig.Log();
  ASSERT_EQ(rig.sim.Blocks.size(), 2u);
  const auto& pre = rig.sim.Blocks[0];
  const auto& main = rig.sim.Blocks[1];
  EXPECT_EQ(main[42], 2);
  // The preliminary block names the banks of the second half, 8192 points each.
  EXPECT_EQ(pre[2 + 0], 5);  // section NumOvl - 1 = 2: code 5
  EXPECT_EQ(pre[2 + 4], 8192);
  EXPECT_EQ(main[2 + 0], 0);
}

class WaitForms : public ::testing::TestWithParam<int> {};

TEST_P(WaitForms, ChunkIsWaitedForAndCounted) {
  ZdRig rig(GetParam(), kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set, 100000, 1, 2, 1);
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  for (int chunk = 1; chunk <= 2; ++chunk) {
    rig.device.StartPulses(set.dL, set.Serial, set.Takt, set.Sum);
    ASSERT_EQ(rig.device.WaitChunk(set), 1) << rig.Log();
    EXPECT_EQ(rig.device.SweepCount, static_cast<std::uint32_t>(chunk * rig.device.AccPerChunk * rig.device.PulsesPerAcc));
    EXPECT_EQ(rig.device.DeviceCount, rig.sim.Accumulations);
  }
  const auto& start = rig.sim.ChunkStarts.back();
  ASSERT_EQ(start.size(), 5u);
  EXPECT_EQ(start[0], 0x8F);
  EXPECT_EQ(start[1], 1);  // Takt / 2
  EXPECT_EQ(start[2], 1);  // Sum
  EXPECT_EQ(start[3] << 8 | start[4], rig.device.AccPerChunk);
}

INSTANTIATE_TEST_SUITE_P(Forms, WaitForms, ::testing::Values(101, 102, 107));

TEST(ZdSetUp, RingPositionMovesWithEachChunkWhenRingAveraging) {
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set);
  set.Options.vA = 1;
  set.ScaleAVR = 300;
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  std::uint32_t ring = rig.device.RingPos;
  rig.device.StartPulses(set.dL, set.Serial, set.Takt, set.Sum);
  EXPECT_EQ(rig.device.RingPos, (ring + static_cast<std::uint32_t>(rig.device.AccPerChunk)) & 511u);
}

TEST(ZdSetUp, NoReplyToTheBlockGivesError18) {
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  rig.sim.Silent91 = true;
  TParametersMF set;
  rig.Fill(set);
  EXPECT_EQ(rig.device.ApplyParameters(set), 0);
  EXPECT_EQ(rig.device.ErrorByte(), measure_error::kSetUp);
  EXPECT_EQ(rig.Count("clr_ovl-res"), 1);
}

TEST(ZdSetUp, OtherReplyToTheBlockAsksTheStatus) {
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  rig.sim.Reply91 = 3;
  TParametersMF set;
  rig.Fill(set);
  EXPECT_EQ(rig.device.ApplyParameters(set), 1);
  ASSERT_GE(rig.port.Written().size(), 2u);
  EXPECT_EQ(rig.port.Written().back(), 0x08);
}

class SilentWait : public ::testing::TestWithParam<int> {};

// A chunk that never signals: error 19 and "wait-res" after the polls the chunk time
// asks for (2.5 times the chunk time in slices of 600 ms), each a port time-out long.
TEST_P(SilentWait, GivesError19AfterTheComputedPolls) {
  ZdRig rig(GetParam(), kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  rig.sim.SilentWait = true;
  TParametersMF set;
  rig.Fill(set, 1000000, 1, 2, 1);
  set.ScaleAVR = 600;
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  rig.device.StartPulses(set.dL, set.Serial, set.Takt, set.Sum);
  // 1 ms x 600 sweeps = 0.6 s: 2.5 x 600 / 600 + 1 = 3 polls.
  ASSERT_EQ(set.ScaleAVR, 600);
  const std::int64_t before = rig.port.NowMs();
  EXPECT_EQ(rig.device.WaitChunk(set), 0);
  const std::int64_t waited = rig.port.NowMs() - before;
  EXPECT_EQ(rig.device.ErrorByte(), measure_error::kWait);
  EXPECT_EQ(rig.Count("wait-res"), 1);
  // Three reads of a port time-out each (the status the log step asks adds one more).
  EXPECT_GE(waited, 3 * 300);
  EXPECT_LT(waited, 5 * 300);
  EXPECT_EQ(rig.device.SweepCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, SilentWait, ::testing::Values(101, 107));

TEST(ZdSetUp, OperationsDoNothingWhileTheErrorIsSet) {
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  rig.device.error = measure_error::kWait;
  std::size_t before = rig.port.Written().size();
  TParametersMF set;
  rig.Fill(set);
  EXPECT_EQ(rig.device.SetMeasure(), 0);
  rig.device.StartPulses(1, 1, 2, 1);
  EXPECT_EQ(rig.device.WaitChunk(set), 0);
  rig.device.WriteControlWord(0x1234);
  EXPECT_EQ(rig.port.Written().size(), before);
  EXPECT_EQ(rig.device.ErrorByte(), measure_error::kWait);
  EXPECT_EQ(rig.Count("-res"), 0);
}

struct ShortForm {
  int serial, takt;
  double sum;
  std::vector<std::uint8_t> bytes;
};

class ChunkStartForms : public ::testing::TestWithParam<ShortForm> {};

TEST_P(ChunkStartForms, FirstModelSendsTheShortForms) {
  const ShortForm c = GetParam();
  TZdDevice sim;
  TMemoryPort port(sim);
  port.Open();
  TZD41 d;
  d.Port = &port;
  d.AccPerChunk = 0x0102;
  d.StartPulses(0, c.serial, c.takt, c.sum);
  EXPECT_EQ(port.Written(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChunkStartForms,
    ::testing::Values(ShortForm{1, 8, 4, {0x89, 1, 2}}, ShortForm{1, 4, 2, {0x88, 1, 2}},
                      ShortForm{1, 2, 1, {0x84, 1, 2}}, ShortForm{2, 2, 1, {0x86, 1, 2}},
                      ShortForm{4, 2, 1, {0x8A, 1, 2}}, ShortForm{3, 2, 1, {0x8F, 1, 1, 1, 2}},
                      ShortForm{1, 6, 3, {0x8F, 3, 3, 1, 2}}));

TEST(ZdSetUp, TimeToPointAndSpacing) {
  ZdRig rig(107, kNoSensor);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set, 1000000, 1, 2, 1);
  set.L1 = 200000;
  set.L2 = 500000;
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  TZD49& d = rig.device;
  EXPECT_DOUBLE_EQ(d.PointSpacing(), 40.0);
  EXPECT_DOUBLE_EQ(d.StartOffset(), -16.0);
  // Section 0: from the window's start (tick 9940, point 0).
  EXPECT_EQ(d.TimeToPoint(9940 * 20.0 - 16 + 40 * 10, 0), 10);
  // Past section 0 the gap (8448 ticks) is skipped: a time inside it maps to the section.
  double d1 = -16 + (1 * 2 + 9940) * 20.0;
  EXPECT_EQ(d.TimeToPoint(d1 + 100, 1), 1);
  EXPECT_EQ(d.TimeToPoint(d1 + 20.0 * 8448 + 80, 1), 1 + 2);  // 4 ticks past the gap: 2 points
  EXPECT_EQ(d.TimeToPoint(-1e6, 1), d.TimeToPoint(-1e6, 0));
}

}  // namespace

namespace {

// The first model's set-up commands: each byte and word as its own write, and a device
// that does not answer is logged as "set_meas" with error 18.
TEST(ZdFirstModel, SetUpCommands) {
  TZdDevice sim;
  TMemoryPort port(sim);
  port.Open();
  TZD41 d;
  d.Port = &port;
  d.Serial = 2;
  d.PulseCode = 0x0105;
  d.PulsesPerAcc = 9;
  d.RingPos = 3;
  d.TraceBase = 1024;
  d.PointsPerSeries = 99;
  d.Opt.vA = 1;
  d.Opt.vZ = 0;
  d.StartOffs = 400;
  d.WindowPoints = 200;
  ASSERT_EQ(d.SetMeasure(), 1);
  std::vector<std::uint8_t> expected = {0x81, 2, 1, 5, 9, 0x82, 0, 3, 4, 0, 0, 99, 1, 0, 100, 0, 0x90, 0, 3, 4, 0, 0, 200};
  EXPECT_EQ(port.Written(), expected);
}

TEST(ZdFirstModel, SilentSetUpIsLogged) {
  TDspDevice quiet;
  TMemoryPort port(quiet);  // never opened: nothing ever answers
  std::string path = ::testing::TempDir() + "/zd-first-model.log";
  std::remove(path.c_str());
  {
    TLogFile log(path.c_str());
    g_Log = &log;
    TZD41 d;
    d.Port = &port;
    d.SweepCount = 42;
    EXPECT_EQ(d.SetMeasure(), 0);
    EXPECT_EQ(d.ErrorByte(), measure_error::kSetUp);
    g_Log = nullptr;
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("set_meas-res 42"), std::string::npos) << text.str();
  std::remove(path.c_str());
}

}  // namespace
