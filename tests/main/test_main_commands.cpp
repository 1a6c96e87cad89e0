// The main window's own commands on a real main window with trace windows: enabling of its
// own actions, the preferences and colour dialogs applied to every window, the zoom steps,
// the window list, a new empty window, help and about, the trace list keys, the batch
// commands and the spreadsheet export. Every modal window runs through the window's hooks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/TempDir.h"
#include "app/batch/Trcbatch.h"
#include "app/batch/sd_Batch.h"
#include "app/dialogs/sd_Color.h"
#include "app/dialogs/sd_Prefs.h"
#include "app/main/TTraceListDelegate.h"
#include "app/main/sd_About.h"
#include "app/main/sd_Main.h"
#include "core/config/TIni.h"
#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "ui/TPrompter.h"
#include "view/TGrid.h"
#include "view/TTrcBox.h"
#include "view/TTrcEventBar.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "view/child/sd_Child.h"
#include "view/dialogs/WindowListBox.h"
#include "view/dialogs/sd_WList.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they lie on disk, so two readings can be compared exactly and a
// signature at the start of a file can be checked. A file that can't be opened gives an empty
// string, just like an empty file, so a test that needs the file to exist must tell the two apart
// itself.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A test calls MakeFolder first and Start second, because the window takes its settings and
// language from the files in dir. Questions the program asks end up in prompter.requests and are
// answered from prompter.answers in order. Tests hold the window in a local variable, so it is
// destroyed before dir and prompter.
class MainCommandsTest : public testing::Test {
protected:
  // quorvex.ini with the analysis module (and the export flag), trc_user.ini without the
  // start-up connection and questions, and the two sample traces beside them.
  void MakeFolder(const std::string& preferences = "", int excel = 0, const std::string& language = "") {
    // Each stream is a temporary, so the file is flushed and closed at the end of its statement,
    // before Start can read it. Opening truncates, so a test that calls MakeFolder again in a loop
    // gets fresh settings and nothing left from the round before.
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\nexcel=" << excel << "\n[modules]\nauto=automat.so\n";
    // The caller's preferences come last, still under the [preferences] heading, so they must be
    // whole key=value lines, each ending in a newline. An empty language writes no LanguageFile
    // line at all.
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nCheckDevice=0\nConfirmExit=0\nRemindSave=0\nMaximizeNew=0\n"
        << (language.empty() ? "" : "LanguageFile=" + language + "\n") << preferences;
    // copy_file without options throws when the target exists, so the check is what lets a test
    // call MakeFolder more than once.
    if (!fs::exists(dir.Path() / "automat.so"))
      fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    for (const char* name : {"sample-1310.sor", "sample-1550.sor"})
      if (!fs::exists(dir.Path() / name)) fs::copy_file(fs::path(QV_BIN_DIR) / name, dir.Path() / name);
  }
  // Reads a sample straight into trace data with no window involved, for the export tests.
  // MakeFolder must have copied the sample into dir already.
  void ReadSample(const char* name, TSorData& trace) {
    TSorFile in(dir.File(name).c_str(), "rb");
    trace.Read(in);
  }
  // The measurement thread's export call, made from a thread of its own.
  static void ExportFromWorker(TfrmMain& window, const TSorData& trace, const std::string& target) {
    // The lambda holds references to the caller's window, trace and target. That is sound only
    // because this function doesn't return before the thread has ended.
    QThread* worker = QThread::create([&] { window.ExportTraceToExcel(trace, target); });
    worker->start();
    // wait() blocks the calling thread without running its event loop, so whatever the worker
    // posted to the window is still pending on return. A test has to call processEvents before it
    // looks for the result. It also has to come before the delete, as a QThread must not be
    // destroyed while it runs.
    worker->wait();
    delete worker;
  }
  // Calls FormActivate directly instead of waiting for the window system to activate the window,
  // then lets queued events run, so tests begin with a window that has finished starting.
  std::unique_ptr<TfrmMain> Start() {
    auto window = std::make_unique<TfrmMain>(dir.Path().string());
    window->resize(1000, 700);
    window->show();
    window->FormActivate();
    QApplication::processEvents();
    return window;
  }
  QString Sample(const char* name) const { return QString::fromStdString(dir.File(name)); }
  // Opens both samples, each in its own window.
  void OpenBoth(TfrmMain& window) {
    // The order matters to callers: the 1310 sample gets the first trace window and the 1550
    // sample the second, and the window list and batch tests rely on it.
    window.OpenFile(Sample("sample-1310.sor"));
    window.OpenFile(Sample("sample-1550.sor"));
    QApplication::processEvents();
    // A fatal assertion in a helper leaves only the helper. The calling test goes on, with the
    // failure recorded.
    ASSERT_EQ(window.TraceWindowCount(), 2);
  }
  // Opens the 1310 sample and adds the 1550 one to its window: the window's trace list
  // holds both, the first active.
  TfrmChild* OpenTwoInOneWindow(TfrmMain& window) {
    window.OpenFile(Sample("sample-1310.sor"));
    TfrmChild* child = window.TraceWindows().front();
    auto* second = new TTrc(dir.File("sample-1550.sor").c_str());
    // EXPECT and not ASSERT, since the fatal form returns without a value and can't be used in a
    // function that returns a pointer.
    EXPECT_TRUE(ReadBatchTrace(second->FileName.c_str(), *second));
    // The child window receives the raw pointer, and no test deletes it. With false as the second
    // argument the first trace stays active, which callers check with Traces->Active == 0.
    child->AddTrace(second, false);
    return child;
  }
  std::string ReadKey(const char* section, const char* key) {
    TIni ini(dir.File("trc_user.ini").c_str());
    ini.Load();
    return ini.ReadString(section, key, "<none>").c_str();
  }

  TTempDir dir;
  TRecordingPrompter prompter;
};

// --- enabling -------------------------------------------------------------------------------

