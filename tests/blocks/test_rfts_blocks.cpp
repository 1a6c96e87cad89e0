/*
 * Fills the two RFTS blocks with known values and checks them through binary round trips,
 * key-event edits, copies and text dumps. The two Fill overloads feed the size tables, the copy
 * tests, the dumps and the count tests, so a changed value there moves expected sizes and golden
 * files together. Round trips go through WriteBlock and ReadBlock at a chosen revision, and fields
 * that revision does not store must come back as defaults. The alignment tests instead drive the
 * edit calls directly, keeping per-event sets and monitoring events in step with the key events.
 */
#include <gtest/gtest.h>

#include "core/sor/TSorBlockRFTSEvents.h"
#include "core/sor/TSorBlockRFTSParameters.h"
#include "test_xkm_io.h"

namespace {

// A set whose four thresholds are numbered from base.
void FillSet(TThresholdsRFTSSet& s, uint16_t enabled, uint16_t base) {
  // The numbering makes a misplaced field show: with base 100 the last threshold holds 130 and
  // 131, and with base 400 the third holds 420 and 421.
  s.Enabled = enabled;
  for (int i = 0; i < 4; ++i) {
    s.Thresholds[i].Absolute = static_cast<uint16_t>(i % 2);
    s.Thresholds[i].AbsoluteThreshold = static_cast<uint16_t>(base + 10 * i);
    s.Thresholds[i].RelativeThreshold = static_cast<uint16_t>(base + 10 * i + 1);
  }
}

// Returns a heap object that the tests hand to a level's InsertEventSet and never delete
// themselves.
TThresholdsRFTSSet* NewSet(uint16_t enabled, uint16_t base) {
  auto* s = new TThresholdsRFTSSet();
  FillSet(*s, enabled, base);
  return s;
}

// One level of two sets and one named value; its dump is the golden file rfts_params.dump.
void Fill(TSorBlockRFTSParameters& p) {
  FillSet(p.DefaultSet, 1, 100);
  auto* level = new TRFTSLevel();
  level->Enabled = 1;
  level->LevelName = "Level A";
  FillSet(level->DefaultSet, 1, 200);
  // InsertEventSet raises the level's TNTS itself, which is why TNTS is not assigned here, unlike
  // TNL and ParameterCount below, which must be set by hand after Add.
  level->InsertEventSet(NewSet(1, 300), 0);
  level->InsertEventSet(NewSet(0, 400), 1);
  level->Threshold.Absolute = 1;
  level->Threshold.AbsoluteThreshold = 7;
  level->Threshold.RelativeThreshold = 8;
  p.Levels.Add(level);
  p.TNL = 1;
  p.ParameterTag = -5;
  auto* parameter = new TRFTSUniversalParameter();
  parameter->Name = "Gain";
  parameter->Value = -42;
  parameter->Scale = 10;
  p.Parameters.Add(parameter);
  p.ParameterCount = 1;
}

TSorBlockRFTSEvents1E* NewEvent(uint16_t base, uint16_t flags) {
  auto* e = new TSorBlockRFTSEvents1E();
  // Flags and deviations use separate ranges so that a swap is caught: base 20 gives flags 20 to
  // 23 and deviations 120 to 123.
  for (int i = 0; i < 4; ++i) {
    e->Deviations[i].Flags = static_cast<uint16_t>(base + i);
    e->Deviations[i].Deviation = static_cast<uint16_t>(base + 100 + i);
  }
  e->Flags = flags;
  return e;
}

// Two monitoring events; the dump is the golden file rfts_events.dump.
void Fill(TSorBlockRFTSEvents& b) {
  b.BaseSorName = "base.sor";
  // The level name is what makes this block count as non-empty; without it the alignment calls
  // would leave the events untouched.
  b.LevelName = "Level A";
  b.MonitorVersion = "2.1";
  b.Flags = 0x1a;
  b.InsertEvent(NewEvent(10, 2), 0);
  b.InsertEvent(NewEvent(20, 4), 1);
  b.Deviation.Flags = 5;
  b.Deviation.Deviation = 6;
  b.MonitorResult = 0xFFFFFFFFu;
}

}  // namespace

