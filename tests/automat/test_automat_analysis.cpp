// What the analysis services write into the caller's trace, called through automat.so on
// synthetic fibres with known events: the key events of service 2 and their survival through
// a SOR file, the analysis tag, a trace shown smoothed, the completion services 5 and 6, and
// traces on which the search gives up.
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "core/sor/TSorFile.h"
#include "tests/automat/AutomatHost.h"
#include "trace/TSorFilter.h"
#include "trace/TrcCalc.h"

using namespace automat_test;

namespace {

// The analysis's thresholds file is never the one of a developer's program folder.
struct Automat : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(host.Load(folder.path)) << host.error; }

  double Km(const TSorData* t, int32_t ept) const { return t->TimeToDistance(ept); }
  const TSorBlockKeyEvents1E* Event(const TSorData* t, int i) const { return t->KeyEvents->events.Get(i); }

  ProgramFolder folder;
  AutomatHost host;
};

// Every event numbered in list order and in position order; one entry per event in the
// monitoring blocks when they are in use.
void ExpectOrderedTable(const TSorData* t) {
  const TSorBlockKeyEvents* k = t->KeyEvents;
  ASSERT_EQ(k->events.Count(), k->TNKE);
  for (int i = 0; i < k->TNKE; ++i) {
    EXPECT_EQ(k->events.Get(i)->EN, i + 1);
    if (i > 0) {
      EXPECT_LE(k->events.Get(i - 1)->EPT, k->events.Get(i)->EPT) << "event " << i;
    }
  }
}

// ---- service 2 on synthetic fibres ----

struct Fibre {
  const char* name;
  TFibreDescription d;
};

std::vector<Fibre> Fibres() {
  std::vector<Fibre> f;
  for (uint32_t seed : {1u, 2u, 3u}) {
    TFibreDescription d = StandardLink();
    d.seed = seed;
    f.push_back({"noise seed", d});
  }
  TFibreDescription quiet = StandardLink();
  quiet.noise = false;
  f.push_back({"no noise", quiet});
  TFibreDescription far = StandardLink();
  far.length = 20;
  far.seed = 7;
  far.events = {{6.0, 0.3, 0}, {12.0, 0.5, -45}};
  f.push_back({"20 km", far});
  return f;
}

// The launch event first, the splice, the connector, the end: codes with their reflection
// class, origin 'F' and end type, positions within two pulse widths, losses and reflectance
// within a tolerance of what the fibre holds.
TEST_F(Automat, Service2WritesTheEventsOfTheFibre) {
  for (const Fibre& f : Fibres()) {
    SCOPED_TRACE(std::string(f.name) + " " + std::to_string(f.d.seed));
    TFibreLevels levels;
    auto t = FibreTrace(f.d, &levels);
    ASSERT_EQ(host.Service(2, t.get()), 1);
    ExpectOrderedTable(t.get());
    const TSorBlockKeyEvents* k = t->KeyEvents;
    ASSERT_EQ(k->TNKE, 4);
    const double tolerance = 2 * t->TimeToDistance(NsToTime(f.d.pulseWidth));

    const TSorBlockKeyEvents1E* launch = Event(t.get(), 0);
    EXPECT_EQ(launch->EPT, 0);
    EXPECT_EQ(Code(launch), "0F9999");  // the model has no launch reflection
    EXPECT_EQ(std::string(launch->LMT.c_str()), "LS");

    const TSorBlockKeyEvents1E* splice = Event(t.get(), 1);
    EXPECT_NEAR(Km(t.get(), splice->EPT), f.d.events[0].position, tolerance);
    EXPECT_EQ(Code(splice), "0F9999");
    EXPECT_NEAR(splice->GetLoss(), 0.3, 0.05);
    EXPECT_NEAR(splice->GetAttenuation(), 0.2, 0.02);

    const TSorBlockKeyEvents1E* connector = Event(t.get(), 2);
    EXPECT_NEAR(Km(t.get(), connector->EPT), f.d.events[1].position, tolerance);
    EXPECT_EQ(Code(connector), "1F9999");
    EXPECT_NEAR(connector->GetReflectance(), -45, 1.5);
    EXPECT_NEAR(connector->GetLoss(), 0.5, 0.1);

    const TSorBlockKeyEvents1E* end = Event(t.get(), 3);
    EXPECT_NEAR(Km(t.get(), end->EPT), f.d.length, tolerance);
    EXPECT_EQ(Code(end).substr(1), "E9999");
    EXPECT_EQ(std::string(end->LMT.c_str()), "LS");

    // Summary: the loss from the launch to the end, the end marker at the end event.
    EXPECT_NEAR(k->GetEndToEndLoss(), f.d.length * 0.2 + 0.8, 0.15);
    EXPECT_EQ(k->ELMP2, end->EPT);
    EXPECT_EQ(k->RLMP1, k->ELMP1);
    EXPECT_EQ(k->RLMP2, k->ELMP2);
  }
}

