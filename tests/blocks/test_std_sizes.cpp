// Byte sizes of the standard blocks and their records at revisions 1 and 2, and reading
// back what was written.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "std_blocks_support.h"

using namespace stdblocks;

namespace {

using Factory = std::function<std::unique_ptr<TSorBlock>()>;

// Returns a factory, not a block, so a table row builds nothing until its test runs, and each call
// gives a new block with the constructor's defaults.
template <class T>
Factory Blank() {
  return [] { return std::make_unique<T>(); };
}

// Fill is called while the concrete type T is still known; the pointer is converted to the base
// type only afterwards.
template <class T>
Factory Filled() {
  return [] {
    auto block = std::make_unique<T>();
    Fill(*block);
    return std::unique_ptr<TSorBlock>(std::move(block));
  };
}

// Two of the three values lie above 32767 and need the full unsigned 16-bit range. TPS is set by
// hand to the number of values, which gives 4 + 2 + 3 * 2 = 12 bytes.
Factory FilledGroup() {
  return [] {
    auto g = std::make_unique<TSorBlockDataPoints1SF>();
    g->TPS = 3;
    g->SF = 500;
    g->values = {1, 40000, 65535};
    return std::unique_ptr<TSorBlock>(std::move(g));
  };
}

// One row drives a whole round trip: make builds the block to write, blank the block that reads
// those bytes, and size is the byte count expected at rev.
struct SizeCase {
  const char* name;
  Factory make;   // the block as written
  Factory blank;  // a fresh block to read into
  uint16_t rev;
  int32_t size;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SizeCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Widths: a text takes its length + 1, "fixed n" exactly n; the id texts come at 200 only.
const int kGen = 10, kSup = 10, kFxd = 10, kKey = 10, kLnk = 10, kDat = 8;  // "GenParams\0" ...
// Each size is a sum of field widths rather than a total, so a mismatch can be traced to a field.
// FxdParamsNew200 comes to 112 bytes, 30 of them for three segments of 2 + 4 + 4. The filled block
// has two segments and is therefore smaller, at 102.
const SizeCase kSizeCases[] = {
    // New blocks as created (the trace writes these into a fresh file).
    {"GenParamsNew200", Blank<TSorBlockGeneralParameters>(), Blank<TSorBlockGeneralParameters>(), 200,
     kGen + 2 + 2 + 2 + 2 + 2 + 2 + 2 + 2 + 2 + 4 + 4 + 2 + 2},
    {"GenParamsNew100", Blank<TSorBlockGeneralParameters>(), Blank<TSorBlockGeneralParameters>(), 100,
     2 + 2 + 2 + 2 + 2 + 2 + 2 + 2 + 4 + 2 + 2},
    {"SupParamsNew200", Blank<TSorBlockSupplierParameters>(), Blank<TSorBlockSupplierParameters>(), 200, kSup + 7 * 2},
    {"SupParamsNew100", Blank<TSorBlockSupplierParameters>(), Blank<TSorBlockSupplierParameters>(), 100, 7 * 2},
    {"FxdParamsNew200", Blank<TSorBlockFixedParameters>(), Blank<TSorBlockFixedParameters>(), 200,
     kFxd + 4 + 2 + 2 + 4 + 4 + 2 + 3 * (2 + 4 + 4) + 4 + 2 + 4 + 2 + 4 + 4 + 4 + 6 * 2 + 2 + 16},
    {"FxdParamsNew100", Blank<TSorBlockFixedParameters>(), Blank<TSorBlockFixedParameters>(), 100,
     4 + 2 + 2 + 4 + 2 + 3 * (2 + 4 + 4) + 4 + 2 + 4 + 4 + 4 + 6 * 2},
    {"KeyEventsNew200", Blank<TSorBlockKeyEvents>(), Blank<TSorBlockKeyEvents>(), 200, kKey + 2 + 4 + 8 + 2 + 8},
    {"KeyEventsNew100", Blank<TSorBlockKeyEvents>(), Blank<TSorBlockKeyEvents>(), 100, 2 + 4 + 8 + 2 + 8},
    {"LnkParamsNew200", Blank<TSorBlockLinkParameters>(), Blank<TSorBlockLinkParameters>(), 200, kLnk + 2},
    {"LnkParamsNew100", Blank<TSorBlockLinkParameters>(), Blank<TSorBlockLinkParameters>(), 100, 2},
    {"DataPtsNew200", Blank<TSorBlockDataPoints>(), Blank<TSorBlockDataPoints>(), 200, kDat + 4 + 2},
    {"DataPtsNew100", Blank<TSorBlockDataPoints>(), Blank<TSorBlockDataPoints>(), 100, 4 + 2},
    // Records.
    {"EventNew200", Blank<TSorBlockKeyEvents1E>(), Blank<TSorBlockKeyEvents1E>(), 200, 42 + 2},
    {"EventNew100", Blank<TSorBlockKeyEvents1E>(), Blank<TSorBlockKeyEvents1E>(), 100, 22 + 2},
    {"LandmarkNew", Blank<TSorBlockLinkParamLandmark>(), Blank<TSorBlockLinkParamLandmark>(), 200, 32 + 2},
    {"GroupNew", Blank<TSorBlockDataPoints1SF>(), Blank<TSorBlockDataPoints1SF>(), 200, 4 + 2},
    {"GroupFilled", FilledGroup(), Blank<TSorBlockDataPoints1SF>(), 100, 4 + 2 + 3 * 2},
    // Filled blocks: texts "CABLE-7", "F12", "Kyiv", "Lviv", "C1", "Olena", "route A".
    {"GenParamsFilled200", Filled<TSorBlockGeneralParameters>(), Blank<TSorBlockGeneralParameters>(), 200,
     kGen + 2 + 8 + 4 + 2 + 2 + 5 + 5 + 3 + 2 + 4 + 4 + 6 + 8},
    {"GenParamsFilled100", Filled<TSorBlockGeneralParameters>(), Blank<TSorBlockGeneralParameters>(), 100,
     2 + 8 + 4 + 2 + 5 + 5 + 3 + 2 + 4 + 6 + 8},
    {"SupParamsFilled200", Filled<TSorBlockSupplierParameters>(), Blank<TSorBlockSupplierParameters>(), 200,
     kSup + 6 + 5 + 5 + 5 + 7 + 5 + 5},
    {"SupParamsFilled100", Filled<TSorBlockSupplierParameters>(), Blank<TSorBlockSupplierParameters>(), 100,
     6 + 5 + 5 + 5 + 7 + 5 + 5},
    {"FxdParamsFilled200", Filled<TSorBlockFixedParameters>(), Blank<TSorBlockFixedParameters>(), 200,
     kFxd + 4 + 2 + 2 + 4 + 4 + 2 + 2 * (2 + 4 + 4) + 4 + 2 + 4 + 2 + 4 + 4 + 4 + 6 * 2 + 2 + 16},
    {"FxdParamsFilled100", Filled<TSorBlockFixedParameters>(), Blank<TSorBlockFixedParameters>(), 100,
     4 + 2 + 2 + 4 + 2 + 2 * (2 + 4 + 4) + 4 + 2 + 4 + 4 + 4 + 6 * 2},
    {"KeyEventsFilled200", Filled<TSorBlockKeyEvents>(), Blank<TSorBlockKeyEvents>(), 200,
     kKey + 2 + (42 + 2) + (42 + 4) + 4 + 8 + 2 + 8},
    {"KeyEventsFilled100", Filled<TSorBlockKeyEvents>(), Blank<TSorBlockKeyEvents>(), 100,
     2 + (22 + 2) + (22 + 4) + 4 + 8 + 2 + 8},
    {"LnkParamsFilled200", Filled<TSorBlockLinkParameters>(), Blank<TSorBlockLinkParameters>(), 200,
     kLnk + 2 + (32 + 5) + (32 + 2)},
    {"LnkParamsFilled100", Filled<TSorBlockLinkParameters>(), Blank<TSorBlockLinkParameters>(), 100,
     2 + (32 + 5) + (32 + 2)},
    {"DataPtsFilled200", Filled<TSorBlockDataPoints>(), Blank<TSorBlockDataPoints>(), 200,
     kDat + 4 + 2 + (6 + 12 * 2) + (6 + 4 * 2)},
    {"DataPtsFilled100", Filled<TSorBlockDataPoints>(), Blank<TSorBlockDataPoints>(), 100,
     4 + 2 + (6 + 12 * 2) + (6 + 4 * 2)},
};

class StdBlockSize : public ::testing::TestWithParam<SizeCase> {};

// The size is checked twice, as GetSize predicts it and as WriteBlock produces it; then the bytes
// are read into a second block and written again.
TEST_P(StdBlockSize, WritesItsSizeAndReadsBackEqual) {
  UseUtc();
  const SizeCase& c = GetParam();
  std::unique_ptr<TSorBlock> block = c.make();
  // GetSize takes no argument and measures the layout of the block's own revision. Without this
  // line it would use the one set at creation, 209 for blocks and 0 for records, instead of the
  // row's.
  block->revision = c.rev;
  EXPECT_EQ(block->GetSize(), c.size);
  Bytes bytes = WriteBlock(*block, c.rev);
  EXPECT_EQ(static_cast<int32_t>(bytes.size()), c.size);

  std::unique_ptr<TSorBlock> copy = c.blank();
  ASSERT_EQ(ReadBlock(*copy, bytes, c.rev), TSorFile::ErrNone);
  EXPECT_EQ(copy->revision, c.rev);
  // A field lost in reading would keep its default in the copy and change these bytes. The filled
  // rows can show that; in the new rows both sides hold defaults, so they mainly check the layout.
  EXPECT_EQ(WriteBlock(*copy, c.rev), bytes);
  // At revision 2 every field is in the file, so the whole dump comes back.
  if (c.rev >= 200) {
    // At 100 this would fail for a filled GenParams: its FT 655 and UOD 56 are not in the file, so
    // the copy keeps 652 and 0 although the bytes match.
    EXPECT_EQ(DumpText(*copy), DumpText(*block));
  }
}

// ValuesIn copies the table, and the lambda names each test after its row. GoogleTest needs those
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, StdBlockSize, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

}  // namespace

TEST(StdBlockLayout, IdsRevisionsTypesAtCreation) {
  struct Row {
    std::unique_ptr<TSorBlock> block;
    const char* id;
    int type;
    uint16_t version;
    int empty;
  };
  // Having no records does not always mean empty: a new LnkParams, DataPts or group answers 1,
  // while a new KeyEvents without events answers 0.
  Row rows[] = {
      {std::make_unique<TSorBlockGeneralParameters>(), "GenParams", sbtGeneralParameters, 209, 0},
      {std::make_unique<TSorBlockSupplierParameters>(), "SupParams", sbtSupplierParameters, 209, 0},
      {std::make_unique<TSorBlockFixedParameters>(), "FxdParams", sbtFixedParameters, 209, 0},
      {std::make_unique<TSorBlockKeyEvents>(), "KeyEvents", sbtKeyEvents, 209, 0},
      {std::make_unique<TSorBlockLinkParameters>(), "LnkParams", sbtLinkParameters, 209, 1},
      {std::make_unique<TSorBlockDataPoints>(), "DataPts", sbtDataPoints, 209, 1},
      {std::make_unique<TSorBlockKeyEvents1E>(), "", sbtKeyEvents1E, 0, 0},
      {std::make_unique<TSorBlockLinkParamLandmark>(), "", sbtLinkParamLandmark, 0, 0},
      {std::make_unique<TSorBlockDataPoints1SF>(), "", sbtDataPoints1SF, 0, 1},
  };
  // Taken by reference because the unique_ptr member makes a Row impossible to copy.
  for (Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.block->id, r.id);
    EXPECT_EQ(r.block->GetType(), r.type);
    EXPECT_EQ(r.block->GetVersion(), r.version);
    EXPECT_EQ(r.block->revision, r.version);  // blocks start at their version, records at 0
    EXPECT_EQ(r.block->IsEmpty(), r.empty);
  }
  // The two blocks that are empty when new must stop being so once they hold landmarks or points.
  TSorBlockLinkParameters links;
  Fill(links);
  EXPECT_EQ(links.IsEmpty(), 0);
  TSorBlockDataPoints points;
  Fill(points);
  EXPECT_EQ(points.IsEmpty(), 0);
}

