/*
 * Exercises the list of traces a window holds: adding, inserting, deleting, finding a trace by
 * file name, skipping compared copies, and deriving the axis ranges and shifts. Colours come from
 * TrcColors, one table that separate lists share and that a deletion reorders, so the fixture puts
 * it back around each test. Fill makes lists of nameless default traces, whose positions and
 * colours are then read through the list. A trace that Add or Insert accepts is left to the list,
 * while a refused one remains the caller's to delete.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/calc/CalcFixture.h"
#include "trace/TTrcList.h"

namespace {

// Red is in the low byte and blue in the high one, the reverse of the usual RRGGBB: 0x000080 is
// maroon, 0x800000 navy.
const int32_t kNavy = 0x800000, kGreen = 0x008000, kMaroon = 0x000080, kPurple = 0x800080, kGrey = 0x808080,
              kOlive = 0x008080, kBlack = 0x000000, kTeal = 0x808000;
// The order counts: on a fresh table the trace added at position i gets entry i, and the tests
// below index this array by trace position.
const int32_t kFresh[8] = {kNavy, kGreen, kMaroon, kPurple, kGrey, kOlive, kBlack, kTeal};

// The colour table is program-wide state: every test starts from the table of a fresh program.
class TrcListTest : public ::testing::Test {
protected:
  void SetUp() override { std::memcpy(TrcColors, kFresh, sizeof kFresh); }
  // A deletion leaves the table rotated, which tests outside this fixture in the same process
  // would otherwise see.
  void TearDown() override { std::memcpy(TrcColors, kFresh, sizeof kFresh); }

  // ASSERT_EQ needs a void function and, when it fails, leaves only this helper: the calling test
  // carries on with a shorter list.
  static void Fill(TTrcList& list, int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(list.Add(new TTrc()), 1);
  }
};

TEST_F(TrcListTest, NewDocumentAndListStartEmpty) {
  TTrc t;
  ASSERT_NE(t.GetSorData(), nullptr);
  EXPECT_EQ(t.Hidden, 0);
  EXPECT_EQ(t.Compared, 0);
  EXPECT_EQ(t.Empty, 0);
  EXPECT_EQ(t.NoFile, 0);
  EXPECT_EQ(t.Color, 0);
  EXPECT_EQ(t.Shift, 0.0);
  EXPECT_EQ(t.FileName.Length(), 0);
  EXPECT_EQ(t.Text.Length(), 0);
  TTrc named("/data/a.sor");
  EXPECT_STREQ(named.FileName.c_str(), "/data/a.sor");

  TTrcList list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.Active, 0);
  EXPECT_EQ(list.XMin, 0);
  EXPECT_EQ(list.XMax, 1);
  EXPECT_EQ(list.YMin, 0);
  EXPECT_EQ(list.YMax, 1);
  EXPECT_EQ(list.GetActive(), nullptr);
  // An index outside the list, negative ones included, gives null. GetOwn falls back to trace 0
  // elsewhere, but here there is no trace 0 to fall back to.
  EXPECT_EQ(list.GetTrace(0), nullptr);
  EXPECT_EQ(list.GetSorData(-1), nullptr);
  EXPECT_EQ(list.GetOwn(0), nullptr);
}

TEST_F(TrcListTest, AssignCopiesTheTraceDeeplyAndKeepsTheWindowState) {
  TTrc source("/x/Source.sor");
  source.Color = kTeal;
  source.Compared = 1;
  source.Text = "note";
  source.Data->GenParams->CID = "cable";
  source.Data->SetShift(2.5);
  TTrc target;
  // These fields start with values the source does not have, so a copied field can be told from a
  // kept one.
  target.Empty = 1;
  target.Hidden = 1;
  target.NoFile = 1;
  target.Shift = 777;
  target.Assign(source);
  EXPECT_EQ(target.Color, kTeal);
  EXPECT_EQ(target.Compared, 1);
  EXPECT_STREQ(target.Text.c_str(), "note");
  EXPECT_STREQ(target.FileName.c_str(), "/x/Source.sor");
  EXPECT_EQ(target.Empty, 0);
  EXPECT_EQ(target.Hidden, 1);
  EXPECT_EQ(target.NoFile, 1);
  // The window's Shift is separate from the shift inside the data: the first stays at 777 while
  // the second becomes 2.5.
  EXPECT_EQ(target.Shift, 777);
  EXPECT_NE(target.Data, source.Data);
  EXPECT_STREQ(target.Data->GenParams->CID.c_str(), "cable");
  EXPECT_EQ(target.Data->GetShift(), 2.5);
  // Changing the source after the copy shows that the two traces share no parameter block.
  source.Data->GenParams->CID = "changed";
  EXPECT_STREQ(target.Data->GenParams->CID.c_str(), "cable");
}

TEST_F(TrcListTest, AddGivesTheTableInOrderAndRefusesANinthTrace) {
  TTrcList list;
  Fill(list, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list.GetTrace(i)->Color, kFresh[i]) << i;
  EXPECT_FALSE(list.CanAdd());
  TTrc* ninth = new TTrc();
  // A colour that is not in the table, so any write by the refused calls would show.
  ninth->Color = 0x123456;
  EXPECT_EQ(list.Add(ninth), 0);
  EXPECT_EQ(list.GetCount(), 8);
  EXPECT_EQ(ninth->Color, 0x123456);  // untouched: still the caller's
  EXPECT_EQ(list.Insert(ninth, 3), 0);
  EXPECT_EQ(list.GetCount(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_NE(list.GetTrace(i), ninth);
  delete ninth;
  EXPECT_EQ(list.Add(nullptr), 0);
}

TEST_F(TrcListTest, DeletingRotatesTheSharedTable) {
  TTrcList a;
  Fill(a, 4);
  // The freed maroon goes to the end of the table and the entries behind it move up one. The three
  // remaining traces, navy, green and purple, thus match the first three entries again.
  a.Delete(2);
  const int32_t rotated[8] = {kNavy, kGreen, kPurple, kGrey, kOlive, kBlack, kTeal, kMaroon};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(TrcColors[i], rotated[i]) << i;
  EXPECT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetTrace(2)->Color, kPurple);  // the former trace 3 moved down with its colour

  // Another window shares the table: its third trace now gets purple.
  TTrcList b;
  Fill(b, 3);
  EXPECT_EQ(b.GetTrace(2)->Color, kPurple);
}

TEST_F(TrcListTest, InsertTakesTheFirstColourNotInUse) {
  // The colour depends on what is in use and not on the position: with navy and green taken, a
  // trace inserted at 1 gets maroon, the table's third entry.
  struct Case {
    int used;           // traces added first (colours 0 .. used-1)
    int32_t expected;
  } cases[] = {{0, kNavy}, {2, kMaroon}, {7, kTeal}};
  for (const Case& c : cases) {
    TTrcList list;
    Fill(list, c.used);
    TTrc* t = new TTrc();
    ASSERT_EQ(list.Insert(t, 1), 1);
    EXPECT_EQ(t->Color, c.expected) << c.used;
    EXPECT_EQ(list.GetCount(), c.used + 1);
    // Position 1 in an empty list is held to 0.
    EXPECT_EQ(list.GetTrace(c.used == 0 ? 0 : 1), t);
  }
  // Positions outside the list are held to its ends.
  TTrcList list;
  Fill(list, 2);
  TTrc* last = new TTrc();
  ASSERT_EQ(list.Insert(last, 99), 1);
  EXPECT_EQ(list.GetTrace(2), last);
}

TEST_F(TrcListTest, DeleteKeepsTraceZeroAndTheActiveTrace) {
  TTrcList list;
  Fill(list, 5);
  TTrc* main = list.GetTrace(0);
  // Trace 0 cannot be deleted, and 5 is one past the end. All three calls must leave the table
  // unrotated as well as the count unchanged.
  list.Delete(0);
  list.Delete(5);
  list.Delete(-1);
  EXPECT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.GetTrace(0), main);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(TrcColors[i], kFresh[i]);

  list.Active = 3;
  list.Delete(3);
  EXPECT_EQ(list.Active, 2);

  // A trace before the active one goes: the same trace stays active (and the index valid).
  list.Active = 3;
  // Four traces are left, so index 3 is the last one. Without the step down to 2, Active would
  // point past the end after the deletion.
  TTrc* active = list.GetActive();
  list.Delete(1);
  EXPECT_EQ(list.GetActive(), active);
  EXPECT_EQ(list.Active, 2);
}

TEST_F(TrcListTest, IndexOfFileIgnoresLetterCase) {
  TTrcList list;
  Fill(list, 4);
  list.GetTrace(1)->FileName = "/home/u/Trace-1550.SOR";
  list.GetTrace(2)->FileName = "/home/u/\xD0\xA2\xD1\x80\xD0\xB0\xD1\x81\xD1\x81\xD0\xB0.sor";  // "Трасса" in UTF-8
  list.GetTrace(3)->FileName = "C:\\\xD2\xD0\xC0\xD1\xD1\xC0.sor";                              // "ТРАССА" in 1251
  EXPECT_EQ(list.IndexOfFile("/home/u/trace-1550.sor"), 1);
  // Upper and lower case can differ in both bytes of a UTF-8 letter (D1 80 against D0 A0) but in a
  // single byte in 1251 (F0 against D0), so one byte-by-byte table cannot fold both names.
  EXPECT_EQ(list.IndexOfFile("/home/u/\xD0\xA2\xD0\xA0\xD0\x90\xD0\xA1\xD0\xA1\xD0\x90.SOR"), 2);  // "ТРАССА"
  EXPECT_EQ(list.IndexOfFile("c:\\\xF2\xF0\xE0\xF1\xF1\xE0.SOR"), 3);                              // "трасса"
  EXPECT_EQ(list.IndexOfFile("/home/u/trace-1310.sor"), -1);
  EXPECT_EQ(list.IndexOfFile(""), 0);  // trace 0 has no file yet
}

TEST_F(TrcListTest, OwnTracesSkipComparedCopies) {
  TTrcList list;
  Fill(list, 4);
  for (int i = 0; i < 4; ++i) list.GetTrace(i)->Compared = 1;
  EXPECT_EQ(list.CountOwn(), 0);
  // With no own trace, GetOwn still answers trace 0, as it does below for an index past the last
  // own trace. CountOwn is what tells whether an own trace exists.
  EXPECT_EQ(list.GetOwn(0), list.GetTrace(0));
  list.GetTrace(1)->Compared = 0;
  list.GetTrace(3)->Compared = 0;
  EXPECT_EQ(list.CountOwn(), 2);
  EXPECT_EQ(list.GetOwn(0), list.GetTrace(1));
  EXPECT_EQ(list.GetOwn(1), list.GetTrace(3));
  EXPECT_EQ(list.GetOwn(2), list.GetTrace(0));
}

TEST_F(TrcListTest, RangesComeFromTraceZeroAndShiftFromTheLastTrace) {
  calc_test::Layout l;
  auto first = calc_test::MakeTrace(l, [](int32_t i) { return 1000 + i; });
  first->SetBottomLevel(-32.5);
  TTrc* t0 = new TTrc();
  t0->Data->Assign(*first);
  TTrcList list;
  ASSERT_EQ(list.Add(t0), 1);
  // The Y range is in thousandths of a dB, so -32.5 dB becomes -32500; the X range is in units of
  // 0.0001 km.
  EXPECT_EQ(list.YMin, -32500);
  EXPECT_EQ(list.YMax, 0);
  EXPECT_EQ(list.XMin, SorTrunc(first->GetStartDistance() * 10000));
  EXPECT_EQ(list.XMax, SorTrunc(first->GetEndDistance() * 10000));
  EXPECT_GT(list.XMax, 70000);  // 2000 points 200 units apart: about 8 km

  // A later trace keeps the window's range and brings its own shift.
  TTrc* t1 = new TTrc();
  t1->Data->SetBottomLevel(-50);
  t1->Data->SetShift(1.2345);
  ASSERT_EQ(list.Add(t1), 1);
  EXPECT_EQ(list.YMin, -32500);
  // The trace's shift is in thousandths of a dB too, but it is a floating value and keeps its
  // fraction.
  EXPECT_DOUBLE_EQ(t1->Shift, 1234.5);

  // With a shift on trace 0 the bottom is taken less the (truncated) shift.
  list.GetTrace(0)->Data->SetShift(1.2509);
  list.UpdateRanges(true);
  // 1.2509 dB is 1250.9 thousandths, truncated to 1250, which puts the bottom at -33750.
  EXPECT_EQ(list.YMin, -32500 - 1250);
}

}  // namespace
