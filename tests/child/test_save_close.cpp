// Saving a trace window (the format question, single and linked traces, Save As) and the
// question when it closes.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

#include "ChildFixture.h"
#include "ui/TPrompter.h"

using namespace child_test;

namespace {

// Checks what saving and closing a trace window ask, which file calls they make and what state
// they leave behind. Each test starts with one trace from /data/old.sor in a modified window;
// title and flag are set after Open so that opening cannot change them. Prompter holds the answers
// to the format question and records each request, while Main supplies the close answers and the
// file layer, whose SaveResult and ChooseResult decide how a save or the dialog ends. Calls()
// returns the file layer's list by reference, so clearing it starts a fresh log.
struct TSaveFixture : TChildFixture {
  TRecordingPrompter Prompter;
  TTrc* First = nullptr;
  void SetUp() override {
    TChildFixture::SetUp();
    First = Open(StepTrace("/data/old.sor"));
    Window->setWindowTitle("old.sor");
    Window->Modified = true;
  }
  std::vector<std::string>& Calls() { return Main.FileLayer.Calls; }
};

}  // namespace

// The format question for an older trace: Yes saves revision 2.00, No keeps 1.10, Cancel
// saves nothing.
TEST_F(TSaveFixture, FormatQuestionMatrix) {
  struct Case {
    TPromptAnswer answer;
    std::vector<std::string> calls;
    bool modified;
  } cases[] = {
      {TPromptAnswer::Yes, {"Save /data/old.sor 200"}, false},
      {TPromptAnswer::No, {"Save /data/old.sor 110"}, false},
      {TPromptAnswer::Cancel, {}, true},
  };
  for (const Case& c : cases) {
    // Yes raises the revision to 200, which would stop the question from appearing in the next
    // case, so each case starts from 110 again.
    First->Data->revision = 110;
    Window->Modified = true;
    Calls().clear();
    Prompter.requests.clear();
    Prompter.answers = {c.answer};
    Window->Save(true);
    ASSERT_EQ(Prompter.requests.size(), 1u);
    EXPECT_EQ(Prompter.requests[0].buttons, TPromptButtons::YesNoCancel);
    EXPECT_EQ(Prompter.requests[0].icon, TPromptIcon::Question);
    EXPECT_EQ(Prompter.requests[0].caption, "old.sor");
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(Window->Modified, c.modified);
  }
}

// Two separate reasons for silence: revision 200 is current although the question is allowed, and
// revision 100 is old but Save(false) forbids the question. The second save keeps the old revision
// instead of raising it.
TEST_F(TSaveFixture, CurrentFormatOrNoQuestionAsksNothing) {
  First->Data->revision = 200;
  Window->Save(true);
  First->Data->revision = 100;
  Window->Save(false);
  EXPECT_TRUE(Prompter.requests.empty());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Save /data/old.sor 200", "Save /data/old.sor 100"}));
}

// NoFile marks a trace that has no file of its own yet. It may drop to 0 after a successful write
// and no earlier, or a failed save would make later saves treat the trace as already stored.
TEST_F(TSaveFixture, SuccessClearsModifiedAndNoFileFailureKeepsBoth) {
  First->NoFile = 1;
  Main.FileLayer.SaveResult = 0;
  Window->Save(false);
  EXPECT_TRUE(Window->Modified);
  EXPECT_EQ(First->NoFile, 1);
  Main.FileLayer.SaveResult = 1;
  Window->Save(false);
  EXPECT_FALSE(Window->Modified);
  EXPECT_EQ(First->NoFile, 0);
}

// With two own traces the file layer gets one list call instead of one Save for each trace.
TEST_F(TSaveFixture, SeveralOwnTracesAreSavedAsAList) {
  Main.Series = 1;
  Window->AddTrace(StepTrace("/data/old_1550.sor").release(), false);
  Window->Save(false);
  EXPECT_EQ(Calls(), std::vector<std::string>{"SaveList 2 own"});
  EXPECT_FALSE(Window->Modified);
}

