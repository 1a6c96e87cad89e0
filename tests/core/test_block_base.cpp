/*
 * Exercises the map block, the header check shared by blocks, the block that keeps foreign bytes
 * unparsed, and the checksum block, using streams opened without a file name. The typical path is
 * to fill a block, write it, seek back to where it began and read it into a fresh object, then
 * compare fields, stream position and error code. A small set of helpers supports this: one builds
 * maps whose count and size agree with their entries, one block has the smallest body that can sit
 * behind the header check, and one object redirects the global log while it lives.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "core/system/TLogFile.h"
#include "core/sor/TSorBlock.h"

namespace {

std::vector<uint8_t> Bytes(const TSorFile& f) { return {f.Buffer(), f.Buffer() + f.BufferSize()}; }

// NB counts the map itself as well as the listed blocks, so two ids give NB 3. The size is
// computed last because GetSize depends on the revision and the entries: the same two ids take 40
// bytes at revision 200 and 36 at 100.
void FillMap(TSorBlockMap& map, uint16_t rev, std::initializer_list<const char*> ids) {
  map.revision = rev;
  for (const char* id : ids) map.entries.Add(new TSorBlockMapBlockInfo(id, rev, 10));
  map.NB = static_cast<int16_t>(map.entries.Count() + 1);
  map.size = map.GetSize();
}

// A block with an id whose body is one u16, to exercise the shared header check.
class TProbeBlock : public TSorBlock {
public:
  TProbeBlock() { id = "GenParams"; }
  int GetType() override { return sbtGeneralParameters; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& s) override {
    // A refused header must leave value untouched; HeaderRevisionRule relies on this to tell a
    // refusal from a read.
    if (ReadHeader(s)) s.ReadWord(value);
  }
  void WriteBody(TSorFile& s) override {
    if (revision >= 200) s.WriteString(id);
    s.WriteWord(value);
  }
  uint16_t value = 0;
};

// Routes the program log to a temporary file for one test.
class LogCapture {
public:
  // dir must be declared before path, since members are initialised in declaration order and path
  // is built from dir.
  LogCapture() : path(dir.File("block.log")) {
    log = new TLogFile(path.c_str());
    g_Log = log;
  }
  ~LogCapture() {
    // The global pointer is cleared before the delete so that nothing can log through a dangling
    // pointer. The folder outlives the log file object, as dir is destroyed only after this body
    // has run.
    g_Log = nullptr;
    delete log;
  }
  std::string Text() {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  TTempDir dir;
  std::string path;
  TLogFile* log;
};

}  // namespace

TEST(TSorBlockMap, SizeOfTwoEntriesAtRevision200) {
  TSorBlockMap map;
  FillMap(map, 200, {"GenParams", "Cksum"});
  EXPECT_EQ(map.GetSize(), 40);  // 8 + (10 + 6) + (6 + 6) + "Map" and its terminator
  TSorBlockMap v1;
  FillMap(v1, 100, {"GenParams", "Cksum"});
  EXPECT_EQ(v1.GetSize(), 36);  // no id text at revision 1
  TSorFile c(nullptr, "vw");
  v1.WriteBody(c);
  // The bytes written must match what GetSize reports, because FillMap stores that figure in the
  // map as its size.
  EXPECT_EQ(c.Tell(), 36u);
}

TEST(TSorBlockMap, WriteReadRoundTripBothRevisions) {
  for (uint16_t rev : {100, 110, 200}) {
    TSorBlockMap map;
    FillMap(map, rev, {"GenParams", "SupParams", "FxdParams", "Cksum"});
    TSorFile m(nullptr, "m");
    m.WriteRaw("PREFIX", 6);  // an image nested inside another starts at a non-zero offset
    map.WriteBody(m);
    m.Seek(6);
    TSorBlockMap back;
    back.ReadBody(m);
    EXPECT_EQ(m.error, 0) << rev;
    EXPECT_EQ(back.revision, rev);
    EXPECT_EQ(back.id, "Map");
    EXPECT_EQ(back.NB, 5);
    EXPECT_EQ(back.size, map.size);
    ASSERT_EQ(back.entries.Count(), 4);
    EXPECT_EQ(back.entries.Get(2)->blockId, "FxdParams");
    EXPECT_EQ(back.entries.Get(2)->blockRevision, rev);
    EXPECT_EQ(back.entries.Get(2)->blockSize, 10);
    // The read must stop exactly at the end of the map. At revision 200 the entries take 16 + 16 +
    // 16 + 12 bytes, which with 8 fixed bytes and the 4 of "Map" makes 72, so the position is 78.
    EXPECT_EQ(m.Tell(), 6u + static_cast<uint32_t>(map.size));
  }
}

TEST(TSorBlockMap, RevisionAndCountRules) {
  struct Case { uint16_t rev; int16_t nb; int entries; uint8_t error; };
  const Case cases[] = {
      {209, 1, 0, 0},                   // highest accepted revision, no entries
      {200, 0, 0, 0},                   // NB 0 likewise has no entries
      {210, 1, 0, 0},                   // revision 2.1 files are read like any 2.x
      {299, 1, 0, 0},
      {300, 3, 0, TSorFile::ErrRead},   // a later major revision: the whole read stops
      {200, 5, 2, TSorFile::ErrEnd},    // NB larger than the data: list ends at the last whole entry
  };
  for (const Case& c : cases) {
    TSorFile m(nullptr, "m");
    m.WriteString("Map");
    m.WriteWord(c.rev);
    // The real size is 40, so the accepted cases also show that a wrong size field neither stops
    // the read nor limits the entries; NB decides how many are read.
    m.WriteLong(99);
    m.WriteShort(c.nb);
    // Two whole entries follow in every case, so an empty list for NB 0 or 1 comes from the count
    // and not from missing data. NB 5 asks for four entries, finds two, keeps them and reports the
    // end of the data.
    TSorBlockMapBlockInfo("GenParams", 200, 1).WriteBody(m);
    TSorBlockMapBlockInfo("Cksum", 200, 1).WriteBody(m);
    m.Seek(0);
    TSorBlockMap map;
    map.ReadBody(m);
    EXPECT_EQ(m.error, c.error) << c.rev << "/" << c.nb;
    EXPECT_EQ(map.entries.Count(), c.entries) << c.rev << "/" << c.nb;
  }

  TSorFile neg(nullptr, "m");
  neg.WriteString("Map");
  neg.WriteWord(200);
  // 12 is the true size of a map without entries (4 + 2 + 4 + 2), which leaves the count as the
  // only bad field. A negative count throws, unlike the cases above, which only set the stream's
  // error.
  neg.WriteLong(12);
  neg.WriteShort(-1);
  neg.Seek(0);
  TSorBlockMap map;
  EXPECT_THROW(map.ReadBody(neg), TSorException);
}

TEST(TSorBlockMap, AssignCopiesEntries) {
  TSorBlockMap a;
  FillMap(a, 200, {"GenParams", "Cksum"});
  TSorBlockMap b;
  b.Assign(a);
  ASSERT_EQ(b.entries.Count(), 2);
  EXPECT_EQ(b.entries.Get(1)->blockId, "Cksum");
  // The entries must be cloned. With shared pointers, a change to an entry of one map would show
  // up in the other.
  EXPECT_NE(b.entries.Get(1), a.entries.Get(1));
  EXPECT_EQ(b.GetSize(), 40);
}

TEST(TSorBlock, HeaderRevisionRule) {
  LogCapture capture;
  struct Case { uint16_t rev; bool withHeader; bool accepted; };
  const Case cases[] = {
      {100, false, true}, {110, false, true}, {200, true, true}, {209, true, true},
      {210, true, true},  // only the hundreds are compared
      {299, true, true},  {300, true, false},
  };
  for (const Case& c : cases) {
    TProbeBlock in;
    in.value = 0x5151;
    TSorFile m(nullptr, "m");
    // The revision written only selects the layout, with or without the id text. The one under
    // test is passed to Read below: 299 / 100 equals 209 / 100, while 300 / 100 is larger and is
    // refused.
    in.Write(m, c.withHeader ? 200 : 100);
    m.Seek(0);
    TProbeBlock out;
    out.value = 7;
    out.Read(m, c.rev);
    EXPECT_EQ(out.value, c.accepted ? 0x5151 : 7) << c.rev;
    // The revision is stored even when the block is refused.
    EXPECT_EQ(out.revision, c.rev);
  }
  // The refused block is logged with its name and both revisions.
  EXPECT_NE(capture.Text().find("D E\t GenParams read error: RevNo=300 > 209\n"), std::string::npos)
      << capture.Text();
}

TEST(TSorBlockSpecial, ForeignBlockRoundTripsByteForByte) {
  // The data starts with the block's own name and terminator, which count towards its 12 bytes.
  // The zeros and the bytes above 0x7F after it would expose any handling as text.
  const uint8_t raw[] = {'V', 'e', 'n', 'd', 'o', 'r', 0, 1, 2, 0xFF, 0, 0x80};
  TSorFile m(nullptr, "m");
  m.LoadBuffer(raw, sizeof raw);
  // The body carries no length of its own, so the size has to be given before the read.
  TSorBlockSpecial block(sizeof raw);
  block.mapId = "Vendor";
  block.Read(m, 201);
  EXPECT_EQ(block.revision, 201);
  EXPECT_EQ(block.GetSize(), static_cast<int32_t>(sizeof raw));
  EXPECT_EQ(block.IsEmpty(), 0);

  TSorBlockSpecial copy;
  copy.Assign(block);
  TSorFile out(nullptr, "m");
  copy.Write(out, copy.revision);
  EXPECT_EQ(Bytes(out), std::vector<uint8_t>(raw, raw + sizeof raw));
  EXPECT_EQ(copy.mapId, "Vendor");
  EXPECT_EQ(copy.revision, 201);
  EXPECT_EQ(TSorBlockSpecial().IsEmpty(), 1);
}

TEST(TSorBlockCRC, ChecksumIsCrcOfEverythingBefore) {
  TSorFile m(nullptr, "m");
  TSorBlockMap map;
  FillMap(map, 200, {"Cksum"});
  map.Write(m, 200);
  TSorBlockCRC ck;
  // The checksum block has to be written last, since its value covers what the stream already
  // holds plus its own id.
  ck.Write(m, 200);
  ASSERT_GE(m.BufferSize(), 2u);
  TCRC crc;
  uint16_t expect = 0xFFFF;
  crc.Update(expect, m.Buffer(), m.BufferSize() - 2);  // includes "Cksum" and its terminator
  EXPECT_EQ(ck.value, expect);
  // The value is stored low byte first: 0x1234 would stand as 34 12.
  uint16_t stored = static_cast<uint16_t>(m.Buffer()[m.BufferSize() - 2] | (m.Buffer()[m.BufferSize() - 1] << 8));
  EXPECT_EQ(stored, expect);
  EXPECT_EQ(ck.GetSize(), 8);

  m.Seek(static_cast<uint32_t>(map.GetSize()));
  TSorBlockCRC back;
  back.Read(m, 200);
  EXPECT_EQ(back.value, expect);
}

TEST(TSorBlock, DumpsOfBaseBlocks) {
  TSorBlockMap map;
  FillMap(map, 200, {"GenParams", "Cksum"});
  TSorBlockCRC ck;
  ck.value = 0xBEEF;
  char* text = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&text, &len);
  map.Dump(out);
  ck.Dump(out);
  TSorBlockSpecial(3).Dump(out);
  // The stream must be closed before text and len are used, because open_memstream only settles
  // them on a flush or close. The buffer then belongs to the caller, hence the free below.
  std::fclose(out);
  const std::string rule = "//===========================================\n";
  const std::string want = rule + "// Map \n" + rule +
                           "RevisionNo = 200\t Size = 40\n"
                           "NB = 3\n"
                           "ID='GenParams'\t RevisionNo = 00200 Size = 10\n"
                           "ID='Cksum'\t RevisionNo = 00200 Size = 10\n" +
                           rule + "// CRC \n" + rule +
                           "BID = 'Cksum'\n"
                           "CRC = 48879 = 0xBEEF\n" +
                           rule + "// Special \n" + rule + "Size = 3\n";
  EXPECT_EQ(std::string(text, len), want);
  free(text);
  EXPECT_STREQ(GetBlockName(sbtRFTSParameters), "RFTSParams");
  EXPECT_STREQ(GetBlockName(sbtEmbData), "?");
  EXPECT_STREQ(GetBlockName(sbtSpecial), "Special Proprietary");
}

TEST(TSorBlockSpecial, BytesTheDataCannotGiveAreZero) {
  // A block made for a read gets no memory in advance; what the stream cannot deliver is 0,
  // never whatever the memory held.
  TSorFile m(nullptr, "m");
  m.LoadBuffer("abc", 3);
  // Eight bytes are asked for and three exist: the read reports the end of the data, yet the block
  // still holds all eight, the last five being zero.
  TSorBlockSpecial block(8, false);
  block.Read(m, 200);
  EXPECT_EQ(m.error, TSorFile::ErrEnd);
  ASSERT_NE(block.bytes, nullptr);
  EXPECT_EQ(std::memcmp(block.bytes, "abc\0\0\0\0\0", 8), 0);
}
