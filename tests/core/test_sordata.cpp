#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/sor/TSorData.h"
#include "core/system/TFileReplace.h"
#include "tests/settings/settings_util.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<uint8_t> Image(TSorData& t) {
  TSorFile m(nullptr, "m");
  t.Write(m);
  return {m.Buffer(), m.Buffer() + m.BufferSize()};
}

void ReadImage(TSorData& t, const std::vector<uint8_t>& image, uint8_t expectError = 0) {
  TSorFile m(nullptr, "m");
  m.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  t.Read(m);
  EXPECT_EQ(m.error, expectError);
}

std::vector<std::string> MapIds(const TSorData& t) {
  std::vector<std::string> ids;
  for (int32_t i = 0; i < t.Map->entries.Count(); ++i) ids.push_back(t.Map->entries.Get(i)->blockId.c_str());
  return ids;
}

// A small trace with points, events and a landmark.
void FillTrace(TSorData& t, int points) {
  t.FxdParams->DTS = 1205071507;
  t.FxdParams->AW = 13100;
  t.FxdParams->SetPulseCount(1);
  t.FxdParams->PWU[0] = 100;
  t.FxdParams->DS[0] = 200000;
  t.FxdParams->NPPW[0] = points;
  t.FxdParams->SetGroupIndex(1.4682);
  auto group = std::make_unique<TSorBlockDataPoints1SF>();
  group->TPS = points;
  group->values.assign(points, 0);
  t.DataPts->AddGroup(std::move(group));
  t.DataPts->TSF = 1;
  t.DataPts->TNDP = points;
  for (int i = 0; i < points; ++i) t.DataPts->SetLevel(i, -(i % 50) * 0.25);
  t.GenParams->CID = "cable 7";
  t.SupParams->OMSN = "SN-42";
}

std::string DumpText(TSorData& t, int brief) {
  char* text = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&text, &len);
  t.Dump(out, brief);
  std::fclose(out);
  std::string s(text, len);
  free(text);
  return s;
}

}  // namespace

TEST(TSorData, NewTraceImageLayout) {
  TSorData t;
  std::vector<uint8_t> image = Image(t);
  EXPECT_EQ(t.Map->NB, 9);
  EXPECT_EQ(t.Map->size, 134);
  const std::vector<std::string> ids = {"GenParams", "SupParams", "FxdParams", "KeyEvents",
                                        "XKMEvents", "XKMParams", "EmbData",   "Cksum"};
  EXPECT_EQ(MapIds(t), ids);
  const int sizes[] = {40, 24, 112, 34};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.Map->entries.Get(i)->blockSize, sizes[i]) << ids[i];
  // GenParams begins right after the Map, with its id text.
  ASSERT_GT(image.size(), 144u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[134])), "GenParams");
  int32_t total = 0;
  for (int32_t i = 0; i < t.Map->entries.Count(); ++i) total += t.Map->entries.Get(i)->blockSize;
  EXPECT_EQ(static_cast<int32_t>(image.size()), 134 + total);
  EXPECT_EQ(t.GetFileSize(), static_cast<int32_t>(image.size()));
  const uint16_t fixed[] = {201, 207, 200};  // the system's own blocks keep their revisions
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.Map->entries.Get(4 + i)->blockRevision, fixed[i]);
}

TEST(TSorData, DumpOfAFilledTrace) {
  TSorData t;
  FillTrace(t, 4);
  Image(t);
  std::ifstream golden(std::string(QV_TEST_DATA) + "/sordata/filled_trace_dump.txt", std::ios::binary);
  ASSERT_TRUE(golden.good());
  std::stringstream ss;
  ss << golden.rdbuf();
  EXPECT_EQ(DumpText(t, 0), ss.str());
  std::string brief = DumpText(t, 1);
  EXPECT_EQ(brief.find("DataPoints"), std::string::npos);
  EXPECT_EQ(brief.find("// CRC"), std::string::npos);
  EXPECT_NE(brief.find("XKMParams"), std::string::npos);
}

