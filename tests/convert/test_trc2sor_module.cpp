// trc2sor.so loaded by file name from the program folder and called through its exports, as
// the program's file-format table does: read a .trc into a fresh document, save a document
// as .trc, dump a document's trace as text.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

#include "core/system/TLogFile.h"
#include "modules/convert/TTrcData.h"
#include "platform/DynamicLibrary.h"
#include "tests/convert/TrcFixtures.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"
#include "trace/TTrc.h"

using namespace trc_test;

namespace {

#ifdef QV_HAVE_TRC2SOR
const bool kModuleBuilt = true;
#else
const bool kModuleBuilt = false;
#endif

class Trc2SorHost {
public:
  using DllInitFn = TLogFile* (*)(TLogFile*);
  using ServiceFunctionFn = int (*)(int, int*, TTrc*);

  bool Load() {
    if (!library.Open(std::string(QV_BIN_DIR) + "/trc2sor.so")) return false;
    DllInit = reinterpret_cast<DllInitFn>(library.Symbol("_DllInit"));
    ServiceFunction = reinterpret_cast<ServiceFunctionFn>(library.Symbol("_ServiceFunction"));
    return DllInit && ServiceFunction;
  }
  // One service on a document, the format's table index passed by address.
  int Service(int code, TTrc* document) {
    int index = 3;
    return ServiceFunction(code, &index, document);
  }

  DynamicLibrary library;
  DllInitFn DllInit = nullptr;
  ServiceFunctionFn ServiceFunction = nullptr;
};

class Trc2SorModule : public ::testing::Test {
protected:
  void SetUp() override {
    if (!kModuleBuilt) GTEST_SKIP() << "trc2sor.so is not part of this build";
    ASSERT_TRUE(host.Load()) << host.library.Error();
  }

  // The standard hand-laid file in the temporary folder.
  std::string StandardFile(const std::string& name = "in.trc") {
    WriteBytes(dir.File(name), TrcFile().Bytes());
    return dir.File(name);
  }

