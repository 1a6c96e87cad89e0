// The main window's batch list as the trace windows fill it: the add command in each add
// mode (with the fibre data dialog of 1105, Cancel included), the automatic mode, entries
// that are copies analysed on their own by the analysis module when it is loaded.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/TempDir.h"
#include "app/batch/sd_AddData.h"
#include "app/main/sd_Main.h"
#include "core/sor/TSorBlockKeyEvents.h"
#include "core/sor/TSorData.h"
#include "ui/TPrompter.h"
#include "trace/TTrc.h"
#include "trace/TrcCalc.h"
#include "view/child/sd_Child.h"

namespace {

namespace fs = std::filesystem;

class BatchAddTest : public testing::Test {
protected:
  // A program folder with (or without) the analysis module and the sample traces.
  std::unique_ptr<TfrmMain> Start(bool withAnalysis, int addMode) {
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto="
                                           << (withAnalysis ? "automat.so" : "missing.so") << "\n";
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nRemindSave=0\nConfirmExit=0\nMaximizeNew=0\nCheckDevice=0\nAdd2BatchMode=" << addMode
        << "\n";
    if (withAnalysis) fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    for (const char* sample : {"sample-1310.sor", "sample-1550.sor"})
      fs::copy_file(fs::path(QV_BIN_DIR) / sample, dir.Path() / sample);
    auto window = std::make_unique<TfrmMain>(dir.Path().string());
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    return window;
  }
  TfrmChild* OpenSample(TfrmMain& window, const char* sample) {
    window.OpenFile(QString::fromStdString(dir.File(sample)));
    QApplication::processEvents();
    return window.ActiveTraceWindow();
  }
  // The trace window's add-to-batch command, as its (hidden) action forwards it.
  static void AddCommand(TfrmMain& window) {
    QAction* add = window.Action("actBatchAdd");
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->data().toInt(), 1102);
    window.ChildActionProxyExecute(add);
  }
  static int KeyEvents(const TSorData* data) { return data->KeyEvents->events.Count(); }
  // Marks the trace's stored events: an analysis writes a new event table without the mark.
  static void MarkKeyEvents(TSorData* data) {
    for (int i = 0; i < KeyEvents(data); ++i) data->KeyEvents->events.Get(i)->CMT = "stored";
  }
  static int Marked(const TSorData* data) {
    int n = 0;
    for (int i = 0; i < KeyEvents(data); ++i) n += data->KeyEvents->events.Get(i)->CMT == TString("stored");
    return n;
  }

  TTempDir dir;
  TRecordingPrompter prompter;
};

TEST_F(BatchAddTest, AddCommandAppendsAnAnalysedCopyThatOutlivesTheWindow) {
  auto window = Start(true, 1104);
  ASSERT_TRUE(window->AnalysisLoaded());
  TfrmChild* child = OpenSample(*window, "sample-1550.sor");
  ASSERT_NE(child, nullptr);
  TTrc* trc = child->Traces->GetActive();
  ASSERT_GT(KeyEvents(trc->Data), 1);
  // The entry's events come from its own analysis, not from the window's trace.
  MarkKeyEvents(trc->Data);
  AddCommand(*window);
  ASSERT_EQ(window->BatchList()->Count(), 1);
  TBatchData* entry = window->BatchList()->GetEntry(0);
  EXPECT_NE(entry->Trace, trc);
  EXPECT_EQ(PointsHeld(entry->Trace->Data), PointsHeld(trc->Data));
  EXPECT_GT(KeyEvents(entry->Trace->Data), 1);
  EXPECT_EQ(Marked(entry->Trace->Data), 0);
  EXPECT_EQ(Marked(trc->Data), KeyEvents(trc->Data));  // the window's trace is left as it was
  EXPECT_EQ(entry->GetFields(), (TBatchTexts{"", "", "", ""}));
  EXPECT_TRUE(child->BatchAdded);

  // The window goes; the entry keeps its trace.
  const std::string name = trc->FileName.c_str();
  window->mdiArea->closeAllSubWindows();
  QApplication::processEvents();
  ASSERT_EQ(window->TraceWindowCount(), 0);
  EXPECT_EQ(entry->Trace->FileName.c_str(), name);
  EXPECT_GT(PointsHeld(entry->Trace->Data), 100);
  EXPECT_GT(KeyEvents(entry->Trace->Data), 1);
}

