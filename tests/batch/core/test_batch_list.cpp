// The batch list and its .rfl files: round trips with and without paths, the exact file
// text, broken files (skipped entries, clamped counts, nothing lost), names, and the adding
// modes of the preference.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>

#include "BatchFixture.h"
#include "core/system/TLogFile.h"
#include "tests/support/TempDir.h"

using namespace batch_test;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The settings files end their lines with CR LF.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A list of the three traces a.sor, b.sor, c.sor of dir with fibre data and titles.
void FillList(TBatchDataList& list, const TTempDir& dir) {
  const char* names[] = {"a.sor", "b.sor", "c.sor"};
  for (int i = 0; i < 3; ++i) {
    auto trc = WriteTrace(dir.File(names[i]));
    TBatchTexts f = {std::to_string(i + 1), "red", "G652", "c" + std::to_string(i)};
    AddToBatch(list, *trc, &f);
  }
  for (int i = 0; i < 8; ++i) list.Titles[static_cast<size_t>(i)] = "title " + std::to_string(i);
  list.SetMode(1);
  list.SetProtocol("P-17");
}

}  // namespace

TEST(BatchList, ConstructionAndEntryOperations) {
  TBatchDataList list;
  EXPECT_EQ(list.TitleCount(), 8);
  EXPECT_EQ(list.GetTitle(8), "");
  EXPECT_EQ(list.GetEntry(0), nullptr);
  for (int i = 0; i < 3; ++i) list.Add(Entry(std::to_string(i)));
  list.Exchange(0, 2);
  EXPECT_EQ(list.GetEntry(0)->GetField(0), "2");
  EXPECT_EQ(list.GetEntry(2)->GetField(0), "0");
  list.Delete(-1);
  list.Delete(3);
  EXPECT_EQ(list.Count(), 3);
  list.Delete(1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetEntry(1)->GetField(0), "0");
  EXPECT_EQ(list.GetEntry(1)->GetField(4), "");

  // Assign copies entries (deep) and leaves titles, mode and protocol.
  TBatchDataList other;
  other.SetMode(1);
  other.Titles[0] = "keep";
  other.Assign(list);
  ASSERT_EQ(other.Count(), 2);
  EXPECT_NE(other.GetEntry(0)->Trace->Data, list.GetEntry(0)->Trace->Data);
  EXPECT_EQ(other.GetEntry(0)->Trace->Data->DataPts->TNDP, list.GetEntry(0)->Trace->Data->DataPts->TNDP);
  EXPECT_EQ(other.GetMode(), 1);
  EXPECT_EQ(other.GetTitle(0), "keep");
  list.Clear();
  EXPECT_EQ(list.TitleCount(), 0);
  EXPECT_EQ(other.Count(), 2);
}

TEST(BatchList, SavedFileHoldsExactlyTheTableKeysInOrder) {
  TTempDir dir;
  CountingAnalysis analysis;
  TBatchDataList list;
  FillList(list, dir);
  list.GetEntry(1)->Fields.resize(2);  // each entry writes its own fields; the count is entry 0's
  ASSERT_EQ(list.SaveToFile(dir.File("x.rfl"), false), 0);
  EXPECT_EQ(ReadText(dir.File("x.rfl")),
            Crlf("[REPORT]\nMode=1\nProtocol=P-17\n\n"
            "[TITLE]\nTitleCount=8\n0=title 0\n1=title 1\n2=title 2\n3=title 3\n4=title 4\n5=title 5\n6=title 6\n"
            "7=title 7\n\n"
            "[MAIN]\nCount=3\nAddFieldCount=4\n0=a.sor\n0_0=1\n0_1=red\n0_2=G652\n0_3=c0\n1=b.sor\n1_0=2\n1_1=red\n"
            "2=c.sor\n2_0=3\n2_1=red\n2_2=G652\n2_3=c2\n\n"));
}

