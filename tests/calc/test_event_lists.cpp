#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/calc/CalcFixture.h"
#include "trace/TrcCalc.h"

using calc_test::Layout;
using calc_test::MakeTrace;
using calc_test::NewKeyEvent;
using calc_test::PutKeyEvent;

namespace {

double T(int32_t i) { return 200.0 * i; }

// Every per-event record carries the tag of the key event it belongs to: the event's comment
// "e<tag>", the threshold sets of monitoring level l the threshold 100 l + tag (99 for a set
// made for a new event), the monitoring event its flags = tag (0 for a new event), and the
// landmark "L<tag>" links to the event by number.
const int kLevels = 2;
const int kNew = 0;

std::string Comment(int tag) { return tag ? "e" + std::to_string(tag) : "new"; }

void AddTagged(TSorData& t, int32_t ept, const char* code, int tag) {
  PutKeyEvent(t, NewKeyEvent(ept, code, Comment(tag).c_str()));
  int32_t index = t.KeyEvents->TNKE - 1;
  for (int l = 0; l < kLevels; ++l) {
    auto* set = new TThresholdsRFTSSet();
    set->Thresholds[0].AbsoluteThreshold = static_cast<uint16_t>(100 * l + tag);
    t.RFTSParams->Levels.Get(l)->InsertEventSet(set, index);
  }
  auto* m = new TSorBlockRFTSEvents1E();
  m->Flags = static_cast<uint16_t>(tag);
  t.RFTSEvents->InsertEvent(m, index);
  auto* lm = new TSorBlockLinkParamLandmark();
  lm->LMN = static_cast<int16_t>(t.LnkParams->landmarks.Count() + 1);
  lm->CMT = ("L" + std::to_string(tag)).c_str();
  lm->REN = static_cast<int16_t>(index + 1);
  lm->LML = ept;
  t.LnkParams->landmarks.Add(lm);
  t.LnkParams->TNL = static_cast<int16_t>(t.LnkParams->landmarks.Count());
}

// A trace with four tagged events (launch, two events, end), two monitoring levels, a
// monitoring result, and a landmark per event plus one tied to no event.
std::unique_ptr<TSorData> TaggedTrace() {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 5000 + i; });
  for (int l = 0; l < kLevels; ++l) {
    auto* level = new TRFTSLevel();
    level->LevelName = ("level " + std::to_string(l)).c_str();
    level->DefaultSet.Thresholds[0].AbsoluteThreshold = static_cast<uint16_t>(100 * l + 99);
    t->RFTSParams->Levels.Add(level);
  }
  t->RFTSParams->TNL = kLevels;
  t->RFTSEvents->LevelName = "level 0";
  t->RFTSEvents->BaseSorName = "base.sor";
  AddTagged(*t, 0, "1F9999", 1);
  AddTagged(*t, SorTrunc(T(500)), "0F9999", 2);
  AddTagged(*t, SorTrunc(T(1200)), "1F9999", 3);
  AddTagged(*t, SorTrunc(T(1999)), "0E9999", 4);
  auto* loose = new TSorBlockLinkParamLandmark();
  loose->CMT = "L-none";
  loose->REN = 0;
  t->LnkParams->landmarks.Add(loose);
  t->LnkParams->TNL = static_cast<int16_t>(t->LnkParams->landmarks.Count());
  return t;
}

int TagOf(const TSorBlockKeyEvents1E* e) {
  std::string c = e->CMT.c_str();
  return c == "new" ? kNew : std::stoi(c.substr(1));
}