// A user offset moves the trace's zero to the launch connector: the same fibre analysed with
// one finds every event of the fibre without it, each shifted by the offset, with the same
// losses, reflectances and attenuations; the launch event stays at 0. The fibres of the table
// above, and 20 km with three events (a 0.3 dB splice, a 0.5 dB connector of -45 dB, 1 dB).
TEST_F(Automat, Service2WithAUserOffsetFindsTheEventsShiftedByIt) {
  std::vector<Fibre> fibres = Fibres();
  TFibreDescription three = StandardLink();
  three.length = 20;
  three.events = {{5.0, 0.3, 0}, {10.0, 0.5, -45}, {15.0, 1.0, 0}};
  fibres.push_back({"20 km, three events", three});
  for (const Fibre& f : fibres) {
    for (int32_t offset : {10000, 24641}) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(f.d.seed) + ", offset " + std::to_string(offset));
      auto plain = FibreTrace(f.d);
      auto shifted = FibreTrace(f.d);
      shifted->GenParams->UO = offset;
      ASSERT_EQ(host.Service(2, plain.get()), 1);
      ASSERT_EQ(host.Service(2, shifted.get()), 1);
      ExpectOrderedTable(shifted.get());
      const TSorBlockKeyEvents* a = plain->KeyEvents;
      const TSorBlockKeyEvents* b = shifted->KeyEvents;
      ASSERT_EQ(b->TNKE, a->TNKE);
      ASSERT_GE(a->TNKE, 3);
      EXPECT_EQ(Event(plain.get(), 0)->EPT, 0);
      EXPECT_EQ(Event(shifted.get(), 0)->EPT, 0);  // the launch connector
      for (int i = 0; i < a->TNKE; ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        const TSorBlockKeyEvents1E* x = Event(plain.get(), i);
        const TSorBlockKeyEvents1E* y = Event(shifted.get(), i);
        if (i > 0) {
          EXPECT_NEAR(y->EPT, x->EPT - offset, 1);
        }
        for (int m = 0; m < 5; ++m) {
          if (x->ML[m] != 0) {
            EXPECT_NEAR(y->ML[m], x->ML[m] - offset, 1) << "marker " << m;
          }
        }
        EXPECT_EQ(Code(y), Code(x));
        EXPECT_NEAR(y->EL, x->EL, 1);
        EXPECT_NEAR(y->ER, x->ER, 1);
        EXPECT_NEAR(y->ACI, x->ACI, 1);
      }
      EXPECT_NEAR(b->EEL, a->EEL, 1);
      EXPECT_NEAR(b->ORL, a->ORL, 1);
    }
  }
}