TEST_F(TSaveFixture, SpreadsheetExportAfterSave) {
  Main.Spreadsheet = true;
  Window->Save(false);
  EXPECT_EQ(Main.Log.back(), "Export /data/old.xlsx");
}

// Filters 1 to 3 each set a fixed revision; filter 4 keeps the trace's own. The trace starts at
// 150, which no other filter gives, so the last row can pass only if the revision was left alone.
TEST_F(TSaveFixture, SaveAsStoresTheChosenRevision) {
  struct Case {
    int filter;
    uint16_t revision;
  } cases[] = {{1, 200}, {2, 110}, {3, 100}, {4, 150}};
  for (const Case& c : cases) {
    // Each save changes the revision and the file name, so both are put back; otherwise the filter
    // 4 case would start from the 100 of the case before.
    First->Data->revision = 150;
    First->FileName = "/data/old.sor";
    Calls().clear();
    Main.FileLayer.ChooseResult = c.filter;
    Window->SaveAs();
    // The first call is the dialog (Choose), the second the write.
    ASSERT_EQ(Calls().size(), 2u) << c.filter;
    EXPECT_EQ(Calls()[1], "Save /data/chosen.sor " + std::to_string(c.revision));
    EXPECT_EQ(Window->windowTitle(), "chosen.sor");
    EXPECT_FALSE(Window->Modified);
  }
  EXPECT_TRUE(Prompter.requests.empty());  // Save As never asks the format question
}

TEST_F(TSaveFixture, CancelledSaveAsSavesNothing) {
  Main.FileLayer.ChooseResult = 0;
  Window->SaveAs();
  EXPECT_EQ(Calls(), std::vector<std::string>{"Choose /data/old.sor"});
  EXPECT_EQ(Window->windowTitle(), "old.sor");
  EXPECT_TRUE(Window->Modified);
  EXPECT_FALSE(Main.SavedThisRun);
}

// The dialog is extended when SaveAsEx is set and, if SaveAsExNewOnly is set too, the trace has no
// file yet. SaveAsExNewOnly has no effect alone, as the last row shows.
TEST_F(TSaveFixture, ExtendedDialogMatrix) {
  struct Case {
    int saveAsEx, newOnly, noFile;
    bool extended;
  } cases[] = {{0, 0, 0, false}, {1, 0, 0, true}, {1, 1, 0, false}, {1, 1, 1, true}, {0, 1, 1, false}};
  // A cancelled dialog ends each case before anything is written, so the file name and NoFile stay
  // as the case set them.
  Main.FileLayer.ChooseResult = 0;
  for (const Case& c : cases) {
    Main.Prefs.SaveAsEx = c.saveAsEx;
    Main.Prefs.SaveAsExNewOnly = c.newOnly;
    First->NoFile = c.noFile;
    Calls().clear();
    Window->SaveAs();
    EXPECT_EQ(Calls().back(), std::string("Choose /data/old.sor") + (c.extended ? " ext" : ""))
        << c.saveAsEx << c.newOnly << c.noFile;
  }
}

// Numbering needs the preference, an earlier save in this run and a trace without a file. The
// dialog then opens with the proposed meas_02.sor, and the call with -1 after the cancel takes the
// step back, so that a cancelled save uses up no number.
TEST_F(TSaveFixture, AutonumberingProposesTheNextNameAndCancelRestoresIt) {
  Main.Prefs.FileAutonumbering = 1;
  Main.SavedThisRun = true;
  First->NoFile = 1;
  Main.FileLayer.ChooseResult = 0;
  Window->SaveAs();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Next /data/old.sor -2", "Next /data/old.sor 1",
                                               "Choose /data/meas_02.sor", "Next /data/old.sor -1"}));
  // Not before the first save of the run, nor for a trace that has its file.
  for (auto [saved, noFile] : {std::pair{false, 1}, std::pair{true, 0}}) {
    // Each pair lacks one of the conditions, and the dialog gets the trace's own name with no Next
    // call before or after it.
    Main.SavedThisRun = saved;
    First->NoFile = noFile;
    Calls().clear();
    Window->SaveAs();
    EXPECT_EQ(Calls(), std::vector<std::string>{"Choose /data/old.sor"});
  }
}

