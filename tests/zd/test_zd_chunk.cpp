// The chunk processing of a ZD device: the layout of an acquisition from a view request,
// the spike filter and the tail correction on synthetic parts, and the read step of a
// measurement through the step protocol against the simulated ZD core.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/TLinCode.h"
#include "tests/zd/ZdRig.h"

namespace {

const char* const kSensorText = "MFID=ZD-700\r\nSN=XKM\r\nTS=1\r\n";   // no offset calibration
const char* const kPlainText = "MFID=ZD-700\r\nSN=XKM\r\n";            // TS 0: calibrates

// A fibre-like signal: falling backscatter over the first 4000 points, then nothing.
std::vector<double> FibreSignal() {
  std::vector<double> s(20000, 0.0);
  for (int i = 0; i < 4000; ++i) s[static_cast<std::size_t>(i)] = 0.5 * std::pow(10.0, -0.0004 * i);
  return s;
}

// ---- layout ----

struct LayoutCase {
  const char* name;
  std::int8_t mode;
  int pointCount;
  double viewStart, viewEnd;
  int modeZ;
  // What the layout must give.
  bool outer;         // low and high parts laid out
  int mainStep;       // 0: not checked
  bool mainEmpty;
  std::uint32_t lowerLevel;
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PartsFollowTheViewRequest) {
  const LayoutCase c = GetParam();
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set, 200000, 1, 2, 1);
  ASSERT_EQ(rig.device.ApplyParameters(set), 1) << rig.Log();
  rig.device.Opt.ModeZ = static_cast<std::uint32_t>(c.modeZ);
  TRangeView v;
  v.Mode = c.mode;
  v.PointCount = c.pointCount;
  v.WholeStart = 0;
  v.WholeEnd = 200000;
  v.ViewStart = c.viewStart;
  v.ViewEnd = c.viewEnd;
  v.Limit = 180000;
  TLinCode A;
  rig.device.LayoutSections(A, v);
  EXPECT_EQ(!A.Low.Empty() || !A.High.Empty(), c.outer);
  EXPECT_EQ(A.Main.Count == 0, c.mainEmpty);
  if (c.mainStep) { EXPECT_EQ(A.Main.Step, c.mainStep); }
  EXPECT_GE(A.Main.Step, 1);
  EXPECT_EQ(A.Main.Data.size(), static_cast<std::size_t>(A.Main.Count));
  EXPECT_EQ(A.LowerLevel, c.lowerLevel);
  if (c.outer) {
    // Both outer parts take the same step, even above 1; the main part follows the low one.
    EXPECT_EQ(A.Low.Step, A.High.Step);
    if (A.Low.Step > 1) { EXPECT_EQ(A.Low.Step % 2, 0); }
    EXPECT_EQ(A.Main.Start, A.Low.End());
    EXPECT_LE(A.Main.End(), A.High.Start + A.Main.Step);
    EXPECT_GT(A.Low.Count, 0);
    EXPECT_GT(A.High.Count, 0);
  }
  // The noise window ends with the window.
  EXPECT_GT(A.NoiseLength, 0);
  EXPECT_LE(A.NoiseStart + A.NoiseLength, rig.device.WindowPoints);
  if (A.Main.Step > 1 && A.Main.Count > 0) { EXPECT_EQ(A.Main.Step % 2, 0); }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Layout,
    ::testing::Values(
        // A window of 250 points inside the trace: full density there, thinner outside.
        LayoutCase{"WindowInside", TRangeView::kWindow, 500, 50000, 60000, 0, true, 1, false, 0},
        // The same window in Z mode: the main step becomes 2.
        LayoutCase{"WindowZMode", TRangeView::kWindow, 500, 50000, 60000, 1, true, 2, false, 0},
        // A point count of 0 in window mode lays out no outer parts and reads nothing.
        LayoutCase{"WindowNoPoints", TRangeView::kWindow, 0, 50000, 60000, 0, false, 0, true, 0},
        // A percentage that comes to no point at all.
        LayoutCase{"PercentZero", TRangeView::kPercent, 0, 0, 200000, 0, false, 0, true, 0},
        // The whole trace thinned to 500 points: an even step.
        LayoutCase{"WholeThinned", TRangeView::kWhole, 500, 0, 200000, 0, false, 10, false, 0},
        // The extra passes: the whole trace and a lower level of 1.
        LayoutCase{"Extra", TRangeView::kExtra, 15360, 0, 200000, 0, false, 1, false, 1},
        // A view that ends before it starts.
        LayoutCase{"Reversed", TRangeView::kWhole, 500, 60000, 50000, 0, false, 0, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- spike filter and tail correction ----

// A main part of n points at level 1e6 for the filters, with the device set for them.
TLinCode FlatPart(int n, std::uint32_t level = 1000000) {
  TLinCode A;
  A.Main.Step = 1;
  A.Main.Count = n;
  A.Main.Allocate();
  std::fill(A.Main.Data.begin(), A.Main.Data.end(), level);
  A.Zero = 0;
  A.Noise = 10;
  return A;
}

struct SpikeCase {
  const char* name;
  int serial;
  int hwFilter;
  bool filters;
};

class Spikes : public ::testing::TestWithParam<SpikeCase> {};

TEST_P(Spikes, IsolatedSpikeGoesTrueStepStays) {
  const SpikeCase c = GetParam();
  TZD49 device;
  device.Serial = static_cast<std::int16_t>(c.serial);
  device.Opt.hwFilter = static_cast<std::uint32_t>(c.hwFilter);
  device.Scale.NormFullScale = 1u << 24;
  TLinCode A = FlatPart(200);
  A.Main.Data[100] += 60000;  // one sample
  for (int i = 150; i < 200; ++i) A.Main.Data[static_cast<std::size_t>(i)] += 200000;  // a real step
  const std::vector<std::uint32_t> before = A.Main.Data;
  device.FilterSpikes(A);
  if (!c.filters) {
    EXPECT_EQ(A.Main.Data, before);
    return;
  }
  EXPECT_LT(A.Main.Data[100], 1000000u + 30000u);  // the spike at least halved
  EXPECT_EQ(A.Main.Data[149], 1000000u);            // the step keeps its edge
  EXPECT_EQ(A.Main.Data[150], 1200000u);
  for (int i = 153; i < 197; ++i) EXPECT_EQ(A.Main.Data[static_cast<std::size_t>(i)], 1200000u) << i;
  for (int i = 3; i < 98; ++i) EXPECT_EQ(A.Main.Data[static_cast<std::size_t>(i)], 1000000u) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, Spikes,
                         ::testing::Values(SpikeCase{"Serial3Filtered", 3, 1, true},
                                           SpikeCase{"Serial4Filtered", 4, 1, true},
                                           SpikeCase{"Serial2Untouched", 2, 1, false},
                                           SpikeCase{"NoHardwareFilter", 3, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The final smoothing of the tail correction needs a main part of 100 points.
TEST(ZdTail, NoCorrectionBelowOneHundredPoints) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  TZD49& d = rig.device;
  d.Serial = 2;
  d.Takt = 2;
  d.PulseCode = 0;
  d.Opt.hwFilter = 0;
  d.UnitObj->Tfrc = 1000;
  for (int n : {99, 100}) {
    TLinCode A = FlatPart(n);
    A.Noise = 100;
    for (int i = 0; i < n; ++i) A.Main.Data[static_cast<std::size_t>(i)] = i % 2 ? 1500 : 1000;
    const std::vector<std::uint32_t> before = A.Main.Data;
    d.CorrectTail(A);
    if (n == 99)
      EXPECT_EQ(A.Main.Data, before);
    else
      EXPECT_NE(A.Main.Data, before);
    EXPECT_EQ(A.Main.Data.size(), before.size());
  }
}

// Random parts of every length, with strong peaks: both filters stay inside the part
// (the sanitizer build checks every access) and keep its size.
TEST(ZdTail, RandomPartsStayInBounds) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  TZD49& d = rig.device;
  d.UnitObj->Tfrc = 1000;
  d.Scale.NormFullScale = 1u << 24;
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const int n = static_cast<int>(rng() % 400);
    d.Serial = static_cast<std::int16_t>(1 + rng() % 8);
    d.Takt = static_cast<std::int16_t>(1 + rng() % 4);
    d.PulseCode = 0;
    d.Opt.hwFilter = rng() % 2;
    TLinCode A = FlatPart(n, 0);
    for (auto& v : A.Main.Data) v = rng() % 8 == 0 ? rng() : rng() % 5000;
    A.Zero = rng() % 2000;
    A.Noise = rng() % 300;
    d.FilterSpikes(A);
    d.CorrectTail(A);
    ASSERT_EQ(A.Main.Data.size(), static_cast<std::size_t>(n));
  }
}

// ---- the read step through the step protocol ----

struct Steps {
  std::vector<int> states;
  int result = 0;
};

// Writes the set where the device reads it, prepares the measurement and runs the steps;
// hook runs before each step with its number.
template <class Hook>
Steps RunSteps(ZdRig& rig, const TParametersMF& set, TSorData& trace, TRangeView& view, bool averaged, int maxSteps,
               Hook hook) {
  std::string path = rig.dir.File("meas.ini");
  EXPECT_EQ(set.WriteFile(path.c_str()), 0);
  std::strncpy(rig.device.Record.MeasFile, path.c_str(), sizeof rig.device.Record.MeasFile - 1);
  Steps s;
  s.result = rig.device.InitMeasure(&trace, averaged ? 1 : 0);
  if (s.result) return s;
  int state = 1;
  for (int i = 0; i < maxSteps && state != 7; ++i) {
    hook(i, state);
    s.result = rig.device.MeasStep(&trace, &view, &state);
    s.states.push_back(state);
    if (s.result) break;
  }
  return s;
}

Steps RunSteps(ZdRig& rig, const TParametersMF& set, TSorData& trace, TRangeView& view, bool averaged, int maxSteps) {
  return RunSteps(rig, set, trace, view, averaged, maxSteps, [](int, int&) {});
}

void Prepare(ZdRig& rig, TParametersMF& set, int scaleAvr, int avr) {
  rig.sim.Signal = FibreSignal();
  rig.Fill(set, 200000, 1, 2, 1);
  set.ScaleAVR = static_cast<std::uint16_t>(scaleAvr);
  set.AVR = static_cast<std::uint16_t>(avr);
}

// An averaged measurement that reaches ScaleAVR x AVR: the whole trace in the last read,
// the software filter marked, the live state cleared and every accumulator released.
TEST(ZdReadStep, AveragedMeasurementEnds) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  Prepare(rig, set, 63, 3);
  set.Options.swFilter = 1;
  TSorData trace;
  TRangeView view;
  view.Mode = TRangeView::kWhole;
  view.PointCount = 500;
  Steps s = RunSteps(rig, set, trace, view, true, 100);
  ASSERT_EQ(s.result, 0) << rig.Log();
  ASSERT_EQ(s.states.back(), 7);
  EXPECT_EQ(trace.FxdParams->NAV, 63 * 3);
  EXPECT_TRUE(trace.XKMParams->IsFiltered());
  EXPECT_EQ(trace.live.state, 0);
  EXPECT_EQ(rig.device.Passes, nullptr);
  EXPECT_EQ(rig.device.Kept, nullptr);
  // The last read asked for the whole trace at full density, not the host's 500 points.
  EXPECT_GT(trace.DataPts->TNDP, 4000);
  EXPECT_EQ(view.Mode, TRangeView::kWhole);  // the host's request is left as it was
  EXPECT_EQ(view.PointCount, 500);
}

// A read at a sweep count that is no refresh point reads no trace points and empties
// DataPts, while FxdParams still follows the sweeps.
TEST(ZdReadStep, NoRefreshPointEmptiesTheData) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  Prepare(rig, set, 63, 40);
  TSorData trace;
  TRangeView view;
  view.Mode = TRangeView::kWhole;
  view.PointCount = 500;
  std::vector<int> points, averages;
  ZdRig& rig2 = rig;
  TParametersMF& set2 = set;
  TSorData& trace2 = trace;
  TRangeView& view2 = view;
  int read = 0;
  Steps s = RunSteps(rig2, set2, trace2, view2, true, 100, [&](int, int& state) {
    if (state == 2) ++read;
    if (state == 3 && read == 4) points.push_back(trace2.DataPts->TNDP);
    if (state == 3 && read == 5) {
      points.push_back(trace2.DataPts->TNDP);
      averages.push_back(trace2.FxdParams->NAV);
      state = 6;  // abort after the fifth read
    }
  });
  ASSERT_EQ(points.size(), 2u);
  EXPECT_GT(points[0], 400);          // 4 chunks: a refresh point, the view's points
  EXPECT_EQ(points[1], 0);            // 5 chunks: none
  EXPECT_EQ(averages[0], 5 * 63);     // still updated
  EXPECT_EQ(s.states.back(), 7);
}

// 64 chunks of one series fill the instrument: the kept accumulator takes them, a new
// series is set up, and the next read carries the sweeps of both.
TEST(ZdReadStep, SixtyFourChunksRollIntoTheKeptAccumulator) {
  ZdRig rig(107, kPlainText);
  ASSERT_EQ(rig.Attach(), 0) << rig.Log();
  TParametersMF set;
  Prepare(rig, set, 15, 100);
  TSorData trace;
  TRangeView view;
  view.Mode = TRangeView::kNone;
  std::size_t blocksAt64 = 0;
  int reads = 0;
  std::uint32_t keptSweeps = 0;
  int nav65 = 0;
  RunSteps(rig, set, trace, view, true, 400, [&](int, int& state) {
    if (state == 2) {
      ++reads;
      if (reads == 64) blocksAt64 = rig.sim.Blocks.size();
    }
    if (state == 3 && reads == 64 && rig.device.Kept) keptSweeps = rig.device.Kept->Sweeps;
    if (state == 3 && reads == 65) {
      nav65 = trace.FxdParams->NAV;
      state = 6;
    }
  });
  EXPECT_EQ(keptSweeps, 64u * 15u);
  EXPECT_EQ(rig.sim.Blocks.size(), blocksAt64 + 1);  // the new series' set-up
  EXPECT_EQ(nav65, 65 * 15);
}

// hPoints + 1 sampling phases, each starting 4 base intervals later; with AVR equal to
// the phases each phase takes one chunk and the merged trace is that many times denser.
// hPoints is taken up to 31.
TEST(ZdReadStep, EveryAskedSamplingPhaseIsMeasured) {
  struct Case {
    std::uint32_t hPoints;
    int phases;
  };
  for (Case c : {Case{3, 4}, Case{20, 21}, Case{31, 32}, Case{40, 32}}) {
    ZdRig rig(107, kPlainText);
    ASSERT_EQ(rig.Attach(), 0) << rig.Log();
    TParametersMF set;
    Prepare(rig, set, 15, c.phases);
    set.Options.hPoints = c.hPoints;
    TSorData trace;
    TRangeView view;
    view.Mode = TRangeView::kWhole;
    view.PointCount = 100;
    int columns = 0;
    Steps s = RunSteps(rig, set, trace, view, true, 10 * c.phases, [&](int i, int&) {
      if (i == 1 && rig.device.Passes) columns = rig.device.Passes->Columns();
    });
    ASSERT_EQ(s.result, 0) << rig.Log();
    EXPECT_EQ(s.states.back(), 7) << c.hPoints;
    EXPECT_EQ(columns, c.phases) << c.hPoints;
    // Every phase started its own series, 4 base intervals (one word 35 unit) later.
    std::vector<int> offsets;
    for (const auto& b : rig.sim.Blocks) offsets.push_back(b[35]);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    EXPECT_EQ(static_cast<int>(offsets.size()), c.phases) << c.hPoints;
    // The merged trace: base interval 20 ns x Takt 2 / Serial 1 over the phases.
    EXPECT_NEAR(trace.FxdParams->GetPointSpacingNs(0), 40.0 / c.phases, 1e-4) << c.hPoints;
  }
}

// The host's stop (5) gives one more read and ends; an abort (6) ends at once. Both
// release the accumulators and answer no error.
struct EndCase {
  const char* name;
  int request;
};

class HostEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(HostEnds, ReleaseEverything) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  Prepare(rig, set, 63, 40);
  TSorData trace;
  TRangeView view;
  view.Mode = TRangeView::kWhole;
  Steps s = RunSteps(rig, set, trace, view, true, 100, [&](int i, int& state) {
    if (i == 5) state = GetParam().request;  // before the second read
  });
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.states.back(), 7);
  EXPECT_EQ(rig.device.Passes, nullptr);
  EXPECT_EQ(rig.device.Kept, nullptr);
  EXPECT_EQ(trace.live.state, 0);
  EXPECT_LT(trace.FxdParams->NAV, 63 * 40);
}