// Checks that every per-event record belongs to the key event at its index, and that each
// landmark points at the event it was tied to (or at none when that event is gone).
void ExpectAligned(const TSorData& t, const std::vector<int>& tags) {
  const int n = static_cast<int>(tags.size());
  ASSERT_EQ(t.KeyEvents->TNKE, n);
  ASSERT_EQ(t.KeyEvents->events.Count(), n);
  for (int j = 0; j < n; ++j) {
    const TSorBlockKeyEvents1E* e = t.KeyEvents->events.Get(j);
    EXPECT_EQ(e->EN, j + 1);
    EXPECT_EQ(TagOf(e), tags[j]) << "event " << j;
    if (j > 0) {
      EXPECT_LE(t.KeyEvents->events.Get(j - 1)->EPT, e->EPT);
    }
  }
  ASSERT_EQ(t.RFTSParams->Levels.Count(), kLevels);
  for (int l = 0; l < kLevels; ++l) {
    const TRFTSLevel* level = t.RFTSParams->Levels.Get(l);
    ASSERT_EQ(level->TNTS, n);
    ASSERT_EQ(level->Sets.Count(), n);
    for (int j = 0; j < n; ++j)
      EXPECT_EQ(level->Sets.Get(j)->Thresholds[0].AbsoluteThreshold, 100 * l + (tags[j] ? tags[j] : 99))
          << "level " << l << " event " << j;
  }
  ASSERT_EQ(t.RFTSEvents->TNRFTSE, n);
  ASSERT_EQ(t.RFTSEvents->Events.Count(), n);
  for (int j = 0; j < n; ++j) EXPECT_EQ(t.RFTSEvents->Events.Get(j)->Flags, tags[j]) << "monitoring event " << j;
  for (int k = 0; k < t.LnkParams->landmarks.Count(); ++k) {
    const TSorBlockLinkParamLandmark* m = t.LnkParams->landmarks.Get(k);
    std::string c = m->CMT.c_str();
    if (c == "L-none") {
      EXPECT_EQ(m->REN, 0);
      continue;
    }
    int tag = std::stoi(c.substr(1));
    int at = -1;
    for (int j = 0; j < n; ++j)
      if (tags[j] == tag) at = j;
    EXPECT_EQ(m->REN, at + 1) << "landmark " << c;
  }
}

TEST(EventLists, InsertAndDeleteKeepEveryPerEventRecordAlignedThroughSor) {
  auto t = TaggedTrace();
  ExpectAligned(*t, {1, 2, 3, 4});

  auto* a = NewKeyEvent(SorTrunc(T(800)), "0A9999", "new");
  ASSERT_EQ(InsertKeyEvent(t.get(), a, 0), 0);
  ExpectAligned(*t, {1, 2, kNew, 3, 4});
  EXPECT_EQ(a->EN, 3);

  // At the time of an existing event: after it.
  auto* b = NewKeyEvent(SorTrunc(T(500)), "0A9999", "new");
  ASSERT_EQ(InsertKeyEvent(t.get(), b, 0), 0);
  ExpectAligned(*t, {1, 2, kNew, kNew, 3, 4});
  EXPECT_EQ(t->KeyEvents->events.Get(2), b);
  EXPECT_EQ(t->KeyEvents->events.Get(3), a);

  // Outside the trace: refused, nothing changes, the caller keeps the event.
  auto* outside = NewKeyEvent(SorTrunc(t->GetEndTime() + 5000), "0A9999", "new");
  EXPECT_EQ(InsertKeyEvent(t.get(), outside, 0), 1);
  delete outside;
  auto* before = NewKeyEvent(-5000, "0A9999", "new");
  EXPECT_EQ(InsertKeyEvent(t.get(), before, 0), 1);
  delete before;
  ExpectAligned(*t, {1, 2, kNew, kNew, 3, 4});

  DeleteEvent(t.get(), 1, 1);
  ExpectAligned(*t, {1, kNew, kNew, 3, 4});
  // Never the launch event, never the end event, nothing outside the list.
  for (int32_t index : {0, 4, 5, 99, -1}) DeleteEvent(t.get(), index, 1);
  ExpectAligned(*t, {1, kNew, kNew, 3, 4});

  // Written as SOR and read back, the records are still together.
  auto back = calc_test::ReadImage(calc_test::Image(*t));
  ExpectAligned(*back, {1, kNew, kNew, 3, 4});

  // And editing the trace read back keeps them so.
  ASSERT_EQ(InsertKeyEvent(back.get(), NewKeyEvent(SorTrunc(T(1500)), "0A9999", "new"), 1), 0);
  ExpectAligned(*back, {1, kNew, kNew, 3, kNew, 4});
  DeleteEvent(back.get(), 1, 1);
  ExpectAligned(*back, {1, kNew, 3, kNew, 4});
  auto again = calc_test::ReadImage(calc_test::Image(*back));
  ExpectAligned(*again, {1, kNew, 3, kNew, 4});
}

