#include <gtest/gtest.h>

#include "core/sor/TSorBlockXKMEvents.h"
#include "test_xkm_io.h"

namespace {

TSorBlockXKMEvents1E* MakeEvent(int16_t en, int16_t el, const char* ec, const char* lmt, int32_t ml0, int32_t ml1,
                                int32_t ml2, const char* cmt, uint16_t dct, uint16_t dlt) {
  auto* e = new TSorBlockXKMEvents1E();
  e->EN = en;
  e->EL = el;
  e->EC = ec;
  e->LMT = lmt;
  e->ML[0] = ml0;
  e->ML[1] = ml1;
  e->ML[2] = ml2;
  e->CMT = cmt;
  e->dCT = dct;
  e->dLT = dlt;
  return e;
}

// Two sections; the dump of this block is the golden file xkm_events.dump.
void Fill(TSorBlockXKMEvents& b) {
  b.events.Add(MakeEvent(7, -250, "GU0001", "2P", 1000, 2000, 0, "splice A", 3, 4));
  b.events.Add(MakeEvent(9, 1234, "GU0002", "LS", 5000, 9000, 7000, " ", 0, 65535));
  b.TNE = 2;
}

}  // namespace

TEST(XkmEvents, Defaults) {
  TSorBlockXKMEvents1E e;
  EXPECT_EQ(e.EN, 1);
  EXPECT_EQ(e.EL, 0);
  EXPECT_EQ(e.EC, "GU9999");
  EXPECT_EQ(e.LMT, "2P");
  EXPECT_EQ(e.CMT, " ");
  EXPECT_EQ(e.id, "");
  EXPECT_EQ(e.GetType(), sbtXKMEvents1E);
  EXPECT_EQ(e.GetVersion(), 0);
  TSorBlockXKMEvents b;
  EXPECT_EQ(b.id, "XKMEvents");
  EXPECT_EQ(b.revision, 209);
  EXPECT_EQ(b.TNE, 0);
  EXPECT_EQ(b.IsEmpty(), 0);
  EXPECT_EQ(b.GetType(), sbtXKMEvents);
}

// Revision 201 adds dCT and dLT to every record; below 200 the block has no header.
TEST(XkmEvents, RevisionTable) {
  struct Case {
    uint16_t rev;
    uint32_t size;
  };
  // Header 10, TNE 2; a record is 2+2+6+2+12 plus its comment ("splice A" 9, " " 2),
  // and 4 more from 201.
  const Case cases[] = {{110, 2 + 33 + 26}, {200, 12 + 33 + 26}, {201, 12 + 37 + 30}, {209, 12 + 37 + 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rev);
    TSorBlockXKMEvents b;
    Fill(b);
    Bytes bytes = WriteBlock(b, c.rev);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(b.GetSize(), static_cast<int32_t>(c.size));
    TSorBlockXKMEvents r;
    uint8_t error = 0;
    EXPECT_EQ(ReadBlock(r, bytes, c.rev, &error), c.size);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(r.TNE, 2);
    ASSERT_EQ(r.events.Count(), 2);
    EXPECT_EQ(r.events.Get(0)->CMT, "splice A");
    EXPECT_EQ(r.events.Get(1)->LMT, "LS");
    EXPECT_EQ(r.events.Get(1)->ML[2], 7000);
    EXPECT_EQ(r.events.Get(0)->dCT, c.rev >= 201 ? 3 : 0);
    EXPECT_EQ(r.events.Get(1)->dLT, c.rev >= 201 ? 65535 : 0);
    EXPECT_EQ(WriteBlock(r, c.rev), bytes);
  }
}

// Writing renumbers the sections 1..n, in the file and in memory.
TEST(XkmEvents, WriteRenumbers) {
  TSorBlockXKMEvents b;
  for (int16_t en : {7, 2, 9}) b.events.Add(MakeEvent(en, 0, "GU9999", "2P", 0, 0, 0, "", 0, 0));
  b.TNE = 3;
  Bytes bytes = WriteBlock(b, 201);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.events.Get(i)->EN, i + 1);
  TSorBlockXKMEvents r;
  ReadBlock(r, bytes, 201);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.events.Get(i)->EN, i + 1);
}