TEST(TSorData, RevisionOneTraceStaysRevisionOne) {
  TSorData t;
  FillTrace(t, 10);
  t.revision = 110;
  std::vector<uint8_t> image = Image(t);
  EXPECT_NE(std::string(image.begin(), image.begin() + 3), "Map");  // no id texts at revision 1
  TSorData back;
  ReadImage(back, image);
  EXPECT_EQ(back.revision, 110);
  EXPECT_EQ(back.GenParams->revision, 110);
  EXPECT_EQ(back.GenParams->CID, "cable 7");
  EXPECT_EQ(back.XKMParams->revision, 207);
  EXPECT_EQ(Image(back), image);
}

TEST(TSorData, ForeignBlockKeepsIdRevisionAndBytes) {
  TSorData t;
  FillTrace(t, 5);
  auto* f = new TSorBlockSpecial(6);
  std::memcpy(f->Data(), "Abc\0\1\2", 6);
  f->mapId = "Abc";
  f->revision = 123;
  t.foreign.Add(f);
  std::vector<uint8_t> image = Image(t);
  std::vector<std::string> ids = MapIds(t);
  ASSERT_GE(ids.size(), 7u);
  EXPECT_EQ(ids[4], "DataPts");
  EXPECT_EQ(ids[5], "Abc");  // right after the data points
  TSorData back;
  ReadImage(back, image);
  ASSERT_EQ(back.ForeignCount(), 1);
  EXPECT_EQ(back.Foreign(0)->mapId, "Abc");
  EXPECT_EQ(back.Foreign(0)->revision, 123);
  EXPECT_EQ(std::memcmp(back.Foreign(0)->bytes, "Abc\0\1\2", 6), 0);
  EXPECT_EQ(Image(back), image);

  t.writeForeign = 0;
  Image(t);
  EXPECT_EQ(t.Map->NB, static_cast<int16_t>(ids.size()));  // one entry fewer
}

TEST(TSorData, MapEntryRules) {
  TSorData t;
  FillTrace(t, 3);
  std::vector<uint8_t> image = Image(t);

  // An entry of size 0 is skipped without moving the offsets of the blocks after it.
  {
    std::vector<uint8_t> edited = image;
    TSorFile m(nullptr, "m");
    m.LoadBuffer(edited.data(), static_cast<uint32_t>(edited.size()));
    TSorBlockMap map;
    map.Read(m, 209);
    map.entries.Insert(new TSorBlockMapBlockInfo("Ghost", 200, 0), 1);
    map.NB = static_cast<int16_t>(map.NB + 1);
    int32_t oldMapSize = map.size;
    map.size = map.GetSize();
    TSorFile out(nullptr, "m");
    map.WriteBody(out);
    out.WriteRaw(edited.data() + oldMapSize, static_cast<int32_t>(edited.size()) - oldMapSize);
    TSorData back;
    ReadImage(back, {out.Buffer(), out.Buffer() + out.BufferSize()});
    EXPECT_EQ(back.SupParams->OMSN, "SN-42");
    EXPECT_EQ(back.ForeignCount(), 0);
  }
  // A Map whose entry list ends early: error set, revision and bottom level left as new.
  {
    std::vector<uint8_t> cut(image.begin(), image.begin() + 30);
    TSorData back;
    back.revision = 100;
    ReadImage(back, cut, TSorFile::ErrEnd);
    EXPECT_EQ(back.revision, 200);
    EXPECT_EQ(back.GetBottomLevel(), -1.0);
  }
  // A Map of a later major revision stops the read after the Map.
  {
    std::vector<uint8_t> later = image;
    later[4] = 0x2C;  // revision 300 (0x012C) in place of 200
    later[5] = 0x01;
    TSorData back;
    ReadImage(back, later, TSorFile::ErrRead);
    EXPECT_EQ(back.GenParams->CID, " ");
  }
}