// The trace window's recalculation of an event (its loss, reflectance and peak from the levels
// at its markers) reads the same levels on a trace with a user offset, its events and markers
// shifted by the offset, as on the trace without it.
TEST_F(Automat, RecalculatedEventsReadTheLevelsAtTheirPlaceWithAUserOffset) {
  const int32_t offset = 10000;
  for (const Fibre& f : Fibres()) {
    SCOPED_TRACE(std::string(f.name) + " " + std::to_string(f.d.seed));
    auto plain = FibreTrace(f.d);
    ASSERT_EQ(host.Service(2, plain.get()), 1);
    auto shifted = FibreTrace(f.d);
    shifted->GenParams->UO = offset;
    shifted->KeyEvents->Assign(*plain->KeyEvents);
    const int n = plain->KeyEvents->TNKE;
    ASSERT_GE(n, 3);
    for (int i = 0; i < n; ++i) {
      TSorBlockKeyEvents1E* e = shifted->KeyEvents->events.Get(i);
      e->EPT -= offset;
      for (int32_t& m : e->ML)
        if (m != 0) m -= offset;  // 0: a marker not set
    }
    for (int i = 1; i < n; ++i) {
      SCOPED_TRACE("event " + std::to_string(i));
      TSorBlockKeyEvents1E* x = plain->KeyEvents->events.Get(i);
      TSorBlockKeyEvents1E* y = shifted->KeyEvents->events.Get(i);
      RecalcEvent(plain.get(), x);
      RecalcEvent(shifted.get(), y);
      EXPECT_NEAR(y->EL, x->EL, 1);
      EXPECT_NEAR(y->ER, x->ER, 1);
      EXPECT_NEAR(y->ML[4], x->ML[4] - (x->ML[4] != 0 ? offset : 0), 1);
      EXPECT_EQ(Code(y), Code(x));
    }
  }
}

// An end into a strong reflection: the receiver saturates, so the end is class '2'.
TEST_F(Automat, Service2EndIntoAReflection) {
  TFibreDescription d = StandardLink();
  d.endReflective = true;
  d.endReflectance = -14;
  auto t = FibreTrace(d);
  ASSERT_EQ(host.Service(2, t.get()), 1);
  ASSERT_EQ(t->KeyEvents->TNKE, 4);
  const TSorBlockKeyEvents1E* end = Event(t.get(), 3);
  EXPECT_NEAR(Km(t.get(), end->EPT), 10.0, 2 * t->TimeToDistance(NsToTime(100)));
  EXPECT_EQ(Code(end), "2E9999");
}

// Written to a SOR file and read back, the trace keeps every event and the summary.
TEST_F(Automat, Service2EventsSurviveASorFile) {
  auto t = FibreTrace(StandardLink());
  ASSERT_EQ(host.Service(2, t.get()), 1);
  const std::string path = folder.path + "/analysed.sor";
  ASSERT_EQ(t->SaveToFile(path.c_str(), "wb"), 0);
  TSorData back;
  TSorFile in(path.c_str(), "rb");
  back.Read(in);
  ASSERT_EQ(in.error, 0);
  const TSorBlockKeyEvents* a = t->KeyEvents;
  const TSorBlockKeyEvents* b = back.KeyEvents;
  ASSERT_EQ(b->TNKE, a->TNKE);
  for (int i = 0; i < a->TNKE; ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    const TSorBlockKeyEvents1E* x = a->events.Get(i);
    const TSorBlockKeyEvents1E* y = b->events.Get(i);
    EXPECT_EQ(y->EN, x->EN);
    EXPECT_EQ(y->EPT, x->EPT);
    EXPECT_EQ(y->ACI, x->ACI);
    EXPECT_EQ(y->EL, x->EL);
    EXPECT_EQ(y->ER, x->ER);
    EXPECT_EQ(Code(y), Code(x));
    EXPECT_EQ(std::string(y->LMT.c_str()), std::string(x->LMT.c_str()));
    for (int m = 0; m < 5; ++m) EXPECT_EQ(y->ML[m], x->ML[m]);
  }
  EXPECT_EQ(b->EEL, a->EEL);
  EXPECT_EQ(b->ORL, a->ORL);
  EXPECT_EQ(b->ELMP1, a->ELMP1);
  EXPECT_EQ(b->ELMP2, a->ELMP2);
  EXPECT_EQ(b->RLMP1, a->RLMP1);
  EXPECT_EQ(b->RLMP2, a->RLMP2);
  EXPECT_EQ(std::string(back.SupParams->SR.c_str()), std::string(t->SupParams->SR.c_str()));
}

// ---- the analysis tag ----