TEST(XkmEvents, LossIsTruncated) {
  TSorBlockXKMEvents1E e;
  struct Case {
    double dB;
    int16_t el;
  };
  const Case cases[] = {{-0.0019, -1}, {0.0019, 1}, {1.2345, 1234}, {-40, -32768}, {100, 32767}, {-100, -32768}};
  for (const Case& c : cases) {
    e.SetLoss(c.dB);
    EXPECT_EQ(e.EL, c.el) << c.dB;
  }
  e.EL = -1500;
  EXPECT_DOUBLE_EQ(e.GetLoss(), -1.5);
}

TEST(XkmEvents, AssignCopiesTheFirstTneEvents) {
  TSorBlockXKMEvents b;
  Fill(b);
  b.events.Add(MakeEvent(3, 0, "GU0003", "2P", 0, 0, 0, "extra", 0, 0));
  b.revision = 201;
  TSorBlockXKMEvents c;
  c.events.Add(new TSorBlockXKMEvents1E());
  c.Assign(b);
  c.Assign(c);
  EXPECT_EQ(c.revision, 201);
  ASSERT_EQ(c.TNE, 2);
  ASSERT_EQ(c.events.Count(), 2);
  EXPECT_EQ(c.events.Get(1)->EC, "GU0002");
  b.events.Get(0)->CMT = "changed";
  EXPECT_EQ(c.events.Get(0)->CMT, "splice A");
  TSorBlockXKMEvents1E e;
  e.Assign(*b.events.Get(1));
  e.Assign(e);
  EXPECT_EQ(e.ML[1], 9000);
  EXPECT_EQ(e.dLT, 65535);
}

// TNE above the list (a caller's slip) still writes a block whose count matches its records.
TEST(XkmEvents, CountBeyondListStaysReadable) {
  TSorBlockXKMEvents b;
  b.TNE = 2;
  Bytes bytes = WriteBlock(b, 201);
  EXPECT_EQ(bytes.size(), 12u + 2 * 30u);
  TSorBlockXKMEvents r;
  ReadBlock(r, bytes, 201);
  EXPECT_EQ(r.events.Count(), 2);
  std::string text = DumpText(b);
  EXPECT_NE(text.find("// event #2 \n"), std::string::npos);
}

TEST(XkmEvents, GoldenDump) {
  TSorBlockXKMEvents b;
  Fill(b);
  TSorBlockXKMEvents r;
  ReadBlock(r, WriteBlock(b, 201), 201);
  std::string expected = ReadTextFile(std::string(QV_TEST_DATA) + "/blocks/xkm_events.dump");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(DumpText(r), expected);
}

// TNE above a held list: the held sections go out as they are, the missing ones as default
// sections numbered on, and the last held section keeps its own number.
TEST(XkmEvents, CountAboveTheListWritesDefaultSections) {
  TSorBlockXKMEvents b;
  Fill(b);
  b.TNE = 4;
  TSorBlockXKMEvents r;
  ReadBlock(r, WriteBlock(b, 201), 201);
  ASSERT_EQ(r.events.Count(), 4);
  EXPECT_EQ(r.events.Get(1)->EC, "GU0002");
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(r.events.Get(i)->EN, i + 1);
    EXPECT_EQ(r.events.Get(i)->EC, "GU9999");
    EXPECT_EQ(r.events.Get(i)->ML[1], 0);
  }
  EXPECT_EQ(b.events.Get(1)->EN, 2);
  // A copy and the dump hold the sections there are, no repeats of the last.
  TSorBlockXKMEvents c;
  c.Assign(b);
  ASSERT_EQ(c.events.Count(), 4);
  EXPECT_EQ(c.events.Get(3)->EC, "GU9999");
  std::string text = DumpText(b);
  size_t last = text.find("EC  = 'GU0002'");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(text.find("EC  = 'GU0002'", last + 1), std::string::npos);
}
