// The measurement module frame and the step protocol, driven through the export table of
// a scripted module loaded by name from its fixture folder, in the program's order.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "core/text/TString.h"
#include "instrument/TParametersMF.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "sim/MemoryPort.h"
#include "tests/support/ElfSymbols.h"
#include "tests/support/MeasureModuleHost.h"
#include "tests/support/TempDir.h"

namespace {

const char* const kModule = "scripted_measure.so";

// Never answers a byte, so whatever the tests observe comes from the module's script and not from
// port traffic.
class TSilentDevice : public TSimDevice {
public:
  std::vector<TSimBurst> OnByte(std::uint8_t) override { return {}; }
};

// Loads and attaches the scripted module anew for each test. A pass moves through a state cell:
// the start step leaves 4, the wait 2, the read 3, and the decision after a read goes back to 4 or
// ends at 7. The host makes requests by overwriting that cell between steps, and the module logs
// its hooks as letters that Events returns.
class MeasureFrame : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(host.Load(QV_MEASURE_MODULES, kModule)) << host.Error();
    ScriptFailWait = reinterpret_cast<void (*)(int)>(host.Library().Symbol("_ScriptFailWait"));
    ScriptEvents = reinterpret_cast<int (*)(char*, int)>(host.Library().Symbol("_ScriptEvents"));
    ASSERT_TRUE(ScriptFailWait && ScriptEvents);
    // -1 matches no wait, so waits succeed until a test picks one to fail.
    ScriptFailWait(-1);
    // The device type and the parameter file path must be in place before Attach hands info to the
    // module.
    info.DevType = 600;
    std::string path = dir.File("meas.ini");
    std::strncpy(info.MeasFile, path.c_str(), sizeof info.MeasFile - 1);
    ASSERT_EQ(host.Attach(&port, &info), 0);
    // Model and Unit match the attached device, otherwise starting a measurement answers 11. The
    // averaging target is ScaleAVR x AVR = 2 x 3 = 6 sweeps; at 2 sweeps per chunk an averaged run
    // takes three reads.
    set.Model = 600;
    set.Unit = "SCRIPT";
    set.ScaleAVR = 2;
    set.AVR = 3;
    set.LmaxNs = 1000000;
    set.L1 = 10;
    set.L2 = 900000;
    set.Serial = 2;
    set.FastMs = 10;
    // Drops what attaching logged, so a test's first Events call starts with its own run.
    Events();
  }

  // Reading the log also empties it, so each call returns only what happened since the previous
  // one. S is the start, W a wait, D a read, P going on to the next chunk, R a restart, A an
  // attach and L the return to the first wavelength.
  std::string Events() {
    char buffer[4096];
    ScriptEvents(buffer, sizeof buffer);
    return buffer;
  }

  // The step limit is what ends a fast run that nobody stops. Tests change set before calling
  // this.
  MeasureModuleHost::Pass Run(bool averaged, MeasureModuleHost::Request request = {}, int maxSteps = 1000) {
    return host.Measure(set, info, &trace, &view, averaged, request, maxSteps);
  }

  // The -1 shows up in the result if the service leaves the value unwritten.
  int Progress() {
    int value = -1;
    EXPECT_EQ(host.ServiceFunction(5, &value, nullptr), 1);
    return value;
  }

  TTempDir dir;
  MeasureModuleHost host;
  TSilentDevice device;
  // Built on device, which therefore has to be declared before it.
  TMemoryPort port{device};
  TXKMDevInfo info;
  TParametersMF set;
  TSorData trace;
  TRangeView view;
  void (*ScriptFailWait)(int) = nullptr;
  int (*ScriptEvents)(char*, int) = nullptr;
};

}  // namespace

TEST_F(MeasureFrame, ExportsExactlyTheEntryPoints) {
  std::string error;
  std::set<std::string> names = DefinedDynamicSymbols(std::string(QV_MEASURE_MODULES) + "/" + kModule, &error);
  std::set<std::string> expected = {"_DllInit", "_ServiceFunction", "_InitDevice", "_InitMeasure", "_MeasStep",
                                    "_MeasFull", "_GetModuleVersion", "_MD_AddDevice", "_MD_DeleteDevice",
                                    "_MD_ServiceFunction", "_MD_InitDevice", "_MD_InitMeasure", "_MD_MeasFull",
                                    "_MD_MeasStep", "_ScriptEvents", "_ScriptFailWait"};
  // Comparing whole sets fails on an extra exported symbol as well as on a missing one.
  EXPECT_EQ(names, expected) << error;
}