TEST(TSorData, TruncatedForeignBlockIsCutToWhatIsThere) {
  TSorData t;
  auto* f = new TSorBlockSpecial(100);
  f->mapId = "Big";
  t.foreign.Add(f);
  std::vector<uint8_t> image = Image(t);
  // Move the foreign block last by hand is not needed: cut the image inside the block.
  size_t at = 0;
  for (int32_t i = 0; i < t.Map->entries.Count() && t.Map->entries.Get(i)->blockId != "Big"; ++i)
    at += t.Map->entries.Get(i)->blockSize;
  at += static_cast<size_t>(t.Map->size);
  std::vector<uint8_t> cut(image.begin(), image.begin() + at + 10);
  TSorData back;
  TSorFile m(nullptr, "m");
  m.LoadBuffer(cut.data(), static_cast<uint32_t>(cut.size()));
  EXPECT_NO_THROW(back.Read(m));
  EXPECT_NE(m.error, 0);
  ASSERT_EQ(back.ForeignCount(), 1);
  EXPECT_EQ(back.Foreign(0)->size, 10);
}

TEST(TSorData, AfterLoadLevelsAndAssign) {
  TSorData t;
  FillTrace(t, 60);
  std::vector<uint8_t> image = Image(t);
  TSorData back;
  ReadImage(back, image);
  EXPECT_DOUBLE_EQ(back.GetBottomLevel(), -12.25);  // the lowest level
  EXPECT_EQ(back.GetShift(), 0);
  back.XKMParams->MAX = 30000;
  back.SetShift(3);
  back.AfterLoad();
  EXPECT_DOUBLE_EQ(back.GetBottomLevel(), -30.0);
  EXPECT_EQ(back.GetShift(), 0);

  back.UnsmoothedPts = new TSorBlockDataPoints();
  back.UnsmoothedPts->Assign(*back.DataPts);
  back.live.state = 1;
  back.live.averages = 77;
  back.writeOwn = 0;
  TSorData copy;
  copy.Assign(back);
  ASSERT_NE(copy.UnsmoothedPts, nullptr);
  EXPECT_NE(copy.UnsmoothedPts, back.UnsmoothedPts);
  EXPECT_EQ(copy.GetAveragesCount(), 77);
  EXPECT_EQ(copy.writeOwn, 1);  // the write flags are not copied
  copy.Assign(copy);
  EXPECT_EQ(copy.GenParams->CID, "cable 7");
  copy.live.state = 0;
  copy.FxdParams->NAV = 1000;
  copy.XKMParams->NASF = 4;
  EXPECT_EQ(copy.GetAveragesCount(), 250);
  copy.XKMParams->NASF = 0;  // no scale: the stored count, not a division by zero
  EXPECT_EQ(copy.GetAveragesCount(), 1000);
  copy.FxdParams->NAV = 0;
  EXPECT_EQ(copy.GetENOB(), 0);

  TSorData other;
  other.CopyIdentification(copy, 0);
  EXPECT_EQ(other.GenParams->CID, "cable 7");
  EXPECT_EQ(other.SupParams->OMSN, " ");
  other.CopyIdentification(copy, 1);
  EXPECT_EQ(other.SupParams->OMSN, "SN-42");
}

TEST(TSorData, SmoothedTraceSavesTheUnsmoothedPoints) {
  TSorData t;
  FillTrace(t, 8);
  t.UnsmoothedPts = new TSorBlockDataPoints();
  t.UnsmoothedPts->Assign(*t.DataPts);
  for (int i = 0; i < 8; ++i) t.DataPts->SetLevel(i, -1.0);
  TSorData back;
  ReadImage(back, Image(t));
  EXPECT_DOUBLE_EQ(back.GetLevel(3), -0.75);
  EXPECT_EQ(back.UnsmoothedPts, nullptr);
}