// The tag goes to the end of the supplier revision text; a tag already there (10 characters from
// the blank before "VA") is taken out first, so a second run leaves one tag.
TEST_F(Automat, TheAnalysisTagMovesToTheEnd) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"", " VA=070920"},
      {"2.31", "2.31 VA=070920"},
      {"2.31 VA=070920", "2.31 VA=070920"},
      {"2.31 VA=010101 build 7", "2.31 build 7 VA=070920"},
      {"x VA", "x VA=070920"},  // a short tag: what there is of it goes
      {"VA=070920", "VA=070920 VA=070920"},  // without the blank it is not the tag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    auto t = FibreTrace(StandardLink());
    t->SupParams->SR = c.before;
    ASSERT_EQ(host.Service(2, t.get()), 1);
    EXPECT_EQ(std::string(t->SupParams->SR.c_str()), c.after);
    ASSERT_EQ(host.Service(2, t.get()), 1);
    EXPECT_EQ(std::string(t->SupParams->SR.c_str()), c.after);
  }
}

// ---- a trace shown smoothed ----

std::vector<uint8_t> BlockImage(TSorBlockDataPoints* b) {
  TSorFile m(nullptr, "m");
  b->revision = 200;
  b->WriteBody(m);
  return {m.Buffer(), m.Buffer() + m.BufferSize()};
}

// The search sees the unsmoothed points; the caller keeps its smoothed points, its unsmoothed
// ones and its filtered flag.
TEST_F(Automat, Service2OnASmoothedTraceAnalysesTheUnsmoothedPoints) {
  auto plain = FibreTrace(StandardLink());
  auto smoothed = FibreTrace(StandardLink());
  TSorFilter filter(smoothed.get());
  filter.Apply(5);
  ASSERT_NE(smoothed->UnsmoothedPts, nullptr);
  ASSERT_TRUE(smoothed->XKMParams->IsFiltered());
  const auto shown = BlockImage(smoothed->DataPts);
  const auto measured = BlockImage(smoothed->UnsmoothedPts);
  ASSERT_NE(shown, measured);

  ASSERT_EQ(host.Service(2, plain.get()), 1);
  ASSERT_EQ(host.Service(2, smoothed.get()), 1);
  EXPECT_EQ(BlockImage(smoothed->DataPts), shown);
  ASSERT_NE(smoothed->UnsmoothedPts, nullptr);
  EXPECT_EQ(BlockImage(smoothed->UnsmoothedPts), measured);
  EXPECT_TRUE(smoothed->XKMParams->IsFiltered());

  // The events were found on the same points: the same places, and the launch event (left as
  // the analysis built it) the same in every field. The others are recalculated on the
  // caller's points, which differ.
  ASSERT_EQ(smoothed->KeyEvents->TNKE, plain->KeyEvents->TNKE);
  for (int i = 0; i < plain->KeyEvents->TNKE; ++i) {
    EXPECT_EQ(Event(smoothed.get(), i)->EPT, Event(plain.get(), i)->EPT) << "event " << i;
    EXPECT_EQ(Event(smoothed.get(), i)->ML[0], Event(plain.get(), i)->ML[0]) << "event " << i;
  }
  const TSorBlockKeyEvents1E* a = Event(plain.get(), 0);
  const TSorBlockKeyEvents1E* b = Event(smoothed.get(), 0);
  EXPECT_EQ(b->ER, a->ER);
  EXPECT_EQ(Code(b), Code(a));
  for (int m = 0; m < 5; ++m) EXPECT_EQ(b->ML[m], a->ML[m]);
}

// ---- service 5: completing a table ----

// A trace without events: analysed itself (no launch event from the analysis), then a launch
// event put first because the first event lies beyond point 10.
TEST_F(Automat, Service5OnATraceWithoutEventsAddsTheLaunchEvent) {
  auto t = FibreTrace(StandardLink());
  ASSERT_EQ(host.Service(5, t.get(), -1), 1);
  ExpectOrderedTable(t.get());
  const TSorBlockKeyEvents* k = t->KeyEvents;
  ASSERT_GE(k->TNKE, 2);
  const TSorBlockKeyEvents1E* launch = Event(t.get(), 0);
  EXPECT_EQ(launch->EPT, 0);
  EXPECT_EQ(Code(launch).substr(1), "F9999");
  EXPECT_EQ(std::string(launch->LMT.c_str()), "2P");
  EXPECT_EQ(launch->ML[2], Event(t.get(), 1)->ML[0]);
  EXPECT_EQ(launch->ML[3], Event(t.get(), 1)->ML[1]);
  const TSorBlockKeyEvents1E* end = Event(t.get(), k->TNKE - 1);
  EXPECT_EQ(Code(end).substr(1), "E9999");
  EXPECT_NEAR(Km(t.get(), end->EPT), 10.0, 2 * t->TimeToDistance(NsToTime(100)));
  for (int i = 1; i < k->TNKE; ++i) EXPECT_GT(Event(t.get(), i)->ML[1], 0) << "event " << i;
  EXPECT_NE(std::string(t->SupParams->SR.c_str()).find(" VA=070920"), std::string::npos);
}

