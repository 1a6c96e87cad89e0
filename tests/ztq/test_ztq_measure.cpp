// Measurements through ztqprobe.so's exports against the simulated ZTQ on the in-memory
// port, and the supplier fields and levels the ZTQ writes into the trace.
#include <cmath>

#include "modules/measure/ztq/TZTQ.h"
#include "tests/ztq/ZtqTestSupport.h"

using namespace ztqtest;

namespace {

// The DATA requests: mode, start, step, count.
std::vector<std::vector<int>> DataRequests(const TZtqDevice& device) {
  std::vector<std::vector<int>> out;
  for (const auto& c : device.Commands)
    if (c.word == "DATA")
      out.push_back({c.args[0], (c.args[1] << 8) | c.args[2], (c.args[3] << 8) | c.args[4], (c.args[5] << 8) | c.args[6]});
  return out;
}

}  // namespace

TEST_F(ZtqMemory, AveragedPassInEachDataModeGivesTheFibresLevels) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    TZtqDevice d;
    TMemoryPort p(d);
    p.SetParams("memory", 115200, 300);
    ASSERT_EQ(p.Open(), 0);
    ASSERT_EQ(host.Attach(&p, &info), 0);
    FillSet(set, mode);
    view.Mode = TRangeView::kWhole;
    view.PointCount = 500;
    TSorData t;
    MeasureModuleHost::Pass pass = host.Measure(set, info, &t, &view, true);
    ASSERT_EQ(pass.initResult, 0);
    ASSERT_EQ(pass.result, 0);
    ASSERT_FALSE(pass.states.empty());
    EXPECT_EQ(pass.states.back(), 7);
    // One set-up: the first module (wavelength byte 1), the file's 1024 sweeps a chunk.
    ASSERT_EQ(SetUps(d).size(), 1u);
    EXPECT_EQ(SetUps(d)[0], (SetpArgs{1, mode, 1000, 100, 1024}));
    // No CALC: the instrument has none.
    EXPECT_EQ(Words(d).find("CALC"), std::string::npos);
    // The last read takes every point, with no extra value in mode 0.
    const auto requests = DataRequests(d);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), (std::vector<int>{mode, 0, 1, 2000}));
    ASSERT_EQ(t.DataPts->TNDP, 2000);
    EXPECT_EQ(t.FxdParams->GI, 147500);
    EXPECT_EQ(t.FxdParams->NAV, 1024 * 2);
    EXPECT_STREQ(t.SupParams->SN.c_str(), "Simulated");
    EXPECT_STREQ(t.SupParams->OTDR.c_str(), "ZTQ-0077");
    // The fibre, point by point, up to its end (3 km of 5).
    for (int i = 0; i < 1150; i += 23) EXPECT_NEAR(t.GetLevel(i), d.LevelAt(i), 0.01) << i;
  }
}

TEST_F(ZtqMemory, StoredLevelsOfModesOneAndTwoUseTheZtqOffset) {
  ASSERT_EQ(Attach(), 0);
  FillSet(set, 1);
  ASSERT_EQ(Run(true).result, 0);
  // 32767 - v, v being 32767 + 1000 x level on the line.
  const auto& values = trace.DataPts->Group(0)->values;
  for (int i = 0; i < 1150; i += 101)
    EXPECT_EQ(values[std::size_t(i)], std::uint16_t(32767 - std::lround(32767 + 1000 * device.LevelAt(i)))) << i;
}

