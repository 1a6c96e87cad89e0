// Completion of an existing event table from an analysed copy of the trace. The analysed copy
// is made by hand here (its event table is what an analysis would have written), so the
// matching rules are checked without the event search.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "modules/analysis/AutoCalc.h"
#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"

using analysis_test::Link;
using analysis_test::MakeFibre;

namespace {

int32_t Pos(const TSorData* t, double km) { return SorTrunc(t->DistanceToTime(km)); }

TSorBlockKeyEvents1E* AddEvent(TSorData* t, int32_t ept, const char* code) {
  auto* e = new TSorBlockKeyEvents1E();
  e->EPT = ept;
  e->EC = code;
  t->KeyEvents->events.Add(e);
  t->KeyEvents->TNKE = static_cast<int16_t>(t->KeyEvents->events.Count());
  return e;
}

void SetMarkers(TSorBlockKeyEvents1E* e, const TSorData* t, double m0, double m1, double m2, double m3, double m4) {
  const double km[5] = {m0, m1, m2, m3, m4};
  for (int m = 0; m < 5; ++m) e->ML[m] = Pos(t, km[m]);
}

// A 10 km fibre with a splice at 4 km and a connector at 7 km, the caller's trace of it with an
// empty table, and an analysed copy whose table holds launch, splice, connector and end.
struct Completion : ::testing::Test {
  void SetUp() override {
    TFibreDescription d = Link();
    d.events.push_back({4.0, 0.3, 0});
    d.events.push_back({7.0, 0.5, -45});
    trace = MakeFibre(d);
    auto* c = new TSorData();
    c->Assign(*trace);
    SetMarkers(AddEvent(c, 0, "1F9999"), c, 0, 0, 0.05, 3.9, 0.001);
    SetMarkers(AddEvent(c, Pos(c, 4.0), "0F9999"), c, 0.05, 4.0, 4.1, 6.9, 4.0);
    SetMarkers(AddEvent(c, Pos(c, 7.0), "1F9999"), c, 4.1, 7.0, 7.1, 9.9, 7.004);
    SetMarkers(AddEvent(c, Pos(c, 10.0), "0E9999"), c, 7.1, 10.0, 10.02, 10.04, 10.0);
    for (int i = 1; i < 4; ++i) c->KeyEvents->events.Get(i)->ACI = static_cast<int16_t>(190 + i);
    a.analysed = c;
    pulse = NsToTime(100);
  }
  void TearDown() override {
    delete a.analysed;
    a.analysed = nullptr;
  }
  const TSorBlockKeyEvents1E* Found(int i) const { return a.analysed->KeyEvents->events.Get(i); }