TEST(EventLists, InsertWithRecalculationFillsTheEvent) {
  // A 0.5 dB step at point 1000.
  auto t = MakeTrace(Layout(), [](int32_t i) { return 5000 + i + (i >= 1000 ? 500 : 0); });
  PutKeyEvent(*t, NewKeyEvent(0, "1F9999"));
  auto* e = NewKeyEvent(SorTrunc(T(1000) - 100), "0A9999");
  e->ML[0] = SorTrunc(T(500));
  e->ML[1] = SorTrunc(T(990));
  e->ML[2] = SorTrunc(T(1010));
  e->ML[3] = SorTrunc(T(1500));
  ASSERT_EQ(InsertKeyEvent(t.get(), e, 1), 0);
  EXPECT_NEAR(e->GetLoss(), 0.5, 0.001 + 1e-9);
  EXPECT_STREQ(e->LMT.c_str(), "LS");
  EXPECT_EQ(e->EN, 2);
}

TEST(EventLists, DeleteRecalculatesTheAttenuationOfTheNextEvent) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 5000 + i; });
  PutKeyEvent(*t, NewKeyEvent(0, "1F9999"));
  PutKeyEvent(*t, NewKeyEvent(SorTrunc(T(500)), "0F9999"));
  auto* next = NewKeyEvent(SorTrunc(T(1000)), "0F9999");
  next->ML[0] = SorTrunc(T(100));
  next->ML[1] = SorTrunc(T(900));
  next->ACI = 1;
  PutKeyEvent(*t, next);
  PutKeyEvent(*t, NewKeyEvent(SorTrunc(T(1999)), "0E9999"));
  DeleteEvent(t.get(), 1, 1);
  EXPECT_EQ(t->KeyEvents->events.Get(1), next);
  EXPECT_NEAR(next->GetAttenuation(), 0.001 / t->TimeToDistance(200), 0.001 + 1e-9);
}

TEST(EventLists, MakerEventsInOrderOfTheirFirstMarker) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 1000 + i; });
  auto make = [](int32_t m0, int32_t m1) {
    auto* e = new TSorBlockXKMEvents1E();
    e->ML[0] = m0;
    e->ML[1] = m1;
    e->LMT = "2P";
    return e;
  };
  auto* e1 = make(SorTrunc(T(600)), SorTrunc(T(900)));
  auto* e2 = make(SorTrunc(T(100)), SorTrunc(T(600)));
  auto* e3 = make(SorTrunc(T(600)), SorTrunc(T(700)));
  ASSERT_EQ(InsertXKMEvent(t.get(), e1), 0);
  ASSERT_EQ(InsertXKMEvent(t.get(), e2), 0);
  ASSERT_EQ(InsertXKMEvent(t.get(), e3), 0);
  auto* outside = make(SorTrunc(T(100)), SorTrunc(t->GetEndTime() + 1000));
  EXPECT_EQ(InsertXKMEvent(t.get(), outside), 1);
  delete outside;
  ASSERT_EQ(t->XKMEvents->TNE, 3);
  EXPECT_EQ(t->XKMEvents->events.Get(0), e2);
  EXPECT_EQ(t->XKMEvents->events.Get(1), e1);
  EXPECT_EQ(t->XKMEvents->events.Get(2), e3);
  EXPECT_NEAR(e2->GetLoss(), 0.5, 0.001 + 1e-9);  // computed on insertion

  // A maker's event outside the list is not deleted in place of the last one.
  DeleteEvent(t.get(), 3, 0);
  DeleteEvent(t.get(), -1, 0);
  EXPECT_EQ(t->XKMEvents->TNE, 3);
  DeleteEvent(t.get(), 0, 0);
  ASSERT_EQ(t->XKMEvents->TNE, 2);
  EXPECT_EQ(t->XKMEvents->events.Get(0), e1);
}