TEST(RftsRecords, SizesDefaultsAndTypes) {
  TThresholdsRFTSSet set;
  // 26 is Enabled (2) plus four thresholds of 6; the event's 18 below is four deviations of 4 plus
  // its Flags (2).
  EXPECT_EQ(set.GetSize(), 26);
  EXPECT_EQ(set.Enabled, 1);
  EXPECT_EQ(set.GetType(), sbtThresholdsRFTSSet);
  TSorBlockRFTSEvents1E event;
  EXPECT_EQ(event.GetSize(), 18);
  EXPECT_EQ(event.GetType(), sbtRFTSEvents1E);
  EXPECT_EQ(TShortThreshold().GetSize(), 6);
  EXPECT_EQ(TShortThreshold().GetType(), sbtShortThreshold);
  EXPECT_EQ(TShortDeviation().GetSize(), 4);
  EXPECT_EQ(TShortDeviation().GetType(), sbtShortDeviation);
  EXPECT_EQ(TRFTSLevel().GetType(), sbtRFTSLevel);
  TRFTSUniversalParameter parameter;
  EXPECT_EQ(parameter.Name, "?");
  EXPECT_EQ(parameter.Value, 0);
  EXPECT_EQ(parameter.Scale, 1);
  // The two flag values are tested separately to show that base and fail are told apart: 2 answers
  // only IsBase, 4 only IsFail.
  event.Flags = 2;
  EXPECT_EQ(event.IsBase(), 1);
  EXPECT_EQ(event.IsFail(), 0);
  event.Flags = 4;
  EXPECT_EQ(event.IsBase(), 0);
  EXPECT_EQ(event.IsFail(), 1);

  TSorBlockRFTSParameters p;
  EXPECT_EQ(p.id, "RFTSParams");
  EXPECT_EQ(p.revision, 209);
  EXPECT_EQ(p.ActiveLevel, -1);
  EXPECT_EQ(p.IsEmpty(), 1);
  EXPECT_EQ(p.GetType(), sbtRFTSParameters);
  TSorBlockRFTSEvents e;
  EXPECT_EQ(e.id, "RFTSEvents");
  EXPECT_EQ(e.revision, 209);
  EXPECT_EQ(e.IsEmpty(), 1);
  EXPECT_EQ(e.GetType(), sbtRFTSEvents);
  e.LevelName = "L";
  EXPECT_EQ(e.IsEmpty(), 0);
}

// Revision 200: only the header. 201: sets, levels, no named values. 202: named values,
// levels without their closing threshold. 203: the full parameter layout.
TEST(RftsParams, RevisionTable) {
  struct Case {
    uint16_t rev;
    uint32_t size;
  };
  // Header 11; default set 26, ActiveLevel 2, TNL 2; the level 2 + 8 + 26 + 2 + 2 x 26;
  // tag 2, count 2, the value 5 + 4 + 2; the closing threshold 6.
  const Case cases[] = {{200, 11}, {201, 11 + 30 + 90}, {202, 11 + 30 + 90 + 15}, {203, 11 + 30 + 96 + 15},
                        {209, 11 + 30 + 96 + 15}};
  // The totals are 11, 131, 146, 152 and 152 bytes. Revision 209 must match 203, since nothing is
  // added to this layout after 203.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rev);
    TSorBlockRFTSParameters p;
    Fill(p);
    Bytes bytes = WriteBlock(p, c.rev);
    EXPECT_EQ(bytes.size(), c.size);
    // GetSize must follow the revision just written, not the 209 a new block starts with;
    // otherwise the 200 row would not give 11.
    EXPECT_EQ(p.GetSize(), static_cast<int32_t>(c.size));
    TSorBlockRFTSParameters r;
    uint8_t error = 0;
    EXPECT_EQ(ReadBlock(r, bytes, c.rev, &error), c.size);
    EXPECT_EQ(error, 0);
    // Writing the read block again must give identical bytes, which covers the stored fields that
    // have no check of their own below.
    EXPECT_EQ(WriteBlock(r, c.rev), bytes);
    EXPECT_EQ(r.TNL, c.rev >= 201 ? 1 : 0);
    // 131 is base 100 + 10 x 3 + 1, the last number of the default set, so a shift anywhere
    // earlier in the set shows here.
    EXPECT_EQ(r.DefaultSet.Thresholds[3].RelativeThreshold, c.rev >= 201 ? 131 : 0);
    EXPECT_EQ(r.ParameterCount, c.rev >= 202 ? 1 : 0);
    EXPECT_EQ(r.ParameterTag, c.rev >= 202 ? -5 : 0);
    if (c.rev >= 201) {
      TRFTSLevel* level = r.Levels.Get(0);
      ASSERT_NE(level, nullptr);
      EXPECT_EQ(level->LevelName, "Level A");
      EXPECT_EQ(level->TNTS, 2);
      EXPECT_EQ(level->Sets.Get(1)->Enabled, 0);
      EXPECT_EQ(level->Sets.Get(1)->Thresholds[2].AbsoluteThreshold, 420);
      // Before 203 the level has no closing threshold in the bytes, so the 8 set by Fill is lost
      // and the default 0 remains.
      EXPECT_EQ(level->Threshold.RelativeThreshold, c.rev >= 203 ? 8 : 0);
    }
    if (c.rev >= 202) {
      EXPECT_EQ(r.Parameters.Get(0)->Value, -42);
    }
  }
}