TEST_F(MainCommandsTest, OwnActionStatesWithoutAWindowWithOneAndWhileMeasuring) {
  MakeFolder();
  auto window = Start();
  // One row for each action, with the enabled flag expected in each of the three states. The
  // loop's state number is the index into the array.
  struct Row {
    const char* action;
    bool enabled[3];  // no window, one window, one window and a running measurement
  };
  const Row rows[] = {
      {"actFileOpen", {true, true, true}},          {"actFileCreate", {true, true, true}},
      {"actFilePrintSetup", {true, true, true}},    {"actFileExit", {true, true, true}},
      {"actWindowCascade", {true, true, true}},     {"actWindowList", {true, true, true}},
      {"actHelpHelp", {true, true, true}},          {"actHelpContents", {false, false, false}},
      {"actHelpAbout", {true, true, true}},         {"actSetupPreferences", {true, true, true}},
      {"actSetupColors", {true, true, true}},       {"actZoomXSelect1", {true, true, true}},
      {"actBatchPreview", {false, false, false}},   {"actBatchPrint", {false, false, false}},
      {"actBatchSaveRTF", {false, false, false}},   {"actBatchFormShow", {true, true, true}},
      {"actBatchAddAll", {false, true, true}},      {"actCmpTrcListUp", {true, true, true}},
      {"actCmpTrcSelect", {true, true, true}},      {"actMeasStop", {false, false, true}},
      {"actFileSave", {false, true, true}},  // a forwarded one, for contrast
  };
  // The states build on each other: state 1 opens a trace, and state 2 starts a measurement with
  // that trace still open. Running them in another order would not match the columns.
  for (int state = 0; state < 3; ++state) {
    SCOPED_TRACE(state);
    if (state == 1) window->OpenFile(Sample("sample-1310.sor"));
    if (state == 2) window->Measuring = 1;
    // The enabled flags and check marks are refreshed by this call, so it must come after the
    // state has changed and before anything is read.
    window->UpdateActions();
    for (const Row& row : rows) EXPECT_EQ(window->Action(row.action)->isEnabled(), row.enabled[state]) << row.action;
    EXPECT_EQ(window->Menu("mnWindow")->menuAction()->isVisible(), state > 0);
    EXPECT_FALSE(window->Menu("mnBatchProcess")->menuAction()->isVisible());
    // The checks follow the preferences (zoom steps 200 %, adding on command).
    EXPECT_TRUE(window->Action("actZoomXSelect3")->isChecked());
    EXPECT_TRUE(window->Action("actZoomYSelect3")->isChecked());
    EXPECT_TRUE(window->Action("actBatchAddMode2")->isChecked());
    EXPECT_FALSE(window->Action("actBatchAddMode1")->isChecked());
  }
  // Puts the flag back so that the window is torn down in its idle state.
  window->Measuring = 0;
}

TEST_F(MainCommandsTest, BatchReportCommandsAreEnabledOnceTheBatchHoldsAnEntry) {
  MakeFolder();
  auto window = Start();
  window->OpenFile(Sample("sample-1310.sor"));
  // Add-all is disabled until the actions are refreshed with a trace window open, and a disabled
  // action ignores trigger(). Without this call the batch would stay empty.
  window->UpdateActions();
  prompter.answers = {TPromptAnswer::Yes};
  window->Action("actBatchAddAll")->trigger();
  // The second refresh lets the report commands see the entry that has just been added.
  window->UpdateActions();
  for (const char* name : {"actBatchPreview", "actBatchPrint", "actBatchSaveRTF"})
    EXPECT_TRUE(window->Action(name)->isEnabled()) << name;
}

// --- preferences and colours ----------------------------------------------------------------

TEST_F(MainCommandsTest, PreferencesOkWritesTheUserFileAndChangesEveryOpenWindow) {
  // Each starting value is the opposite of what the dialog will choose: km against metres, grid
  // and event bar on against off, file dropping off against on. A setting that isn't applied
  // therefore shows up as a failure.
  MakeFolder("DistanceUnit=km\nShowGrid=1\nShowEventBar=1\nEnableFilesDrop=0\n");
  auto window = Start();
  OpenBoth(*window);
  ASSERT_EQ(window->lblL1Unit->text(), "L, km");
  int runs = 0;
  // The hook takes the place of the modal loop. It calls FormShow itself to fill the controls,
  // edits them, presses OK and hands back the dialog's result, which tells the window whether to
  // apply the changes.
  window->Hooks.RunPreferences = [&](TfrmPreferences& form) {
    ++runs;
    form.FormShow();
    form.cbxDistanceUnit->setCurrentIndex(1);  // metres
    form.cbxShowGrid->setChecked(false);
    form.cbxShowEventBar->setChecked(false);
    form.cbxEnableFilesDrop->setChecked(true);
    form.Ok();
    return form.result();
  };
  window->Action("actSetupPreferences")->trigger();
  ASSERT_EQ(runs, 1);
  // The same choice appears in three forms: "mt" in the user file, index 1 in the preferences held
  // in memory, and "m" in the readout label. All three have to agree.
  EXPECT_EQ(ReadKey("preferences", "DistanceUnit"), "mt");
  EXPECT_EQ(ReadKey("preferences", "ShowGrid"), "0");
  EXPECT_EQ(window->FPreferences.DistanceUnit, 1);
  EXPECT_EQ(window->lblL1Unit->text(), "L, m");
  EXPECT_TRUE(window->acceptDrops());
  // Goes through both trace windows, since a change applied to the active one alone would be
  // wrong.
  for (TfrmChild* child : window->TraceWindows()) {
    EXPECT_FALSE(child->TrcBox->Grid->HorLines.Visible);
    EXPECT_FALSE(child->TrcBox->EventBar->Visible);
  }
  EXPECT_TRUE(prompter.requests.empty());
}

TEST_F(MainCommandsTest, PreferencesCancelChangesNothing) {
  MakeFolder("DistanceUnit=km\nShowGrid=1\n");
  auto window = Start();
  OpenBoth(*window);
  // Taken after start-up and after both files are open, so only what the dialog does can make the
  // later comparison fail. The comparison covers the whole file, not just the two edited keys.
  const std::string before = ReadFile(dir.Path() / "trc_user.ini");
  // The controls are changed before the dialog is rejected, so the test shows that edits are
  // thrown away and not merely that an untouched dialog has no effect.
  window->Hooks.RunPreferences = [](TfrmPreferences& form) {
    form.FormShow();
    form.cbxDistanceUnit->setCurrentIndex(1);
    form.cbxShowGrid->setChecked(false);
    form.Reset();
    form.reject();
    return form.result();
  };
  window->Action("actSetupPreferences")->trigger();
  EXPECT_EQ(ReadFile(dir.Path() / "trc_user.ini"), before);
  EXPECT_EQ(window->FPreferences.DistanceUnit, 0);
  EXPECT_EQ(window->lblL1Unit->text(), "L, km");
  for (TfrmChild* child : window->TraceWindows()) EXPECT_TRUE(child->TrcBox->Grid->HorLines.Visible);
}