  Trc2SorHost host;
  TTempDir dir;
  TimeZone utc{"UTC"};
};

std::string TextOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST_F(Trc2SorModule, OnlyTheEntryPointsAreVisible) {
  for (const char* name : {"_DllInit", "_ServiceFunction"}) EXPECT_NE(host.library.Symbol(name), nullptr) << name;
  for (const char* name : {"_ZN8TTrcData4ReadEPKc", "_ZN8TSorDataC1Ev", "g_Log"})
    EXPECT_EQ(host.library.Symbol(name), nullptr) << name;
}

TEST_F(Trc2SorModule, DllInitGivesTheLogBack) {
  TLogFile log(dir.File("quorvex.log").c_str());
  EXPECT_EQ(host.DllInit(&log), &log);
  EXPECT_EQ(host.DllInit(nullptr), nullptr);
  // Nothing is written to the program's log.
  TTrc document(StandardFile().c_str());
  EXPECT_EQ(host.Service(1, &document), 1);
  EXPECT_EQ(std::filesystem::file_size(dir.File("quorvex.log")), 0u);
}

TEST_F(Trc2SorModule, ReadsAFileIntoTheDocumentsTrace) {
  TTrc document(StandardFile().c_str());
  ASSERT_EQ(host.Service(1, &document), 1);
  const TSorData* t = document.Data;
  EXPECT_EQ(t->GenParams->NW, 1550);
  EXPECT_EQ(t->SupParams->MFID, "ZD-5-2");
  EXPECT_EQ(t->DataPts->TNDP, 5);
  EXPECT_EQ(t->FxdParams->NAV, 3 * 4096);
}

// Files the module refuses answer 0 (the program then tries them as SOR); the trace of the
// document is left as it was.
TEST_F(Trc2SorModule, RefusedFiles) {
  TrcFile newer;
  newer.version = 0x3040;
  WriteBytes(dir.File("newer.trc"), newer.Bytes());
  auto cut = TrcFile().Bytes();
  cut.resize(90);
  WriteBytes(dir.File("cut.trc"), cut);
  WriteBytes(dir.File("text.trc"), {'h', 'e', 'l', 'l', 'o'});
  for (const char* name : {"newer.trc", "cut.trc", "text.trc", "missing.trc"}) {
    TTrc document(dir.File(name).c_str());
    EXPECT_EQ(host.Service(1, &document), 0) << name;
    EXPECT_EQ(document.Data->GenParams->NW, 1310) << name;
    EXPECT_EQ(document.Data->DataPts->TNDP, 0) << name;
  }
}

TEST_F(Trc2SorModule, SavesTheDocumentsTrace) {
  TTrc document(StandardFile().c_str());
  ASSERT_EQ(host.Service(1, &document), 1);
  document.FileName = dir.File("out.trc").c_str();
  ASSERT_EQ(host.Service(2, &document), 1);
  TTrcData expected;
  ASSERT_TRUE(expected.FromSor(document.Data));
  EXPECT_EQ(ReadBytes(dir.File("out.trc")), expected.Image());
  // And it reads back through the module.
  TTrc again(dir.File("out.trc").c_str());
  ASSERT_EQ(host.Service(1, &again), 1);
  EXPECT_EQ(again.Data->DataPts->TNDP, 5);
}

// A save that cannot be done answers 0, so the program saves as SOR instead, and the file
// that was there stays byte for byte.
TEST_F(Trc2SorModule, AFailedSaveAnswersZeroAndKeepsTheOldFile) {
  const std::string path = StandardFile("kept.trc");
  const auto old = ReadBytes(path);
  TTrc document(path.c_str());
  ASSERT_EQ(host.Service(1, &document), 1);
  document.Data->GenParams->NW = 850;

  {
    TFileSizeLimit full(old.size() / 2);  // the disk fills up half way through the file
    EXPECT_EQ(host.Service(2, &document), 0);
  }
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // nothing left beside it

  // More points than the format can count.
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = 70000;
  g->values.assign(70000, 1);
  document.Data->DataPts->ClearGroups();
  document.Data->DataPts->AddGroup(std::move(g));
  document.Data->DataPts->TNDP = 70000;
  EXPECT_EQ(host.Service(2, &document), 0);
  EXPECT_EQ(ReadBytes(path), old);

  TTrc nowhere(dir.File("no/such/folder.trc").c_str());
  EXPECT_EQ(host.Service(2, &nowhere), 0);
}

// The dump of a trace read from a file with an event of each kind, without its points and
// checksum.
TEST_F(Trc2SorModule, DumpMatchesTheGoldenText) {
  TrcFile file;
  file.events = {
      {1.0f, 0.3f, 0.5f, 0.8f, 1.2f, 1.5f, 0}, {0.5f, 0.25f, 0, 4.0f, 5.0f, 0, 0}, {0, 0.75f, 0, 6.0f, 6.5f, 0.05f, 0}};
  WriteBytes(dir.File("events.trc"), file.Bytes());
  TTrc document(dir.File("events.trc").c_str());
  ASSERT_EQ(host.Service(1, &document), 1);
  document.FileName = dir.File("dump.txt").c_str();
  ASSERT_EQ(host.Service(3, &document), 1);
  EXPECT_EQ(TextOf(dir.File("dump.txt")), TextOf(std::string(QV_CONVERT_DATA) + "/events_dump.txt"));

  TTrc nowhere(dir.File("no/such/dump.txt").c_str());
  EXPECT_EQ(host.Service(3, &nowhere), -2);
}

// A dump that does not fit on the disk leaves the previous dump whole, not cut where the
// disk filled up.
TEST_F(Trc2SorModule, AFullDiskKeepsThePreviousDump) {
  TTrc document(StandardFile().c_str());
  ASSERT_EQ(host.Service(1, &document), 1);
  const std::string path = dir.File("dump.txt");
  document.FileName = path.c_str();
  ASSERT_EQ(host.Service(3, &document), 1);
  const std::string previous = TextOf(path);
  ASSERT_GT(previous.size(), 400u);
  document.Data->GenParams->NW = 850;
  {
    TFileSizeLimit full(200);
    EXPECT_EQ(host.Service(3, &document), -2);
  }
  EXPECT_EQ(TextOf(path), previous);
  ASSERT_EQ(host.Service(3, &document), 1);  // with room again the new dump is written
  EXPECT_NE(TextOf(path), previous);
}

TEST_F(Trc2SorModule, OtherCodesAndNoDocumentDoNothing) {
  const std::string path = StandardFile();
  const auto bytes = ReadBytes(path);
  TTrc document(path.c_str());
  for (int code : {0, 4, 5, -1, 256 + 1}) {
    EXPECT_EQ(host.Service(code, &document), 0) << code;
    EXPECT_EQ(document.Data->GenParams->NW, 1310) << code;
  }
  EXPECT_EQ(ReadBytes(path), bytes);
  for (int code : {1, 2, 3}) EXPECT_EQ(host.Service(code, nullptr), 0) << code;
}

// The blocks the module hangs on a trace carry its code: the module stays mapped after it is
// closed, so the trace can still be freed.
TEST_F(Trc2SorModule, ATraceReadOutlivesTheModule) {
  auto document = std::make_unique<TTrc>(StandardFile().c_str());
  TrcFile withEvents;
  withEvents.events = {{1.0f, 0.3f, 0.5f, 0.8f, 1.2f, 1.5f, 0}, {0, 0.5f, 0, 2.0f, 3.0f, 0, 0}};
  WriteBytes(document->FileName.c_str(), withEvents.Bytes());
  ASSERT_EQ(host.Service(1, document.get()), 1);
  ASSERT_EQ(document->Data->KeyEvents->TNKE, 1);
  host.library.Close();
  document.reset();
}

// A .trc file with its peaks at the top saved through the module and opened again keeps them
// at the top, as the program's Save As .trc and Open do.
TEST_F(Trc2SorModule, PeaksSurviveASaveAndAnOpen) {
  TTrc document(StandardFile().c_str());
  ASSERT_EQ(host.Service(1, &document), 1);
  // Two peaks at 0 dB, one 0.5 dB below.
  document.Data->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) { g.values = {0, 500, 2767, 0, 9000}; });
  document.FileName = dir.File("peaks.trc").c_str();
  ASSERT_EQ(host.Service(2, &document), 1);
  TTrc again(dir.File("peaks.trc").c_str());
  ASSERT_EQ(host.Service(1, &again), 1);
  EXPECT_EQ(again.Data->DataPts->Group(0)->values, (std::vector<uint16_t>{0, 0, 0, 0, 6233}));
  for (int32_t i : {0, 1, 3}) EXPECT_EQ(again.Data->GetLevel(i), 0.0) << i;
}