TEST(BatchList, RoundTripWithPathsFromAnotherFolder) {
  TTempDir traces, lists;
  CountingAnalysis analysis;
  TBatchDataList list;
  FillList(list, traces);
  EXPECT_EQ(analysis.calls, 3);  // each added entry is analysed at once
  ASSERT_EQ(list.SaveToFile(lists.File("batch.rfl"), true), 0);
  EXPECT_NE(ReadText(lists.File("batch.rfl")).find("0=" + traces.File("a.sor")), std::string::npos);

  TBatchDataList loaded;
  loaded.LoadFromFile(lists.File("batch.rfl"));
  EXPECT_EQ(analysis.calls, 6);  // and each loaded entry once
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.GetMode(), 1);
  EXPECT_EQ(loaded.GetProtocol(), "P-17");
  EXPECT_EQ(loaded.Titles, list.Titles);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.GetEntry(i)->Fields, list.GetEntry(i)->Fields);
    EXPECT_EQ(loaded.GetEntry(i)->Trace->Data->KeyEvents->TNKE, 7) << "analysed";
    EXPECT_EQ(loaded.GetEntry(i)->Trace->Data->DataPts->TNDP, list.GetEntry(i)->Trace->Data->DataPts->TNDP);
  }
  EXPECT_EQ(std::string(loaded.GetEntry(2)->Trace->FileName.c_str()), traces.File("c.sor"));
}

TEST(BatchList, WithoutPathsTracesAreFoundBesideTheListFile) {
  TTempDir traces, elsewhere;
  TBatchDataList list;
  FillList(list, traces);
  ASSERT_EQ(list.SaveToFile(traces.File("names"), false), 0);
  const std::string rfl = traces.File("names.rfl");
  EXPECT_EQ(ReadText(rfl).find(traces.Path().string()), std::string::npos) << "names only";

  // Loaded while the working folder is another one: the names are taken beside the .rfl.
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.Path());
  TBatchDataList loaded;
  loaded.LoadFromFile(rfl);
  std::filesystem::current_path(cwd);
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(std::string(loaded.GetEntry(1)->Trace->FileName.c_str()), traces.File("b.sor"));
}

TEST(BatchList, SaveNameGetsTheExtensionOnlyWhenMissing) {
  struct Case {
    const char* given;
    const char* written;
  } cases[] = {{"x.list", "x.list.rfl"}, {"x.rfl.bak", "x.rfl.bak"}, {"x.rfl", "x.rfl"}, {"x", "x.rfl"}};
  for (const Case& c : cases) {
    TTempDir dir;
    TBatchDataList list;
    ASSERT_EQ(list.SaveToFile(dir.File(c.given), true), 0) << c.given;
    EXPECT_TRUE(std::filesystem::exists(dir.File(c.written))) << c.given;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << c.given;
    // An empty list writes AddFieldCount 0.
    EXPECT_NE(ReadText(dir.File(c.written)).find("AddFieldCount=0\r\n"), std::string::npos);
  }
}

TEST(BatchList, FailedSaveIsReportedAndKeepsTheOldFile) {
  TTempDir dir;
  TBatchDataList list;
  list.Add(Entry("1"));
  EXPECT_NE(list.SaveToFile(dir.File("no/such/folder/x.rfl"), true), 0);
  // A folder standing where the file should go cannot be replaced: the save fails and the
  // folder and its content stay.
  std::filesystem::create_directory(dir.File("busy.rfl"));
  WriteText(dir.File("busy.rfl/inside"), "kept");
  EXPECT_NE(list.SaveToFile(dir.File("busy.rfl"), true), 0);
  EXPECT_EQ(ReadText(dir.File("busy.rfl/inside")), "kept");
}