TEST_F(MeasureFrame, AttachAsksTheCommonServices) {
  ASSERT_NE(host.Unit, nullptr);
  EXPECT_STREQ(host.Unit->ID.c_str(), "SCRIPT");
  ASSERT_NE(host.Name, nullptr);
  EXPECT_STREQ(host.Name->c_str(), "Scripted");
  ASSERT_NE(host.Serial, nullptr);
  EXPECT_STREQ(host.Serial->c_str(), "007");
  int value = 0;
  EXPECT_EQ(host.ServiceFunction(9, &value, nullptr), 1);
  // An unknown service number answers 0, a handled one 1.
  EXPECT_EQ(host.ServiceFunction(200, &value, nullptr), 0);
  EXPECT_EQ(host.InitDevice(nullptr, &info), 3);  // no port
}

TEST_F(MeasureFrame, AveragedRunEndsAtItsTarget) {
  auto pass = Run(true);
  EXPECT_EQ(pass.result, 0);
  EXPECT_EQ(pass.states, (std::vector<int>{4, 2, 3, 4, 2, 3, 4, 2, 3, 7}));
  EXPECT_EQ(Events(), "SWDPWDPWD");
  EXPECT_EQ(Progress(), 100);
}

// The host's stop (5) and abort (6) requests, written before the given step.
TEST_F(MeasureFrame, StopAndAbortRequests) {
  // beforeStep counts from 0: step 0 starts, 1 waits, 2 reads and 3 decides. A stop at step 3 goes
  // straight to state 2, which reads once more without a wait, hence the two D in a row.
  struct Case {
    const char* what;
    int request, beforeStep;
    std::vector<int> states;
    const char* events;
  } cases[] = {
      {"stop while deciding, stop flag 0: one more read", 5, 3, {4, 2, 3, 2, 3, 7}, "SWDD"},
      {"stop while deciding, stop flag already 1: done at once", 5, 9, {4, 2, 3, 4, 2, 3, 4, 2, 3, 7}, "SWDPWDPWD"},
      {"stop during the wait: the read still runs", 5, 1, {4, 2, 3, 7}, "SWD"},
      {"abort during the wait: the wait still runs", 6, 1, {4, 2, 3, 7}, "SWD"},
      {"abort during the read: the read still runs", 6, 2, {4, 2, 3, 7}, "SWD"},
      {"abort while deciding", 6, 3, {4, 2, 3, 7}, "SWD"},
  };
  for (const Case& c : cases) {
    auto pass = Run(true, {c.request, c.beforeStep});
    EXPECT_EQ(pass.result, 0) << c.what;
    EXPECT_EQ(pass.states, c.states) << c.what;
    EXPECT_EQ(Events(), c.events) << c.what;
  }
}

TEST_F(MeasureFrame, FastRunRestartsAtItsTargetUntilStopped) {
  // 10 ms of 2 ms sweeps (1 ms range, Serial 2): 5 sweeps per pass of the fast view.
  auto pass = Run(false, {}, 40);
  EXPECT_EQ(pass.result, 0);
  ASSERT_EQ(pass.states.size(), 40u);
  // Each pass ends in a restart (R) instead of state 7, so only the limit of 40 steps ended this
  // run.
  EXPECT_NE(pass.states.back(), 7);
  std::string events = Events();
  EXPECT_EQ(events.substr(0, 8), "SWDRWDRW");
  EXPECT_EQ(events.find('P'), std::string::npos);

  // Steps 0 to 5 are start, wait, read, restart, wait and read, so step 6 is the second decision.
  pass = Run(false, {5, 6}, 40);  // stop while deciding: one more read, then done
  EXPECT_EQ(pass.states.back(), 7);
  EXPECT_EQ(Events(), "SWDRWDD");
}

TEST_F(MeasureFrame, DoneIsSticky) {
  auto pass = Run(true);
  ASSERT_EQ(pass.states.back(), 7);
  Events();
  // The module itself remembers that it is done: a new value in the state cell neither restarts it
  // nor gets overwritten.
  for (int request : {7, 5, 6, 1}) {
    int state = request;
    EXPECT_EQ(host.MeasStep(&trace, &view, &state), 0);
    EXPECT_EQ(state, request);
  }
  EXPECT_EQ(Events(), "");
  EXPECT_EQ(host.MeasStep(&trace, &view, nullptr), 0);  // no state cell: nothing happens
}

