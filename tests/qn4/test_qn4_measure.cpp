// Measurements through qnprobe.so's exports against the simulated QN-4 on the in-memory
// port: the step protocol, the DATA requests each view asks for, the data modes, and what
// the driver makes of silent, short and wrong replies.
#include <cmath>

#include "tests/qn4/Qn4TestSupport.h"

using namespace qn4test;

namespace {

// The stored level of point i, dB.
double Level(const TSorData& t, int i) { return t.GetLevel(i); }

}  // namespace

TEST_F(Qn4Memory, AveragedPassReadsUntilTheChunksReachAVR) {
  ASSERT_EQ(Attach(), 0);
  view.Mode = TRangeView::kWhole;
  view.PointCount = 500;
  MeasureModuleHost::Pass pass = Run(true);
  EXPECT_EQ(pass.initResult, 0);
  EXPECT_EQ(pass.result, 0);
  EXPECT_EQ(Join(pass.states), "4,2,3,4,2,3,7");
  // CALC once the second chunk is in, then the whole trace at full density.
  EXPECT_EQ(Words(device), "INFO SETP MEAS DATA CALC DATA");
  EXPECT_EQ(DataRequests(device), (std::vector<DataRequest>{{2, 0, 4, 500}, {2, 0, 1, 2000}}));
  // SETP: wavelength byte 1 - NumLaser, mode, range / 4 TAKT, pulse, 4096 sweeps.
  const auto& setp = device.Commands[1].args;
  EXPECT_EQ(setp, (std::vector<std::uint8_t>{1, 2, 0x03, 0xE8, 0, 100, 0x10, 0x00}));
  EXPECT_EQ(trace.DataPts->TNDP, 2000);
  EXPECT_EQ(trace.FxdParams->NAV, 2 * 4096);
  EXPECT_EQ(trace.FxdParams->TPW, 1);
  EXPECT_EQ(trace.FxdParams->NPPW[0], 2000);
  EXPECT_EQ(trace.FxdParams->DS[0], 25 * 50000);  // 25 ns two-way
  EXPECT_EQ(trace.FxdParams->PWU[0], 100);
  EXPECT_STREQ(trace.SupParams->SN.c_str(), "Simulated");
  EXPECT_STREQ(trace.SupParams->SR.c_str(), "1.07 & AU 2.3");
  EXPECT_STREQ(trace.SupParams->OT.c_str(), "Connector FC/APC");
  EXPECT_STREQ(trace.SupParams->OMSN.c_str(), "QN4-0042");
  EXPECT_EQ(trace.GenParams->NW, 1310);
  EXPECT_EQ(trace.FxdParams->AW, 13120);
  // A second call after the end does nothing.
  int state = 7;
  EXPECT_EQ(host.MeasStep(&trace, &view, &state), 0);
  EXPECT_EQ(state, 7);
}

TEST_F(Qn4Memory, DataModesGiveTheInstrumentsLevels) {
  ASSERT_EQ(Attach(), 0);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    FillSet(set, mode);
    device.Commands.clear();
    ASSERT_EQ(Run(true).result, 0);
    ASSERT_EQ(trace.DataPts->TNDP, 2000);
    EXPECT_EQ(device.Mode(), mode);
    // Modes 1 and 2 carry the level itself (to 0.001 dB); mode 0 carries sums of sweeps
    // over a baseline that the driver takes from the noise window at the end.
    const double tolerance = mode == 0 ? 0.01 : 0.0015;
    for (int i : {0, 10, 500, 1000, 1150}) EXPECT_NEAR(Level(trace, i), device.LevelAt(i), tolerance) << i;
  }
}

