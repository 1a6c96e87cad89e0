// The event table an analysis writes from its segment list, the launch event, the summary
// values, and the two passes run on the caller's trace afterwards (event links rebuilt,
// events recalculated from their markers). Segment lists are made by hand here, so these
// tests do not depend on the event search.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"
#include "trace/TrcCalc.h"

using analysis_test::Link;
using analysis_test::MakeFibre;

namespace {

TEventLine* Segment(double start, double end, double startLevel, double endLevel, double loss, double peakLevel,
                    double peakDistance) {
  auto* s = new TEventLine();
  s->start = start;
  s->end = end;
  s->startLevel = startLevel;
  s->endLevel = endLevel;
  s->loss = loss;
  s->peakLevel = peakLevel;
  s->peakDistance = peakDistance;
  return s;
}

int32_t Pos(const TSorData* t, double km) { return SorTrunc(t->DistanceToTime(km)); }

// A 10 km fibre and an analysis object holding a hand-made result on it: a saturated
// reflection at 3 km, a reflective connector at 6 km, the end at 10 km.
struct EventTable : ::testing::Test {
  void SetUp() override {
    trace = MakeFibre(Link());
    a.trace = trace.get();
    a.pointCount = trace->FxdParams->GetPointCount();
    a.lines->Add(Segment(0.05, 3.0, -5.01, -5.6, 0.3, -0.1, 3.0));
    a.lines->Add(Segment(3.1, 6.0, -5.92, -6.5, 0.5, -3.0, 6.004));
    a.lines->Add(Segment(6.1, 10.0, -7.0, -7.78, 20.0, -7.77, 10.0));
    a.launchPeakLevel = -1.0;
    a.launchPeakPosition = trace->DistanceToTime(0.01);
    a.launchLevel = -5.0;
    a.endPeakLevel = -7.77;
    a.endLevel = -7.78;
    a.totalLoss = 2.78;
    a.searchEnd = 10.0;
  }
  const TSorBlockKeyEvents1E* Event(int i) const { return trace->KeyEvents->events.Get(i); }