TEST_F(MeasureFrame, StepErrors) {
  // Waits count from 0, so the first chunk completes and the second wait fails. The state still
  // moves to 2 before the run ends with 19.
  ScriptFailWait(1);
  auto pass = Run(true);
  EXPECT_EQ(pass.result, 19);
  EXPECT_EQ(pass.states, (std::vector<int>{4, 2, 3, 4, 2}));

  // The error byte stays until the device is attached again.
  ScriptFailWait(-1);
  ASSERT_EQ(host.InitDevice(&port, &info), 0);
  int state = 1;
  host.InitMeasure(&trace, 1);
  host.MeasStep(&trace, &view, &state);
  host.MeasStep(&trace, &view, &state);
  // The third step is the read. Without a trace it answers 2, although the state has already
  // advanced to 3.
  EXPECT_EQ(host.MeasStep(nullptr, &view, &state), 2);
  EXPECT_EQ(state, 3);
}

TEST_F(MeasureFrame, ParameterFileMustMatchTheDevice) {
  set.Model = 601;
  EXPECT_EQ(Run(true).initResult, 11);
  // Attaching again clears the error of the wrong model, so the second 11 can only come from the
  // wrong unit.
  ASSERT_EQ(host.InitDevice(&port, &info), 0);
  set.Model = 600;
  set.Unit = "OTHER";
  EXPECT_EQ(Run(true).initResult, 11);
}

// Without a parameter file the set keeps its zeros: nothing divides by them, progress
// answers 0, and a fast run keeps going without a target.
TEST_F(MeasureFrame, MissingParameterFileDividesByNothing) {
  std::strcpy(info.MeasFile, dir.File("absent.ini").c_str());
  ASSERT_EQ(host.InitDevice(&port, &info), 0);
  EXPECT_EQ(host.InitMeasure(&trace, 0), 0);
  EXPECT_EQ(Progress(), 0);
  int state = 1;
  // Twelve steps are the start and several full rounds of wait, read and decision, enough to show
  // that a missing target is not taken as reached.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(host.MeasStep(&trace, &view, &state), 0);
  EXPECT_EQ(Progress(), 0);
  EXPECT_NE(state, 7);
}

TEST_F(MeasureFrame, ReadStepFillsTheViewRequest) {
  // The view asks for 1 to 2 with 77 points. Percent, whole, full and extra replace the range with
  // L1 to L2, and full and extra also set 16000 points. None only clears the point count, while
  // window and the unlisted modes 0 and 4 keep the request.
  struct Case {
    std::int8_t mode;
    double start, end;
    int points;
  } cases[] = {
      {TRangeView::kNone, 1, 2, 0},          {TRangeView::kPercent, 10, 900000, 77},
      {TRangeView::kWhole, 10, 900000, 77},  {TRangeView::kWindow, 1, 2, 77},
      {TRangeView::kFull, 10, 900000, 16000}, {TRangeView::kExtra, 10, 900000, 16000},
      {0, 1, 2, 77},                         {4, 1, 2, 77},
  };
  for (const Case& c : cases) {
    view = TRangeView();
    view.Mode = c.mode;
    view.ViewStart = 1;
    view.ViewEnd = 2;
    view.PointCount = 77;
    // A stop during the first wait still lets one read run, which is the step that fills the view.
    Run(true, {5, 1});
    EXPECT_DOUBLE_EQ(view.ViewStart, c.start) << int(c.mode);
    EXPECT_DOUBLE_EQ(view.ViewEnd, c.end) << int(c.mode);
    EXPECT_EQ(view.PointCount, c.points) << int(c.mode);
    EXPECT_DOUBLE_EQ(view.WholeStart, 10);
    EXPECT_DOUBLE_EQ(view.WholeEnd, 900000);
    // The limit follows L2 (900000), not LmaxNs (1000000).
    EXPECT_DOUBLE_EQ(view.Limit, 900000);
  }
}

TEST_F(MeasureFrame, ProgressIsSweepsOverTheTarget) {
  set.AVR = 30;  // 60 sweeps, 2 per chunk
  auto pass = Run(true, {}, 7);  // two chunks read: 4 sweeps
  ASSERT_EQ(pass.states.size(), 7u);
  EXPECT_EQ(Progress(), 6);  // 400 / 60, truncated
}