TEST_F(MainCommandsTest, ColoursOkRecoloursEveryWindowAndCancelKeepsThem) {
  MakeFolder();
  auto window = Start();
  OpenBoth(*window);
  const TColor old = window->FColors.GetColor(11);
  const TColor chosen = 0x00123456;
  // Cancel has to come first. Once OK has stored the new colour, a cancelled round could no longer
  // show that the old one is kept.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    window->Hooks.RunColors = [&](TfrmSetupColors& form) {
      form.FormShow();
      // Replaces the colour chooser. Returning true means a colour was picked, and the choice goes
      // back through the reference parameter.
      form.colorPicker = [&](QWidget*, TColor& color) {
        color = chosen;
        return true;
      };
      form.lbxColors->setCurrentRow(11);  // the grid marks' text
      // Change works on the selected row, so the row must be set before it. The hook ends with OK
      // or Cancel, and only OK may carry the colour into the windows and the file.
      form.Change();
      if (ok)
        form.Ok();
      else
        form.reject();
      return form.result();
    };
    window->Action("actSetupColors")->trigger();
    const TColor expected = ok ? chosen : old;
    EXPECT_EQ(window->FColors.GetColor(11), expected);
    for (TfrmChild* child : window->TraceWindows())
      EXPECT_EQ(child->TrcBox->Grid->HorLines.GradMarkFont.Color, expected);
    // A separate object loaded from the user file shows what was saved. After the cancelled round
    // it must still give the old colour, and after OK the chosen one.
    TTraceColors saved;
    saved.Load(dir.File("trc_user.ini").c_str());
    EXPECT_EQ(saved.GetColor(11), expected);
  }
}

// --- zoom steps -------------------------------------------------------------------------------

TEST_F(MainCommandsTest, FiveTimesSetsThePreferenceAndEveryPlotAndMovesTheCheckMark) {
  MakeFolder();
  auto window = Start();
  OpenBoth(*window);
  // Choosing the first step before the fourth gives the check mark somewhere to move from. The
  // loop further down then requires exactly one checked step in each direction.
  window->Action("actZoomXSelect1")->trigger();
  window->UpdateActions();
  EXPECT_TRUE(window->Action("actZoomXSelect1")->isChecked());
  window->Action("actZoomXSelect4")->trigger();  // "5 times"
  window->Action("actZoomYSelect5")->trigger();  // "10 times"
  window->UpdateActions();
  EXPECT_EQ(window->Action("actZoomXSelect4")->text(), "5 times");
  // Zoom steps are held as percentages, so "5 times" is 500 and "10 times" is 1000. The horizontal
  // and vertical values differ so that a mix-up of the two would be noticed.
  EXPECT_EQ(window->FPreferences.ZoomHorzValue, 500);
  EXPECT_EQ(window->FPreferences.ZoomVertValue, 1000);
  for (TfrmChild* child : window->TraceWindows()) {
    EXPECT_EQ(child->TrcBox->ZoomScaleLargeHorz, 500);
    EXPECT_EQ(child->TrcBox->ZoomScaleLargeVert, 1000);
  }
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(window->Action(("actZoomXSelect" + std::to_string(i)).c_str())->isChecked(), i == 4) << i;
    EXPECT_EQ(window->Action(("actZoomYSelect" + std::to_string(i)).c_str())->isChecked(), i == 5) << i;
  }
  // A window opened later takes the step from the preferences.
  window->FormCloseQuery();
  window->OpenFile(Sample("sample-1310.sor"));
  // Closing emptied the list of trace windows, so front() is the window opened just now and not
  // one that was changed by the earlier command.
  EXPECT_EQ(window->TraceWindows().front()->TrcBox->ZoomScaleLargeHorz, 500);
}

// --- window menu --------------------------------------------------------------------------------

TEST_F(MainCommandsTest, WindowListDoesNothingWithoutWindowsAndActivatesTheChosenOne) {
  MakeFolder();
  auto window = Start();
  int shown = 0;
  QStringList rows;
  QString choose;
  // Notes each row's text, then selects the row that ends with the wanted file name. Both choose
  // and rows are captured by reference, so the test can change the choice between two runs of the
  // command.
  window->Hooks.RunWindowList = [&](TfrmWndList& list) {
    ++shown;
    rows.clear();
    for (int i = 0; i < list.lbxWindows->count(); ++i) rows << list.lbxWindows->item(i)->text();
    // The empty check is needed because every string ends with an empty string. Without it,
    // clearing choose would select a row instead of none.
    for (int i = 0; i < list.lbxWindows->count(); ++i)
      if (!choose.isEmpty() && list.lbxWindows->item(i)->text().endsWith(choose)) list.lbxWindows->item(i)->setSelected(true);
    list.lbxWindowsDblClick();  // OK with a selection, Cancel without
    return list.result();
  };
  window->Action("actWindowList")->trigger();
  // With no trace windows the command returns before the dialog, so the hook has not been called.
  EXPECT_EQ(shown, 0);

  OpenBoth(*window);
  std::vector<TfrmChild*> children = window->TraceWindows();
  // The second window is made active first, so that choosing the first one in the list is a
  // visible change. The parent of a trace window is its MDI sub-window, which is what the area
  // activates.
  window->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(children[1]->parentWidget()));
  choose = "sample-1310.sor";
  window->Action("actWindowList")->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(rows, QStringList({Sample("sample-1310.sor"), Sample("sample-1550.sor")}));  // sorted
  EXPECT_EQ(window->ActiveTraceWindow(), children[0]);
  choose.clear();  // nothing selected: Cancel, the active window stays
  window->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(children[1]->parentWidget()));
  window->Action("actWindowList")->trigger();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(window->ActiveTraceWindow(), children[1]);
}