  std::unique_ptr<TSorData> trace;
  TAuto a;
};

TEST_F(EventTable, ThreeSegmentsWithTheLaunchGiveFourEvents) {
  a.BuildEventTable(1);
  const TSorData* t = trace.get();
  ASSERT_EQ(t->KeyEvents->TNKE, 4);
  ASSERT_EQ(t->KeyEvents->events.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    std::string code = Event(i)->EC.c_str();
    SCOPED_TRACE("event " + std::to_string(i) + " " + code);
    EXPECT_EQ(Event(i)->EN, i + 1);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_NE(std::string("012").find(code[0]), std::string::npos);
    EXPECT_EQ(code.substr(1), i < 3 ? "F9999" : "E9999");
    EXPECT_EQ(std::string(Event(i)->LMT.c_str()), "LS");
    EXPECT_EQ(Event(i)->CMT.Length(), 0);  // the analysis's comment, empty
  }
  // Launch reflection '1'; the reflection at 3 km reached the saturation level: '2'; the
  // connector '1'; the end into noise shows no peak: '0'.
  EXPECT_EQ(std::string(Event(0)->EC.c_str()), "1F9999");
  EXPECT_EQ(std::string(Event(1)->EC.c_str()), "2F9999");
  EXPECT_EQ(std::string(Event(2)->EC.c_str()), "1F9999");
  EXPECT_EQ(std::string(Event(3)->EC.c_str()), "0E9999");
}

TEST_F(EventTable, LaunchEventMarkersAndReflectance) {
  a.BuildEventTable(1);
  const TSorData* t = trace.get();
  const TSorBlockKeyEvents1E* l = Event(0);
  EXPECT_EQ(l->EPT, 0);
  EXPECT_EQ(l->ML[0], 0);
  EXPECT_EQ(l->ML[1], 0);
  EXPECT_EQ(l->ML[2], Pos(t, 0.05));
  EXPECT_EQ(l->ML[3], Pos(t, 3.0));
  EXPECT_EQ(l->ML[4], SorTrunc(a.launchPeakPosition));
  EXPECT_EQ(l->ACI, 0);
  EXPECT_EQ(l->EL, 0);
  // The launch reflection stands on the launch level carried one pulse along the first line.
  const double slope = (-5.01 - -5.6) / (3.0 - 0.05);
  const double d = t->TimeToDistance(NsToTime(100));
  const double r = EventReflectance(trace.get(), 0, -1.0 - (-5.0 - slope * d));
  EXPECT_EQ(l->ER, SorTrunc(r * 1000));
}

TEST_F(EventTable, SegmentEventsCarryMarkersSlopeAndLoss) {
  a.BuildEventTable(1);
  const TSorData* t = trace.get();
  struct Expect {
    double start, end, nextStart, nextEnd, peak, slope, loss;
  };
  const Expect e[2] = {{0.05, 3.0, 3.1, 6.0, 3.0, (-5.01 - -5.6) / 2.95, 0.3},
                       {3.1, 6.0, 6.1, 10.0, 6.004, (-5.92 - -6.5) / 2.9, 0.5}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("event " + std::to_string(i + 1));
    const TSorBlockKeyEvents1E* k = Event(i + 1);
    EXPECT_EQ(k->ML[0], Pos(t, e[i].start));
    EXPECT_EQ(k->ML[1], Pos(t, e[i].end));
    EXPECT_EQ(k->EPT, k->ML[1]);
    EXPECT_EQ(k->ML[2], Pos(t, e[i].nextStart));
    EXPECT_EQ(k->ML[3], Pos(t, e[i].nextEnd));
    EXPECT_EQ(k->ML[4], Pos(t, e[i].peak));
    EXPECT_EQ(k->ACI, SorTrunc(e[i].slope * 1000));
    EXPECT_EQ(k->EL, SorTrunc(e[i].loss * 1000));
  }
  // Reflectance from the stretch's own peak over its end level.
  EXPECT_EQ(Event(2)->ER, SorTrunc(EventReflectance(trace.get(), Event(2)->EPT, -3.0 - -6.5) * 1000));
  EXPECT_EQ(Event(1)->ER, SorTrunc(EventReflectance(trace.get(), Event(1)->EPT, -0.1 - -5.6) * 1000));
}

TEST_F(EventTable, LastEventLinesStandOneAndTwoPulsesBeyondItAndSummary) {
  a.BuildEventTable(1);
  const TSorData* t = trace.get();
  const TSorBlockKeyEvents1E* end = Event(3);
  const double pulse = NsToTime(100);
  EXPECT_EQ(end->EPT, Pos(t, 10.0));
  EXPECT_EQ(end->ML[2], SorTrunc(end->EPT + pulse));
  EXPECT_EQ(end->ML[3], SorTrunc(end->ML[2] + pulse));
  EXPECT_EQ(end->EL, 20000);
  // The end's reflectance from the end peak over the end level.
  EXPECT_EQ(end->ER, SorTrunc(EventReflectance(trace.get(), end->EPT, -7.77 - -7.78) * 1000));

  const TSorBlockKeyEvents* k = t->KeyEvents;
  EXPECT_EQ(k->EEL, 2780);
  EXPECT_EQ(k->ELMP1, SorTrunc(t->PointToTime(0)));
  EXPECT_EQ(k->ELMP2, Pos(t, 10.0));
  EXPECT_EQ(k->RLMP1, k->ELMP1);
  EXPECT_EQ(k->RLMP2, k->ELMP2);
  EXPECT_EQ(k->ORL, static_cast<uint16_t>(SorTrunc(TraceOrl(t, k->ELMP1, k->ELMP2) * 1000)));
  EXPECT_GT(k->ORL, 0);
}

TEST_F(EventTable, TheRunThresholdsGoIntoTheWorkingTrace) {
  a.th.THLoss = 0.35;
  a.th.THRef = -52.5;
  a.th.THEnd = 4.25;
  a.th.dBkm = 0.4;
  a.BuildEventTable(1);
  EXPECT_EQ(trace->FxdParams->LT, 350);
  EXPECT_EQ(trace->FxdParams->RT, 52500);
  EXPECT_EQ(trace->FxdParams->ET, 4250);
  EXPECT_EQ(trace->XKMParams->CT, 400);
}

// The fibre ends ('E') exactly when the loss of the last stretch reaches THEnd; a smaller loss
// is an open end ('O').
TEST_F(EventTable, EndTypeByTheLastLossAgainstTHEnd) {
  struct Case {
    double loss, thEnd;
    char type;
  };
  const Case cases[] = {{6.0, 6.0, 'E'}, {5.999, 6.0, 'O'}, {25.0, 6.0, 'E'}, {0.5, 1.0, 'O'}, {1.0, 1.0, 'E'}};
  for (const Case& c : cases) {
    SCOPED_TRACE("loss " + std::to_string(c.loss) + " THEnd " + std::to_string(c.thEnd));
    a.th.THEnd = c.thEnd;
    a.lines->Get(2)->loss = c.loss;
    a.BuildEventTable(1);
    ASSERT_EQ(trace->KeyEvents->TNKE, 4);
    EXPECT_EQ(Event(3)->EC.c_str()[1], c.type);
    EXPECT_EQ(std::string(Event(3)->EC.c_str() + 2), "9999");
  }
}

TEST_F(EventTable, EmptySegmentListLeavesTheTableAsItWas) {
  a.BuildEventTable(1);
  const int32_t eel = trace->KeyEvents->EEL;
  const int32_t first = Event(1)->EPT;
  a.lines->Clear();
  for (int launch : {1, 0}) {
    a.BuildEventTable(launch);
    EXPECT_EQ(trace->KeyEvents->TNKE, 4);
    EXPECT_EQ(trace->KeyEvents->EEL, eel);
    EXPECT_EQ(Event(1)->EPT, first);
  }
}

// Without the launch flag the table is kept and the events found join it in position order,
// numbered 1..n in that order.
TEST_F(EventTable, WithoutLaunchTheEventsJoinTheTableInPositionOrder) {
  TSorBlockKeyEvents* k = trace->KeyEvents;
  auto* user = new TSorBlockKeyEvents1E();
  user->EPT = Pos(trace.get(), 4.5);
  user->EC = "0A9999";
  user->CMT = "user";
  k->events.Add(user);
  k->TNKE = 1;
  a.BuildEventTable(0);
  ASSERT_EQ(k->TNKE, 4);
  ASSERT_EQ(k->events.Count(), 4);
  EXPECT_EQ(Event(0)->EPT, Pos(trace.get(), 3.0));
  EXPECT_EQ(std::string(Event(1)->CMT.c_str()), "user");
  EXPECT_EQ(Event(2)->EPT, Pos(trace.get(), 6.0));
  EXPECT_EQ(Event(3)->EPT, Pos(trace.get(), 10.0));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Event(i)->EN, i + 1);
  // No launch event was made: the first event is the first stretch's.
  EXPECT_EQ(std::string(Event(0)->EC.c_str()).substr(1), "F9999");
  EXPECT_EQ(Event(0)->ML[0], Pos(trace.get(), 0.05));
}