TEST_F(Qn4Memory, ViewRequestsAskForTheRightPoints) {
  device.PointsOverride = 15000;
  ASSERT_EQ(Attach(), 0);
  struct Case {
    const char* what;
    int dataMode;
    std::int8_t mode;
    double start, end;
    int count;
    std::vector<DataRequest> requests;  // of the first read step
  } cases[] = {
      {"whole trace thinned", 2, TRangeView::kWhole, 0, 0, 500, {{2, 0, 30, 500}}},
      // 25 ns a point: 25000 ns is point 999, 50000 ns point 1999
      {"zoom window", 2, TRangeView::kWindow, 25000, 50000, 500, {{2, 0, 10, 99}, {2, 999, 2, 500}, {2, 1999, 10, 1300}}},
      // mode 0 asks for one value more in every request
      {"zoom window of sums", 0, TRangeView::kWindow, 25000, 50000, 500, {{0, 0, 10, 100}, {0, 999, 2, 501}, {0, 1999, 10, 1301}}},
      // an end past the trace is held at the last point: nothing is asked beyond it
      {"zoom past the end", 2, TRangeView::kWindow, 25000, 1e9, 1000, {{2, 0, 10, 99}, {2, 999, 15, 933}, {2, 15000, 10, 0}}},
      {"window given end first", 2, TRangeView::kWindow, 50000, 25000, 500, {{2, 0, 10, 199}, {2, 1999, 1, 0}, {2, 1999, 10, 1300}}},
      {"no view data", 2, TRangeView::kNone, 0, 0, 500, {}},
      {"zero points", 2, TRangeView::kWhole, 0, 0, 0, {}},
      {"unknown mode", 2, 4, 0, 0, 500, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillSet(set, c.dataMode);
    set.AVR = 3;
    view = TRangeView();
    view.Mode = c.mode;
    view.ViewStart = c.start;
    view.ViewEnd = c.end;
    view.PointCount = c.count;
    device.Commands.clear();
    MeasureModuleHost::Pass pass = Run(true, {}, 3);  // start, wait, first read
    ASSERT_EQ(pass.result, 0);
    EXPECT_EQ(DataRequests(device), c.requests);
    int state = 6;  // abort the rest of the pass
    while (state != 7 && host.MeasStep(&trace, &view, &state) == 0) {
    }
  }
}

TEST_F(Qn4Memory, FastMeasurementRestartsEachFrameUntilStopped) {
  ASSERT_EQ(Attach(), 0);
  view.Mode = TRangeView::kWhole;
  // 20 steps, then a stop.
  MeasureModuleHost::Pass pass = Run(false, {5, 20}, 100);
  EXPECT_EQ(pass.result, 0);
  ASSERT_FALSE(pass.states.empty());
  EXPECT_EQ(pass.states.back(), 7);
  EXPECT_EQ(Join(std::vector<int>(pass.states.begin(), pass.states.begin() + 7)), "4,2,3,4,2,3,4");
  // Each frame: SETP and MEAS again; never CALC.
  EXPECT_EQ(Words(device).rfind("INFO SETP MEAS DATA SETP MEAS DATA SETP MEAS DATA SETP", 0), 0u);
  EXPECT_EQ(Words(device).find("CALC"), std::string::npos);
  // Fast: 500 ms of 50000 ns sweeps = 10000, in 64s (9984), halved: 4992 a chunk.
  const auto& setp = device.Commands[1].args;
  EXPECT_EQ((setp[6] << 8) | setp[7], 4992);
  EXPECT_EQ(trace.XKMParams->IsFast(), 1);
  EXPECT_EQ(trace.FxdParams->AT, 5);  // Fast(ms) / 100
}

TEST_F(Qn4Memory, FastTimeTooShortForAChunkRunsSingleSweeps) {
  ASSERT_EQ(Attach(), 0);
  set.FastMs = 0;
  Run(false, {6, 3}, 10);
  EXPECT_EQ((device.Commands[1].args[6] << 8) | device.Commands[1].args[7], 1);
}

TEST_F(Qn4Memory, StopAndAbortRequests) {
  ASSERT_EQ(Attach(), 0);
  view.Mode = TRangeView::kWhole;
  struct Case {
    const char* what;
    MeasureModuleHost::Request request;
    const char* states;
    const char* words;
  } cases[] = {
      // a stop during the wait: that chunk is read whole, then the end
      {"stop before the wait", {5, 1}, "4,2,3,7", "SETP MEAS DATA"},
      // a stop while deciding: one more whole read. The run before was left reporting:
      // CALC stops it before the set-up.
      {"stop while deciding", {5, 3}, "4,2,3,2,3,7", "CALC SETP MEAS DATA DATA"},
      // an abort during the wait: the wait and the read still run
      {"abort before the wait", {6, 1}, "4,2,3,7", "CALC SETP MEAS DATA"},
      {"abort while deciding", {6, 3}, "4,2,3,7", "CALC SETP MEAS DATA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set.AVR = 5;
    device.Commands.clear();
    MeasureModuleHost::Pass pass = Run(true, c.request);
    EXPECT_EQ(pass.result, 0);
    EXPECT_EQ(Join(pass.states), c.states);
    EXPECT_EQ(Words(device), c.words);
  }
}

TEST_F(Qn4Memory, ReportsOfAStoppedRunDoNotSpoilTheNextSetUp) {
  ASSERT_EQ(Attach(), 0);
  view.Mode = TRangeView::kWhole;
  set.AVR = 50;
  MeasureModuleHost::Pass first = Run(true, {5, 1});
  ASSERT_EQ(first.result, 0);
  // No CALC went out: the instrument goes on reporting chunks while nobody reads.
  port.Sleep(2000);
  EXPECT_GT(port.Pending(), 3u);
  set.AVR = 2;
  device.Commands.clear();
  MeasureModuleHost::Pass second = Run(true);
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(Join(second.states), "4,2,3,4,2,3,7");
  EXPECT_EQ(Words(device), "CALC SETP MEAS DATA CALC DATA");
  EXPECT_EQ(trace.DataPts->TNDP, 2000);
  EXPECT_EQ(trace.FxdParams->NAV, 2 * 4096);
}

TEST_F(Qn4Memory, OutcomeOfBrokenReplies) {
  struct Case {
    const char* what;
    const char* word;          // the command whose answer is spoiled
    TSimFault fault;
    bool wrongAck;
    int initResult;
    int result;                // of the pass
  } cases[] = {
      {"SETP answered with another byte", "SETP", {}, true, 0, 22},
      {"CALC answered with another byte", "CALC", {}, true, 0, 22},
      {"SETP silent", "SETP", TSimFault::Silent(), false, 0, 1},
      {"SETP short", "SETP", TSimFault::Short(4), false, 0, 1},
      {"MEAS silent", "MEAS", TSimFault::Silent(), false, 0, 1},
      {"MEAS short", "MEAS", TSimFault::Short(1), false, 0, 1},
      {"no chunk reports", "WAIT", TSimFault::Silent(), false, 0, 1},
      {"chunk report with another byte", "WAIT", {}, true, 0, 1},
      {"chunk reports cut short", "WAIT", TSimFault::Short(2), false, 0, 1},
      {"CALC silent", "CALC", TSimFault::Silent(), false, 0, 1},
      // DATA that fails leaves zeros and no error
      {"DATA unacknowledged", "DATA", {}, true, 0, 0},
      {"DATA short", "DATA", TSimFault::Short(100), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQn4Device fresh;
    TMemoryPort memory(fresh);
    memory.SetParams("memory", 115200, 300);
    ASSERT_EQ(memory.Open(), 0);
    ASSERT_EQ(host.Attach(&memory, &info), 0);
    if (c.wrongAck) fresh.SetWrongAck(c.word, true);
    else fresh.SetWordFault(c.word, c.fault);
    // One chunk: CALC, then the whole trace read while the instrument is quiet.
    set.AVR = 1;
    MeasureModuleHost::Pass pass = host.Measure(set, info, &trace, nullptr, true);
    EXPECT_EQ(pass.initResult, c.initResult);
    EXPECT_EQ(pass.result, c.result);
    // Once failed, every call answers the error until the next attach.
    if (c.result != 0) {
      EXPECT_EQ(host.InitMeasure(&trace, 1), c.result);
      int state = 1;
      EXPECT_EQ(host.MeasStep(&trace, nullptr, &state), c.result);
      EXPECT_EQ(state, 1);
    }
  }
}

TEST_F(Qn4Memory, DataFailingFourTimesLeavesZeros) {
  ASSERT_EQ(Attach(), 0);
  for (int failures : {3, 4}) {
    SCOPED_TRACE(failures);
    set.AVR = 1;
    device.Commands.clear();
    device.SilentDataReplies = failures;
    MeasureModuleHost::Pass pass = Run(true);
    EXPECT_EQ(pass.result, 0);
    EXPECT_EQ(DataRequests(device).size(), std::size_t(failures == 3 ? 4 : 4));
    ASSERT_EQ(trace.DataPts->TNDP, 2000);
    if (failures == 3) {
      EXPECT_NEAR(Level(trace, 100), device.LevelAt(100), 0.0015);
    } else {
      // Zeros: 36028 - 0, the lowest the mode shows.
      EXPECT_DOUBLE_EQ(Level(trace, 100), -36.028);
      EXPECT_DOUBLE_EQ(Level(trace, 1500), -36.028);
    }
  }
}

// An instrument that answers SETP with a divider of 0 gives no point spacing: the pass
// ends at once with error 18, no run is started and no trace is built; the caller keeps the
// blocks of _InitMeasure, and every later call answers the error until the next attach.
TEST_F(Qn4Memory, DividerOfZeroEndsThePassWithAnError) {
  device.DividerA = 0;
  ASSERT_EQ(Attach(), 0);
  set.AVR = 1;
  MeasureModuleHost::Pass pass = Run(true);
  EXPECT_EQ(pass.initResult, 0);
  EXPECT_EQ(pass.result, 18);
  EXPECT_EQ(Words(device), "INFO SETP");
  EXPECT_EQ(trace.DataPts->TNDP, 0);
  EXPECT_EQ(trace.FxdParams->DS[0], 25 * 50000);
  EXPECT_EQ(trace.FxdParams->NAV, 0);
  const std::string other = trace.SupParams->OT.c_str();
  EXPECT_EQ(other.substr(other.size() - 5), "[720]");
  EXPECT_EQ(host.InitMeasure(&trace, 1), 18);
  // A good answer after a new attach measures again.
  device.DividerA = 1;
  ASSERT_EQ(Attach(), 0);
  ASSERT_EQ(Run(true).result, 0);
  EXPECT_EQ(trace.DataPts->TNDP, 2000);
}

// DATA answered in full but ended by another byte than the acknowledgement: the values are
// the instrument's, taken from the first answer.
TEST_F(Qn4Memory, UnacknowledgedDataGivesTheInstrumentsLevels) {
  device.SetWrongAck("DATA", true);
  ASSERT_EQ(Attach(), 0);
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    FillSet(set, mode);
    set.AVR = 1;
    device.Commands.clear();
    ASSERT_EQ(Run(true).result, 0);
    EXPECT_EQ(DataRequests(device), (std::vector<DataRequest>{{mode, 0, 1, 2000 + (mode == 0 ? 1 : 0)}}));
    ASSERT_EQ(trace.DataPts->TNDP, 2000);
    const double tolerance = mode == 0 ? 0.01 : 0.0015;
    for (int i : {0, 10, 500, 1000, 1150}) EXPECT_NEAR(Level(trace, i), device.LevelAt(i), tolerance) << i;
  }
}

TEST_F(Qn4Memory, AttachFailures) {
  struct Case {
    const char* what;
    int openResult, resetResult;
    bool silentInfo;
    int expected;
  } cases[] = {
      {"port reported an error", TPort::kOpenFailed, 1, false, 3},
      {"reset failed", TPort::kOpen, 0, false, 1},
      {"no INFO reply", TPort::kOpen, 1, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQn4Device fresh;
    TMemoryPort memory(fresh);
    memory.OpenResult = c.openResult;
    memory.ResetResult = c.resetResult;
    memory.Open();
    if (c.silentInfo) fresh.SetWordFault("INFO", TSimFault::Silent());
    EXPECT_EQ(host.Attach(&memory, &info), c.expected);
    EXPECT_EQ(host.InitMeasure(&trace, 1), c.expected);
  }
  EXPECT_EQ(host.InitDevice(nullptr, &info), 3);
  // A good attach clears the error.
  EXPECT_EQ(Attach(), 0);
}

TEST_F(Qn4Memory, ParameterFileOfAnotherInstrument) {
  ASSERT_EQ(Attach(), 0);
  set.Unit = "SMD/1310";
  EXPECT_EQ(Run(true).initResult, 11);
  ASSERT_EQ(Attach(), 0);
  FillSet(set, 2);
  set.Model = 721;
  EXPECT_EQ(Run(true).initResult, 11);
  // A missing file: no error, the set keeps its initial values.
  std::strcpy(info.MeasFile, dir.File("none/meas.ini").c_str());
  ASSERT_EQ(Attach(), 0);
  EXPECT_EQ(host.InitMeasure(&trace, 1), 0);
}