// Broken and odd .rfl files: what the list holds afterwards. Entry files are a.sor and c.sor
// (good traces), bad.sor (not a trace), sub (a folder); b.sor is missing.
TEST(BatchList, BrokenFilesTable) {
  TTempDir dir;
  WriteTrace(dir.File("a.sor"));
  WriteTrace(dir.File("c.sor"));
  WriteText(dir.File("bad.sor"), "this is not a trace file at all");
  WriteText(dir.File("short.sor"), ReadText(dir.File("a.sor")).substr(0, 40));
  std::filesystem::create_directory(dir.File("sub"));
  struct Case {
    const char* name;
    std::string text;
    int entries, titles, fields;
    uint8_t mode;
  };
  const Case cases[] = {
      {"missing second file", "[MAIN]\nCount=3\nAddFieldCount=1\n0=a.sor\n1=b.sor\n2=c.sor\n", 2, 8, 1, 0},
      {"unreadable traces skipped",
       "[MAIN]\nCount=5\n0=bad.sor\n1=sub\n2=short.sor\n3=a.sor\n4=\n", 1, 8, 1, 0},
      {"AddFieldCount 2", "[MAIN]\nCount=2\nAddFieldCount=2\n0=a.sor\n0_0=7\n0_1=x\n0_2=lost\n1=c.sor\n", 2, 8, 2, 0},
      {"defaults: one entry, one field", "[MAIN]\n0=c.sor\n1=a.sor\n", 1, 8, 1, 0},
      {"empty file", "", 0, 8, 0, 0},
      {"huge counts are held", "[TITLE]\nTitleCount=2147483647\n[MAIN]\nCount=2147483647\nAddFieldCount=99999999\n0=a.sor\n",
       1, TBatchDataList::kMaxCount, 256, 0},
      {"negative counts read as none", "[TITLE]\nTitleCount=-5\n[MAIN]\nCount=-1\nAddFieldCount=-3\n0=a.sor\n", 0, 0, 0,
       0},
      {"numbers that are not numbers", "[REPORT]\nMode=abc\n[TITLE]\nTitleCount=x\n[MAIN]\nCount=zz\n0=a.sor\n", 1, 8, 1,
       0},
      {"mode and protocol", "[REPORT]\nMode=1\nProtocol=P 1\n[MAIN]\nCount=0\n", 0, 8, 0, 1},
      {"binary garbage", std::string("\0\xff[\x01=\n\n[MAIN\n=\n\0", 14), 0, 8, 0, 0},
      {"path with a folder that does not exist", "[MAIN]\nCount=1\n0=/no/such/dir/a.sor\n", 0, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingAnalysis analysis;
    WriteText(dir.File("t.rfl"), c.text);
    TBatchDataList list;
    list.Add(Entry("old"));  // a load replaces what was there
    list.LoadFromFile(dir.File("t.rfl"));
    EXPECT_EQ(list.Count(), c.entries);
    EXPECT_EQ(analysis.calls, c.entries);
    EXPECT_EQ(list.TitleCount(), c.titles);
    EXPECT_EQ(list.GetMode(), c.mode);
    for (const auto& e : list.GetEntries()) EXPECT_EQ(e->FieldCount(), c.fields);
  }
  // The fields of the AddFieldCount 2 case, in order; the third key is not read.
  WriteText(dir.File("t.rfl"), cases[2].text);
  TBatchDataList list;
  list.LoadFromFile(dir.File("t.rfl"));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetEntry(0)->Fields, (TBatchTexts{"7", "x"}));
  EXPECT_EQ(list.GetEntry(1)->Fields, (TBatchTexts{"", ""}));
  // A missing .rfl reads as empty.
  list.LoadFromFile(dir.File("none.rfl"));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.TitleCount(), 8);
}

// The preference's adding modes, as a trace window would use them.
TEST(BatchList, AddingModesTable) {
  struct Case {
    const char* name;
    int mode;
    TBatchAddTrigger trigger;
    int batchAddedBefore;
    bool dialogOk;
    bool added;
    int batchAddedAfter;
    bool asked;
  };
  using T = TBatchAddTrigger;
  const Case cases[] = {
      {"1103 trace received", 1103, T::TraceReceived, 0, true, true, 1, false},
      {"1103 once per window", 1103, T::TraceReceived, 1, true, false, 1, false},
      {"1103 command does nothing", 1103, T::AddCommand, 0, true, false, 0, false},
      {"1104 trace received adds nothing", 1104, T::TraceReceived, 0, true, false, 0, false},
      {"1104 command adds", 1104, T::AddCommand, 0, true, true, 1, false},
      {"1104 command adds again", 1104, T::AddCommand, 1, true, true, 1, false},
      {"1105 command, OK", 1105, T::AddCommand, 0, true, true, 1, true},
      {"1105 command, Cancel adds nothing but marks", 1105, T::AddCommand, 0, false, false, 1, true},
      {"1105 trace received adds nothing", 1105, T::TraceReceived, 0, true, false, 0, false},
  };
  auto trace = FibreTrace("w.sor");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingAnalysis analysis;
    TBatchDataList list;
    int batchAdded = c.batchAddedBefore;
    bool asked = false;
    bool added = AddToBatchByMode(list, c.mode, c.trigger, *trace, batchAdded, [&](TBatchTexts& texts) {
      asked = true;
      EXPECT_EQ(texts.size(), 4u);
      texts = {"1", "red", "G652", "blue"};
      return c.dialogOk;
    });
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(list.Count(), c.added ? 1 : 0);
    EXPECT_EQ(batchAdded, c.batchAddedAfter);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(analysis.calls, c.added ? 1 : 0);
    if (c.added) {
      EXPECT_EQ(list.GetEntry(0)->Fields,
                c.asked ? TBatchTexts({"1", "red", "G652", "blue"}) : TBatchTexts(4, std::string()));
      // The entry owns a copy: later edits of the window's trace do not reach it.
      EXPECT_NE(list.GetEntry(0)->Trace->Data, trace->Data);
    }
  }
}