TEST(TSorData, TimesAndLevels) {
  TSorData t;
  FillTrace(t, 100);
  t.GenParams->UO = 1000;
  // Point spacing 20 time units; the user offset is taken from every point's time (0 is the
  // launch connector, the launch cable before it).
  EXPECT_DOUBLE_EQ(t.PointToTime(10), 200 - 1000);
  EXPECT_DOUBLE_EQ(t.TimeToPoint(200 - 1000), 10);
  EXPECT_DOUBLE_EQ(t.GetStartTime(), -1000);
  EXPECT_DOUBLE_EQ(t.GetEndTime(), 2000 - 1000);
  EXPECT_NEAR(t.DistanceToPoint(t.PointToDistance(37)), 37, 1e-9);
  // GetLevelAtTime reads on the same axis.
  EXPECT_DOUBLE_EQ(t.GetLevelAtTime(40 - 1000, 0), t.GetLevel(2));
  EXPECT_DOUBLE_EQ(t.GetLevelAtTime(50 - 1000, 1), (t.GetLevel(2) + t.GetLevel(3)) / 2);
  EXPECT_DOUBLE_EQ(t.GetLevelAtTime(t.PointToTime(7), 0), t.GetLevel(7));
  double at = 0;
  // Levels fall 0.25 dB a point and restart every 50 points: the highest is point 50.
  EXPECT_DOUBLE_EQ(t.FindMaxLevel(20 * 45 - 1000, 20 * 60 - 1000, at), 0.0);
  EXPECT_DOUBLE_EQ(at, 20 * 50 - 1000);
  EXPECT_DOUBLE_EQ(t.GetPulseWidthAt(100 - 1000), 100);
  t.XKMParams->ATP0 = 250;
  EXPECT_DOUBLE_EQ(t.GetPulseWidthAt(100 - 1000), 50);  // the measured first pulse, 0.2 ns units
}

TEST(TSorData, NestedTraceReadsFromItsOffsetAndWritesIntoTheSameStream) {
  TSorData inner;
  FillTrace(inner, 20);
  inner.GenParams->CID = "inner";
  TSorData outer;
  FillTrace(outer, 30);
  auto* item = new TEmbData1E();
  item->SetDescription("sor");  // any letter case
  item->ID = "ref";
  item->SetTrace(&inner);
  outer.EmbData->AddItem(item);
  int32_t innerSize = inner.GetFileSize();
  EXPECT_EQ(item->DataSize, innerSize);

  std::vector<uint8_t> image = Image(outer);
  TSorData back;
  ReadImage(back, image);
  ASSERT_EQ(back.EmbData->GetCount(), 1);
  auto* nested = static_cast<TSorData*>(back.EmbData->GetItem(0)->GetData());
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->GenParams->CID, "inner");
  EXPECT_EQ(nested->DataPts->TNDP, 20);
  EXPECT_EQ(back.EmbData->GetItem(0)->DataSize, innerSize);
  EXPECT_EQ(Image(back), image);

  // The nested image's checksum is the outer stream's running CRC where it ends.
  TSorFile m(nullptr, "m");
  m.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  TSorData probe;
  probe.Read(m);
  EXPECT_EQ(static_cast<TSorData*>(probe.EmbData->GetItem(0)->GetData())->Cksum->value, nested->Cksum->value);
}