TEST(StdBlockLayout, GenParamsRevisionOneHasNoIdFiberTypeOrOffsetDistance) {
  TSorBlockGeneralParameters g;
  Fill(g);
  // Writing at 100 must leave g itself untouched, since the same object is written at 200 further
  // down and has to supply FT and UOD then.
  Bytes v1 = WriteBlock(g, 100);
  // LC comes first: no id text.
  ASSERT_GE(v1.size(), 2u);
  EXPECT_EQ(v1[0], 'U');
  EXPECT_EQ(v1[1], 'A');
  TSorBlockGeneralParameters back;
  ASSERT_EQ(ReadBlock(back, v1, 100), TSorFile::ErrNone);
  EXPECT_EQ(back.FT, 652);  // not in the file: the default stays
  EXPECT_EQ(back.UOD, 0);
  EXPECT_EQ(back.NW, 1550);
  EXPECT_EQ(back.UO, -1234);
  EXPECT_EQ(back.CMT, "route A");
  // Written at 200 again, the fields come back.
  Bytes v2 = WriteBlock(g, 200);
  TSorBlockGeneralParameters again;
  ASSERT_EQ(ReadBlock(again, v2, 200), TSorFile::ErrNone);
  EXPECT_EQ(again.FT, 655);
  EXPECT_EQ(again.UOD, 56);
  // Building the string from a bare pointer stops at the first zero byte, so this also proves that
  // the id text is terminated.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v2.data())), "GenParams");
}