TEST(EventLists, BackscatterAndGroupIndexChanges) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 5000 + i; });
  const int32_t er[] = {-45123, 0, -30000};
  for (int32_t r : er) {
    auto* e = NewKeyEvent(0, "0F9999");
    e->ER = r;
    e->ACI = 250;
    PutKeyEvent(*t, e);
  }
  t->KeyEvents->ELMP2 = SorTrunc(T(1500));
  ChangeBackscatter(t.get(), -75);
  EXPECT_EQ(t->FxdParams->BC, 750);
  EXPECT_EQ(t->KeyEvents->events.Get(0)->ER, -40123);
  EXPECT_EQ(t->KeyEvents->events.Get(1)->ER, 0);
  EXPECT_EQ(t->KeyEvents->events.Get(2)->ER, -25000);
  EXPECT_EQ(t->KeyEvents->RLMP2, t->KeyEvents->ELMP2);
  ChangeBackscatter(t.get(), -75);  // no change is no change: nothing drifts
  EXPECT_EQ(t->KeyEvents->events.Get(0)->ER, -40123);

  ChangeGroupIndex(t.get(), 1.4682);
  EXPECT_EQ(t->FxdParams->GI, 146820);
  EXPECT_EQ(t->KeyEvents->events.Get(0)->ACI, 244);  // 250 / 1.5 x 1.4682
  ChangeGroupIndex(t.get(), 1.4682);
  EXPECT_EQ(t->KeyEvents->events.Get(0)->ACI, 244);

  // Without an old group index the attenuation cannot be rescaled and stays.
  t->FxdParams->GI = 0;
  ChangeGroupIndex(t.get(), 1.5);
  EXPECT_EQ(t->KeyEvents->events.Get(0)->ACI, 244);
  EXPECT_EQ(t->FxdParams->GI, 150000);

  // An absurd ratio holds the attenuation at the 16-bit limits instead of wrapping it into a
  // gain (or a loss) of another size.
  t->KeyEvents->events.Get(0)->ACI = 30000;
  t->KeyEvents->events.Get(1)->ACI = -30000;
  ChangeGroupIndex(t.get(), 1.5 * 3);
  EXPECT_EQ(t->KeyEvents->events.Get(0)->ACI, INT16_MAX);
  EXPECT_EQ(t->KeyEvents->events.Get(1)->ACI, INT16_MIN);
}

TEST(EventLists, RenumberGivesOneToN) {
  auto t = MakeTrace(Layout(), [](int32_t i) { return 5000 + i; });
  for (int k = 0; k < 3; ++k) PutKeyEvent(*t, NewKeyEvent(k * 100, "0F9999"));
  for (int k = 0; k < 3; ++k) t->KeyEvents->events.Get(k)->EN = 9;
  RenumberKeyEvents(t.get());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(t->KeyEvents->events.Get(k)->EN, k + 1);
}