  std::unique_ptr<TSorData> trace;
  TAuto a;
  double pulse = 0;
};

// Less than one pulse length from an event found, on either side: that event's five markers
// unchanged; the event's own attenuation stays when it has one. Also for the last event found.
TEST_F(Completion, NearAnEventFoundTakesItsMarkers) {
  struct Case {
    int found;
    int32_t offset;
    int16_t aci;
    int16_t wantAci;
  };
  const int32_t p = static_cast<int32_t>(pulse);
  const Case cases[] = {{2, 0, 0, 192},      {2, p - 1, 0, 192}, {2, -(p - 1), 123, 123}, {2, 100, 123, 123},
                        {1, -(p - 1), 0, 191}, {3, -(p - 1), 0, 193}, {3, p - 1, 0, 193}, {0, p - 1, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("event found " + std::to_string(c.found) + " offset " + std::to_string(c.offset));
    trace->KeyEvents->events.Clear();
    TSorBlockKeyEvents1E* e = AddEvent(trace.get(), Found(c.found)->EPT + c.offset, "0F9999");
    e->ACI = c.aci;
    EXPECT_EQ(a.CompleteEventAt(trace.get(), 0), 1);
    for (int m = 0; m < 5; ++m) EXPECT_EQ(e->ML[m], Found(c.found)->ML[m]) << "marker " << m;
    EXPECT_EQ(e->ACI, c.wantAci);
  }
}

// Between two events found: the line before runs from where the previous stretch began to the
// event, the line after from one pulse beyond it to the next event found; the attenuation from
// the line fitted before it.
TEST_F(Completion, BetweenEventsFoundGetsLinesAroundIt) {
  TSorBlockKeyEvents1E* e = AddEvent(trace.get(), Pos(trace.get(), 5.5), "0F9999");
  EXPECT_EQ(a.CompleteEventAt(trace.get(), 0), 1);
  EXPECT_EQ(e->ML[0], Found(1)->ML[2]);
  EXPECT_EQ(e->ML[1], e->EPT);
  EXPECT_EQ(e->ML[2], SorTrunc(e->EPT + pulse));
  EXPECT_EQ(e->ML[3], Found(2)->EPT);
  EXPECT_EQ(e->ML[4], 0);
  double l0 = 0, l1 = 0;
  LineEndLevels(a.analysed, e->ML[0], e->ML[1], l0, l1);
  const double km = a.analysed->TimeToDistance(e->ML[1]) - a.analysed->TimeToDistance(e->ML[0]);
  EXPECT_EQ(e->ACI, SorTrunc((l0 - l1) / km * 1000));
  EXPECT_NEAR(e->ACI, 200, 5);  // the fibre's 0.2 dB/km
}

TEST_F(Completion, AnswersForEventsItCannotComplete) {
  TSorBlockKeyEvents1E* marked = AddEvent(trace.get(), Pos(trace.get(), 5.0), "0F9999");
  marked->ML[3] = 77;
  TSorBlockKeyEvents1E* marked1 = AddEvent(trace.get(), Pos(trace.get(), 5.5), "0F9999");
  marked1->ML[1] = 88;
  AddEvent(trace.get(), Pos(trace.get(), 10.0) + 2 * static_cast<int32_t>(pulse), "0E9999");  // past every event found
  EXPECT_EQ(a.CompleteEventAt(trace.get(), 0), -1);
  EXPECT_EQ(a.CompleteEventAt(trace.get(), 1), -1);
  EXPECT_EQ(marked->ML[0], 0);
  EXPECT_EQ(marked1->ML[3], 0);
  EXPECT_EQ(a.CompleteEventAt(trace.get(), 2), 0);
  EXPECT_EQ(a.CompleteEventAt(trace.get(), 3), 0);      // beyond the table
  EXPECT_EQ(a.CompleteEventAt(trace.get(), 1000), 0);
  EXPECT_EQ(a.CompleteEventAt(nullptr, 0), 0);
}

TEST_F(Completion, AnAnalysisWithFewerThanTwoEventsCompletesNothing) {
  a.analysed->KeyEvents->events.Resize(1);
  a.analysed->KeyEvents->TNKE = 1;
  TSorBlockKeyEvents1E* e = AddEvent(trace.get(), 0, "1F9999");
  EXPECT_EQ(a.CompleteEventAt(trace.get(), 0), 0);
  for (int m : e->ML) EXPECT_EQ(m, 0);
}

TEST_F(Completion, NegativeIndexCompletesEveryEvent) {
  TSorBlockKeyEvents1E* near = AddEvent(trace.get(), Pos(trace.get(), 4.0) + 10, "0F9999");
  TSorBlockKeyEvents1E* between = AddEvent(trace.get(), Pos(trace.get(), 8.0), "0F9999");
  TSorBlockKeyEvents1E* marked = AddEvent(trace.get(), Pos(trace.get(), 9.0), "0F9999");
  marked->ML[1] = 5;
  EXPECT_EQ(a.CompleteEventAt(trace.get(), -1), 1);
  EXPECT_EQ(near->ML[1], Found(1)->ML[1]);
  EXPECT_EQ(between->ML[3], Found(3)->EPT);
  EXPECT_EQ(marked->ML[1], 5);
  EXPECT_EQ(marked->ML[0], 0);
}

// A table that already ends the fibre, every event with its markers, the first at the start:
// nothing to analyse, nothing to add.
TEST_F(Completion, CompleteTableRunsNoAnalysisWhenNothingIsMissing) {
  TSorBlockKeyEvents1E* l = AddEvent(trace.get(), 0, "1F9999");
  l->ML[3] = Pos(trace.get(), 3.9);
  SetMarkers(AddEvent(trace.get(), Pos(trace.get(), 4.0), "0F9999"), trace.get(), 0.05, 4.0, 4.1, 9.9, 4.0);
  SetMarkers(AddEvent(trace.get(), Pos(trace.get(), 10.0), "0E9999"), trace.get(), 4.1, 10.0, 10.02, 10.04, 10.0);
  TSorData before;
  before.Assign(*trace);
  delete a.analysed;
  a.analysed = nullptr;
  EXPECT_EQ(a.CompleteEventTable(trace.get()), 1);
  EXPECT_EQ(a.runs, 0);
  EXPECT_EQ(a.analysed, nullptr);
  ASSERT_EQ(trace->KeyEvents->TNKE, 3);
  for (int i = 0; i < 3; ++i)
    for (int m = 0; m < 5; ++m)
      EXPECT_EQ(trace->KeyEvents->events.Get(i)->ML[m], before.KeyEvents->events.Get(i)->ML[m]);
  EXPECT_EQ(std::string(trace->SupParams->SR.c_str()), std::string(before.SupParams->SR.c_str()));
}

}  // namespace