TEST(TSorData, EmbeddedItems) {
  TSorData t;
  auto* raw = new TEmbData1E();
  raw->SetDescription("bytes");
  raw->SetRawData("xyz", 3);
  t.EmbData->AddItem(raw);
  auto* none = new TEmbData1E();
  none->SetDescription("bytes");
  none->SetRawData("q", 0);
  EXPECT_EQ(none->GetData(), nullptr);
  t.EmbData->AddItem(none);
  TSorData back;
  ReadImage(back, Image(t));
  ASSERT_EQ(back.EmbData->GetCount(), 2);
  EXPECT_EQ(back.EmbData->GetItem(0)->DataSize, 3);
  EXPECT_EQ(std::memcmp(back.EmbData->GetItem(0)->GetData(), "xyz", 3), 0);
  EXPECT_EQ(back.EmbData->GetItem(1)->DataSize, 0);
  EXPECT_EQ(back.EmbData->GetItem(1)->GetSize(), 1 + 1 + 6 + 4);  // "", "", "bytes" and the size

  back.EmbData->DeleteItem(5);  // beyond the end: the last goes
  EXPECT_EQ(back.EmbData->GetCount(), 1);
  EXPECT_EQ(back.EmbData->GetItem(0)->DataSize, 3);
  EXPECT_THROW(back.EmbData->GetItem(0)->Assign(nullptr), TSorException);
}

TEST(TSorData, BrokenEmbeddedData) {
  // A negative DataSize aborts the read with the embedded block's exception.
  TSorData t;
  auto* raw = new TEmbData1E();
  raw->SetDescription("bytes");
  raw->SetRawData("xyzw", 4);
  t.EmbData->AddItem(raw);
  std::vector<uint8_t> image = Image(t);
  std::string bytes(image.begin(), image.end());
  size_t at = bytes.find(std::string("bytes\0", 6));
  ASSERT_NE(at, std::string::npos);
  image[at + 6] = 0xFF;
  image[at + 7] = 0xFF;
  image[at + 8] = 0xFF;
  image[at + 9] = 0xFF;
  TSorData back;
  TSorFile m(nullptr, "m");
  m.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  try {
    back.Read(m);
    FAIL() << "no exception";
  } catch (const TSorException& e) {
    EXPECT_STREQ(e.what(), "Bad data exception");
  }

  // Traces nested without end are refused instead of recursing.
  TSorData deep;
  for (int level = 0; level < 12; ++level) {
    TSorData wrapper;
    auto* item = new TEmbData1E();
    item->SetDescription("SOR");
    item->SetTrace(&deep);
    wrapper.EmbData->AddItem(item);
    deep.Assign(wrapper);
  }
  std::vector<uint8_t> nested = Image(deep);
  TSorData reader;
  TSorFile n(nullptr, "m");
  n.LoadBuffer(nested.data(), static_cast<uint32_t>(nested.size()));
  EXPECT_THROW(reader.Read(n), TSorException);
}