TSorBlockKeyEvents1E* AddEvent(TSorData* t, double km, const char* code) {
  auto* e = new TSorBlockKeyEvents1E();
  e->EPT = SorTrunc(t->DistanceToTime(km));
  e->EC = code;
  t->KeyEvents->events.Add(e);
  t->KeyEvents->TNKE = static_cast<int16_t>(t->KeyEvents->events.Count());
  t->KeyEvents->Renumber();
  return e;
}

void SetLines(TSorData* t, TSorBlockKeyEvents1E* e, double m0, double m1, double m2, double m3) {
  const double km[4] = {m0, m1, m2, m3};
  for (int m = 0; m < 4; ++m) e->ML[m] = SorTrunc(t->DistanceToTime(km[m]));
}

// A table that already ends the fibre, each event with its markers, the first at the start:
// service 5 analyses nothing (no tag) and changes nothing.
TEST_F(Automat, Service5OnACompleteTableChangesNothing) {
  auto t = FibreTrace(StandardLink());
  SetLines(t.get(), AddEvent(t.get(), 0, "0F9999"), 0, 0, 0.05, 2.9);
  SetLines(t.get(), AddEvent(t.get(), 3.0, "0F9999"), 0.05, 3.0, 3.05, 5.9);
  SetLines(t.get(), AddEvent(t.get(), 10.0, "0E9999"), 6.05, 10.0, 10.02, 10.04);
  const auto before = Image(*t);
  ASSERT_EQ(host.Service(5, t.get(), -1), 1);
  EXPECT_EQ(Image(*t), before);
}

// The table ends the fibre but its events have no markers (an older file): they take the
// markers of an analysis of a copy; the trace itself is not analysed (no tag, no new event).
TEST_F(Automat, Service5CompletesEventsWithoutMarkers) {
  auto t = FibreTrace(StandardLink());
  AddEvent(t.get(), 0, "0F9999");
  AddEvent(t.get(), 4.5, "0F9999");  // nothing found there
  AddEvent(t.get(), 6.0, "1F9999");
  AddEvent(t.get(), 10.0, "0E9999");
  const std::string sr = t->SupParams->SR.c_str();
  ASSERT_EQ(host.Service(5, t.get(), -1), 1);
  EXPECT_EQ(std::string(t->SupParams->SR.c_str()), sr);
  ASSERT_EQ(t->KeyEvents->TNKE, 4);
  for (int i = 1; i < 4; ++i) EXPECT_GT(Event(t.get(), i)->ML[1], 0) << "event " << i;
  // Between the splice and the connector found: the line after it runs to the connector.
  const TSorBlockKeyEvents1E* between = Event(t.get(), 1);
  EXPECT_EQ(between->ML[1], between->EPT);
  EXPECT_NEAR(Km(t.get(), between->ML[3]), 6.0, 0.03);
  EXPECT_NEAR(between->GetAttenuation(), 0.2, 0.02);
  // The end takes the markers of the end found.
  EXPECT_NEAR(Km(t.get(), Event(t.get(), 3)->ML[1]), 10.0, 0.03);
}