// A trace whose group has scale factor 1470 (levels are values times 1.47) saved as .trc and
// opened again reads the same levels: every point 2.767 dB higher, as any .trc, and no steeper.
TEST_F(Trc2SorModule, AScaledTraceKeepsItsLevelsThroughASaveAndAnOpen) {
  TTrc document(StandardFile().c_str());
  ASSERT_EQ(host.Service(1, &document), 1);
  document.Data->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) {
    g.SF = 1470;
    g.values = {1882, 4082, 6803, 13605, 20408};  // 2.767, 6, 10, 20 and 30 dB down, near enough
  });
  document.FileName = dir.File("scaled.trc").c_str();
  ASSERT_EQ(host.Service(2, &document), 1);
  TTrc again(dir.File("scaled.trc").c_str());
  ASSERT_EQ(host.Service(1, &again), 1);
  EXPECT_EQ(again.Data->DataPts->Group(0)->values, (std::vector<uint16_t>{0, 3234, 7233, 17232, 27233}));
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_NEAR(again.Data->GetLevel(i), document.Data->GetLevel(i) + 2.767, 0.0006) << i;
}

// A trace of the common scale factor 1000 is written as before: each point of the file is
// 0x7FFF less the value, in the file's bytes.
TEST_F(Trc2SorModule, AScaleFactor1000TraceIsWrittenPointForPoint) {
  TTrc document(StandardFile().c_str());
  ASSERT_EQ(host.Service(1, &document), 1);
  ASSERT_EQ(document.Data->DataPts->Group(0)->SF, 1000);
  document.Data->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) {
    g.values = {0, 1, 2767, 29000, 32767, 32768, 65535};
    g.TPS = 7;
  });
  document.Data->DataPts->TNDP = 7;
  document.FileName = dir.File("plain.trc").c_str();
  ASSERT_EQ(host.Service(2, &document), 1);
  const auto bytes = ReadBytes(dir.File("plain.trc"));
  ASSERT_GE(bytes.size(), 82u);
  const size_t comment = static_cast<size_t>(bytes[52] | bytes[53] << 8);
  const size_t events = static_cast<size_t>(bytes[58] | bytes[59] << 8);
  const size_t at = 82 + comment + events * 28;  // after the header, the comment and the events
  ASSERT_EQ(bytes[64] | bytes[65] << 8, 7);
  ASSERT_GE(bytes.size(), at + 14);
  const std::vector<uint8_t> expected = {0xFF, 0x7F, 0xFE, 0x7F, 0x30, 0x75, 0xB7, 0x0E,
                                         0x00, 0x00, 0xFF, 0xFF, 0x00, 0x80};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + 14)),
            expected);
}

