// Reading and saving through the file-format manager: every corpus file, the SOR revisions,
// the converter path both ways (and each way a converter can fail), the SOR fallbacks, the
// boxes and log lines of failures, the analysis of a trace read without events and the
// smoothing re-applied after a read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/files/TraceFixture.h"
#include "tests/files/manager/ManagerFixture.h"
#include "tests/support/SorCorpus.h"
#include "trace/TTrcList.h"

namespace files_test {
namespace {

using ReadSaveTest = ManagerFolder;

// Builds a trace in memory only: the name is stored, but no file exists until a test passes the
// document to Save, and the extension in that name then picks the format. The caller owns the
// result.
std::unique_ptr<TTrc> Document(const std::string& name, const std::vector<uint16_t>& raw = Ramp(300)) {
  auto trace = std::make_unique<TTrc>(name.c_str());
  FillTrace(*trace->Data, raw);
  return trace;
}

// A direct load through sor_corpus::Load decides what the manager must answer for each file, so a
// corpus file that cannot be loaded is expected to give 0 and is then left out of the save rounds.
TEST_F(ReadSaveTest, EveryCorpusFileOpensAndSavesAtEachRevision) {
  TModuleFiles& files = Start(kFormats);
  auto corpus = sor_corpus::Files();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  for (const auto& path : corpus) {
    SCOPED_TRACE(path.string());
    TSorData reference;
    bool loads = sor_corpus::Load(path, reference);
    TTrc trace(path.c_str());
    ASSERT_EQ(files.ReadTrace(&trace), loads ? 1 : 0);
    if (!loads) continue;
    // One trace object serves all three rounds, so the file name and revision are set anew before
    // each save. The output names differ by revision only, and the next corpus file writes over
    // them.
    for (uint16_t revision : {200, 110, 100}) {
      std::string out = Path("out_" + std::to_string(revision) + ".SOR");
      trace.FileName = out.c_str();
      trace.Data->revision = revision;
      ASSERT_EQ(files.Save(&trace), 1);
      EXPECT_EQ(trace.FileName, out.c_str());  // X.SOR stays X.SOR
      TTrc back(out.c_str());
      ASSERT_EQ(files.ReadTrace(&back), 1);
      EXPECT_EQ(back.Data->revision, revision);
      EXPECT_EQ(back.Data->DataPts->TNDP, trace.Data->DataPts->TNDP);
      EXPECT_EQ(back.Data->GenParams->NW, trace.Data->GenParams->NW);
      EXPECT_EQ(back.Data->KeyEvents->TNKE, trace.Data->KeyEvents->TNKE);
    }
  }
  // This covers the unreadable corpus files too: ReadTrace answers 0 for them without a box. The
  // box for a failed read comes from LoadTrace.
  EXPECT_TRUE(prompter.requests.empty());
}

// The second word of the text comes back as NW and the third as CID, which shows that the
// converter read the file and not the SOR reader.
TEST_F(ReadSaveTest, TheConverterReadsByExtensionInAnyCase) {
  TModuleFiles& files = Start(kFormats);
  std::ofstream(Path("X.FK")) << "FAKE 1625 c7\n";
  TTrc trace(Path("X.FK").c_str());
  ASSERT_EQ(files.ReadTrace(&trace), 1);
  EXPECT_EQ(trace.Data->GenParams->NW, 1625);
  EXPECT_EQ(trace.Data->GenParams->CID, "c7");
}

TEST_F(ReadSaveTest, AFileTheConverterRefusesIsReadAsSor) {
  TModuleFiles& files = Start(kFormats);
  auto sor = Document(Path("real.sor"));
  sor->Data->GenParams->NW = 1490;
  ASSERT_EQ(files.Save(sor.get()), 1);
  std::filesystem::copy_file(Path("real.sor"), Path("disguised.fk"));
  TTrc trace(Path("disguised.fk").c_str());
  ASSERT_EQ(files.ReadTrace(&trace), 1);
  EXPECT_EQ(trace.Data->GenParams->NW, 1490);
}

TEST_F(ReadSaveTest, TheConverterWritesItsFormat) {
  TModuleFiles& files = Start(kFormats);
  auto trace = Document(Path("sub/dir/out.fk"));  // missing folders are made
  trace->Data->GenParams->NW = 1383;
  trace->Data->GenParams->CID = "cable";
  ASSERT_EQ(files.Save(trace.get()), 1);
  EXPECT_EQ(ReadAll(Path("sub/dir/out.fk")), "FAKE 1383 cable\n");
  EXPECT_EQ(trace->FileName, Path("sub/dir/out.fk").c_str());
  EXPECT_TRUE(prompter.requests.empty());
}

// How a save through each configured converter ends.
TEST_F(ReadSaveTest, ConverterWriteOutcomes) {
  TModuleFiles& files = Start(kFormats);
  struct Case {
    const char* name;
    int result;
    const char* written;  // the file that holds the trace afterwards; null: none
    int boxes3204;        // the loader's box for a module that is not there
  } cases[] = {
      {"a.fl", 0, nullptr, 0},       // claims success, writes nothing: a failure
      {"a.fe", 0, nullptr, 0},       // answers an error
      {"a.fd", 1, "a.fd.sor", 0},    // declines: SOR beside it
      {"a.fm", 1, "a.fm.sor", 1},    // module missing: SOR beside it
      {"a.ro", 1, "a.ro.sor", 0},    // nothing writes ro: SOR
      {"a.SOR", 1, "a.SOR", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so the box counts below belong to that row alone.
    prompter.requests.clear();
    auto trace = Document(Path(c.name));
    EXPECT_EQ(files.Save(trace.get()), c.result);
    // A row with a name must leave the trace renamed to the file really written, and that file
    // must read back. A null row must leave neither the requested file nor a .sor beside it: a
    // converter's failure, unlike its declining, does not fall back to SOR.
    if (c.written) {
      EXPECT_EQ(trace->FileName, Path(c.written).c_str());
      TTrc back(Path(c.written).c_str());
      EXPECT_EQ(files.ReadTrace(&back), 1);
    } else {
      EXPECT_FALSE(std::filesystem::exists(Path(c.name)));
      EXPECT_FALSE(std::filesystem::exists(Path(std::string(c.name) + ".sor")));
      ASSERT_EQ(prompter.requests.size(), 1u);
      EXPECT_EQ(prompter.requests[0].text, "Error writing file.");
      EXPECT_EQ(prompter.requests[0].caption.toStdString(), Path(c.name));
      EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Error);
    }
    int boxes = 0;
    // Adds 1 for each box whose caption names missing.so, which tells the loader's box from the
    // manager's own write error. Only a.fm expects one.
    for (const auto& r : prompter.requests) boxes += r.caption.toStdString().find("missing.so") != std::string::npos;
    EXPECT_EQ(boxes, c.boxes3204);
  }
  // The total over the whole table: one line each for a.fl and a.fe, the two rows with result 0.
  EXPECT_EQ(CountLogged("error writting data to file "), 2);
}

// The file exists before the save, so its mere presence afterwards cannot count as success. The
// converter claims success without writing, and the save must still answer 0 and leave the old
// content alone.
TEST_F(ReadSaveTest, AConverterWriteOverAnOldFileMustChangeIt) {
  TModuleFiles& files = Start(kFormats);
  std::ofstream(Path("old.fl")) << "old";
  auto trace = Document(Path("old.fl"));
  EXPECT_EQ(files.Save(trace.get()), 0);
  EXPECT_EQ(ReadAll(Path("old.fl")), "old");
}

TEST_F(ReadSaveTest, AMissingModuleIsReportedAtEachTry) {
  TModuleFiles& files = Start(kFormats);
  std::ofstream(Path("t.fm")) << "FAKE 1310 x\n";
  for (int i = 0; i < 2; ++i) {
    TTrc trace(Path("t.fm").c_str());
    EXPECT_EQ(files.ReadTrace(&trace), 0);  // not SOR either
  }
  // One box per read: the failed load is not remembered after the first try, and the failed SOR
  // attempt that follows adds no box of its own.
  EXPECT_EQ(prompter.requests.size(), 2u);
}

TEST_F(ReadSaveTest, AFailedSorWriteIsReported) {
  TModuleFiles& files = Start("");
  std::filesystem::create_directory(Path("taken.sor"));  // a folder stands where the file would go
  auto trace = Document(Path("taken.sor"));
  trace->NoFile = 1;
  TTrcList list;
  // After release() the local pointer is null, so the document is reached through the list from
  // here on.
  list.Add(trace.release());
  EXPECT_EQ(files.SaveList(&list, true), 0);
  // The mark set before the save must survive the failure, so the trace still counts as having no
  // file.
  EXPECT_EQ(list.GetTrace(0)->NoFile, 1);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "Error writing file.");
  EXPECT_EQ(prompter.requests[0].caption.toStdString(), Path("taken.sor"));
  EXPECT_EQ(CountLogged("error writting data to file "), 1);
}

// A missing file and an unreadable one end alike: result 0, one box captioned with the full path
// and one log line, which makes two lines over both names.
TEST_F(ReadSaveTest, LoadTraceReportsAFailedRead) {
  TModuleFiles& files = Start(kFormats);
  std::ofstream(Path("broken.sor")) << "not a trace";
  for (const char* name : {"missing.sor", "broken.sor"}) {
    prompter.requests.clear();
    TTrc trace(Path(name).c_str());
    EXPECT_EQ(files.LoadTrace(&trace), 0);
    ASSERT_EQ(prompter.requests.size(), 1u);
    EXPECT_EQ(prompter.requests[0].text, "Error reading file.");
    EXPECT_EQ(prompter.requests[0].caption.toStdString(), Path(name));
  }
  EXPECT_EQ(CountLogged("error loading data from file "), 2);
}

TEST_F(ReadSaveTest, ATraceWithoutEventsIsAnalysedAfterItsLoad) {
  auto corpus = sor_corpus::Files();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  TModuleFiles& files = Start(kFormats);
  ASSERT_EQ(modules->Dll()->LoadAutoModule("automat.so"), 1);
  int analysed = 0;
  for (const auto& path : corpus) {
    TTrc source(path.c_str());
    // Only traces that had events and hold at least 1000 points are used, so an empty result after
    // the analysis cannot be blamed on the source.
    if (!files.ReadTrace(&source) || source.Data->KeyEvents->TNKE == 0 || source.Data->DataPts->TNDP < 1000) continue;
    // The list and its counter TNKE are separate, so both are reset to keep them in agreement in
    // the saved file.
    source.Data->KeyEvents->events.Clear();
    source.Data->KeyEvents->TNKE = 0;
    source.FileName = Path("bare.sor").c_str();
    ASSERT_EQ(files.Save(&source), 1);
    TTrc read(Path("bare.sor").c_str());
    ASSERT_EQ(files.ReadTrace(&read), 1);
    EXPECT_EQ(read.Data->KeyEvents->TNKE, 0);  // reading alone analyses nothing
    TTrc loaded(Path("bare.sor").c_str());
    ASSERT_EQ(files.LoadTrace(&loaded), 1);
    EXPECT_GT(loaded.Data->KeyEvents->TNKE, 0) << path;
    if (++analysed == 3) break;
  }
  // Keeps the test from passing when every corpus file was skipped by the condition above.
  EXPECT_GT(analysed, 0);
}

TEST_F(ReadSaveTest, StoredSmoothingIsAppliedAgainAfterARead) {
  TModuleFiles& files = Start("");
  auto trace = Document(Path("smooth.sor"), Ramp(2000));
  trace->Data->XKMParams->SetFiltered(1);
  ASSERT_EQ(files.Save(trace.get()), 1);
  TTrc back(Path("smooth.sor").c_str());
  ASSERT_EQ(files.ReadTrace(&back), 1);
  EXPECT_TRUE(back.Data->XKMParams->IsFiltered());
  ASSERT_NE(back.Data->UnsmoothedPts, nullptr);  // shown smoothed, the points as stored beside
  // The counterpart with the same points but no smoothing flag: no second set of points may appear
  // after its read.
  auto plain = Document(Path("plain.sor"), Ramp(2000));
  ASSERT_EQ(files.Save(plain.get()), 1);
  TTrc unsmoothed(Path("plain.sor").c_str());
  ASSERT_EQ(files.ReadTrace(&unsmoothed), 1);
  EXPECT_EQ(unsmoothed.Data->UnsmoothedPts, nullptr);
}

TEST_F(ReadSaveTest, OlderFormatFilesThroughTheRealConverter) {
  auto corpus = sor_corpus::Files();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  TModuleFiles& files = Start(kFormats);
  TTrc source(corpus.front().c_str());
  ASSERT_EQ(files.ReadTrace(&source), 1);
  source.FileName = Path("older.trc").c_str();
  ASSERT_EQ(files.Save(&source), 1);
  ASSERT_TRUE(std::filesystem::exists(Path("older.trc")));
  EXPECT_EQ(ReadAll(Path("older.trc")).find("Map"), std::string::npos);  // not a SOR image
  TTrc back(Path("OLDER.TRC").c_str());
  // The copy may come after the construction of back, since the constructor only takes the name
  // and ReadTrace opens the file. The upper-case name checks that this converter's extension is
  // matched in any case too.
  std::filesystem::copy_file(Path("older.trc"), Path("OLDER.TRC"));
  ASSERT_EQ(files.ReadTrace(&back), 1);
  EXPECT_GT(back.Data->DataPts->TNDP, 0);
}

}  // namespace
}  // namespace files_test