// The table ends the fibre and has its markers, but no event at the start: a launch event is
// put first; the trace itself is not analysed.
TEST_F(Automat, Service5PutsALaunchEventBeforeAFirstEventBeyondPoint10) {
  auto t = FibreTrace(StandardLink());
  SetLines(t.get(), AddEvent(t.get(), 3.0, "0F9999"), 0.05, 3.0, 3.05, 5.9);
  SetLines(t.get(), AddEvent(t.get(), 10.0, "0E9999"), 6.05, 10.0, 10.02, 10.04);
  const std::string sr = t->SupParams->SR.c_str();
  ASSERT_EQ(host.Service(5, t.get(), -1), 1);
  EXPECT_EQ(std::string(t->SupParams->SR.c_str()), sr);
  ExpectOrderedTable(t.get());
  ASSERT_EQ(t->KeyEvents->TNKE, 3);
  const TSorBlockKeyEvents1E* launch = Event(t.get(), 0);
  EXPECT_EQ(launch->EPT, 0);
  EXPECT_EQ(Code(launch), "0F9999");
  EXPECT_EQ(std::string(launch->LMT.c_str()), "2P");
  EXPECT_EQ(launch->ML[2], Event(t.get(), 1)->ML[0]);
  EXPECT_EQ(launch->ML[3], Event(t.get(), 1)->ML[1]);
}

// A first event at point 10 or before: no launch event is added.
TEST_F(Automat, Service5AddsNoLaunchEventAtOrBeforePoint10) {
  for (int32_t point : {10, 3}) {
    SCOPED_TRACE("first event at point " + std::to_string(point));
    auto t = FibreTrace(StandardLink());
    auto* first = AddEvent(t.get(), 0, "0F9999");
    first->EPT = SorTrunc(t->PointToTime(point));
    SetLines(t.get(), first, 0, 0, 0.05, 2.9);
    first->ML[1] = first->EPT;
    SetLines(t.get(), AddEvent(t.get(), 10.0, "0E9999"), 6.05, 10.0, 10.02, 10.04);
    ASSERT_EQ(host.Service(5, t.get(), -1), 1);
    EXPECT_EQ(t->KeyEvents->TNKE, 2);
  }
}

// ---- service 6: completing one event ----

TEST_F(Automat, Service6CompletesTheEventAtTheIndex) {
  auto t = FibreTrace(StandardLink());
  AddEvent(t.get(), 0, "0F9999");
  AddEvent(t.get(), 3.0, "0F9999");
  AddEvent(t.get(), 6.0, "1F9999");
  AddEvent(t.get(), 10.0, "0E9999");
  // What the completion compares with: the analysis of service 1 (here with the defaults).
  auto analysed = FibreTrace(StandardLink());
  ASSERT_EQ(host.Service(1, analysed.get()), 1);
  ASSERT_EQ(analysed->KeyEvents->TNKE, 4);

  // The index equal to the count: nothing happens, and the answer is still 1.
  auto before = Image(*t);
  EXPECT_EQ(host.Service(6, t.get(), 4), 1);
  EXPECT_EQ(Image(*t), before);

  EXPECT_EQ(host.Service(6, t.get(), 1), 1);
  for (int m = 0; m < 5; ++m) EXPECT_EQ(Event(t.get(), 1)->ML[m], Event(analysed.get(), 1)->ML[m]) << m;
  EXPECT_EQ(Event(t.get(), 1)->ACI, Event(analysed.get(), 1)->ACI);
  for (int i : {0, 2, 3}) EXPECT_EQ(Event(t.get(), i)->ML[1], 0) << "event " << i;

  // An event with markers keeps them.
  before = Image(*t);
  EXPECT_EQ(host.Service(6, t.get(), 1), 1);
  EXPECT_EQ(Image(*t), before);

  // -1: every event.
  EXPECT_EQ(host.Service(6, t.get(), -1), 1);
  for (int i = 0; i < 4; ++i)
    for (int m = 0; m < 5; ++m)
      EXPECT_EQ(Event(t.get(), i)->ML[m], Event(analysed.get(), i)->ML[m]) << "event " << i << " marker " << m;
  // Nothing else of the trace changed: no analysis of the trace itself.
  EXPECT_EQ(std::string(t->SupParams->SR.c_str()).find("VA="), std::string::npos);
}

// ---- traces on which the search gives up ----

std::unique_ptr<TSorData> FlatTrace(int32_t points, double level) {
  auto t = std::make_unique<TSorData>();
  TSorBlockFixedParameters* f = t->FxdParams;
  f->SetPulseCount(1);
  f->PWU[0] = 100;
  f->DS[0] = 1000000;
  f->NPPW[0] = points;
  f->SetGroupIndex(1.5);
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = points;
  g->values.assign(static_cast<size_t>(points), FibreLevelToValue(level));
  t->DataPts->AddGroup(std::move(g));
  t->DataPts->TSF = 1;
  t->DataPts->TNDP = points;
  t->AfterLoad();
  return t;
}