// A real trace of scale factor 1470 (one maker's 1550 nm file): the markers at 500 and 2000 m
// read the same level difference before the save as .trc and after the open; every point
// comes back 2.767 dB higher, those below the format's 65.535 dB held there.
TEST_F(Trc2SorModule, ARealScaledTraceKeepsItsMarkerReadings) {
  const std::filesystem::path file =
      std::filesystem::path(QV_SOR_CORPUS) / "moosler_Sor-Viewer__JDSU_MTS6000_1550_G.sor";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no SOR corpus beside the project";
  TTrc document;
  {
    TSorFile in(file.c_str(), "rb");
    ASSERT_NO_THROW(document.Data->Read(in));
    ASSERT_EQ(in.error, 0);
  }
  ASSERT_EQ(document.Data->DataPts->Group(0)->SF, 1470);
  // The readout of the trace window's length mode: level at the first marker less the second's.
  auto readout = [](const TSorData& t) { return t.GetLevelAtDistance(0.5, 1) - t.GetLevelAtDistance(2.0, 1); };
  const double before = readout(*document.Data);
  EXPECT_NEAR(before, 2.40, 0.01);  // the fibre and the events between the markers
  document.FileName = dir.File("scaled.trc").c_str();
  ASSERT_EQ(host.Service(2, &document), 1);
  TTrc again(dir.File("scaled.trc").c_str());
  ASSERT_EQ(host.Service(1, &again), 1);
  EXPECT_NEAR(readout(*again.Data), before, 0.002);
  // Every point, not only those two.
  const int32_t n = again.Data->DataPts->TNDP;
  ASSERT_EQ(n, document.Data->DataPts->TNDP);
  for (int32_t i = 0; i < n; ++i)
    ASSERT_NEAR(again.Data->GetLevel(i), std::min(0.0, std::max(document.Data->GetLevel(i), -65.535) + 2.767), 0.0006)
        << i;
}

// A save over a file the user may not write answers 0 (the program then saves as SOR beside
// it) and leaves the file byte for byte, for a user who is not root: the user's own read-only
// file, and another's file the user may only read.
TEST_F(Trc2SorModule, AProtectedFileIsNotWritten) {
  const std::string path = StandardFile("kept.trc");
  const auto old = ReadBytes(path);
  TTrc document(path.c_str());
  ASSERT_EQ(host.Service(1, &document), 1);
  document.Data->GenParams->NW = 850;
  other_user::GiveFolder(dir.Path());

  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
  EXPECT_EQ(other_user::Run([&] { return host.Service(2, &document); }), 0);
  EXPECT_EQ(ReadBytes(path), old);

  if (::geteuid() == 0) {  // only root can hand the file to another owner
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(other_user::Run([&] { return host.Service(2, &document); }), 0);
    EXPECT_EQ(ReadBytes(path), old);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  // Writable for the user: written.
  ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(other_user::Run([&] { return host.Service(2, &document); }), 1);
  EXPECT_NE(ReadBytes(path), old);
}