// A template 12 km long at another group index, with events at 2, 5 and 10 km and its end.
std::unique_ptr<TSorData> Template() {
  Layout l;
  l.points = 3000;
  l.groupIndex = 1.4682;
  auto t = MakeTrace(l, [](int32_t i) { return 5000 + i; });
  for (int lv = 0; lv < kLevels; ++lv) {
    auto* level = new TRFTSLevel();
    level->DefaultSet.Thresholds[0].AbsoluteThreshold = static_cast<uint16_t>(100 * lv + 99);
    t->RFTSParams->Levels.Add(level);
  }
  t->RFTSParams->TNL = kLevels;
  t->RFTSEvents->LevelName = "level 0";
  AddTagged(*t, 0, "1F9999", 11);
  AddTagged(*t, SorTrunc(t->DistanceToTime(2.0)), "0F9999", 12);
  AddTagged(*t, SorTrunc(t->DistanceToTime(5.0)), "1F9999", 13);
  AddTagged(*t, SorTrunc(t->DistanceToTime(10.0)), "0F9999", 14);
  AddTagged(*t, SorTrunc(t->GetEndTime()), "0E9999", 15);
  for (int32_t k = 1; k < 4; ++k) {
    TSorBlockKeyEvents1E* e = t->KeyEvents->events.Get(k);
    e->ML[0] = e->EPT - 20000;
    e->ML[1] = e->EPT - 2000;
    e->ML[2] = e->EPT + 2000;
    e->ML[3] = e->EPT + 20000;
  }
  auto maker = [&](double km0, double km1) {
    auto* m = new TSorBlockXKMEvents1E();
    m->EC = "GU9999";
    m->LMT = "2P";
    m->ML[0] = SorTrunc(t->DistanceToTime(km0));
    m->ML[1] = SorTrunc(t->DistanceToTime(km1));
    t->XKMEvents->events.Add(m);
    t->XKMEvents->TNE = static_cast<int16_t>(t->XKMEvents->events.Count());
  };
  maker(1.0, 3.0);
  maker(6.0, 11.0);  // reaches beyond an 8 km trace
  return t;
}

TEST(EventTemplate, CarriesEventsOverByDistance) {
  auto trace = TaggedTrace();  // 8 km at group index 1.5
  auto templ = Template();
  ApplyEventTemplate(trace.get(), templ.get());

  // The trace's launch event stays; events at 2 and 5 km come over; 10 km and the end do not.
  const TSorBlockKeyEvents* k = trace->KeyEvents;
  ASSERT_EQ(k->TNKE, 3);
  EXPECT_EQ(TagOf(k->events.Get(0)), 1);
  for (int j = 1; j < 3; ++j) {
    const TSorBlockKeyEvents1E* from = templ->KeyEvents->events.Get(j);
    const TSorBlockKeyEvents1E* e = k->events.Get(j);
    EXPECT_EQ(e->EN, j + 1);
    EXPECT_EQ(e->EPT, SorTrunc(trace->DistanceToTime(templ->TimeToDistance(from->EPT)) + 0.5));
    EXPECT_EQ(e->ML[0], SorTrunc(trace->DistanceToTime(templ->TimeToDistance(from->ML[0])) + 0.5));
    EXPECT_NEAR(trace->TimeToDistance(e->EPT), j == 1 ? 2.0 : 5.0, 1e-4);
  }

  // Maker's events: the one inside, marked as from a template, markers truncated.
  ASSERT_EQ(trace->XKMEvents->TNE, 1);
  const TSorBlockXKMEvents1E* m = trace->XKMEvents->events.Get(0);
  EXPECT_STREQ(m->EC.c_str(), "GT9999");
  EXPECT_EQ(m->ML[1], SorTrunc(trace->DistanceToTime(templ->TimeToDistance(templ->XKMEvents->events.Get(0)->ML[1]))));
  EXPECT_NEAR(m->GetLoss(), trace->GetLevelAtTime(m->ML[0], 1) - trace->GetLevelAtTime(m->ML[1], 1), 0.001 + 1e-9);

  // The template's monitoring sets and landmarks follow the events carried over; the launch
  // event keeps the template launch event's set, the landmarks of events left out lose their
  // link. Tags: the trace's launch event (1) stands where the template's (11) was.
  ASSERT_EQ(trace->RFTSParams->Levels.Count(), kLevels);
  for (int l = 0; l < kLevels; ++l) {
    const TRFTSLevel* level = trace->RFTSParams->Levels.Get(l);
    ASSERT_EQ(level->TNTS, 3);
    ASSERT_EQ(level->Sets.Count(), 3);
    EXPECT_EQ(level->Sets.Get(0)->Thresholds[0].AbsoluteThreshold, 100 * l + 11);
    EXPECT_EQ(level->Sets.Get(1)->Thresholds[0].AbsoluteThreshold, 100 * l + 12);
    EXPECT_EQ(level->Sets.Get(2)->Thresholds[0].AbsoluteThreshold, 100 * l + 13);
  }
  EXPECT_EQ(trace->RFTSEvents->TNRFTSE, 3);
  ASSERT_EQ(trace->LnkParams->TNL, 5);
  const int16_t ren[] = {1, 2, 3, 0, 0};  // landmarks of template events 11 .. 15
  for (int i = 0; i < 5; ++i) EXPECT_EQ(trace->LnkParams->landmarks.Get(i)->REN, ren[i]) << i;

  // Applying a template onto itself changes nothing.
  ApplyEventTemplate(templ.get(), templ.get());
  EXPECT_EQ(templ->KeyEvents->TNKE, 5);

  // And the result survives a save.
  auto back = calc_test::ReadImage(calc_test::Image(*trace));
  EXPECT_EQ(back->KeyEvents->TNKE, 3);
  EXPECT_EQ(back->RFTSParams->Levels.Get(1)->TNTS, 3);
  EXPECT_EQ(back->RFTSEvents->TNRFTSE, 3);
}

}  // namespace