TEST(RftsEvents, RevisionTable) {
  struct Case {
    uint16_t rev;
    uint32_t size;
  };
  // Header 11; texts 9 + 8 + 4, Flags 2, TNRFTSE 2, two events 36; deviation 4; result 4.
  const Case cases[] = {{200, 11}, {201, 72}, {202, 76}, {203, 76}, {204, 80}, {209, 80}};
  // The sums are 72 at 201 (11 + 21 + 2 + 2 + 36), 76 once the deviation joins at 202, and 80 once
  // the result joins at 204.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rev);
    TSorBlockRFTSEvents b;
    Fill(b);
    Bytes bytes = WriteBlock(b, c.rev);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(b.GetSize(), static_cast<int32_t>(c.size));
    TSorBlockRFTSEvents r;
    uint8_t error = 0;
    EXPECT_EQ(ReadBlock(r, bytes, c.rev, &error), c.size);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(WriteBlock(r, c.rev), bytes);
    EXPECT_EQ(r.LevelName, c.rev >= 201 ? "Level A" : "");
    EXPECT_EQ(r.TNRFTSE, c.rev >= 201 ? 2 : 0);
    EXPECT_EQ(r.Events.Count(), c.rev >= 201 ? 2 : 0);
    EXPECT_EQ(r.Deviation.Deviation, c.rev >= 202 ? 6 : 0);
    // All 32 bits are set, so a result cut to 16 bits on either the write or the read would fail.
    EXPECT_EQ(r.MonitorResult, c.rev >= 204 ? 0xFFFFFFFFu : 0u);
    if (c.rev >= 201) {
      // 123 is base 20 + 100 + 3, the last deviation of the second event.
      EXPECT_EQ(r.Events.Get(1)->Deviations[3].Deviation, 123);
    }
  }
}