// Values beyond a 16-bit field are held at its ends instead of wrapping to the other sign.
TEST_F(EventTable, SteepOrDeepValuesAreHeldInTheirFields) {
  a.lines->Get(0)->endLevel = -60.0;  // 55 dB over 2.95 km: 18.6 dB/km, fits
  a.lines->Get(1)->startLevel = 0;
  a.lines->Get(1)->end = 3.2;  // 6.5 dB over 0.1 km: 65 dB/km, does not
  a.lines->Get(2)->loss = 40.0;
  a.BuildEventTable(1);
  EXPECT_EQ(Event(1)->ACI, SorTrunc((-5.01 - -60.0) / 2.95 * 1000));
  EXPECT_EQ(Event(2)->ACI, INT16_MAX);
  EXPECT_EQ(Event(3)->EL, INT16_MAX);
}

// The type character from the reflectance and the peak: '0' below THRef, '1' at or above,
// '2' when the peak also reaches RefSat. The code is replaced whole.
TEST_F(EventTable, SetReflectanceTypes) {
  struct Case {
    double peak, base, thRef;
    const char* code;
  };
  const Case cases[] = {
      {-6.99, -7.0, -60, "0"},   // a bump of 0.01 dB: far below -60 dB
      {-3.0, -7.0, -60, "1"},    // 4 dB at 100 ns: about -53 dB
      {-3.0, -7.0, -40, "0"},    // the same below a stricter threshold
      {-0.2, -7.0, -60, "2"},    // reaches the saturation level
      {-0.3, -7.0, -60, "1"},    // just below it
      {-0.1, -0.05, -60, "0"},   // at the top, but no height: not a reflection
  };
  TSorBlockKeyEvents1E e;
  e.EPT = Pos(trace.get(), 5.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " peak " + std::to_string(c.peak) + " thRef " + std::to_string(c.thRef));
    e.EC = "1F9999";
    a.th.THRef = c.thRef;
    a.SetReflectance(&e, c.peak, c.base);
    EXPECT_EQ(std::string(e.EC.c_str()), c.code);
    EXPECT_EQ(e.ER, SorTrunc(EventReflectance(trace.get(), e.EPT, c.peak - c.base) * 1000));
  }
  // On another trace when one is given; with neither, nothing is touched.
  auto other = MakeFibre(Link());
  other->FxdParams->BC = 700;
  a.th.THRef = -60;
  a.SetReflectance(&e, -3.0, -7.0, other.get());
  EXPECT_EQ(e.ER, SorTrunc(EventReflectance(other.get(), e.EPT, 4.0) * 1000));
  a.trace = nullptr;
  e.EC = "keep";
  a.SetReflectance(&e, -3.0, -7.0);
  EXPECT_EQ(std::string(e.EC.c_str()), "keep");
}