TEST_F(TSaveFixture, SeveralOwnTracesSavedAsALinkedSet) {
  Main.Series = 1;
  Window->AddTrace(StepTrace("/data/old_1550.sor").release(), false);
  Window->SaveAs();
  // The order matters: the linked set is made from the chosen name before the list is written, so
  // the files can carry their links to each other.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Strip /data/old.sor", "Choose /data/old.sor",
                                               "SaveLinkedSet 2 /data/chosen.sor", "SaveList 2 own"}));
  EXPECT_NE(std::find(Main.Log.begin(), Main.Log.end(), "NoteFileSaved"), Main.Log.end());
  EXPECT_EQ(Main.Log.back(), "ShowTrace window trace");  // the events table takes the new name
}

// A Save As whose writing is refused leaves the window as it was, one trace or a linked set: its
// caption, its traces' file names, format revisions and links to each other; the window stays
// modified. A save that succeeds takes the new name.
TEST_F(TSaveFixture, ARefusedSaveAsLeavesNamesRevisionsAndCaptionAsTheyWere) {
  // Both passes use the same window: the second adds a trace to the one already there. That is why
  // the name, revision, link and modified flag of First are set anew in each pass.
  for (bool several : {false, true}) {
    SCOPED_TRACE(several ? "linked set" : "one trace");
    if (several) {
      Main.Series = 1;
      Window->AddTrace(StepTrace("/data/old_1550.sor").release(), false);
      ASSERT_EQ(Window->Traces->CountOwn(), 2);
      // A revision other than First's 110 shows that each trace gets its own value back, not one
      // shared by the set.
      Window->Traces->GetOwn(1)->Data->revision = 100;
    }
    First->FileName = "/data/old.sor";
    First->Data->revision = 110;
    // First carries a link from before the save, and the added trace has none. After the refusal
    // the counts must again be 1 and 0, with the old name in place.
    First->Data->XKMParams->SetWavelengthNameCount(1);
    First->Data->XKMParams->names[0] = "old_1550.sor";
    Window->Modified = true;
    Main.FileLayer.SaveResult = 0;
    Main.FileLayer.ChooseResult = 1;  // the current format: revision 200
    Window->SaveAs();
    EXPECT_EQ(Window->windowTitle(), "old.sor");
    EXPECT_EQ(std::string(First->FileName.c_str()), "/data/old.sor");
    EXPECT_EQ(First->Data->revision, 110);
    ASSERT_EQ(First->Data->XKMParams->TNWL, 1);
    EXPECT_EQ(std::string(First->Data->XKMParams->names[0].c_str()), "old_1550.sor");
    EXPECT_TRUE(Window->Modified);
    if (several) {
      EXPECT_EQ(std::string(Window->Traces->GetOwn(1)->FileName.c_str()), "/data/old_1550.sor");
      EXPECT_EQ(Window->Traces->GetOwn(1)->Data->revision, 100);
      EXPECT_EQ(Window->Traces->GetOwn(1)->Data->XKMParams->TNWL, 0);
    }
  }
  // Written: the window names the new files.
  Main.FileLayer.SaveResult = 1;
  // The window still holds both traces from the second pass, so this save writes a linked set:
  // First becomes chosen.sor#0, while the caption takes the chosen name without the index.
  Window->SaveAs();
  EXPECT_EQ(Window->windowTitle(), "chosen.sor");
  EXPECT_EQ(std::string(First->FileName.c_str()), "/data/chosen.sor#0");
  EXPECT_EQ(First->Data->revision, 200);
  EXPECT_FALSE(Window->Modified);
}

// ---- the close question --------------------------------------------------------------