// With icons 100 wide in an area 350 wide, three fit in a row. The first row starts at y = 200 -
// 20 = 180, and a fourth icon begins the next row up at y = 160. No icons, or an icon of zero
// width, gives an empty list.
TEST(MainIconPositions, RowsFromTheBottomLeftAsManyAsFit) {
  struct Case {
    int count;
    QSize icon, area;
    std::vector<QPoint> expected;
  } cases[] = {
      {0, {100, 20}, {350, 200}, {}},
      {3, {100, 20}, {350, 200}, {{0, 180}, {100, 180}, {200, 180}}},
      {4, {100, 20}, {350, 200}, {{0, 180}, {100, 180}, {200, 180}, {0, 160}}},
      {2, {100, 20}, {50, 200}, {{0, 180}, {0, 160}}},  // narrower than one icon: one to a row
      {2, {0, 20}, {50, 200}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TfrmMain::IconPositions(c.count, c.icon, c.area), c.expected) << c.count;
}

// Tiles: as many columns as the square root of the count (rounded up), full rows from the top and
// a last row of the rest, sharing the width; each cell an equal share of the area, never below the
// minimum size: then the tiles run past the area (which scrolls) and the area keeps its size.
TEST(MainTileRects, AGridOverTheAreaAtLeastTheMinimumSize) {
  // Five tiles on 900 by 600 need three columns and two rows. The first row holds three tiles 300
  // wide, and the last row shares the width between two of 450. On 801 by 601 the spare pixel goes
  // to the last column and row, 401 and 301. On 300 by 200 an equal share of 150 by 100 is below
  // the minimum of 160 by 180, so the second column starts at 160 and ends past the area at 320.
  struct Case {
    int count;
    QSize area, minimum;
    std::vector<QRect> expected;
  } cases[] = {
      {0, {800, 600}, {100, 100}, {}},
      {1, {800, 600}, {100, 100}, {{0, 0, 800, 600}}},
      {2, {800, 600}, {100, 100}, {{0, 0, 400, 600}, {400, 0, 400, 600}}},
      {3, {800, 600}, {100, 100}, {{0, 0, 400, 300}, {400, 0, 400, 300}, {0, 300, 800, 300}}},
      {4, {801, 601}, {100, 100}, {{0, 0, 400, 300}, {400, 0, 401, 300}, {0, 300, 400, 301}, {400, 300, 401, 301}}},
      {5, {900, 600}, {100, 100},
       {{0, 0, 300, 300}, {300, 0, 300, 300}, {600, 0, 300, 300}, {0, 300, 450, 300}, {450, 300, 450, 300}}},
      // Too small an area: the minimum size, past the area's edges.
      {4, {300, 200}, {160, 180}, {{0, 0, 160, 180}, {160, 0, 160, 180}, {0, 180, 160, 180}, {160, 180, 160, 180}}},
      {2, {300, 900}, {200, 100}, {{0, 0, 200, 900}, {200, 0, 200, 900}}},  // only too narrow
  };
  for (const Case& c : cases) EXPECT_EQ(TfrmMain::TileRects(c.count, c.area, c.minimum), c.expected) << c.count;
  // Many windows on a small area: every tile at least the minimum, none overlapping another.
  const std::vector<QRect> many = TfrmMain::TileRects(47, {980, 560}, {158, 178});
  // Forty-seven windows make seven columns and seven rows. An equal share of 980 by 560 would be
  // 140 by 80, below the minimum both ways, so width and height are both raised here.
  ASSERT_EQ(many.size(), 47u);
  for (size_t i = 0; i < many.size(); ++i) {
    EXPECT_GE(many[i].width(), 158);
    EXPECT_GE(many[i].height(), 178);
    for (size_t j = i + 1; j < many.size(); ++j) EXPECT_FALSE(many[i].intersects(many[j])) << i << " " << j;
  }
}

TEST_F(MainCommandsTest, ArrangeLinesTheMinimisedWindowsUpAlongTheBottom) {
  MakeFolder();
  auto window = Start();
  OpenBoth(*window);
  std::vector<QMdiSubWindow*> subs;
  // The list comes in creation order by default, so subs[0] belongs to the first file opened and
  // is expected in the leftmost place.
  for (QMdiSubWindow* sub : window->mdiArea->subWindowList()) {
    sub->showMinimized();
    sub->move(300, 10);  // scattered
    subs.push_back(sub);
  }
  QApplication::processEvents();
  window->Action("actWindowArrange")->trigger();
  // Positions inside the area count from the top of its viewport, so an icon on the bottom row has
  // y equal to the viewport height less its own height. The second icon sits one icon width to the
  // right, which holds as long as both fit in one row.
  const int bottom = window->mdiArea->viewport()->height();
  const QSize icon = subs[0]->size();
  EXPECT_EQ(subs[0]->pos(), QPoint(0, bottom - icon.height()));
  EXPECT_EQ(subs[1]->pos(), QPoint(icon.width(), bottom - icon.height()));
}

// --- new window ---------------------------------------------------------------------------------

TEST_F(MainCommandsTest, NewEmptyWindowHoldsOneTraceNamedEmptySor) {
  MakeFolder();
  auto window = Start();
  window->Action("actFileCreate")->trigger();
  ASSERT_EQ(window->TraceWindowCount(), 1);
  TfrmChild* child = window->TraceWindows().front();
  EXPECT_EQ(child->windowTitle(), "empty.sor");
  ASSERT_EQ(child->Traces->GetCount(), 1);
  EXPECT_STREQ(child->Traces->GetTrace(0)->FileName.c_str(), "empty.sor");
  // The new trace has its data blocks but no data points, so code that draws or measures it has to
  // cope with a count of zero.
  EXPECT_EQ(child->Traces->GetTrace(0)->Data->DataPts->TNDP, 0);
  EXPECT_TRUE(window->Menu("mnWindow")->menuAction()->isVisible());
  // isVisibleTo asks whether the panel would show if the main window does, so the answer doesn't
  // depend on what the window system has done so far.
  EXPECT_TRUE(window->panLeft->isVisibleTo(window.get()));
  EXPECT_TRUE(prompter.requests.empty());
}

// --- printer set-up -------------------------------------------------------------------------------

TEST_F(MainCommandsTest, PrinterSetUpKeepsAConfirmedChoiceForLaterPrinting) {
  MakeFolder();
  auto window = Start();
  EXPECT_EQ(window->Printer(), nullptr);
  bool confirm = false;
  int runs = 0;
  std::vector<QPrinter*> seen;
  // confirm is captured by reference, so the same hook cancels the first time and accepts the
  // second. It changes the orientation in both runs, yet only an accepted run may make Printer()
  // return a printer.
  window->Hooks.RunPrinterSetup = [&](QPrinter& printer) {
    ++runs;
    seen.push_back(&printer);
    printer.setPageOrientation(QPageLayout::Landscape);
    return confirm;
  };
  window->Action("actFilePrintSetup")->trigger();  // cancelled: printing keeps the default printer
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(window->Printer(), nullptr);
  confirm = true;
  window->Action("actFilePrintSetup")->trigger();
  ASSERT_EQ(seen.size(), 2u);
  // The addresses are compared because the set-up works on one printer object that is kept between
  // runs, even after a cancelled one.
  EXPECT_EQ(seen[0], seen[1]);  // one printer for the whole run
  ASSERT_NE(window->Printer(), nullptr);
  EXPECT_EQ(window->Printer()->pageLayout().orientation(), QPageLayout::Landscape);
}

// --- help and about -------------------------------------------------------------------------------

TEST_F(MainCommandsTest, HelpOpensTheLanguagesHelpFileAtTheTopicOfTheMoment) {
  MakeFolder("", 0, "help");
  // The language file must exist before Start, as the window loads it while starting. Its text
  // number 5 names the help file relative to the program folder with a backslash, and the test
  // expects that to become doc/quorvex.html under dir.
  std::ofstream(dir.File("help.lng")) << "[Texts]\n5=doc\\quorvex.html\n";
  auto window = Start();
  std::vector<QUrl> opened;
  // Records the address instead of opening a browser. Returning true reports success to the
  // program.
  window->Hooks.OpenUrl = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  window->Action("actHelpHelp")->trigger();
  window->OpenFile(Sample("sample-1310.sor"));
  window->Action("actHelpHelp")->trigger();
  ASSERT_EQ(opened.size(), 2u);
  const QString file = QString::fromStdString(dir.File("doc/quorvex.html"));
  EXPECT_EQ(opened[0].toLocalFile(), file);
  // The topic number travels as the fragment of the address: 50 while no trace window is open and
  // 460 once there is one.
  EXPECT_EQ(opened[0].fragment(), "50");
  EXPECT_EQ(opened[1].fragment(), "460");
  // A window's own topic (the multi-wavelength set-up window's F1).
  window->OpenHelpTopic(380);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2].toLocalFile(), file);
  EXPECT_EQ(opened[2].fragment(), "380");
}