// ---- after the write-back ----

// A trace with three events, two monitoring levels with a distinct set per event, monitoring
// results in use, and landmarks tied to events 1 and 3 plus one tied to none.
std::unique_ptr<TSorData> LinkedTrace() {
  auto t = MakeFibre(Link());
  const double at[3] = {0, 3.0, 10.0};
  const char* codes[3] = {"1F9999", "0F9999", "0E9999"};
  for (int i = 0; i < 3; ++i) {
    auto* e = new TSorBlockKeyEvents1E();
    e->EN = 7;  // out of step on purpose
    e->EPT = Pos(t.get(), at[i]);
    e->EC = codes[i];
    t->KeyEvents->events.Add(e);
  }
  t->KeyEvents->TNKE = 3;
  for (int l = 0; l < 2; ++l) {
    auto* level = new TRFTSLevel();
    level->DefaultSet.Thresholds[0].AbsoluteThreshold = 99;
    t->RFTSParams->Levels.Add(level);
    for (int i = 0; i < 3; ++i) {
      auto* set = new TThresholdsRFTSSet();
      set->Thresholds[0].AbsoluteThreshold = static_cast<uint16_t>(10 * l + i);
      level->InsertEventSet(set, i);
    }
  }
  t->RFTSParams->TNL = 2;
  t->RFTSEvents->LevelName = "level 0";
  for (int i = 0; i < 3; ++i) {
    auto* m = new TSorBlockRFTSEvents1E();
    m->Flags = static_cast<uint16_t>(i + 1);
    t->RFTSEvents->InsertEvent(m, i);
  }
  for (int ren : {1, 3, 0}) {
    auto* lm = new TSorBlockLinkParamLandmark();
    lm->REN = static_cast<int16_t>(ren);
    t->LnkParams->landmarks.Add(lm);
  }
  t->LnkParams->TNL = 3;
  return t;
}