TEST_F(ZtqMemory, FastFramesAreOneChunkOfTheMeasSectionsSweeps) {
  struct Case {
    const char* what;
    int fastSavr;  // 0: no key
    int sweeps;
  } cases[] = {{"no FastSAVR", 0, 256}, {"FastSAVR 512", 512, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZtqDevice d;
    TMemoryPort p(d);
    p.SetParams("memory", 115200, 300);
    ASSERT_EQ(p.Open(), 0);
    ASSERT_EQ(host.Attach(&p, &info), 0);
    FillSet(set, 2);
    if (c.fastSavr) set.Flags->WriteInteger("FastSAVR", c.fastSavr);
    view.Mode = TRangeView::kWhole;
    view.PointCount = 500;
    TSorData t;
    MeasureModuleHost::Pass pass = host.Measure(set, info, &t, &view, false, {}, 13);
    ASSERT_EQ(pass.result, 0);
    // Start, then per frame: wait, read, decide with a new set-up.
    const auto setups = SetUps(d);
    ASSERT_GE(setups.size(), 3u);
    for (const SetpArgs& s : setups) EXPECT_EQ(s.sweeps, c.sweeps);
    EXPECT_EQ(t.FxdParams->NAV, c.sweeps);
    EXPECT_EQ(t.XKMParams->NASF, c.sweeps);
    EXPECT_EQ(Words(d).find("CALC"), std::string::npos);
  }
}

TEST_F(ZtqMemory, StoppedRunIsDrainedBeforeTheNextPass) {
  ASSERT_EQ(Attach(), 0);
  device.MaxReports = 30;
  // A stop in the middle leaves the instrument reporting; it is never told to stop.
  MeasureModuleHost::Pass first = Run(true, {5, 2});
  ASSERT_EQ(first.result, 0);
  EXPECT_EQ(first.states.back(), 7);
  MeasureModuleHost::Pass second = Run(true);
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(second.states.back(), 7);
  EXPECT_EQ(SetUps(device).size(), 2u);
  EXPECT_NEAR(trace.GetLevel(100), device.LevelAt(100), 0.01);
}

TEST_F(ZtqMemory, BrokenRepliesEndTheStepWithAnError) {
  struct Case {
    const char* what;
    void (*arm)(TZtqDevice&);
    int error;
  } cases[] = {
      {"DATA cut in half", [](TZtqDevice& d) { d.DataFault = TSimFault::Short(1000); }, 1},
      {"DATA silent", [](TZtqDevice& d) { d.DataFault = TSimFault::Silent(); }, 1},
      {"DATA wrongly acknowledged", [](TZtqDevice& d) { d.DataAck = 0x15; }, 22},
            // (the only report: a later one's first byte would be read as the acknowledgement)
      {"chunk report without its ack",
       [](TZtqDevice& d) {
         d.SetWordFault("WAIT", TSimFault::Short(2));
         d.MaxReports = 1;
       },
       1},
      {"chunk report wrongly acknowledged", [](TZtqDevice& d) { d.SetWrongAck("WAIT", true); }, 22},
      {"SETP wrongly acknowledged", [](TZtqDevice& d) { d.SetWrongAck("SETP", true); }, 22},
      {"SETP short", [](TZtqDevice& d) { d.SetWordFault("SETP", TSimFault::Short(3)); }, 1},
      {"MEAS silent", [](TZtqDevice& d) { d.SetWordFault("MEAS", TSimFault::Silent()); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZtqDevice d;
    TMemoryPort p(d);
    p.SetParams("memory", 115200, 300);
    ASSERT_EQ(p.Open(), 0);
    ASSERT_EQ(host.Attach(&p, &info), 0);
    // A few chunk reports: the instrument's reporting ends by itself.
    d.MaxReports = 5;
    c.arm(d);
    view.Mode = TRangeView::kWhole;
    view.PointCount = 500;
    TSorData t;
    const std::int64_t started = p.NowMs();
    MeasureModuleHost::Pass pass = host.Measure(set, info, &t, &view, true, {}, 50);
    EXPECT_EQ(pass.result, c.error);
    // Ended by time-outs, not by the step limit.
    EXPECT_LT(pass.states.size(), 10u);
    EXPECT_LT(p.NowMs() - started, 10000);
    // The error stays until the next attach.
    EXPECT_EQ(host.Measure(set, info, &t, &view, true, {}, 5).initResult, c.error);
  }
}

// A set-up answered with a divider of 0 gives no point spacing: the pass ends at once with
// error 18, no run is started and no trace is built; the caller keeps the blocks of
// _InitMeasure, and every later call answers the error until the next attach.
TEST_F(ZtqMemory, DividerOfZeroEndsThePassWithAnError) {
  device.DividerA = 0;
  ASSERT_EQ(Attach(), 0);
  device.Commands.clear();
  MeasureModuleHost::Pass pass = Run(true);
  EXPECT_EQ(pass.initResult, 0);
  EXPECT_EQ(pass.result, 18);
  EXPECT_EQ(Words(device), "SETP");
  EXPECT_EQ(trace.DataPts->TNDP, 0);
  EXPECT_EQ(trace.FxdParams->NAV, 0);
  EXPECT_EQ(host.InitMeasure(&trace, 1), 18);
  // A good answer after a new attach measures again.
  device.DividerA = 1;
  ASSERT_EQ(Attach(), 0);
  ASSERT_EQ(Run(true).result, 0);
  EXPECT_EQ(trace.DataPts->TNDP, 2000);
}

// The band of the current module's actual wavelength picks the nominal wavelength, the
// backscatter coefficient and the thresholds.
TEST(ZtqTrace, SupplierFieldsByBand) {
  struct Case {
    const char* what;
    char code;
    int aw;  // 0.1 nm
    int nw, bc, lt, et, ct;
  } cases[] = {
      {"single mode 1310", 'S', 13100, 1310, 790, 100, 4000, 400},
      {"single mode 1550", 'S', 15500, 1550, 810, 100, 4000, 300},
      {"single mode, band edge 1340", 'S', 13400, -1, -1, 100, 4000, 300},
      {"single mode 1280", 'S', 12800, 1310, 790, 100, 4000, 400},
      {"multimode 1300", 'M', 13000, 1300, 750, 100, 4000, 1000},
      {"multimode 850", 'M', 8500, 850, 720, 200, 4000, 4000},
      {"multimode 1550: outside its bands", 'M', 15500, -1, -1, 100, 4000, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZTQ z;
    z.ParseInfo("OMID=SMD/1310/1550\nSN=\n");
    z.OwnUnit->Modules[0].Code[0] = c.code;
    z.OwnUnit->CurModule = 0;
    z.OwnUnit->Modules[0].AW = static_cast<std::uint16_t>(c.aw);
    z.OwnUnit->Modules[0].NW = 1234;
    z.OwnTrace->FxdParams->BC = 555;
    z.FillSupplierParams();
    const TSorData& t = *z.OwnTrace;
    EXPECT_EQ(t.GenParams->NW, c.nw < 0 ? 1234 : c.nw);
    EXPECT_EQ(t.FxdParams->BC, c.bc < 0 ? 555 : c.bc);
    EXPECT_EQ(t.FxdParams->LT, c.lt);
    EXPECT_EQ(t.FxdParams->ET, c.et);
    EXPECT_EQ(t.XKMParams->CT, c.ct);
    EXPECT_EQ(t.GenParams->FT, c.code == 'M' ? 651 : 652);
  }
  // Without an SN key the supplier's name is the ZTQ default.
  TZTQ z;
  z.InformationText = "OMID=SMD/1310/1550\n";
  z.FillSupplierParams();
  EXPECT_STREQ(z.OwnTrace->SupParams->SN.c_str(), "Velmora");
}