TEST_F(TSaveFixture, MeasuringWindowRefusesToClose) {
  // The window is modified, yet no question appears: a running measurement refuses the close
  // before the save reminder is considered.
  Window->MeasureDone = false;
  bool canClose = true;
  Window->FormCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  EXPECT_EQ(Main.CloseQuestions, 0);
  Window->MeasureDone = true;  // the pass ended
  Main.CloseAnswers = {TCloseAnswer::No};
  Window->FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
}

// The question needs all three: the reminder preference, no earlier No to all, and a modified
// window. Only a Yes leads to file calls, and the window may then close only if the save succeeds.
TEST_F(TSaveFixture, CloseQuestionMatrix) {
  struct Case {
    const char* name;
    int remindSave;
    bool noToAll, modified, noFile;
    TCloseAnswer answer;
    int saveResult;
    bool asked, canClose, noToAllAfter;
    std::vector<std::string> calls;
  } cases[] = {
      {"no reminder", 0, false, true, false, TCloseAnswer::Yes, 1, false, true, false, {}},
      {"no to all set", 1, true, true, false, TCloseAnswer::Yes, 1, false, true, true, {}},
      {"not modified", 1, false, false, false, TCloseAnswer::Yes, 1, false, true, false, {}},
      {"cancel", 1, false, true, false, TCloseAnswer::Cancel, 1, true, false, false, {}},
      {"no", 1, false, true, false, TCloseAnswer::No, 1, true, true, false, {}},
      {"no to all", 1, false, true, false, TCloseAnswer::NoToAll, 1, true, true, true, {}},
      {"yes saves", 1, false, true, false, TCloseAnswer::Yes, 1, true, true, false, {"Save /data/old.sor 200"}},
      // A failed save keeps the window open, with its traces.
      {"yes fails", 1, false, true, false, TCloseAnswer::Yes, 0, true, false, false, {"Save /data/old.sor 200"}},
      // A measured trace goes through the save dialog.
      {"yes new", 1, false, true, true, TCloseAnswer::Yes, 1, true, true, false,
       {"Choose /data/old.sor", "Save /data/chosen.sor 200"}},
      {"yes new fails", 1, false, true, true, TCloseAnswer::Yes, 0, true, false, false,
       {"Choose /data/old.sor", "Save /data/chosen.sor 200"}},
  };
  for (const Case& c : cases) {
    Main.Prefs.RemindSave = c.remindSave;
    Main.NoToAllFlag = c.noToAll;
    // Replacing the whole list drops an answer left unused by a row that asked nothing.
    Main.CloseAnswers = {c.answer};
    Main.CloseQuestions = 0;
    Main.FileLayer.SaveResult = c.saveResult;
    Main.Log.clear();
    Calls().clear();
    Window->Modified = c.modified;
    First->NoFile = c.noFile;
    // The rows that go through the save dialog rename the trace and the window to chosen.sor, so
    // both names are restored for the rows after them.
    First->FileName = "/data/old.sor";
    Window->setWindowTitle("old.sor");
    // Starting from the opposite of the expected value proves that the handler sets the result in
    // each row.
    bool canClose = !c.canClose;
    Window->FormCloseQuery(canClose);
    EXPECT_EQ(Main.CloseQuestions, c.asked ? 1 : 0) << c.name;
    EXPECT_EQ(canClose, c.canClose) << c.name;
    EXPECT_EQ(Main.NoToAllFlag, c.noToAllAfter) << c.name;
    EXPECT_EQ(Calls(), c.calls) << c.name;
    if (c.asked) {
      // The question is the first entry of the log, since whatever a save logs comes after the
      // answer.
      EXPECT_EQ(Main.Log.front(), "Ask old.sor |\nData not saved. Save?|") << c.name;
    }
  }
}