// No language file is set here, so there is no help file name and HelpUrl() is empty. The command
// must then stop before it reaches the hook.
TEST_F(MainCommandsTest, HelpDoesNothingWhileTheLanguageNamesNoHelpFile) {
  MakeFolder();
  auto window = Start();
  int opened = 0;
  window->Hooks.OpenUrl = [&](const QUrl&) {
    ++opened;
    return true;
  };
  window->Action("actHelpHelp")->trigger();
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(window->HelpUrl().isEmpty());
}

// The test program carries its own version record (tests/main/CMakeLists.txt).
TEST_F(MainCommandsTest, AboutBoxShowsTheVersionRecordAndOpensItsLinks) {
  MakeFolder();
  auto window = Start();
  std::vector<QUrl> opened;
  // The box opens its links through the window's own hook, so this has to be set before the About
  // command runs. The two clicks below end up in the opened list.
  window->Hooks.OpenUrl = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  int shown = 0;
  window->Hooks.RunAbout = [&](TfrmAbout& about) {
    ++shown;
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.ProductName->text(), "Quorvex");
    EXPECT_EQ(about.Version->text(), "9.8.7.6");
    EXPECT_EQ(about.Copyright->text(), "Copyright test");
    EXPECT_EQ(about.Comments->text(), "OTDR trace viewer (test record)");
    EXPECT_EQ(about.btnOk->text(), "&OK");
    EXPECT_FALSE(about.WebSite->isHidden());
    EXPECT_FALSE(about.Email->isHidden());
    QTest::mouseClick(about.WebSite, Qt::LeftButton);
    QTest::mouseClick(about.Email, Qt::LeftButton);
    about.show();
    QApplication::processEvents();
    const QImage shot = about.grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(dir.File("quorvex_about.png"))));
    // The version text is drawn inside the box.
    const QRect version(about.Version->mapTo(&about, QPoint(0, 0)), about.Version->size());
    EXPECT_TRUE(shot.rect().contains(version));
    // The label's top left corner is taken as the background colour, and each pixel that differs
    // from it counts as ink. A label with no text drawn would give a count near zero.
    const QRgb background = shot.pixel(version.topLeft());
    int ink = 0;
    for (int y = version.top(); y <= version.bottom(); ++y)
      for (int x = version.left(); x <= version.right(); ++x) ink += shot.pixel(x, y) != background;
    EXPECT_GT(ink, 10);
    about.btnOk->click();
    return about.result();
  };
  window->Action("actHelpAbout")->trigger();
  // The expectations about the box sit inside the hook, so this check also makes sure that they
  // ran at all.
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl("https://example.org/quorvex"));
  EXPECT_EQ(opened[1], QUrl("mailto:support@example.org"));
}

TEST(AboutBox, WithoutAVersionRecordTheLinksAreHidden) {
  TfrmAbout about(nullptr, reinterpret_cast<const void*>(&qVersion));  // Qt's library: no record
  EXPECT_TRUE(about.WebSite->isHidden());
  EXPECT_TRUE(about.Email->isHidden());
  EXPECT_EQ(about.Version->text(), "Version");
  int opened = 0;
  // Counts the call and returns true in one expression, since the count is above zero after the
  // increment.
  about.OpenUrl = [&](const QUrl&) { return ++opened > 0; };
  about.EmailClick();  // an empty address opens nothing
  EXPECT_EQ(opened, 0);
}

// --- trace list --------------------------------------------------------------------------------

TEST_F(MainCommandsTest, BlankKeyAndDoubleClickMakeTheListedTraceTheActiveOne) {
  MakeFolder();
  auto window = Start();
  TfrmChild* child = OpenTwoInOneWindow(*window);
  QApplication::processEvents();
  ASSERT_EQ(window->lbxTrcList->count(), 2);
  ASSERT_EQ(child->Traces->Active, 0);

  // Up at the first row and down at the last change nothing.
  window->lbxTrcList->setCurrentRow(0);
  window->Action("actCmpTrcListUp")->trigger();
  EXPECT_EQ(window->lbxTrcList->currentRow(), 0);
  window->Action("actCmpTrcListDown")->trigger();
  EXPECT_EQ(window->lbxTrcList->currentRow(), 1);
  window->Action("actCmpTrcListDown")->trigger();
  EXPECT_EQ(window->lbxTrcList->currentRow(), 1);
  EXPECT_EQ(child->Traces->Active, 0);  // only the selection moved

  QTest::keyClick(window->lbxTrcList, Qt::Key_Space);
  EXPECT_EQ(child->Traces->Active, 1);
  window->lbxTrcList->setCurrentRow(0);
  // Emits the list's signal directly instead of imitating a mouse double click, so the test
  // doesn't depend on click timing or on where the row is drawn.
  Q_EMIT window->lbxTrcList->itemDoubleClicked(window->lbxTrcList->item(0));
  EXPECT_EQ(child->Traces->Active, 0);
}

// Does any pixel of the area differ between the two pictures?
bool Differs(const QImage& a, const QImage& b, const QRect& area) {
  // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
  // both loops. Both pictures must cover the area, which the caller ensures by comparing their
  // sizes first.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return true;
  return false;
}