TEST(EventTableAfterWriteBack, RebuildGivesDefaultEntriesPerEventAndNoLandmarkTies) {
  auto t = LinkedTrace();
  TAuto::RebuildEventLinks(t.get());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t->KeyEvents->events.Get(i)->EN, i + 1);
  for (int l = 0; l < 2; ++l) {
    const TRFTSLevel* level = t->RFTSParams->Levels.Get(l);
    ASSERT_EQ(level->Sets.Count(), 3);
    EXPECT_EQ(level->TNTS, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(level->Sets.Get(i)->Thresholds[0].AbsoluteThreshold, 99);
  }
  ASSERT_EQ(t->RFTSEvents->Events.Count(), 3);
  EXPECT_EQ(t->RFTSEvents->TNRFTSE, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t->RFTSEvents->Events.Get(i)->Flags, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(t->LnkParams->landmarks.Get(k)->REN, 0);
}

TEST(EventTableAfterWriteBack, MonitoringResultsNotInUseStayEmpty) {
  auto t = LinkedTrace();
  t->RFTSEvents->ClearEvents();
  t->RFTSEvents->LevelName = "";
  TAuto::RebuildEventLinks(t.get());
  EXPECT_EQ(t->RFTSEvents->Events.Count(), 0);
  EXPECT_EQ(t->RFTSParams->Levels.Get(0)->Sets.Count(), 3);
}

// Every event but the first is recalculated from its markers on the trace; the first stays
// as built.
TEST(EventTableAfterWriteBack, RecalculationLeavesTheFirstEventAsBuilt) {
  TFibreDescription d = Link();
  d.events.push_back({4.0, 0.5, -45});
  auto t = MakeFibre(d);
  auto expected = MakeFibre(d);
  for (TSorData* s : {t.get(), expected.get()}) {
    const double km[3][5] = {{0, 0, 0.05, 3.9, 0.01}, {0.05, 4.0, 4.1, 9.9, 0}, {4.1, 10.0, 0, 0, 0}};
    const char* codes[3] = {"1F9999", "0F9999", "0E9999"};
    for (int i = 0; i < 3; ++i) {
      auto* e = new TSorBlockKeyEvents1E();
      for (int m = 0; m < 5; ++m) e->ML[m] = Pos(s, km[i][m]);
      e->EPT = e->ML[1];
      e->ER = -12345;  // a stale value the recalculation replaces
      e->EC = codes[i];
      s->KeyEvents->events.Add(e);
    }
    s->KeyEvents->TNKE = 3;
  }
  for (int i = 1; i < 3; ++i) RecalcEvent(expected.get(), expected->KeyEvents->events.Get(i));
  TAuto::RecalculateKeyEvents(t.get());
  EXPECT_EQ(t->KeyEvents->events.Get(0)->ER, -12345);
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    const TSorBlockKeyEvents1E* got = t->KeyEvents->events.Get(i);
    const TSorBlockKeyEvents1E* want = expected->KeyEvents->events.Get(i);
    EXPECT_NE(got->ER, -12345);
    EXPECT_EQ(got->ER, want->ER);
    EXPECT_EQ(got->EL, want->EL);
    EXPECT_EQ(got->ACI, want->ACI);
    EXPECT_EQ(std::string(got->EC.c_str()), std::string(want->EC.c_str()));
    for (int m = 0; m < 5; ++m) EXPECT_EQ(got->ML[m], want->ML[m]);
  }
  EXPECT_EQ(t->KeyEvents->EEL, expected->KeyEvents->EEL);
  EXPECT_EQ(t->KeyEvents->ORL, expected->KeyEvents->ORL);
  // The connector's loss as the markers measure it: about its 0.5 dB.
  EXPECT_NEAR(t->KeyEvents->events.Get(1)->GetLoss(), 0.5, 0.05);
}

}  // namespace