// Two questions follow one another: Yes to saving leads to the format question because the
// revision is 110. Cancelling that one means nothing was saved, so the close must be refused too,
// or the data would be lost.
TEST_F(TSaveFixture, FormatQuestionCancelledFromTheCloseQuestionKeepsTheWindow) {
  First->Data->revision = 110;
  Main.CloseAnswers = {TCloseAnswer::Yes};
  Prompter.answers = {TPromptAnswer::Cancel};
  bool canClose = true;
  Window->FormCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(Window->Modified);
}

// At program exit every window is asked before any closes: No to all to the first one
// asks nothing for the second. Closing a window clears the flag, so a later close asks again.
TEST(ChildCloseRun, NoToAllHoldsUntilAWindowCloses) {
  TFakeMain main;
  main.Children = 2;
  TfrmChild first(main), second(main);
  for (TfrmChild* w : {&first, &second}) {
    w->AddTrace(StepTrace().release(), true);
    w->Modified = true;
  }
  main.CloseAnswers = {TCloseAnswer::NoToAll};
  bool canClose = false;
  first.FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  second.FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  // The count is the real evidence for the second window, since canClose was already true from the
  // first.
  EXPECT_EQ(main.CloseQuestions, 1);

  first.FormClose();
  EXPECT_FALSE(main.NoToAll());
  main.Children = 1;
  second.FormCloseQuery(canClose);
  EXPECT_EQ(main.CloseQuestions, 2);
}

// The exact log tells the two cases apart. With another window open, closing just releases the
// editor; when Main reports one window, the table is also unbound (ShowTrace null null) and
// hidden.
TEST(ChildCloseRun, ClosingReleasesTheEventEditorAndTheLastUnbindsTheTable) {
  TFakeMain main;
  main.Children = 2;
  auto window = std::make_unique<TfrmChild>(main);
  window->AddTrace(StepTrace().release(), true);
  main.Log.clear();
  QCloseEvent event;
  // The event is sent directly instead of calling close(), so Qt neither hides nor deletes the
  // window, and its state can be checked afterwards.
  QCoreApplication::sendEvent(window.get(), &event);
  EXPECT_TRUE(event.isAccepted());
  EXPECT_EQ(main.Log, std::vector<std::string>{"Release"});
  EXPECT_EQ(window->Traces->GetCount(), 0);
  window->TrcBox->Repaint();  // a closed window paints nothing and breaks nothing

  main.Children = 1;
  TfrmChild last(main);
  last.AddTrace(StepTrace().release(), true);
  main.Log.clear();
  last.FormClose();
  EXPECT_EQ(main.Log,
            (std::vector<std::string>{"Release", "LastChildClosed", "ShowTrace null null", "HideTable"}));
}

TEST(ChildCloseRun, RefusedCloseEventKeepsTheWindow) {
  TFakeMain main;
  TfrmChild window(main);
  window.AddTrace(StepTrace().release(), true);
  window.Modified = true;
  main.CloseAnswers = {TCloseAnswer::Cancel};
  QCloseEvent event;
  QCoreApplication::sendEvent(&window, &event);
  EXPECT_FALSE(event.isAccepted());
  EXPECT_EQ(window.Traces->GetCount(), 1);
}

// Inside the main window's MDI area the sub-window asks its trace window before it closes.
TEST(ChildCloseRun, MdiSubWindowClosesOnlyWhenTheWindowAgrees) {
  // Main is declared before the area so that it outlives it: the area owns the sub-window and the
  // trace window inside, which refers to Main.
  TFakeMain main;
  QMdiArea area;
  auto* window = new TfrmChild(main);
  window->AddTrace(StepTrace().release(), true);
  QMdiSubWindow* sub = area.addSubWindow(window);
  area.show();
  sub->show();
  window->MeasureDone = false;
  EXPECT_FALSE(sub->close());
  EXPECT_EQ(window->Traces->GetCount(), 1);
  window->MeasureDone = true;
  EXPECT_TRUE(sub->close());
  // Reading the window here relies on Qt deleting a closed sub-window through deleteLater;
  // processing events between close() and this line could leave the pointer dangling.
  EXPECT_EQ(window->Traces->GetCount(), 0);
}