TEST(StdBlockLayout, FixedTwoByteTexts) {
  TSorBlockFixedParameters f;
  Bytes b = WriteBlock(f, 100);
  // DTS (4 bytes), then UD: "km" with no terminator, then AW.
  EXPECT_EQ(b[4], 'k');
  EXPECT_EQ(b[5], 'm');
  // A one-letter unit must not shift what follows: its second byte becomes zero, and AW 0x1234
  // still starts at byte 6, low byte first.
  f.UD = "m";
  f.AW = 0x1234;
  b = WriteBlock(f, 100);
  EXPECT_EQ(b[4], 'm');
  EXPECT_EQ(b[5], 0);
  EXPECT_EQ(b[6], 0x34);
  TSorBlockFixedParameters back;
  ASSERT_EQ(ReadBlock(back, b, 100), TSorFile::ErrNone);
  // The padding zero is dropped in reading, so the text comes back with one character, not two.
  EXPECT_EQ(back.UD, "m");
  EXPECT_EQ(back.AW, 0x1234);
  // An event code longer than its six bytes is cut, a shorter one padded.
  TSorBlockKeyEvents1E e;
  e.EC = "0F9999XYZ";
  e.LMT = "2";
  Bytes eb = WriteBlock(e, 100);
  // The code fills bytes 14 to 19 of the record and LMT bytes 20 and 21. Written uncut, the nine
  // characters would run into LMT and move every later field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(eb.data()) + 14, 6), "0F9999");
  EXPECT_EQ(eb[20], '2');
  EXPECT_EQ(eb[21], 0);
}

