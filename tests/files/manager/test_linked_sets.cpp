// Traces saved together: a linked set whose files name each other, series names, and the
// list save; wavelengths that repeat get distinct files.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/files/TraceFixture.h"
#include "tests/files/manager/ManagerFixture.h"
#include "trace/TTrcList.h"

namespace files_test {
namespace {

using LinkedSetTest = ManagerFolder;

// A list of traces of these wavelengths (the last one a compared copy when asked).
std::unique_ptr<TTrcList> ListOf(const std::vector<int>& wavelengths, const std::string& firstName,
                                 bool lastCompared = false) {
  auto list = std::make_unique<TTrcList>();
  for (size_t i = 0; i < wavelengths.size(); ++i) {
    auto* trace = new TTrc((firstName + std::to_string(i) + ".sor").c_str());
    FillTrace(*trace->Data, Ramp(200));
    trace->Data->GenParams->NW = static_cast<int16_t>(wavelengths[i]);
    trace->NoFile = 1;
    trace->Compared = lastCompared && i + 1 == wavelengths.size();
    list->Add(trace);
  }
  return list;
}

std::vector<std::string> LinkedNames(TModuleFiles& files, const std::string& file) {
  TTrc trace(file.c_str());
  EXPECT_EQ(files.ReadTrace(&trace), 1) << file;
  std::vector<std::string> names;
  for (const TString& n : trace.Data->XKMParams->names) names.push_back(n.c_str());
  return names;
}

TEST_F(LinkedSetTest, EachFileNamesTheOthersAndTakesTheFirstRevision) {
  TModuleFiles& files = Start("");
  auto list = ListOf({1310, 1550, 1625}, Path("t"), true);
  list->GetSorData(0)->revision = 110;
  ASSERT_EQ(files.SaveLinkedSet(list.get(), Path("line.sor"), true), 1);
  std::string base = Path("line");
  EXPECT_EQ(LinkedNames(files, base + "_1310.sor"), (std::vector<std::string>{base + "_1550.sor"}));
  EXPECT_EQ(LinkedNames(files, base + "_1550.sor"), (std::vector<std::string>{base + "_1310.sor"}));
  EXPECT_FALSE(std::filesystem::exists(base + "_1625.sor"));  // the compared copy is not one of them
  TTrc read((base + "_1550.sor").c_str());
  ASSERT_EQ(files.ReadTrace(&read), 1);
  EXPECT_EQ(read.Data->revision, 110);
  EXPECT_EQ(list->GetTrace(0)->NoFile, 0);
  EXPECT_EQ(list->GetTrace(2)->NoFile, 1);
  EXPECT_EQ(list->GetTrace(1)->FileName, (base + "_1550.sor").c_str());
}

TEST_F(LinkedSetTest, OneWavelengthTwiceGivesTwoFiles) {
  TModuleFiles& files = Start("");
  auto list = ListOf({1550, 1550}, Path("t"));
  list->GetTrace(0)->Data->GenParams->CID = "first";
  list->GetTrace(1)->Data->GenParams->CID = "second";
  ASSERT_EQ(files.SaveLinkedSet(list.get(), Path("dup.sor"), false), 1);
  std::string a = Path("dup_1550.sor"), b = Path("dup_1550(2).sor");
  EXPECT_EQ(LinkedNames(files, a), (std::vector<std::string>{b}));
  EXPECT_EQ(LinkedNames(files, b), (std::vector<std::string>{a}));
  TTrc first(a.c_str()), second(b.c_str());
  ASSERT_EQ(files.ReadTrace(&first) + files.ReadTrace(&second), 2);
  EXPECT_EQ(first.Data->GenParams->CID, "first");
  EXPECT_EQ(second.Data->GenParams->CID, "second");
}

TEST_F(LinkedSetTest, WithoutABaseTheOthersAreNamedByTheirCurrentFiles) {
  TModuleFiles& files = Start("");
  auto list = ListOf({1310, 1550}, Path("cur"));
  // The names are the base ("") + "_" + wavelength: files in the current folder, which is
  // the test's own folder here (the build folder may not be the user's to write).
  const std::filesystem::path started = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  const int saved = files.SaveLinkedSet(list.get(), "", true);
  std::filesystem::current_path(started);
  ASSERT_EQ(saved, 1);
  // Here we only look at what the first one names.
  EXPECT_EQ(list->GetTrace(0)->FileName, "_1310.sor");
  TTrc read(Path("_1310.sor").c_str());
  ASSERT_EQ(files.ReadTrace(&read), 1);
  ASSERT_EQ(read.Data->XKMParams->names.size(), 1u);
  EXPECT_EQ(read.Data->XKMParams->names[0], Path("cur1.sor").c_str());
  EXPECT_TRUE(std::filesystem::exists(Path("_1550.sor")));
}

TEST_F(LinkedSetTest, SeriesNamesFromTheFirstTrace) {
  TModuleFiles& files = Start("");
  auto list = ListOf({1310, 1550, 1310}, Path("s"));
  list->GetTrace(0)->FileName = Path("run.SOR").c_str();
  EXPECT_EQ(files.NameSeriesFiles(list.get()), 1);
  EXPECT_EQ(list->GetTrace(0)->FileName, Path("run_1310.SOR").c_str());
  EXPECT_EQ(list->GetTrace(1)->FileName, Path("run_1550.SOR").c_str());
  EXPECT_EQ(list->GetTrace(2)->FileName, Path("run_1310(2).SOR").c_str());
}

TEST_F(LinkedSetTest, SaveListSavesEachUnderItsOwnName) {
  TModuleFiles& files = Start("");
  auto list = ListOf({1310, 1550}, Path("own"), true);
  EXPECT_EQ(files.SaveList(list.get(), true), 1);
  EXPECT_TRUE(std::filesystem::exists(Path("own0.sor")));
  EXPECT_FALSE(std::filesystem::exists(Path("own1.sor")));
  EXPECT_EQ(list->GetTrace(0)->NoFile, 0);
  EXPECT_EQ(files.SaveList(list.get(), false), 1);
  EXPECT_TRUE(std::filesystem::exists(Path("own1.sor")));
}

}  // namespace
}  // namespace files_test