// Marker times of a key event: stored ones are copied; a file that stores none (all five 0)
// gets them from the event's position, its neighbours and the pulse length (100 ns: 500 time
// units), as completing an event places them.
TEST(KeyEventMarkerTimes, StoredOrMadeFromTheEventsPosition) {
  auto t = MakeTrace(Layout{}, [](int32_t) { return 10000; });
  PutKeyEvent(*t, NewKeyEvent(0, "1F9999"));
  PutKeyEvent(*t, NewKeyEvent(40000, "0F9999"));
  PutKeyEvent(*t, NewKeyEvent(40300, "0F9999"));  // closer to the one before than a pulse length
  PutKeyEvent(*t, NewKeyEvent(90000, "1E9999"));
  TSorBlockKeyEvents1E* stored = NewKeyEvent(120000, "0F9999");
  const int32_t ml[5] = {100000, 110000, 121000, 130000, 120500};
  for (int k = 0; k < 5; ++k) stored->ML[k] = ml[k];
  PutKeyEvent(*t, stored);
  struct Case {
    int index;
    bool made;
    std::vector<int32_t> times;
  };
  const Case cases[] = {
      {0, true, {0, 0, 500, 40000, 0}},                // the first: from the trace start
      {1, true, {500, 40000, 40500, 40500, 40000}},    // ML3 the next event, held at ML2
      {2, true, {40300, 40300, 40800, 90000, 40300}},  // ML0 held at the event
      {3, true, {40800, 90000, 90500, 120000, 90000}},
      {4, false, {100000, 110000, 121000, 130000, 120500}},
      {5, false, {0, 0, 0, 0, 0}},  // outside the list
      {-1, false, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    int32_t times[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(KeyEventMarkerTimes(t.get(), c.index, times), c.made) << c.index;
    EXPECT_EQ(std::vector<int32_t>(times, times + 5), c.times) << c.index;
  }
  // The last event without stored markers: two pulse lengths after it.
  for (int k = 0; k < 5; ++k) t->KeyEvents->events.Get(4)->ML[k] = 0;
  int32_t times[5];
  EXPECT_TRUE(KeyEventMarkerTimes(t.get(), 4, times));
  EXPECT_EQ(std::vector<int32_t>(times, times + 5), (std::vector<int32_t>{90500, 120000, 120500, 121000, 120000}));
}