TEST(TSorData, SaveToFileReplacesOnlyOnSuccess) {
  TTempDir dir;
  std::string path = dir.File("save.sor");
  TSorData t;
  FillTrace(t, 40);
  ASSERT_EQ(t.SaveToFile(path.c_str(), "wb"), 0);
  TSorData back;
  {
    TSorFile in(path.c_str(), "rb");
    back.Read(in);
    EXPECT_EQ(in.error, 0);
  }
  EXPECT_EQ(back.DataPts->TNDP, 40);
  // Saving again keeps the file's permissions.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(t.SaveToFile(path.c_str(), "wb"), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(t.SaveToFile((dir.File("no-such-folder") + "/x.sor").c_str(), "wb"), TSorFile::ErrOpen);
  // Only the new file is left in the folder: no temporary file stays behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

// 32,766 foreign blocks and the trace's own need more Map entries than its 16-bit count can
// hold: the save is refused and the old file stays as it was.
TEST(TSorData, TraceWithMoreBlocksThanAMapHoldsIsRefused) {
  TTempDir dir;
  std::string path = dir.File("many.sor");
  TSorData small;
  FillTrace(small, 10);
  ASSERT_EQ(small.SaveToFile(path.c_str(), "wb"), 0);
  std::string before = settings_test::ReadFile(path);

  TSorData t;
  const int32_t n = 32766;
  t.foreign.Resize(n);
  for (int32_t i = 0; i < n; ++i) {
    auto* f = new TSorBlockSpecial(1);
    f->Data()[0] = static_cast<uint8_t>(i);
    f->mapId = "F";
    t.foreign.Set(f, i);
  }
  EXPECT_EQ(t.SaveToFile(path.c_str(), "wb"), TSorFile::ErrWrite);
  EXPECT_EQ(settings_test::ReadFile(path), before);
  TSorFile m(nullptr, "m");
  t.Write(m);
  EXPECT_EQ(m.error, TSorFile::ErrWrite);
  EXPECT_EQ(m.BufferSize(), 0u);  // nothing written
  EXPECT_EQ(t.GetFileSize(), 0);
}

// Through a symbolic link the file it points at is replaced and the link stays; a link
// planted at the name the temporary file takes is never followed, nor removed.
TEST(TSorData, SaveToFileThroughALink) {
  TTempDir dir;
  std::string real = dir.File("real.sor"), link = dir.File("link.sor");
  TSorData old;
  ASSERT_EQ(old.SaveToFile(real.c_str(), "wb"), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  std::string victim = dir.File("victim");
  std::ofstream(victim) << "keep";
  const std::string planted = FileReplaceTempName(link.c_str());
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);

  TSorData t;
  FillTrace(t, 25);
  ASSERT_EQ(t.SaveToFile(link.c_str(), "wb"), 0);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  TSorData back;
  TSorFile in(real.c_str(), "rb");
  back.Read(in);
  EXPECT_EQ(back.DataPts->TNDP, 25);
  EXPECT_EQ(settings_test::ReadFile(victim), "keep");
  ASSERT_EQ(lstat(planted.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(TSorData, FindMaxLevelTimeBeyond32Bits) {
  TSorData t;
  FillTrace(t, 100);
  t.FxdParams->AO = 2147000000;
  t.GenParams->UO = -2000000;
  double time = 0;
  double level = t.FindMaxLevel(t.PointToTime(0), t.PointToTime(99), time);
  EXPECT_EQ(level, 0);  // the first point of each ramp
  EXPECT_EQ(time, 2147483647.0);  // stops at the end of the range, as every time conversion
  t.GenParams->UO = 2147483647;
  t.FxdParams->AO = -2000000;
  t.FindMaxLevel(t.PointToTime(0), t.PointToTime(99), time);
  EXPECT_EQ(time, -2147483648.0);
}

TEST(TSorData, EmbeddedItemAssignedToItselfKeepsItsData) {
  TSorData inner;
  FillTrace(inner, 5);
  TEmbData1E raw, trace;
  raw.SetDescription("bytes");
  raw.SetRawData("xyz", 3);
  trace.SetDescription("SOR");
  trace.SetTrace(&inner);
  for (TEmbData1E* item : {&raw, &trace}) {
    void* data = item->GetData();
    int32_t size = item->DataSize;
    item->Assign(item);
    EXPECT_EQ(item->GetData(), data);
    EXPECT_EQ(item->DataSize, size);
  }
  EXPECT_EQ(std::memcmp(raw.GetData(), "xyz", 3), 0);
  EXPECT_EQ(static_cast<TSorData*>(trace.GetData())->DataPts->TNDP, 5);

  TSorBlockEmbData block;
  block.AddItem(new TEmbData1E(raw));
  block.Assign(&block);
  ASSERT_EQ(block.GetCount(), 1);
  EXPECT_EQ(std::memcmp(block.GetItem(0)->GetData(), "xyz", 3), 0);
}

// The dump reads the same whatever the process locale: every number in the C form.
TEST(TSorData, DumpIgnoresTheProcessLocale) {
  TSorData t;
  FillTrace(t, 12);
  t.XKMParams->ATP0 = 7;
  auto* item = new TEmbData1E();
  item->SetDescription("SOR");
  item->SetTrace(&t);
  t.EmbData->AddItem(item);
  std::string plain = DumpText(t, 0);
  EXPECT_NE(plain.find("ATP0(nS) = 1.4\n"), std::string::npos);
  settings_test::CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
  EXPECT_EQ(DumpText(t, 0), plain);
}

// A file cut short reads as error 3, and the log says in which block the data ended.
TEST(TSorData, TruncatedFileLogNamesTheBlock) {
  TSorData t;
  FillTrace(t, 200);
  std::vector<uint8_t> image = Image(t);
  size_t dataAt = static_cast<size_t>(t.Map->size);
  for (int32_t i = 0; t.Map->entries.Get(i)->blockId != "SupParams"; ++i) dataAt += t.Map->entries.Get(i)->blockSize;
  std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(dataAt + 14));
  settings_test::CapturedLog log;
  TSorData back;
  ReadImage(back, cut, TSorFile::ErrEnd);
  std::string text = log.Entries();
  EXPECT_NE(text.find("the data ends inside block"), std::string::npos) << text;
  EXPECT_NE(text.find("block at byte " + std::to_string(dataAt) + "): SupParams"), std::string::npos) << text;
}

namespace {

// A trace with one foreign block large enough to be shared and one small enough to be copied.
std::vector<uint8_t> ForeignImage() {
  TSorData t;
  auto* big = new TSorBlockSpecial(TSorBlockSpecial::kShareFrom + 100);
  uint8_t* b = big->Data();
  for (int32_t i = 0; i < big->size; ++i) b[i] = static_cast<uint8_t>(i * 13);
  big->mapId = "Big";
  auto* small = new TSorBlockSpecial(10);
  std::memcpy(small->Data(), "small\0blk", 10);
  small->mapId = "Small";
  t.foreign.Add(big);
  t.foreign.Add(small);
  return Image(t);
}

bool Inside(const uint8_t* p, const uint8_t* from, size_t n) { return p >= from && p < from + n; }

}  // namespace

TEST(TSorData, LargeForeignBlocksShareTheImageTheyWereReadFrom) {
  const std::vector<uint8_t> image = ForeignImage();
  TSorData a;
  const uint8_t* at = nullptr;
  {
    std::shared_ptr<uint8_t[]> bytes(new uint8_t[image.size()]);
    std::copy(image.begin(), image.end(), bytes.get());
    at = bytes.get();
    TSorFile m(nullptr, "m");
    m.ShareBuffer(bytes, static_cast<uint32_t>(image.size()));
    a.Read(m);
    ASSERT_EQ(m.error, 0);
  }  // the stream and the caller's pointer are gone; the trace keeps the bytes alive
  ASSERT_EQ(a.ForeignCount(), 2);
  EXPECT_TRUE(Inside(a.Foreign(0)->bytes, at, image.size()));
  EXPECT_FALSE(Inside(a.Foreign(1)->bytes, at, image.size()));  // small: its own copy
  EXPECT_EQ(Image(a), image);

  // A copy shares too, and a change to one of them goes to its own bytes only.
  TSorData b;
  b.Assign(a);
  EXPECT_EQ(b.Foreign(0)->bytes, a.Foreign(0)->bytes);
  b.Foreign(0)->Data()[0] ^= 0xFF;
  EXPECT_NE(b.Foreign(0)->bytes, a.Foreign(0)->bytes);
  EXPECT_EQ(Image(a), image);
  EXPECT_NE(Image(b), image);
}

TEST(TSorData, EveryWayOfReadingGivesTheSameTrace) {
  // Borrowed bytes may go away after the read: nothing of the trace points into them.
  // Copied bytes and a file read whole are shared images, like the caller's shared bytes.
  const std::vector<uint8_t> image = ForeignImage();
  TTempDir dir;
  std::string path = dir.File("foreign.sor");
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  std::vector<uint8_t> borrowed = image;
  TSorData fromBorrowed, fromCopy, fromPath;
  {
    TSorFile m(nullptr, "m");
    m.BorrowBuffer(borrowed.data(), static_cast<uint32_t>(borrowed.size()));
    fromBorrowed.Read(m);
    EXPECT_EQ(m.error, 0);
  }
  EXPECT_FALSE(Inside(fromBorrowed.Foreign(0)->bytes, borrowed.data(), borrowed.size()));
  borrowed.assign(borrowed.size(), 0xEE);  // the caller reuses its buffer
  {
    std::vector<uint8_t> caller = image;
    TSorFile m(nullptr, "m");
    m.LoadBuffer(caller.data(), static_cast<uint32_t>(caller.size()));
    caller.clear();
    caller.shrink_to_fit();  // freed at once
    fromCopy.Read(m);
    EXPECT_EQ(m.error, 0);
  }
  {
    TSorFile f(path.c_str(), "rb");
    fromPath.Read(f);
    EXPECT_EQ(f.error, 0);
  }
  std::remove(path.c_str());
  for (TSorData* t : {&fromBorrowed, &fromCopy, &fromPath}) {
    ASSERT_EQ(t->ForeignCount(), 2);
    EXPECT_EQ(t->Foreign(0)->mapId, "Big");
    EXPECT_EQ(Image(*t), image);
  }
}

TEST(TSorData, MapOfTheLargestBlockCountRoundTrips) {
  // NB is an i16: 32,767 blocks counting the Map. Reading and writing such a Map is linear.
  TSorData t;
  t.writeOwn = 0;
  const int foreign = 32761;  // with GenParams, SupParams, FxdParams, KeyEvents and Cksum
  for (int i = 0; i < foreign; ++i) {
    auto* f = new TSorBlockSpecial(1);
    f->Data()[0] = static_cast<uint8_t>(i);
    f->mapId = i % 2 ? "Odd" : "Even";
    t.foreign.Add(f);
  }
  const std::vector<uint8_t> image = Image(t);
  EXPECT_EQ(t.Map->NB, 32767);
  TSorData back;
  ReadImage(back, image);
  EXPECT_EQ(back.Map->NB, 32767);
  ASSERT_EQ(back.ForeignCount(), foreign);
  EXPECT_EQ(back.Foreign(foreign - 1)->bytes[0], static_cast<uint8_t>(foreign - 1));
  back.writeOwn = 0;  // as written: the system's own blocks would not fit in the Map
  EXPECT_TRUE(Image(back) == image);
}

// Texts longer than a reader takes (a comment typed at length, or one read cut from another
// maker's file) are saved cut, so that the saved file reads back with every field after them.
TEST(TSorData, OverlongTextsSaveIntoAFileThatReadsBack) {
  TSorData t;
  FillTrace(t, 64);
  t.GenParams->CMT = TString(std::string(1500, 'c').c_str());
  t.XKMParams->COMM = TString(std::string(1024, 'm').c_str());
  t.XKMParams->TEMP = 29815;
  t.XKMParams->FLevel10 = 35;
  const std::vector<uint8_t> image = Image(t);
  EXPECT_EQ(t.GetFileSize(), static_cast<int32_t>(image.size()));

  TSorData back;
  ReadImage(back, image);
  EXPECT_EQ(back.GenParams->CMT, TString(std::string(1023, 'c').c_str()));
  EXPECT_EQ(back.XKMParams->COMM, TString(std::string(1023, 'm').c_str()));
  EXPECT_EQ(back.XKMParams->TEMP, 29815);
  EXPECT_EQ(back.XKMParams->FLevel10, 35);
  EXPECT_EQ(back.SupParams->OMSN, "SN-42");
  ASSERT_EQ(back.DataPts->TNDP, 64);
  EXPECT_EQ(back.GetLevel(7), t.GetLevel(7));
  EXPECT_EQ(Image(back), image);  // saved again, the same bytes
}
