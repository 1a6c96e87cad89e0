// The format table as the dialogs see it (filters, the chosen save item's extension) and the
// name memory of the save dialog.
#include <gtest/gtest.h>

#include "app/dialogs/sd_Save.h"
#include "core/text/TStringResource.h"
#include "tests/files/manager/ManagerFixture.h"

namespace files_test {
namespace {

using FormatsTest = ManagerFolder;

TEST_F(FormatsTest, WithoutAnExtSectionOnlySor) {
  TModuleFiles& files = Start("");
  // The three are the Bellcore revisions: three items for saving, but a single one for opening.
  EXPECT_EQ(files.Count(), 3);
  EXPECT_EQ(openDialog.Filter, "Bellcore files (.SOR)|*.sor|All files|*.*");
  EXPECT_EQ(saveDialog.Filter,
            "Bellcore rev. 2.0 (.SOR)|*.sor|Bellcore rev. 1.1 (.SOR)|*.sor|Bellcore rev. 1.0 (.SOR)|*.sor");
}

TEST_F(FormatsTest, ConfiguredFormatsInBothFiltersAsTheirCodesAllow) {
  Start(kFormats);
  // The missing module's format is listed too, so a filter entry does not prove that its module
  // loads.
  EXPECT_EQ(openDialog.Filter,
            "Bellcore files (.SOR)|*.sor|Fake traces|*.fk|Lying traces|*.fl|Declined traces|*.fd|Failing traces|*.fe"
            "|Missing traces|*.fm|Read-only traces|*.ro|Older traces (.TRC)|*.trc|All files|*.*");
  // The read-only format is absent because its act line has no second code, the one for writing.
  EXPECT_EQ(saveDialog.Filter,
            "Bellcore rev. 2.0 (.SOR)|*.sor|Bellcore rev. 1.1 (.SOR)|*.sor|Bellcore rev. 1.0 (.SOR)|*.sor"
            "|Fake traces|*.fk|Lying traces|*.fl|Declined traces|*.fd|Failing traces|*.fe|Missing traces|*.fm"
            "|Older traces (.TRC)|*.trc");
}

TEST_F(FormatsTest, TheConfiguredCountIsHeldInItsRange) {
  // 1000 is cut to 99, and the three built-in formats come on top. Entries count even though no
  // act or ext lines describe them.
  EXPECT_EQ(Start("[ext]\ncount=1000\n").Count(), 3 + 99);
}

TEST_F(FormatsTest, ChooseSaveNameTakesTheChosenItemsExtension) {
  TModuleFiles& files = Start(kFormats);
  struct Case {
    const char* typed;
    int item;
    const char* name;
  } cases[] = {
      {"/d/name.text", 2, "/d/name.sor"}, {"/d/name", 1, "/d/name.sor"},  {"/d/x.sor", 3, "/d/x.sor"},
      {"/d/x.sor", 4, "/d/x.fk"},         {"/d/x.a.b", 9, "/d/x.a.trc"}, {"/d.e/x", 5, "/d.e/x.fl"},
  };
  // Items count from 1 in the save filter: 1 to 3 are the revisions, 4 is fk, and trc is 9 because
  // the read-only format takes no place. Only the last extension is replaced, so x.a.b becomes
  // x.a.trc, and the dot in the folder /d.e is left alone.
  for (const Case& c : cases) {
    saveDialog.chosenName = c.typed;
    saveDialog.chosenIndex = c.item;
    std::string name = "proposed.sor";
    EXPECT_EQ(files.ChooseSaveName(name, false), c.item) << c.typed;
    EXPECT_EQ(name, c.name);
  }
  // Cancelling answers 0, which is no valid item, and leaves the caller's name as it was.
  saveDialog.choose = false;
  std::string name = "kept.sor";
  EXPECT_EQ(files.ChooseSaveName(name, false), 0);
  EXPECT_EQ(name, "kept.sor");
  EXPECT_EQ(saveDialog.FileName, "kept.sor");  // the proposal went into the dialog
}

TEST_F(FormatsTest, TheExtendedDialogWhenItHasASetUp) {
  TModuleFiles& files = Start("");
  files.SaveAsExDialog()->VisibleCount = 1;
  files.SaveAsExDialog()->FileName = "/m/composed.sor";
  bool answer = true;
  // The hook answers in place of the real form. It holds answer by reference, so changing the
  // variable below turns the next run into a cancel.
  files.executeSaveAsEx = [&](TfrmSaveAsEx&) { return answer; };
  std::string name;
  EXPECT_EQ(files.ChooseSaveName(name, true), 1);
  EXPECT_EQ(name, "/m/composed.sor");
  answer = false;
  EXPECT_EQ(files.ChooseSaveName(name, true), 0);
  // Cancelling the extended dialog does not fall back to the plain one.
  EXPECT_EQ(saveDialog.runs, 0);
  files.SaveAsExDialog()->VisibleCount = 0;  // no set-up: the plain dialog
  saveDialog.chosenName = "/p/plain.sor";
  EXPECT_EQ(files.ChooseSaveName(name, true), 1);
  EXPECT_EQ(saveDialog.runs, 1);
}

TEST_F(FormatsTest, NumberedNamesFollowTheLastSavedName) {
  TModuleFiles& files = Start("");
  std::string name = "x";
  // The second argument selects the action: -1 stores the name, -2 hands the stored one back, and
  // 0 gives the next number. Only a newly made name answers 1.
  EXPECT_EQ(files.NextNumberedName(name, 1), 0);  // nothing saved yet
  EXPECT_EQ(name, "x");
  name = "/d/trace_07.sor";
  EXPECT_EQ(files.NextNumberedName(name, -1), 0);
  std::string last;
  EXPECT_EQ(files.NextNumberedName(last, -2), 0);
  EXPECT_EQ(last, "/d/trace_07.sor");
  EXPECT_EQ(files.NextNumberedName(name, 0), 1);
  EXPECT_EQ(name, "/d/trace_08.sor");
  std::string stripped = "/d/line_1310.sor";
  EXPECT_EQ(files.StripIndexSuffix(stripped), 1);
  EXPECT_EQ(stripped, "/d/line.sor");
}

TEST_F(FormatsTest, ExecuteOpenGivesTheFileAndTheFilterItem) {
  TModuleFiles& files = Start(kFormats);
  openDialog.chosenName = "/d/a.fk";
  // The open filter has one Bellcore item, so fk is 2 here but 4 in the save filter.
  openDialog.chosenIndex = 2;
  std::string name;
  EXPECT_EQ(files.ExecuteOpen(name), 2);
  EXPECT_EQ(name, "/d/a.fk");
  openDialog.choose = false;
  EXPECT_EQ(files.ExecuteOpen(name), 0);
}

}  // namespace
}  // namespace files_test

namespace files_test {
namespace {

TEST_F(FormatsTest, WithALanguageTheFilterTextsComeFromIt) {
  TStringResource texts;
  texts.FileName = "de.lng";  // a language file is in use
  texts.SetString(10000, "Alle Dateien");
  texts.SetString(10001, "Bellcore-Dateien");
  texts.SetString(10002, "Nur lesbar");
  // Must be set before Start, which builds the filters from these texts.
  g_StringResource = &texts;
  Start(kFormats);
  // The filters are already built as strings, and texts is a local that must not stay reachable
  // through the global.
  g_StringResource = nullptr;
  // An entry without a text id keeps its own text; ro names text 10002.
  EXPECT_EQ(openDialog.Filter.substr(0, 48), "Bellcore-Dateien (.SOR)|*.sor|Fake traces|*.fk|L");
  EXPECT_NE(openDialog.Filter.find("|Nur lesbar|*.ro|"), std::string::npos);
  // 17 is the length of the expected ending, so this checks that the all-files item comes last.
  EXPECT_EQ(openDialog.Filter.substr(openDialog.Filter.size() - 17), "|Alle Dateien|*.*");
}

}  // namespace
}  // namespace files_test