TEST_F(MeasureFrame, DeviceHandles) {
  int state = 1;
  int value = 0;
  void* stranger = &value;
  // A handle that was never added answers -1 and leaves the state cell alone.
  EXPECT_EQ(host.MDMeasStep(stranger, &trace, &view, &state), -1);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(host.MDServiceFunction(stranger, 9, &value, nullptr), -1);
  EXPECT_EQ(host.MDInitDevice(stranger, &port, &info), -1);
  EXPECT_EQ(host.MDInitMeasure(stranger, &trace, 1), -1);
  EXPECT_EQ(host.MDMeasFull(stranger, &trace, 1), -1);
  host.MDDeleteDevice(stranger);  // nothing happens
  EXPECT_EQ(Events(), "");

  // A null handle drives the default device.
  EXPECT_EQ(host.MDInitDevice(nullptr, &port, &info), 0);
  EXPECT_EQ(host.MDInitMeasure(nullptr, &trace, 1), 0);
  EXPECT_EQ(host.MDMeasStep(nullptr, &trace, &view, &state), 0);
  EXPECT_EQ(state, 4);
  // A comes from MDInitDevice, S from the first step.
  EXPECT_EQ(Events(), "AS");

  // Added devices run on their own and go away once.
  void* a = host.MDAddDevice();
  void* b = host.MDAddDevice();
  ASSERT_TRUE(a && b && a != b);
  EXPECT_EQ(host.MDInitDevice(b, &port, &info), 0);
  EXPECT_EQ(host.MDInitMeasure(b, &trace, 1), 0);
  int stateB = 1;
  EXPECT_EQ(host.MDMeasStep(b, &trace, &view, &stateB), 0);
  EXPECT_EQ(stateB, 4);
  EXPECT_EQ(host.MDMeasFull(b, &trace, 1), 0);
  host.MDDeleteDevice(a);
  EXPECT_EQ(host.MDMeasStep(a, &trace, &view, &stateB), -1);
  // Only the return code matters here: 0 means the handle is still known, where a deleted one
  // answers -1.
  EXPECT_EQ(host.MDMeasStep(b, &trace, &view, &stateB), 0);  // b moved up and still works
  host.MDDeleteDevice(b);
  // Deleting the same handle a second time does nothing.
  host.MDDeleteDevice(b);
  EXPECT_EQ(host.MDMeasStep(b, &trace, &view, &stateB), -1);
}

TEST_F(MeasureFrame, ModuleVersionIsEmpty) {
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  // A null buffer answers 1 whatever the size. With a buffer, a size of 0 or less answers 0 and
  // writes nothing, and a usable size writes just the terminator.
  EXPECT_EQ(host.GetModuleVersion(nullptr, 0), 1);
  EXPECT_EQ(host.GetModuleVersion(nullptr, 50), 1);
  EXPECT_EQ(host.GetModuleVersion(buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(host.GetModuleVersion(buffer, -3), 0);
  EXPECT_EQ(host.GetModuleVersion(buffer, 8), 1);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');
}

TEST_F(MeasureFrame, WholeMeasurementInOneCall) {
  // MeasFull is called directly here, not through Run, so the test writes the parameter file
  // itself.
  set.WriteFile(info.MeasFile);
  EXPECT_EQ(host.MeasFull(&trace, 1), 0);
  EXPECT_EQ(Events(), "SWDPWDPWD");
  EXPECT_EQ(Progress(), 100);
  // Without a trace the first read fails, and the whole measurement ends with it.
  ASSERT_EQ(host.InitDevice(&port, &info), 0);
  EXPECT_EQ(host.MeasFull(nullptr, 1), 2);
  // R stands where a start with a trace logs S, and there is no D because the read fails.
  EXPECT_EQ(Events(), "ARW");  // started without a trace
}

// A unit that switched wavelength for the measurement returns to its first module.
TEST_F(MeasureFrame, EndReturnsToTheFirstWavelength) {
  ASSERT_NE(host.Unit, nullptr);
  ASSERT_GE(host.Unit->TL, 2);
  // The second module is made current with its switch flag set, so ending the run has to log L and
  // go back to module 0.
  host.Unit->CurModule = 1;
  host.Unit->Modules[1].FPl = 1;
  Run(true, {6, 1});
  EXPECT_EQ(Events(), "SWDL");
  EXPECT_EQ(host.Unit->CurModule, 0);
  // Without a switch flag the module stays.
  host.Unit->CurModule = 1;
  host.Unit->Modules[1].FPl = 0;
  Run(true, {6, 1});
  EXPECT_EQ(Events(), "SWD");
  EXPECT_EQ(host.Unit->CurModule, 1);
}