INSTANTIATE_TEST_SUITE_P(Table, HostEnds, ::testing::Values(EndCase{"Stop", 5}, EndCase{"Abort", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// A trace read that gets no reply mid-run ends the measurement with the read error
// reported and the accumulators released; nothing hangs (the virtual clock runs out).
TEST(ZdReadStep, InstrumentErrorEndsTheMeasurement) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  Prepare(rig, set, 63, 40);
  TSorData trace;
  TRangeView view;
  view.Mode = TRangeView::kWhole;
  int reads = 0;
  Steps s = RunSteps(rig, set, trace, view, true, 100, [&](int, int& state) {
    if (state == 2 && ++reads == 3) rig.sim.SilentTraceReads = 1000;
  });
  EXPECT_EQ(s.result, 22) << rig.Log();
  EXPECT_EQ(rig.device.Passes, nullptr);
  EXPECT_EQ(rig.device.Kept, nullptr);
  EXPECT_EQ(trace.live.state, 0);
  EXPECT_EQ(trace.FxdParams->NAV, 2 * 63);  // the trace as last built
}

// A null view or trace is error 2 and reads nothing.
TEST(ZdReadStep, NullViewIsError2) {
  ZdRig rig(107, kSensorText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  Prepare(rig, set, 63, 4);
  std::string path = rig.dir.File("meas.ini");
  ASSERT_EQ(set.WriteFile(path.c_str()), 0);
  std::strncpy(rig.device.Record.MeasFile, path.c_str(), sizeof rig.device.Record.MeasFile - 1);
  TSorData trace;
  ASSERT_EQ(rig.device.InitMeasure(&trace, 1), 0);
  int state = 1;
  rig.device.MeasStep(&trace, nullptr, &state);
  rig.device.MeasStep(&trace, nullptr, &state);
  std::size_t reads = rig.sim.TraceRequests.size();
  EXPECT_EQ(rig.device.MeasStep(&trace, nullptr, &state), 2);
  EXPECT_EQ(rig.sim.TraceRequests.size(), reads);
}

}  // namespace