TEST(StdBlockLayout, KeyEventsWithoutEventsStillWritten) {
  TSorBlockKeyEvents k;
  EXPECT_EQ(k.IsEmpty(), 0);
  // Small, different values fit in the low byte, so one byte of the output is enough to recognise
  // each field.
  k.EEL = 7;
  k.ORL = 9;
  Bytes b = WriteBlock(k, 200);
  // 10 for the id, 2 for TNKE, 4 for EEL, 8 for ELMP1 and ELMP2, 2 for ORL and 8 for the last
  // pair. EEL therefore starts at 12 and ORL at 12 + 4 + 8 = 24.
  ASSERT_EQ(b.size(), 34u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "KeyEvents");
  EXPECT_EQ(b[10], 0);  // TNKE
  EXPECT_EQ(b[11], 0);
  EXPECT_EQ(b[12], 7);  // EEL follows at once
  EXPECT_EQ(b[24], 9);  // ORL after EEL, ELMP1, ELMP2
}

TEST(StdBlockLayout, RevisionOneHeaderIsNotMistakenForData) {
  // A revision-1 block has no id text: reading it must start at its first field, even though
  // the header check reads a text first.
  TSorBlockSupplierParameters s;
  Fill(s);
  TSorBlockSupplierParameters back;
  ASSERT_EQ(ReadBlock(back, WriteBlock(s, 100), 100), TSorFile::ErrNone);
  // SN is the first field. If the text taken by the header check were not given back, SN would
  // receive the next field's text instead.
  EXPECT_EQ(back.SN, "Maker");
  EXPECT_EQ(back.OT, "none");
}

TEST(StdBlockLayout, RevisionThreeIsRefusedAndLeavesTheBlock) {
  TSorBlockFixedParameters source;
  Fill(source);
  Bytes b = WriteBlock(source, 200);
  TSorBlockFixedParameters target;
  // 777 differs from the source's 13100, and the target's three segments from the source's two, so
  // a partial read would show in either check.
  target.AW = 777;
  // The refusal is silent: nothing is thrown and the result is ErrNone, so the error code alone
  // does not tell a caller whether the block was read.
  EXPECT_EQ(ReadBlock(target, b, 300), TSorFile::ErrNone);
  EXPECT_EQ(target.AW, 777);
  EXPECT_EQ(target.TPW, 3);
  // 299 is still the second major revision and reads.
  EXPECT_EQ(ReadBlock(target, b, 299), TSorFile::ErrNone);
  EXPECT_EQ(target.AW, 13100);
}