// A key event inserted at index 2 of a trace with two levels of three per-event sets: four
// sets per level, the new one a copy of that level's default set, and one more monitoring
// event at index 2.
TEST(RftsAlignment, InsertDeleteClear) {
  TSorBlockRFTSParameters p;
  for (uint16_t l = 0; l < 2; ++l) {
    auto* level = new TRFTSLevel();
    // Default sets start at 1000 and 2000 and are enabled, while the per-event sets start at 0, 10
    // and 20 and are disabled. An inserted set therefore shows which level it was copied from.
    FillSet(level->DefaultSet, 1, static_cast<uint16_t>(1000 * (l + 1)));
    for (uint16_t s = 0; s < 3; ++s) level->InsertEventSet(NewSet(0, static_cast<uint16_t>(10 * s)), s);
    p.Levels.Add(level);
  }
  p.TNL = 2;
  TSorBlockRFTSEvents e;
  Fill(e);
  e.InsertEvent(NewEvent(30, 0), 5);  // beyond the end: appended
  ASSERT_EQ(e.TNRFTSE, 3);

  // Neither block knows of the other, so the same key-event index has to be passed to both.
  p.OnEventInserted(2);
  e.OnKeyEventInserted(2);
  for (uint16_t l = 0; l < 2; ++l) {
    SCOPED_TRACE(l);
    TRFTSLevel* level = p.Levels.Get(l);
    ASSERT_EQ(level->TNTS, 4);
    ASSERT_EQ(level->Sets.Count(), 4);
    TThresholdsRFTSSet* inserted = level->Sets.Get(2);
    EXPECT_EQ(inserted->Enabled, 1);
    // Level 0 gives 1010 and level 1 gives 2010: the second threshold of that level's own default
    // set.
    EXPECT_EQ(inserted->Thresholds[1].AbsoluteThreshold, 1000 * (l + 1) + 10);
    EXPECT_NE(inserted, &level->DefaultSet);
    EXPECT_EQ(level->Sets.Get(1)->Thresholds[0].AbsoluteThreshold, 10);
    // The set formerly at index 2 has moved up to 3, while index 1 above kept its place.
    EXPECT_EQ(level->Sets.Get(3)->Thresholds[0].AbsoluteThreshold, 20);
  }
  ASSERT_EQ(e.TNRFTSE, 4);
  EXPECT_EQ(e.Events.Get(1)->Flags, 4);
  EXPECT_EQ(e.Events.Get(2)->Flags, 0);
  // The appended event also has Flags 0, so the deviation is what proves this one is new: the
  // appended event would show 130.
  EXPECT_EQ(e.Events.Get(2)->Deviations[0].Deviation, 0);
  EXPECT_EQ(e.Events.Get(3)->Deviations[0].Flags, 30);

  // Deleting at an index beyond the end deletes the last.
  p.OnEventDeleted(10);
  e.OnKeyEventDeleted(10);
  EXPECT_EQ(p.Levels.Get(0)->TNTS, 3);
  // The set with base 20 was last and is gone; the inserted copy, with 1010, now ends the list.
  EXPECT_EQ(p.Levels.Get(0)->Sets.Get(2)->Thresholds[1].AbsoluteThreshold, 1010);
  EXPECT_EQ(e.TNRFTSE, 3);
  EXPECT_EQ(e.Events.Get(2)->Flags, 0);
  p.OnEventDeleted(0);
  e.OnKeyEventDeleted(0);
  // With the front set deleted, the one with base 10 moves to index 0, and likewise the event with
  // Flags 4 becomes the first.
  EXPECT_EQ(p.Levels.Get(1)->Sets.Get(0)->Thresholds[0].AbsoluteThreshold, 10);
  EXPECT_EQ(e.Events.Get(0)->Flags, 4);

  // A negative index behaves as in the key-event list's array: insert at the front.
  p.OnEventInserted(-1);
  // Enabled is 1 only in the default set's copies, so the new set is at the front rather than the
  // former first one, which is disabled.
  EXPECT_EQ(p.Levels.Get(0)->Sets.Get(0)->Enabled, 1);
  EXPECT_EQ(p.Levels.Get(0)->TNTS, 3);

  p.OnEventsCleared();
  e.OnKeyEventsCleared();
  EXPECT_EQ(p.Levels.Get(0)->TNTS, 0);
  EXPECT_EQ(p.Levels.Get(1)->Sets.Count(), 0);
  EXPECT_EQ(e.TNRFTSE, 0);
  EXPECT_EQ(e.Events.Count(), 0);
  // The levels themselves stay.
  EXPECT_EQ(p.TNL, 2);

  // Deleting from an empty list does nothing.
  p.OnEventDeleted(0);
  e.DeleteEvent(0);
  EXPECT_EQ(p.Levels.Get(0)->TNTS, 0);
}

// An event block without a level name is empty: not written by the trace, and the
// alignment operations leave it alone.
TEST(RftsAlignment, EmptyEventBlockIsLeftAlone) {
  TSorBlockRFTSEvents e;
  e.InsertEvent(NewEvent(1, 2), 0);
  // The block holds an event and still counts as empty, because the missing level name decides,
  // not the list.
  ASSERT_EQ(e.IsEmpty(), 1);
  e.OnKeyEventInserted(0);
  EXPECT_EQ(e.TNRFTSE, 1);
  e.OnKeyEventDeleted(0);
  EXPECT_EQ(e.TNRFTSE, 1);
  e.OnKeyEventsCleared();
  EXPECT_EQ(e.TNRFTSE, 1);
  TSorBlockRFTSParameters p;
  p.OnEventInserted(0);  // no levels: nothing to do
  EXPECT_EQ(p.Levels.Count(), 0);
}