// Ctrl+PgDn moves the list's selection only: the active trace keeps its "^", and each trace
// its colour square.
TEST_F(MainCommandsTest, TheTraceListShowsEachTracesColourAndMarksTheActiveOne) {
  MakeFolder();
  auto window = Start();
  TfrmChild* child = OpenTwoInOneWindow(*window);
  window->activateWindow();
  // The Ctrl+PgDn shortcut works only in an active window, so the test stops here if activation
  // fails instead of reporting a wrong row later.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QApplication::processEvents();
  QListWidget* list = window->lbxTrcList;
  ASSERT_EQ(list->count(), 2);
  ASSERT_EQ(child->Traces->Active, 0);

  // Keys go to the widget that has the focus, as a user's would. If none has it, the main window
  // itself receives them.
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
  QTest::keyClick(focus, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(child->Traces->Active, 0);
  // The "^" is put in front by the delegate when it forms the line. The item's own text never
  // holds it, so it can serve as the plain form to compare with.
  EXPECT_EQ(TTraceListDelegate::Line(list, 0), "^" + list->item(0)->text());
  EXPECT_EQ(TTraceListDelegate::Line(list, 1), list->item(1)->text());

  // The viewport is grabbed and not the whole list, because visualItemRect gives positions in
  // viewport coordinates.
  const QImage before = list->viewport()->grab().toImage();
  ASSERT_TRUE(before.save(QString::fromStdString(dir.File("trace_list.png"))));
  for (int row = 0; row < 2; ++row) {
    // The trace colour has red in its lowest byte, while qRgb takes red first, so the bytes are
    // picked out one by one. For example 0x00123456 gives red 0x56, green 0x34 and blue 0x12. The
    // mask drops the alpha byte on both sides of the comparison.
    const int32_t bgr = child->Traces->GetTrace(row)->Color;
    const QRect square = TTraceListDelegate::Square(list->visualItemRect(list->item(row)));
    ASSERT_TRUE(before.rect().contains(square)) << row;
    EXPECT_EQ(before.pixel(square.center()) & 0xFFFFFF, qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF) & 0xFFFFFF)
        << row;
  }
  // If both traces had the same colour, the checks above could not tell the rows' squares apart.
  EXPECT_NE(child->Traces->GetTrace(0)->Color, child->Traces->GetTrace(1)->Color);

  // The blank key makes the selected trace the active one: the mark moves with it.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Space);
  QApplication::processEvents();
  ASSERT_EQ(child->Traces->Active, 1);
  EXPECT_EQ(TTraceListDelegate::Line(list, 0), list->item(0)->text());
  EXPECT_EQ(TTraceListDelegate::Line(list, 1), "^" + list->item(1)->text());
  const QImage after = list->viewport()->grab().toImage();
  ASSERT_EQ(after.size(), before.size());
  // Row 0 is not the selected row in either picture, so the selection highlight can't explain a
  // difference there. Only the text part may change, while the colour square must stay the same
  // pixel for pixel.
  const QRect row0 = list->visualItemRect(list->item(0));
  const QRect text0 = row0.adjusted(TTraceListDelegate::kTextLeft, 0, 0, 0);
  EXPECT_TRUE(Differs(before, after, text0));  // the "^" has gone from the first line
  EXPECT_FALSE(Differs(before, after, TTraceListDelegate::Square(row0)));
}

// The window menu lists the trace windows; a number key in the open menu activates one.
TEST_F(MainCommandsTest, TheWindowMenuListsTheTraceWindowsAndActivatesTheChosenOne) {
  MakeFolder();
  auto window = Start();
  OpenBoth(*window);
  QMenu* menu = window->Menu("mnWindow");
  ASSERT_TRUE(window->Menu("mnWindow")->menuAction()->isVisible());
  // popup() returns at once, unlike a modal exec(), so the test can look at the open menu and send
  // it keys.
  menu->popup(window->mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  std::vector<QAction*> entries;
  // The window entries are picked out by the start of their object name, because the menu also
  // holds fixed commands.
  for (QAction* item : menu->actions())
    if (item->objectName().startsWith("mnWindowItem")) entries.push_back(item);
  ASSERT_EQ(entries.size(), 2u);
  const std::vector<TfrmChild*> windows = window->TraceWindows();
  TfrmChild* active = window->ActiveTraceWindow();
  int other = -1;
  for (int i = 0; i < 2; ++i) {
    // The ampersand makes the digit the entry's shortcut key in the open menu, so the first window
    // answers to 1 and the second to 2.
    EXPECT_EQ(entries[i]->text(), QString("&%1 %2").arg(i + 1).arg(windows[i]->windowTitle()));
    EXPECT_EQ(entries[i]->isChecked(), windows[i] == active) << i;
    if (windows[i] != active) other = i;
  }
  ASSERT_GE(other, 0);
  // The entries are drawn in the menu.
  const QImage shot = menu->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(dir.File("window_menu.png"))));
  for (QAction* entry : entries) {
    const QRect box = menu->actionGeometry(entry);
    ASSERT_TRUE(shot.rect().contains(box));
    // The background is sampled near the right edge on the entry's centre line, and only that one
    // line of pixels is then searched for the text.
    const QRgb background = shot.pixel(box.right() - 2, box.center().y());
    int ink = 0;
    for (int x = box.left(); x < box.right(); ++x)
      if (shot.pixel(x, box.center().y()) != background) ++ink;
    EXPECT_GT(ink, 10) << entry->text().toStdString();
  }
  // Key codes for digits follow one another, so index 0 gives the key 1 and index 1 the key 2, in
  // step with the numbers shown in the entries.
  QTest::keyClick(menu, static_cast<Qt::Key>(Qt::Key_1 + other));
  QApplication::processEvents();
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(window->ActiveTraceWindow(), windows[other]);
  // Opened again, the menu follows: the chosen window is checked.
  menu->popup(window->mapToGlobal(QPoint(20, 20)));
  QApplication::processEvents();
  // The sum reaches 1 only if the chosen window's entry is found and is checked. A missing entry
  // fails just as an unchecked one does.
  int checked = 0;
  for (QAction* item : menu->actions())
    if (item->objectName() == QString("mnWindowItem%1").arg(other + 1)) checked += item->isChecked();
  EXPECT_EQ(checked, 1);
  menu->hide();
}