TEST(StdBlockCopy, AssignCopiesEveryFieldAndRecord) {
  UseUtc();
  TSorBlockGeneralParameters g1, g2;
  TSorBlockSupplierParameters s1, s2;
  TSorBlockFixedParameters f1, f2;
  TSorBlockKeyEvents k1, k2;
  TSorBlockLinkParameters l1, l2;
  TSorBlockDataPoints d1, d2;
  Fill(g1);
  Fill(s1);
  Fill(f1);
  Fill(k1);
  Fill(l1);
  Fill(d1);
  g2.Assign(g1);
  s2.Assign(s1);
  f2.Assign(f1);
  k2.Assign(k1);
  l2.Assign(l1);
  d2.Assign(d1);
  // Comparing dumps covers the fields and records that the dump prints, without naming them one by
  // one here.
  EXPECT_EQ(DumpText(g2), DumpText(g1));
  EXPECT_EQ(DumpText(s2), DumpText(s1));
  EXPECT_EQ(DumpText(f2), DumpText(f1));
  EXPECT_EQ(DumpText(k2), DumpText(k1));
  EXPECT_EQ(DumpText(l2), DumpText(l1));
  EXPECT_EQ(DumpText(d2), DumpText(d1));
  // Deep copies: changing the copy leaves the source.
  k2.events.Get(0)->EL = 999;
  // The values written here, 999 and 1, differ from the filled 0 and 1000, so records shared
  // between copy and source would show up below.
  d2.EditGroup(0, [](TSorBlockDataPoints1SF& g) { g.values[0] = 1; });
  EXPECT_EQ(k1.events.Get(0)->EL, 0);
  EXPECT_EQ(d1.Group(0)->values[0], 1000);
  // Assigning a block to itself changes nothing.
  std::string before = DumpText(k1);
  // An Assign that cleared its own list before reading the source would lose the events here.
  k1.Assign(k1);
  EXPECT_EQ(DumpText(k1), before);
}

TEST(StdBlockCopy, FixedParamsCopyTakesTheSourceSegmentCount) {
  TSorBlockFixedParameters five, three;
  // Must come before the loop: a new block holds three segments, and this call brings all three
  // arrays to five, so indexes 3 and 4 exist.
  five.SetPulseCount(5);
  for (int k = 0; k < 5; ++k) {
    five.PWU[k] = static_cast<int16_t>(10 * (k + 1));
    five.DS[k] = 1000 * (k + 1);
    five.NPPW[k] = k + 1;
  }
  ASSERT_EQ(three.TPW, 3);
  three.Assign(five);
  EXPECT_EQ(three.TPW, 5);
  // The sizes are asserted before element 4 is read, because an array left at three entries would
  // be indexed past its end.
  ASSERT_EQ(three.PWU.size(), 5u);
  ASSERT_EQ(three.DS.size(), 5u);
  ASSERT_EQ(three.NPPW.size(), 5u);
  EXPECT_EQ(three.PWU[4], 50);
  EXPECT_EQ(three.DS[4], 5000);
  EXPECT_EQ(three.NPPW[4], 5);
  // The point count is the sum of NPPW: 1 + 2 + 3 + 4 + 5 = 15.
  EXPECT_EQ(three.GetPointCount(), 15);
}

TEST(StdBlockCopy, CopyRebuildsCountedRecordsOnly) {
  // TNKE decides how many records the copy has: fewer than listed, or new ones past the list.
  TSorBlockKeyEvents source;
  Fill(source);
  // Only the count is lowered. The source still lists two events, and the copy must take just the
  // first.
  source.TNKE = 1;
  TSorBlockKeyEvents copy;
  copy.Assign(source);
  EXPECT_EQ(copy.events.Count(), 1);
  // Now the count exceeds the two listed events, so the copy gets both plus one with default
  // values. The copy already holds an event from the first Assign, which must be replaced: the
  // result is 3, not 4.
  source.TNKE = 3;
  copy.Assign(source);
  ASSERT_EQ(copy.events.Count(), 3);
  EXPECT_EQ(copy.events.Get(1)->EC, "0E9999");
  EXPECT_EQ(copy.events.Get(2)->EC, "0F9999");  // a new event
  // Writing follows TNKE too, so the file always agrees with its count.
  source.TNKE = 3;
  TSorBlockKeyEvents back;
  // If only the two listed events were written under a count of 3, the reader would take the bytes
  // of EEL and the fields after it for a third event.
  ASSERT_EQ(ReadBlock(back, WriteBlock(source, 200), 200), TSorFile::ErrNone);
  EXPECT_EQ(back.TNKE, 3);
  EXPECT_EQ(back.events.Count(), 3);
}
