// Section reads that meet no stored sum: a port-sized piece lying wholly in the gap after a
// memory section, and a request lying wholly outside the window. Such values repeat their
// neighbour in the trace; none is left unwritten (a value never written converts to the
// top of the scale, which the trace would show as a spike).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/sor/TSorBlockDataPoints.h"
#include "core/sor/TSorData.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "tests/zd/ZdRig.h"

namespace {

const char* const kText = "MFID=ZD-700\r\nTS=1\r\nOVL=3\r\n";

// A level of its own at every trace point, so that a value taken from the wrong place shows.
std::vector<double> VaryingSignal() {
  std::vector<double> s(40000, 0.0);
  for (std::size_t k = 0; k < s.size(); ++k) s[k] = 0.15 + 0.7 * static_cast<double>((k * 37) % 101) / 101;
  return s;
}

// One chunk measured over the plan of a 30000-point window, with the sum scale the chunk
// processing sets for it and the instrument's gap length (lsT) given to both sides.
void MeasurePlan(ZdRig& rig, TParametersMF& set, int lsT) {
  TZD49& d = rig.device;
  ASSERT_EQ(d.ApplyParameters(set), 1) << rig.Log();
  d.lsT = static_cast<std::int16_t>(lsT);
  rig.sim.lsT = lsT;
  d.WindowPoints = 30000;
  d.Skipped = 0;
  d.PlanOverlaps();
  ASSERT_EQ(d.Table.Count, 3);
  ASSERT_EQ(d.UploadParameters(), 1);
  rig.sim.Signal = VaryingSignal();
  d.StartPulses(set.dL, set.Serial, set.Takt, set.Sum);
  ASSERT_EQ(d.WaitChunk(set), 1) << rig.Log();
  TSumScale& s = d.Scale;
  s.FullScaleSum = static_cast<std::uint32_t>(d.Adc->FullScale * d.SweepCount * set.Sum);
  s.ZeroSum = static_cast<std::uint32_t>(set.Sum * d.SweepCount) + s.FullScaleSum;
  s.Wide = 0;
  s.Normalize();
}

// ---- a piece in the gap after a section ----

struct GapPieceCase {
  const char* name;
  int serial;
  int lsT;        // with Takt 2 the gap after a section is lsT x serial / 2 points
  int blockSize;  // the port's; 0 at 115200 baud: pieces of 64 points
  int piece;      // the points of one piece that gives
};
void PrintTo(const GapPieceCase& c, std::ostream* os) { *os << c.name; }

class ZdGapPieces : public ::testing::TestWithParam<GapPieceCase> {};

// The trace read in port-sized pieces over the sections, as a measurement reads it, against one whole read of
// the same points: every stored point equal, every gap point one of its two neighbours (the
// last value of the section before or the first of the section after), and so also the
// points of a piece that lies wholly in a gap.
TEST_P(ZdGapPieces, APieceInsideAGapTakesANeighboursValue) {
  const GapPieceCase c = GetParam();
  ZdRig rig(107, kText);
  ASSERT_EQ(rig.Attach(), 0) << rig.Log();
  TParametersMF set;
  rig.Fill(set, 100000, c.serial, 2, 1);
  set.Options.crcMode = 1;
  MeasurePlan(rig, set, c.lsT);
  if (HasFatalFailure()) return;
  TZD49& d = rig.device;

  // The trace's places: each section's points, then the gap after it.
  struct Gap {
    int from, to;  // [from, to) in trace points
  };
  std::vector<Gap> gaps;
  int at = 0;
  for (int i = 0; i < d.Table.Count - 1; ++i) {
    at += d.Table.Sections[i].Length;
    const int g = d.GapPoints(i, 1);
    ASSERT_GT(g, 0);
    gaps.push_back(Gap{at, at + g});
    at += g;
  }
  const int n = at + 500;
  ASSERT_LE(n, d.WindowPoints);  // nothing of the read lies past the window
  // The row is one where a piece lies wholly in a gap.
  bool inside = false;
  for (const Gap& g : gaps)
    for (int p = 0; p + c.piece <= n; p += c.piece) inside = inside || (p >= g.from && p + c.piece <= g.to);
  ASSERT_TRUE(inside) << "no piece of " << c.piece << " points lies in a gap";

  std::vector<std::uint32_t> whole(static_cast<std::size_t>(n), 0);
  ASSERT_EQ(d.LoadBlock(0, 1, n, d.Scale.RightShift, whole.data(), d.Scale.Wide), 1) << rig.Log();
  for (std::uint32_t& w : whole) w = d.Scale.Convert(w);

  rig.port.BlockSize = c.blockSize;
  rig.port.Rate = 115200;
  rig.sim.TraceRequests.clear();
  std::vector<std::uint32_t> v(static_cast<std::size_t>(n), 0);  // as a part's data comes zeroed
  std::uint32_t full = 0, limit = 0;
  // The section read itself, without the seam smoothing a step-1 read of this device adds
  // after it (that one evens out the points after each gap).
  ASSERT_EQ(d.TZD41::ReadTrace(0, 1, n, v.data(), &full, &limit), 1) << rig.Log();
  EXPECT_EQ(d.ErrorByte(), 0);
  ASSERT_FALSE(rig.sim.TraceRequests.empty());
  EXPECT_EQ((rig.sim.TraceRequests.front()[8] << 8 | rig.sim.TraceRequests.front()[9]) & 0x3FFF, c.piece);

  auto gapOf = [&](int k) -> const Gap* {
    for (const Gap& g : gaps)
      if (k >= g.from && k < g.to) return &g;
    return nullptr;
  };
  int wrong = 0;
  for (int k = 0; k < n && wrong < 10; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    EXPECT_LT(v[i], full) << "point " << k << " is at the top of the scale";
    if (const Gap* g = gapOf(k)) {
      const std::uint32_t before = whole[static_cast<std::size_t>(g->from - 1)];
      const std::uint32_t after = whole[static_cast<std::size_t>(g->to)];
      if (v[i] != before && v[i] != after) {
        ++wrong;
        ADD_FAILURE() << "gap point " << k << " (gap " << g->from << "-" << g->to << ") holds " << v[i]
                      << ", its neighbours " << before << " and " << after;
      }
    } else if (v[i] != whole[i]) {
      ++wrong;
      ADD_FAILURE() << "point " << k << " holds " << v[i] << ", the whole read " << whole[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZdGapPieces,
    ::testing::Values(
        // Serial 2, Takt 2, lsT 96: a gap of 96 points after a section of 6004; the piece
        // 6016-6079 lies inside it.
        GapPieceCase{"Serial2LsT96Pieces64", 2, 96, 0, 64},
        // The same gap at serial 1 (lsT 192) after a section of 6000.
        GapPieceCase{"Serial1LsT192Pieces64", 1, 192, 0, 64},
        // A 64-byte block (21 points a piece) and lsT 32 at serial 2: a gap of 32 points.
        GapPieceCase{"Serial2LsT32Block64", 2, 32, 64, 21},
        // A piece of one point: every gap point is a piece of its own.
        GapPieceCase{"Serial1LsT6Block3", 1, 6, 3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A read over every section, its gaps and on past the last one: the points after the last
// section's gap repeat the last value, as its gap does.
TEST(ZdPastTheSections, AReadPastTheLastSectionRepeatsItsLastValue) {
  ZdRig rig(107, kText);
  ASSERT_EQ(rig.Attach(), 0) << rig.Log();
  TParametersMF set;
  rig.Fill(set, 100000, 1, 2, 1);
  set.Options.crcMode = 1;
  MeasurePlan(rig, set, 6);
  if (HasFatalFailure()) return;
  TZD49& d = rig.device;
  int end = 0;  // one past the last section's gap
  for (int i = 0; i < d.Table.Count; ++i) end += d.Table.Sections[i].Length + d.GapPoints(i, 1);
  const int last = end - d.GapPoints(d.Table.Count - 1, 1) - 1;  // the last stored point
  std::vector<std::uint32_t> v(static_cast<std::size_t>(end + 40), 0xDEAD);
  ASSERT_EQ(d.LoadBlock(0, 1, end + 40, 0, v.data(), 0), 1) << rig.Log();
  const TZdSection& s = d.Table.Sections[d.Table.Count - 1];
  const std::uint32_t lastValue = rig.sim.StoredSum(s.Code, s.Base + s.Length - 1);
  ASSERT_EQ(v[static_cast<std::size_t>(last)], lastValue);
  for (int k = last + 1; k < end + 40; ++k) EXPECT_EQ(v[static_cast<std::size_t>(k)], lastValue) << k;
}

// ---- a request outside the window ----

struct OutsideCase {
  const char* name;
  int sseMode;
  int start;  // from the window's end when fromEnd, else from the trace's first point
  bool fromEnd;
  int step;
  int count;
};
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class ZdOutsideWindow : public ::testing::TestWithParam<OutsideCase> {};

// A request with no point in the window reads no sum of its own: its values repeat the
// window's nearest value, the last whole step inside the window after it (the first point
// before it), as a read of that one value gives it.
TEST_P(ZdOutsideWindow, ValuesRepeatTheWindowsNearestValue) {
  const OutsideCase c = GetParam();
  ZdRig rig(107, kText);
  ASSERT_EQ(rig.Attach(), 0) << rig.Log();
  TParametersMF set;
  rig.Fill(set, 100000, 1, 2, 1);
  set.Options.crcMode = 1;
  set.Options.sseMode = static_cast<std::uint32_t>(c.sseMode);
  MeasurePlan(rig, set, 6);
  if (HasFatalFailure()) return;
  TZD49& d = rig.device;
  const int W = d.WindowPoints;
  const int b = c.step;
  std::uint32_t full = 0, limit = 0;

  // The nearest value inside the window: one value at the last whole step that fits it
  // (scaled sums take one step more), or at the first point.
  const int nearest = c.fromEnd ? W - b * (c.sseMode ? 2 : 1) : 0;
  std::uint32_t expected = 0;
  ASSERT_EQ(d.ReadTrace(nearest, b, 1, &expected, &full, &limit), 1) << rig.Log();
  ASSERT_GT(expected, 0u);
  ASSERT_LT(expected, full);  // a value of the fibre, not the top of the scale

  const int a = c.fromEnd ? W + c.start : c.start;
  std::vector<std::uint32_t> v(static_cast<std::size_t>(c.count), 0);
  ASSERT_EQ(d.ReadTrace(a, b, c.count, v.data(), &full, &limit), 1) << rig.Log();
  EXPECT_EQ(d.ErrorByte(), 0);
  for (int k = 0; k < c.count; ++k) EXPECT_EQ(v[static_cast<std::size_t>(k)], expected) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZdOutsideWindow,
    ::testing::Values(
        // The live view's high part: one value at the window's last steps, where scaled sums
        // reach one step past the window.
        OutsideCase{"LastStepScaled", 1, -16, true, 16, 1},
        OutsideCase{"PastTheEndScaled", 1, 100, true, 16, 10},
        OutsideCase{"PastTheEnd", 0, 100, true, 16, 10},
        OutsideCase{"PastTheEndStep1", 0, 0, true, 1, 5},
        // Wholly before the trace's first point.
        OutsideCase{"BeforeTheStart", 0, -200, false, 16, 3}),
    [](const auto& info) { return std::string(info.param.name); });


// ---- through the measurement steps ----

// The reported set-ups, through the module's step protocol as the measurement thread runs
// it: the instrument's model file says NumOvl=3 and lsT=96; Serial 2, Takt 2, a 489400 ns
// range, 115200 baud with the port's own pieces of 64 points. Every point of the trace the
// step leaves holds a level of the fibre (the signal covers the whole window), none the top
// of the scale (0 dB): neither the final whole trace (mode 5), one of whose pieces lies in the
// gap after the first section, nor the live view (mode 3) of a window that ends a step or two
// before the window's end with scaled sums, whose high part then lies past the window.
struct StepCase {
  const char* name;
  std::int8_t mode;
  double viewStart, viewEnd;
  int sseMode;
  bool averaged;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ZdStepTrace : public ::testing::TestWithParam<StepCase> {};

TEST_P(ZdStepTrace, NoPointOfTheTraceIsAtTheTopOfTheScale) {
  const StepCase c = GetParam();
  ZdRig rig(107, kText);
  ASSERT_EQ(rig.Attach(), 0) << rig.Log();
  const std::string model = rig.dir.File("model.ini");
  std::ofstream(model) << "[Model]\r\nNumOvl=3\r\nlsT=96\r\n";
  ASSERT_TRUE(rig.device.LoadModelSettings(model.c_str()));
  ASSERT_EQ(rig.device.lsT, 96);
  rig.sim.lsT = 96;
  rig.sim.Signal.assign(60000, 0.0);
  for (std::size_t k = 0; k < rig.sim.Signal.size(); ++k)
    rig.sim.Signal[k] = 0.7 - 0.5 * static_cast<double>(k) / static_cast<double>(rig.sim.Signal.size());
  rig.port.Rate = 115200;
  rig.port.BlockSize = 0;
  TParametersMF set;
  rig.Fill(set, 489400, 2, 2, 1);
  set.AVR = 4;
  set.ScaleAVR = 30;
  set.Options.crcMode = 1;
  set.Options.sseMode = static_cast<std::uint32_t>(c.sseMode);
  const std::string path = rig.dir.File("meas.ini");
  ASSERT_EQ(set.WriteFile(path.c_str()), 0);
  std::strncpy(rig.device.Record.MeasFile, path.c_str(), sizeof rig.device.Record.MeasFile - 1);

  TSorData trace;
  TRangeView view;
  view.Mode = c.mode;
  view.ViewStart = c.viewStart;
  view.ViewEnd = c.viewEnd;
  view.PointCount = 500;
  ASSERT_EQ(rig.device.InitMeasure(&trace, c.averaged ? 1 : 0), 0) << rig.Log();
  int state = 1, steps = 0, withPoints = 0;
  for (; steps < 200 && state != 7; ++steps) {
    ASSERT_EQ(rig.device.MeasStep(&trace, &view, &state), 0) << rig.Log();
    const int n = trace.DataPts ? trace.DataPts->TNDP : 0;
    if (n == 0) continue;
    ++withPoints;
    int top = 0, first = -1;
    for (int i = 0; i < n; ++i)
      if (trace.DataPts->GetLevel(i) == 0.0) {
        ++top;
        if (first < 0) first = i;
      }
    ASSERT_EQ(top, 0) << "step " << steps << ": " << top << " of " << n << " points at the top of the scale, the first "
                      << first;
    if (!c.averaged && withPoints >= 3) break;  // a few refreshes of the live view
  }
  EXPECT_GT(withPoints, 0) << "no step brought points";
  if (c.averaged) { EXPECT_EQ(state, 7); }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZdStepTrace,
    ::testing::Values(StepCase{"FinalWholeTrace", TRangeView::kFull, 0, 0, 0, true},
                      // With this unit's time base the window holds 23998 points and the outer
                      // parts take steps of 48: a view ending at 478250 or 478500 ns leaves a
                      // high part of a step or two, and scaled sums reach a step further, past
                      // the window. A view to the range's end leaves no high part.
                      StepCase{"LiveWindowEndingTwoStepsBeforeTheEnd", TRangeView::kWindow, 100000, 478250, 1, false},
                      StepCase{"LiveWindowEndingOneStepBeforeTheEnd", TRangeView::kWindow, 100000, 478500, 1, false},
                      StepCase{"LiveWindowToTheEnd", TRangeView::kWindow, 100000, 489400, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