// The large zoom buttons drop down the zoom steps of their direction, and the tool bar keeps
// every zoom button on show in a window 1200 pixels wide.
TEST_F(MainCommandsTest, TheLargeZoomButtonsCarryTheZoomStepsAndFitAt1200Pixels) {
  MakeFolder();
  auto window = Start();
  window->OpenFile(Sample("sample-1310.sor"));
  window->resize(1200, 700);
  QApplication::processEvents();
  ASSERT_TRUE(window->ToolBar->isVisible());
  ASSERT_TRUE(window->ToolBarZoom->isVisible());
  // Nothing of either row is pushed into an overflow menu.
  for (QToolBar* bar : {window->ToolBar, window->ToolBarZoom})
    for (QAction* action : bar->actions())
      if (QWidget* button = bar->widgetForAction(action)) { EXPECT_TRUE(button->isVisible()) << action->text().toStdString(); }
  // Pairs each zoom button with the menu it should drop down. The zoom-off button has none, and
  // the null pointer makes the loop skip the menu checks for it.
  const struct {
    const char* action;
    const char* popup;
  } buttons[] = {{"actZoomXInLarge", "pmnZoomXSelect"}, {"actZoomXOutLarge", "pmnZoomXSelect"},
                 {"actZoomYInLarge", "pmnZoomYSelect"}, {"actZoomYOutLarge", "pmnZoomYSelect"},
                 {"actZoomOff", nullptr}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.action);
    auto* button = qobject_cast<QToolButton*>(window->ToolBarZoom->widgetForAction(window->Action(b.action)));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    // A button's geometry is in tool bar coordinates, so it is compared with the tool bar's own
    // rectangle here and mapped to the main window for the check of the right edge.
    EXPECT_TRUE(window->ToolBarZoom->rect().contains(button->geometry()));
    EXPECT_LE(window->ToolBarZoom->mapTo(window.get(), button->geometry().topRight()).x(), window->width());
    if (!b.popup) continue;
    QMenu* popup = window->Menu(b.popup);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(button->menu(), popup);
    // In this mode only the arrow part opens the menu, and a click on the button itself still runs
    // its zoom command.
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    const std::string prefix = std::string(b.popup).substr(3);  // ZoomXSelect
    ASSERT_EQ(popup->actions().size(), 5);
    // The menu must hold the very same action objects as the main window, compared by pointer, so
    // that a check mark or enabled state set in one place shows in both. For pmnZoomXSelect the
    // first name built is actZoomXSelect1.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(popup->actions()[i], window->Action(("act" + prefix + std::to_string(i + 1)).c_str()));
  }
  // A step chosen in the drop-down menu is the zoom step of the plot.
  QMenu* popup = window->Menu("pmnZoomXSelect");
  popup->popup(window->mapToGlobal(QPoint(30, 30)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  const QImage shot = popup->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(dir.File("zoom_steps.png"))));
  EXPECT_GE(shot.height(), popup->actionGeometry(popup->actions()[4]).bottom());
  popup->setActiveAction(popup->actions()[2]);
  QTest::keyClick(popup, Qt::Key_Return);
  QApplication::processEvents();
  window->UpdateActions();
  EXPECT_TRUE(window->Action("actZoomXSelect3")->isChecked());
}

// A plot without a regime relabels through the main window, which relabels every window: the
// loop ends after one round.
TEST_F(MainCommandsTest, UnitRelabellingWithAPlotWithoutRegimeEnds) {
  MakeFolder();
  auto window = Start();
  OpenBoth(*window);
  for (TfrmChild* child : window->TraceWindows()) child->TrcBox->SetRegime(rgNone);
  // The unit is changed directly in the preferences, so the relabelling comes from the call below
  // and not from the dialog.
  window->FPreferences.DistanceUnit = 1;
  window->UpdateRegimeLabels(0);
  EXPECT_EQ(window->lblL1Unit->text(), "L, m");
}

// --- batch -------------------------------------------------------------------------------------

TEST_F(MainCommandsTest, AddAllAsksFirstAndAddsEveryWindowsActiveTraceLastWindowFirst) {
  MakeFolder();
  auto window = Start();
  OpenBoth(*window);
  window->UpdateActions();  // what the idle-time updater does: add-all is enabled with a window
  // The answers are used up in order: the first trigger gets No and must leave the batch empty,
  // and the second gets Yes.
  prompter.answers = {TPromptAnswer::No, TPromptAnswer::Yes};
  window->Action("actBatchAddAll")->trigger();
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, QString::fromUtf8("Добавить все открытые файлы в список?"));
  EXPECT_EQ(prompter.requests[0].caption, "?");
  EXPECT_EQ(window->BatchList()->Count(), 0);
  window->Action("actBatchAddAll")->trigger();
  ASSERT_EQ(window->BatchList()->Count(), 2);
  // The 1310 file was opened first, so adding from the last window backwards puts the 1550 trace
  // at entry 0.
  EXPECT_EQ(fs::path(window->BatchList()->GetEntry(0)->Trace->FileName.c_str()).filename(), "sample-1550.sor");
  EXPECT_EQ(fs::path(window->BatchList()->GetEntry(1)->Trace->FileName.c_str()).filename(), "sample-1310.sor");
  EXPECT_EQ(window->BatchList()->GetEntry(0)->FieldCount(), 4);
  // The entries are copies: they outlive the windows.
  ASSERT_TRUE(window->FormCloseQuery());
  EXPECT_EQ(window->TraceWindowCount(), 0);
  // The trace windows are gone at this point. An entry that only pointed at a window's trace would
  // be reading freed memory, so a positive point count needs the batch's own copy.
  EXPECT_GT(window->BatchList()->GetEntry(1)->Trace->Data->DataPts->TNDP, 0);
}

TEST_F(MainCommandsTest, BatchEditorsOpenAllResultOpensEveryEntryAndStopsTheAutomaticAdding) {
  for (bool openAll : {false, true}) {
    SCOPED_TRACE(openAll);
    // Writes the mode again in each round, so both rounds start from 1103 whatever the earlier one
    // left behind.
    MakeFolder("Add2BatchMode=1103\n");
    auto window = Start();
    for (const char* name : {"sample-1550.sor", "sample-1310.sor"}) {
      // The trace is local to the loop and is destroyed at the end of each pass, so the batch
      // can't keep a pointer to it.
      TTrc trc(dir.File(name).c_str());
      ASSERT_TRUE(ReadBatchTrace(trc.FileName.c_str(), trc));
      AddAllToBatch(*window->BatchList(), {&trc});
    }
    int shown = 0;
    // A real batch editor is built on the list passed in and closed with its OK handler. Only the
    // modal loop is left out.
    window->Hooks.RunBatchEditor = [&](TBatchDataList& list) {
      ++shown;
      TfrmBatch editor(nullptr, &list);
      editor.cbxOpenInQuorvex->setChecked(openAll);
      editor.btnOkClick();
      return editor.result();
    };
    window->Action("actBatchFormShow")->trigger();
    EXPECT_EQ(shown, 1);
    // Opening every entry while automatic adding is on would add each opened trace to the batch
    // again. The mode therefore goes from 1103 to 1104, and the count stays at 2. Without opening,
    // the mode is left alone.
    EXPECT_EQ(window->FPreferences.Add2BatchMode, openAll ? 1104 : 1103);
    EXPECT_EQ(window->BatchList()->Count(), 2);  // opening adds nothing more
    if (openAll) {
      // The files are opened in batch order, which is the order they were added above and not the
      // order of their names.
      ASSERT_EQ(window->OpenedFiles().size(), 2u);
      EXPECT_EQ(window->OpenedFiles()[0], Sample("sample-1550.sor"));
      EXPECT_EQ(window->OpenedFiles()[1], Sample("sample-1310.sor"));
      EXPECT_EQ(window->TraceWindowCount(), 2);
    } else {
      EXPECT_TRUE(window->OpenedFiles().empty());
    }
    window->UpdateActions();
    EXPECT_EQ(window->Action("actBatchAddMode2")->isChecked(), openAll);
  }
}