// Still tagged; with nothing found the caller's events come back.
TEST_F(Automat, Service2WhereTheSearchGivesUp) {
  struct Case {
    const char* name;
    int32_t points;
    double level;
  };
  const Case cases[] = {{"no points", 0, 0}, {"two points", 2, -10}, {"flat", 3000, -20}, {"all zero", 500, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = FlatTrace(c.points, c.level);
    auto* user = new TSorBlockKeyEvents1E();
    user->EPT = 100;
    user->CMT = "mine";
    t->KeyEvents->events.Add(user);
    t->KeyEvents->TNKE = 1;
    for (int code : {1, 2, 4, 5}) {
      SCOPED_TRACE("service " + std::to_string(code));
      EXPECT_EQ(host.Service(code, t.get(), -1), 1);
      EXPECT_NE(std::string(t->SupParams->SR.c_str()).find(" VA=070920"), std::string::npos);
      ExpectOrderedTable(t.get());
      // The caller's own event is still there; the analyses found nothing to add to it (service
      // 5 may put a launch event before it).
      bool mine = false;
      for (int i = 0; i < t->KeyEvents->TNKE; ++i) mine = mine || Event(t.get(), i)->CMT == "mine";
      EXPECT_TRUE(mine);
      if (code != 5) {
        EXPECT_EQ(t->KeyEvents->TNKE, 1);
      }
    }
  }
}

// A DataPts block that announces 2^31 - 1 points while its group holds the fibre's points:
// every walk stops at the points held (past them each announced point would read 0 dB, and
// the walks would go on for two thousand million points). The analysis sees the fibre the
// honest trace shows.
TEST_F(Automat, Service2StopsAtThePointsHeld) {
  auto honest = FibreTrace(StandardLink());
  auto announced = FibreTrace(StandardLink());
  announced->DataPts->TNDP = INT32_MAX;
  ASSERT_EQ(host.Service(2, honest.get()), 1);
  ASSERT_EQ(host.Service(2, announced.get()), 1);
  const TSorBlockKeyEvents *k = honest->KeyEvents, *a = announced->KeyEvents;
  ASSERT_EQ(a->TNKE, k->TNKE);
  ASSERT_EQ(k->TNKE, 4);
  for (int i = 0; i < k->TNKE; ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    const TSorBlockKeyEvents1E *e = Event(honest.get(), i), *f = Event(announced.get(), i);
    EXPECT_EQ(f->EPT, e->EPT);
    EXPECT_EQ(f->EL, e->EL);
    EXPECT_EQ(f->ER, e->ER);
    EXPECT_EQ(f->ACI, e->ACI);
    EXPECT_EQ(std::string(f->EC.c_str()), std::string(e->EC.c_str()));
    for (int m = 0; m < 5; ++m) EXPECT_EQ(f->ML[m], e->ML[m]) << "marker " << m;
  }
  EXPECT_EQ(a->EEL, k->EEL);
  EXPECT_EQ(a->ORL, k->ORL);

  // Ten points held, the pulse segment announcing as many as DataPts: whatever the analysis
  // makes of them lies on those ten points.
  auto tiny = FlatTrace(10, -20);
  tiny->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) {
    for (int i = 0; i < 10; ++i) g.values[i] = static_cast<uint16_t>(5000 + 1000 * (i % 3));
  });
  tiny->DataPts->TNDP = INT32_MAX;
  tiny->FxdParams->NPPW[0] = INT32_MAX;
  for (int code : {2, 5}) {
    // A walk over the announced points takes minutes; over the ten held, nothing. The bound
    // only tells the two apart (bench_automat measures the time).
    auto run = std::async(std::launch::async, [&] { return host.Service(code, tiny.get()); });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "service " << code;
    EXPECT_EQ(run.get(), 1);
    for (int i = 0; i < tiny->KeyEvents->TNKE; ++i) EXPECT_LE(Event(tiny.get(), i)->EPT, tiny->PointToTime(10));
  }
}

}  // namespace