TEST_F(BatchAddTest, WithoutTheAnalysisModuleTheEntryKeepsTheTracesEvents) {
  auto window = Start(false, 1104);
  ASSERT_FALSE(window->AnalysisLoaded());
  TfrmChild* child = OpenSample(*window, "sample-1550.sor");
  ASSERT_NE(child, nullptr);
  TTrc* trc = child->Traces->GetActive();
  // Without the module the opened trace has no events: it is given two.
  for (double km : {0.0, 1.0}) {
    auto* e = new TSorBlockKeyEvents1E();
    e->EC = "0F9999";
    e->EPT = static_cast<int32_t>(trc->Data->DistanceToTime(km));
    trc->Data->KeyEvents->events.Add(e);
  }
  trc->Data->KeyEvents->TNKE = static_cast<int16_t>(KeyEvents(trc->Data));
  MarkKeyEvents(trc->Data);
  AddCommand(*window);
  ASSERT_EQ(window->BatchList()->Count(), 1);
  // Nothing analysed the copy: it holds the trace's own events.
  EXPECT_EQ(Marked(window->BatchList()->GetEntry(0)->Trace->Data), KeyEvents(trc->Data));
  EXPECT_EQ(PointsHeld(window->BatchList()->GetEntry(0)->Trace->Data), PointsHeld(trc->Data));
}

TEST_F(BatchAddTest, FibreDataModeAddsTheTypedTextsAndCancelAddsNothing) {
  auto window = Start(true, 1105);
  TfrmChild* child = OpenSample(*window, "sample-1310.sor");
  ASSERT_NE(child, nullptr);
  struct Answer {
    bool ok;
    int expected;  // entries after the command
  } answers[] = {{false, 0}, {true, 1}};
  for (const Answer& a : answers) {
    int shown = 0;
    child->RunDialog = [&](QDialog& dialog) {
      auto* form = dynamic_cast<TfrmAddData*>(&dialog);
      if (!form) return 0;
      ++shown;
      const char* texts[] = {"12", "green", "G.652D", "red"};
      for (size_t i = 0; i < form->Edits.size() && i < 4; ++i) form->Edits[i]->setText(texts[i]);
      if (a.ok)
        form->btnOkClick();
      else
        form->reject();
      return form->result();
    };
    AddCommand(*window);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(window->BatchList()->Count(), a.expected) << (a.ok ? "OK" : "Cancel");
  }
  EXPECT_EQ(window->BatchList()->GetEntry(0)->GetFields(), (TBatchTexts{"12", "green", "G.652D", "red"}));
  EXPECT_GT(KeyEvents(window->BatchList()->GetEntry(0)->Trace->Data), 1);
}

TEST_F(BatchAddTest, AutomaticModeAddsEachOpenedWindowOnceAndTheCommandNothing) {
  auto window = Start(true, 1103);
  ASSERT_EQ(window->FPreferences.Add2BatchMode, 1103);
  TfrmChild* first = OpenSample(*window, "sample-1310.sor");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(window->BatchList()->Count(), 1);
  EXPECT_TRUE(first->BatchAdded);
  AddCommand(*window);
  EXPECT_EQ(window->BatchList()->Count(), 1);
  TfrmChild* second = OpenSample(*window, "sample-1550.sor");
  ASSERT_NE(second, first);
  ASSERT_EQ(window->BatchList()->Count(), 2);
  EXPECT_STREQ(window->BatchList()->GetEntry(0)->Trace->FileName.c_str(), dir.File("sample-1310.sor").c_str());
  EXPECT_STREQ(window->BatchList()->GetEntry(1)->Trace->FileName.c_str(), dir.File("sample-1550.sor").c_str());
}

}  // namespace