TEST_F(MainCommandsTest, BatchReportToRtfGetsItsExtensionAndCancelWritesNothing) {
  MakeFolder();
  auto window = Start();
  window->OpenFile(Sample("sample-1310.sor"));
  window->UpdateActions();
  prompter.answers = {TPromptAnswer::Yes};
  window->Action("actBatchAddAll")->trigger();
  ASSERT_EQ(window->BatchList()->Count(), 1);
  window->UpdateActions();
  QString answer;
  // answer is captured by reference and starts out empty, which stands for a cancelled file
  // choice. The second trigger sees the name assigned in between.
  window->Hooks.ChooseRtfFile = [&] { return answer; };
  window->Action("actBatchSaveRTF")->trigger();  // cancelled
  answer = QString::fromStdString(dir.File("passport"));
  window->Action("actBatchSaveRTF")->trigger();
  EXPECT_FALSE(fs::exists(dir.Path() / "passport"));
  const std::string rtf = ReadFile(dir.Path() / "passport.rtf");
  // rfind with position 0 can match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf.substr(0, 40);
  EXPECT_EQ(prompter.requests.size(), 1u);  // the add-all question only
  // Preview and print go to the report with their modes.
  std::vector<int> modes;
  // Set only after the RTF file has been written, so that file comes from the real report. From
  // here on the hook just notes the mode, 0 for the preview and 1 for printing.
  window->Hooks.RunBatchReport = [&](int mode, const QString&) {
    modes.push_back(mode);
    return true;
  };
  window->Action("actBatchPreview")->trigger();
  window->Action("actBatchPrint")->trigger();
  EXPECT_EQ(modes, std::vector<int>({0, 1}));
}

// --- spreadsheet export ---------------------------------------------------------------------

TEST_F(MainCommandsTest, SavingWritesTheWorkbookBesideTheTraceOnlyWhenTheExportIsOn) {
  for (int excel : {0, 1}) {
    SCOPED_TRACE(excel);
    // Clears the workbook so that its presence after saving depends on this round alone. Removing
    // a file that isn't there is not an error, which covers the first round.
    fs::remove(dir.Path() / "sample-1310.xlsx");
    MakeFolder("", excel);
    auto window = Start();
    EXPECT_EQ(window->ExportToSpreadsheet(), excel != 0);
    window->OpenFile(Sample("sample-1310.sor"));
    window->TraceWindows().front()->Save(false);
    const fs::path workbook = dir.Path() / "sample-1310.xlsx";
    EXPECT_EQ(fs::exists(workbook), excel != 0);
    if (excel) { EXPECT_EQ(ReadFile(workbook).substr(0, 2), "PK"); }  // a zip container
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
  }
}

TEST_F(MainCommandsTest, AMeasurementRunsWorkbookIsWrittenOnTheWindowThread) {
  MakeFolder("", 1);
  auto window = Start();
  TSorData trace;
  ReadSample("sample-1550.sor", trace);
  // ProgramFolder() already ends with a separator, so the name is simply appended. The name asks
  // for .xls, but the workbook is written as .xlsx, and the checks below look for both.
  const std::string target = window->ProgramFolder() + "meas.xls";
  ExportFromWorker(*window, trace, target);
  EXPECT_FALSE(fs::exists(dir.Path() / "meas.xlsx"));  // posted, not yet written
  // Runs the posted export on the window's thread. Before this call the worker has finished, but
  // the file must not exist yet.
  QApplication::processEvents();
  EXPECT_TRUE(fs::exists(dir.Path() / "meas.xlsx"));
  EXPECT_FALSE(fs::exists(dir.Path() / "meas.xls"));
  EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

TEST_F(MainCommandsTest, AFailedExportIsShownOnTheStatusBarFromEitherThread) {
  MakeFolder("", 1);
  auto window = Start();
  TSorData trace;
  ReadSample("sample-1550.sor", trace);
  // The folder doesn't exist, so the workbook can't be created and both exports are bound to fail.
  const std::string target = dir.File("no-such-folder/meas.xls");
  window->ExportTraceToExcel(trace, target);  // on the window thread
  EXPECT_FALSE(window->statusBar()->currentMessage().isEmpty());
  // Without clearing the first message, the check after the worker's export would pass even if the
  // second failure were never shown.
  window->statusBar()->clearMessage();
  ExportFromWorker(*window, trace, target);
  QApplication::processEvents();
  EXPECT_FALSE(window->statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(prompter.requests.empty());  // no box from either thread
}

// --- pictures ---------------------------------------------------------------------------------

TEST_F(MainCommandsTest, MenuPictures) {
  MakeFolder();
  auto window = Start();
  window->OpenFile(Sample("sample-1310.sor"));
  window->UpdateActions();
  for (const char* name : {"mnFile", "mnZoom", "mnZoomXSelect", "mnSetup", "mnWindow", "mnHelp"}) {
    QMenu* menu = window->Menu(name);
    ASSERT_NE(menu, nullptr) << name;
    // Gives the menu its full size without opening it, so the grab holds all its entries.
    menu->adjustSize();
    QImage shot = menu->grab().toImage();
    ASSERT_FALSE(shot.isNull()) << name;
    EXPECT_GT(shot.height(), 20) << name;
    ASSERT_TRUE(shot.save(QString::fromStdString(dir.File(std::string("quorvex_") + name + ".png"))));
    // Every entry on show is drawn: its line holds the ink of its text.
    int entries = 0;
    for (QAction* item : menu->actions()) {
      // Hidden entries and separators carry no drawn text, so they are left out of both the ink
      // check and the count.
      if (!item->isVisible() || item->isSeparator()) continue;
      ++entries;
      const QRect box = menu->actionGeometry(item);
      ASSERT_TRUE(shot.rect().contains(box)) << name << " " << item->text().toStdString();
      // The background is sampled afresh in the top right corner of each entry, which is expected
      // to be clear of text. Asserting beforehand that the entry lies inside the picture keeps
      // pixel() within its valid range.
      const QRgb background = shot.pixel(box.right() - 1, box.top() + 1);
      int ink = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) ink += shot.pixel(x, y) != background;
      EXPECT_GT(ink, 20) << name << " " << item->text().toStdString();
    }
    // A menu that lost its entries would pass the loop above without a single check, so at least
    // three must have been looked at.
    EXPECT_GT(entries, 2) << name;
  }
}

}  // namespace