TEST(RftsCopy, CopiesAreDeep) {
  TSorBlockRFTSParameters p;
  Fill(p);
  // Revision 203 and ActiveLevel 0 differ from the defaults 209 and -1, so a copy that dropped
  // either would be noticed.
  p.revision = 203;
  p.ActiveLevel = 0;
  TSorBlockRFTSParameters byCtor(p);
  TSorBlockRFTSParameters byAssign;
  byAssign.Assign(p);
  TSorBlockRFTSParameters byOperator;
  byOperator = p;
  const TSorBlockRFTSParameters& self = byOperator;
  byOperator = self;  // assigning a block to itself leaves it whole
  for (TSorBlockRFTSParameters* c : {&byCtor, &byAssign, &byOperator}) {
    EXPECT_EQ(c->revision, 203);
    EXPECT_EQ(c->ActiveLevel, 0);
    EXPECT_EQ(WriteBlock(*c, 203), WriteBlock(p, 203));
  }
  // The source is changed only after the copies are made; a copy sharing its records would now
  // show 9 and "other" instead of 1 and "Gain".
  p.Levels.Get(0)->Sets.Get(0)->Enabled = 9;
  p.Parameters.Get(0)->Name = "other";
  EXPECT_EQ(byCtor.Levels.Get(0)->Sets.Get(0)->Enabled, 1);
  EXPECT_NE(byCtor.Levels.Get(0), p.Levels.Get(0));
  EXPECT_EQ(byAssign.Parameters.Get(0)->Name, "Gain");

  TSorBlockRFTSEvents e;
  Fill(e);
  e.revision = 204;
  TSorBlockRFTSEvents f(e);
  TSorBlockRFTSEvents g;
  g = e;
  // Assigning to itself must not clear the lists before reading them; the byte comparison below
  // would then differ.
  g.Assign(g);
  for (TSorBlockRFTSEvents* c : {&f, &g}) EXPECT_EQ(WriteBlock(*c, 204), WriteBlock(e, 204));
  e.Events.Get(0)->Flags = 0;
  EXPECT_EQ(f.Events.Get(0)->Flags, 2);
  EXPECT_EQ(g.revision, 204);

  TShortThreshold t;
  t.AbsoluteThreshold = 3;
  TShortThreshold u;
  u = t;
  EXPECT_EQ(u.AbsoluteThreshold, 3);
  TShortDeviation d;
  d.Deviation = 4;
  TShortDeviation d2(d);
  EXPECT_EQ(d2.Deviation, 4);
  // A level copied by itself brings its sets and their count along, and its own default set, which
  // starts at 200.
  TRFTSLevel level(*byCtor.Levels.Get(0));
  EXPECT_EQ(level.TNTS, 2);
  EXPECT_EQ(level.GetDefaultSet().Thresholds[0].AbsoluteThreshold, 200);
}

TEST(RftsDump, GoldenParams) {
  TSorBlockRFTSParameters p;
  Fill(p);
  TSorBlockRFTSParameters r;
  // The dump is taken from a block read back at 203, the first revision that holds all the
  // parameters Fill sets, so the golden text also depends on the round trip.
  ReadBlock(r, WriteBlock(p, 203), 203);
  std::string expected = ReadTextFile(std::string(QV_TEST_DATA) + "/blocks/rfts_params.dump");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(DumpText(r), expected);
}

TEST(RftsDump, GoldenEvents) {
  TSorBlockRFTSEvents b;
  Fill(b);
  TSorBlockRFTSEvents r;
  // Revision 204 is the lowest that stores MonitorResult; an earlier one would dump its default.
  ReadBlock(r, WriteBlock(b, 204), 204);
  std::string expected = ReadTextFile(std::string(QV_TEST_DATA) + "/blocks/rfts_events.dump");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(DumpText(r), expected);
}

// Counts above the held lists: the missing records go out with their defaults, never as
// repeats of the last held one.
TEST(RftsWrite, CountsAboveTheListsWriteDefaultRecords) {
  TSorBlockRFTSParameters p;
  Fill(p);
  // The three counts each claim one record more than is held: a level, a set inside the first
  // level, and a parameter.
  p.TNL = 2;
  p.Levels.Get(0)->TNTS = 3;
  p.ParameterCount = 2;
  TSorBlockRFTSParameters rp;
  ReadBlock(rp, WriteBlock(p, 203), 203);
  ASSERT_EQ(rp.Levels.Count(), 2);
  EXPECT_EQ(rp.Levels.Get(1)->LevelName, "");
  ASSERT_EQ(rp.Levels.Get(0)->Sets.Count(), 3);
  EXPECT_EQ(rp.Levels.Get(0)->Sets.Get(1)->Thresholds[0].AbsoluteThreshold, 400);
  // A repeat of the last held set would give 400 here; a default record gives 0.
  EXPECT_EQ(rp.Levels.Get(0)->Sets.Get(2)->Thresholds[0].AbsoluteThreshold, 0);
  ASSERT_EQ(rp.Parameters.Count(), 2);
  EXPECT_EQ(rp.Parameters.Get(1)->Name, "?");  // a new parameter, not "Gain" again
  EXPECT_EQ(rp.Parameters.Get(1)->Value, 0);

  TSorBlockRFTSEvents e;
  Fill(e);
  e.TNRFTSE = 3;
  TSorBlockRFTSEvents re;
  ReadBlock(re, WriteBlock(e, 204), 204);
  ASSERT_EQ(re.Events.Count(), 3);
  EXPECT_EQ(re.Events.Get(1)->Flags, 4);
  // The last held event has Flags 4 and deviation 120, so zeros in both show a default record.
  EXPECT_EQ(re.Events.Get(2)->Flags, 0);
  EXPECT_EQ(re.Events.Get(2)->Deviations[0].Deviation, 0);
}