TEST(BatchList, AddAllTakesEveryTraceWithoutAnalysis) {
  CountingAnalysis analysis;
  auto a = FibreTrace("a.sor"), b = FibreTrace("b.sor");
  TBatchDataList list;
  AddAllToBatch(list, {b.get(), a.get()});
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(analysis.calls, 0);
  EXPECT_EQ(std::string(list.GetEntry(0)->Trace->FileName.c_str()), "b.sor");
  EXPECT_EQ(list.GetEntry(1)->Fields, TBatchTexts(4, std::string()));
}

// The address sanitizer reserves terabytes of address space: no limit can be set under it.
#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QV_ADDRESS_SANITIZER
#define QV_ADDRESS_SANITIZER 0
#endif

namespace {
// The address space this process uses now, in bytes.
[[maybe_unused]] size_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}
}  // namespace

// An entry is read as its trace's Map lists it: a file with two thousand million bytes after
// the trace (sparse, so it takes no disk) reads the trace alone. Held to half a gigabyte more
// address space than the process uses, reading the file whole could not even be tried.
TEST(BatchList, AnEntryReadsOnlyTheBlocksOfItsTrace) {
  TTempDir dir;
  const std::string path = dir.File("tail.sor");
  auto written = WriteTrace(path);
  std::filesystem::resize_file(path, kMaxTraceFileBytes);
  TTrc trace(path.c_str());
  bool read = false;
  {
#if !QV_ADDRESS_SANITIZER
    rlimit old{};
    ::getrlimit(RLIMIT_AS, &old);
    rlimit held = old;
    held.rlim_cur = AddressSpaceInUse() + (512u << 20);
    ::setrlimit(RLIMIT_AS, &held);
#endif
    read = ReadBatchTrace(path, trace);
#if !QV_ADDRESS_SANITIZER
    ::setrlimit(RLIMIT_AS, &old);
#endif
  }
  ASSERT_TRUE(read);
  EXPECT_EQ(trace.Data->DataPts->TNDP, written->Data->DataPts->TNDP);
  EXPECT_EQ(trace.Data->DataPts->Group(0)->values, written->Data->DataPts->Group(0)->values);
}

// A file larger than a trace can be is refused before anything is read, and the log says
// why; a pipe named like a trace is refused at once.
TEST(BatchList, FilesNoTraceCanBeAreRefusedAtOnce) {
  TTempDir dir;
  const std::string path = dir.File("huge.sor");
  WriteTrace(path);
  std::filesystem::resize_file(path, static_cast<uintmax_t>(kMaxTraceFileBytes) + 1);
  TLogFile log(dir.File("log.txt").c_str());
  TLogFile* programLog = g_Log;
  g_Log = &log;
  TTrc trace(path.c_str());
  EXPECT_FALSE(ReadBatchTrace(path, trace));
  g_Log = programLog;
  std::fflush(log.file);
  EXPECT_NE(ReadText(dir.File("log.txt")).find("file larger than any trace can be: " + path), std::string::npos)
      << ReadText(dir.File("log.txt"));

  const std::string fifo = dir.File("pipe.sor");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto answer = std::async(std::launch::async, [&] {
    TTrc t(fifo.c_str());
    return ReadBatchTrace(fifo, t);
  });
  const bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!answered) {  // free the reader: a writer that comes and goes
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_TRUE(answered) << "the read waits on the pipe";
  EXPECT_FALSE(answer.get());
}
