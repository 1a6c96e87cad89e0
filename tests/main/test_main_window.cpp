#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "settings/EnglishTable.h"
#include "app/main/MainActions.h"
#include "app/main/sd_Main.h"
#include "app/dialogs/SettingsPrompt.h"
#include "settings/UserSettings.h"
#include "core/system/TFileReplace.h"
#include "core/config/TIni.h"
#include "instrument/measure/sd_PowerM.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/measure/sd_Progress.h"
#include "instrument/windows/sd_Conn.h"
#include "instrument/windows/sd_SetQN.h"
#include "instrument/windows/sd_SetV1.h"
#include "ui/TPrompter.h"

namespace {

namespace fs = std::filesystem;

// A program folder of the test's own: quorvex.ini, trc_user.ini and (optionally) the
// analysis module copied from the build.
class MainWindowTest : public testing::Test {
protected:
  void MakeFolder(bool withAnalysis, const std::string& preferences = "") {
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto="
                                           << (withAnalysis ? "automat.so" : "missing.so") << "\n";
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\n" << preferences;
    if (withAnalysis)
      fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
  }
  std::string ReadKey(const char* file, const char* section, const char* key) {
    TIni ini(dir.File(file).c_str());
    ini.Load();
    return ini.ReadString(section, key, "<none>").c_str();
  }

  TTempDir dir;
  TRecordingPrompter prompter;
  // The first activation connects (CheckDevice) through the modal connection window: it is
  // closed at once (there is no instrument here).
  QTimer closer;
  void SetUp() override {
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* conn = qobject_cast<TfrmConnection*>(w); conn && conn->isVisible()) conn->btnCancel->click();
    });
    closer.start();
  }
};

TEST_F(MainWindowTest, CommandLineTakesTitleAndPortAndWritesQuorvexIniAtOnce) {
  MakeFolder(true);
  TfrmMain window(dir.Path().string());
  ASSERT_EQ(window.FFirstActivation, 1);
  EXPECT_TRUE(prompter.requests.empty());
  window.SetCommandLine({"-H", "Lab 3", "-n", "ttyUSB1", "-p", "115200", "a.sor", "\"/x y/b.sor\"", "\"c.sor"});
  window.FormActivate();
  EXPECT_EQ(window.windowTitle(), "OTDR Lab 3");
  EXPECT_EQ(ReadKey("quorvex.ini", "hardware", "port_type"), "TCPS");
  EXPECT_EQ(ReadKey("quorvex.ini", "hardware", "port_name"), "ttyUSB1");
  EXPECT_EQ(ReadKey("quorvex.ini", "hardware", "port_speed"), "115200");
  EXPECT_EQ(window.FPreferences.CheckDevice, 1);
  EXPECT_EQ(window.FConnectionTried, 1);
  // Trace files go to the one opening member, in order, without their quotes, a relative
  // name made whole from the start folder.
  ASSERT_EQ(window.OpenedFiles().size(), 3u);
  EXPECT_EQ(window.OpenedFiles()[0], QDir::current().absoluteFilePath("a.sor"));
  EXPECT_EQ(window.OpenedFiles()[1], "/x y/b.sor");
  EXPECT_EQ(window.OpenedFiles()[2], QDir::current().absoluteFilePath("\"c.sor"));  // a lone quote is part of the name
  // The first activation runs once.
  window.SetCommandLine({"d.sor"});
  window.FormActivate();
  EXPECT_EQ(window.OpenedFiles().size(), 3u);
}

TEST_F(MainWindowTest, UnwritableQuorvexIniIsReportedAndTheValueStillHolds) {
  MakeFolder(true);
  TfrmMain window(dir.Path().string());
  // The folder refuses a new quorvex.ini and the old one may not be written, for root as well.
  SetFileReplaceFault([](TFileReplaceStep step, const char* path) {
    const bool refused = step == TFileReplaceStep::Create || step == TFileReplaceStep::Rewrite;
    return refused && fs::path(path).filename() == "quorvex.ini" ? EACCES : 0;
  });
  window.SetCommandLine({"-n", "ttyS3"});
  window.FormActivate();
  SetFileReplaceFault(nullptr);
  // The box comes first; the connection that follows reports its own missing module.
  ASSERT_GE(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "Error writing file: no write permissions.");
  EXPECT_EQ(prompter.requests[0].caption, "Error!");
  int boxes = 0;
  for (const auto& r : prompter.requests) boxes += r.text == "Error writing file: no write permissions.";
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(window.FArgs.FPortName, "ttyS3");
}

TEST_F(MainWindowTest, WithoutTheAnalysisModuleTheFirstActivationDoesNothing) {
  MakeFolder(false, "KeepPosSize=1\nWPS=0,10,20,600,500\nEnableFilesDrop=1\n");
  TfrmMain window(dir.Path().string());
  ASSERT_EQ(prompter.requests.size(), 1u);  // the loader's box
  EXPECT_EQ(window.FFirstActivation, 0);
  EXPECT_EQ(window.FConnectionTried, 1);
  const QString title = window.windowTitle();
  window.SetCommandLine({"-h", "x", "a.sor"});
  window.FormActivate();
  EXPECT_EQ(window.windowTitle(), title);
  EXPECT_TRUE(window.OpenedFiles().empty());
  EXPECT_FALSE(window.acceptDrops());
}

// The instrument object of the model in Model.ini exists from the start: its set-up window
// opens from the menu even when the analysis module is missing (no connection is tried).
TEST_F(MainWindowTest, MeasurementParametersOpenTheModelsSetUpWithoutTheAnalysisModule) {
  for (int model : {100, 500}) {
    SCOPED_TRACE(model);
    MakeFolder(false);
    std::ofstream(dir.File("Model.ini")) << "[ACTUAL]\r\nMODEL=" << model << "\r\n[" << model << "]\r\nFDLL=measure.so\r\n";
    TfrmMain window(dir.Path().string());
    ASSERT_EQ(window.FConnectionTried, 1);
    ASSERT_NE(window.DeviceObject(), nullptr);
    EXPECT_EQ(window.DeviceObject()->Model, model);
    ASSERT_NE(window.Parameters(), nullptr);
    std::vector<std::string> seen;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&seen] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        seen.push_back(modal->metaObject()->className());
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      }
    });
    answer.start();
    window.Action("actMeasSetup")->trigger();
    answer.stop();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], model <= 200 ? "TfrmMeasSetupQN" : "TfrmMeasSetupVel");
    fs::remove(dir.Path() / "Model.ini");
  }
}

// The language reaches the windows the main window keeps besides its own: the progress
// window and the power window take their captions from it, at start and at every change.
TEST_F(MainWindowTest, ALanguageFileReachesTheProgressAndPowerWindows) {
  MakeFolder(true, "LanguageFile=test\n");
  std::ofstream(dir.File("test.lng")) << "[Texts]\n2560=Einrichtung\n29101=ACHTUNG\n29108=Los\n29110=dBmW\n";
  TfrmMain window(dir.Path().string());
  EXPECT_TRUE(prompter.requests.empty());
  EXPECT_EQ(window.FProgress->windowTitle(), "Einrichtung");
  EXPECT_EQ(window.FPowerWindow->lblMeasStop1->text(), "ACHTUNG");
  EXPECT_EQ(window.FPowerWindow->btnDoCalibrZero->text(), "Los");
  EXPECT_EQ(window.FPowerWindow->lbldBm->text(), "dBmW");
  // Back to the built-in English texts.
  window.FPreferences.LanguageFile = "";
  window.ApplyLanguage();
  EXPECT_EQ(window.FProgress->windowTitle(), "Automatic setup in progress...");
  EXPECT_EQ(window.FPowerWindow->lblMeasStop1->text(), "ATTENTION!");
}

// The settings files the program ships with: the utility menu offers the device memory
// reader, which the build puts beside the program; a first start fills the screen; and no
// text the start asks for is missing from the built-in English texts.
TEST_F(MainWindowTest, TheShippedSettingsOfferTheMemoryReaderAndStartMaximised) {
  const fs::path data = fs::path(QV_TEST_DATA).parent_path().parent_path() / "data";
  for (const char* name : {"quorvex.ini", "trc_user.ini", "ThresH.ini"}) fs::copy_file(data / name, dir.Path() / name);
  for (const char* name : {"automat.so", "tracecardlib.so", "trc2sor.so"})
    if (fs::exists(fs::path(QV_BIN_DIR) / name)) fs::copy_file(fs::path(QV_BIN_DIR) / name, dir.Path() / name);
  TfrmMain window(dir.Path().string());
  QMenu* util = window.Menu("mnUtil");
  ASSERT_NE(util, nullptr);
  EXPECT_TRUE(util->menuAction()->isVisible());
  ASSERT_EQ(util->actions().size(), 1);
  EXPECT_EQ(util->actions()[0]->text(), "Read the OTDR &memory...");
  EXPECT_EQ(ReadKey("quorvex.ini", "util", "util_01").substr(0, 13), "flashgrab.so|");
  EXPECT_TRUE(fs::exists(fs::path(QV_BIN_DIR) / "flashgrab.so"));

  window.show();
  window.FormActivate();  // the start-up connection finds no instrument; its window is closed
  QApplication::processEvents();
  EXPECT_TRUE(window.isMaximized());
  window.hide();
  std::ifstream log(dir.File("quorvex.log"));
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("string resource not found"), std::string::npos) << text;
}

TEST_F(MainWindowTest, WithoutTraceWindowsTheTraceMenusAreOffAndProxiesDisabled) {
  MakeFolder(true);
  TfrmMain window(dir.Path().string());
  window.UpdateActions();
  for (const char* menu : {"mnMode", "mnCmp", "mnZoom", "mnWindow", "mnBatchProcess"})
    EXPECT_FALSE(window.Menu(menu)->menuAction()->isVisible()) << menu;
  for (const char* menu : {"mnFile", "mnMeas", "mnSetup", "mnHelp"})
    EXPECT_TRUE(window.Menu(menu)->menuAction()->isVisible()) << menu;
  EXPECT_TRUE(window.ToolBar->isHidden());
  EXPECT_FALSE(window.ToolBarSmall->isHidden());
  for (const TMainActionDef& def : MainActionTable()) {
    QAction* action = window.Action(def.name);
    ASSERT_NE(action, nullptr) << def.name;
    EXPECT_EQ(action->data().toInt(), def.tag) << def.name;
    if (def.kind == TActionKind::Proxy || def.kind == TActionKind::Disabled) {
      EXPECT_FALSE(action->isEnabled()) << def.name;
    }
  }
  EXPECT_EQ(window.Action("actFileOpen")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(window.Action("actModeFix")->shortcut(), QKeySequence("Ctrl+Return"));
}

TEST_F(MainWindowTest, EnglishCaptionsAndHints) {
  MakeFolder(true, "DistanceUnit=km\n");
  TfrmMain window(dir.Path().string());
  EXPECT_EQ(window.windowTitle(), "Quorvex");
  EXPECT_EQ(window.property("charset").toInt(), 204);
  EXPECT_EQ(window.font().family(), "MS Sans Serif");
  EXPECT_EQ(window.Menu("mnFile")->title(), "&File");
  EXPECT_EQ(window.Action("actFileOpen")->text(), "&Open...");
  EXPECT_EQ(window.Action("actFileOpen")->toolTip(), "Open Existing Trace");
  EXPECT_EQ(window.Action("actModeAuto")->toolTip(), "Automatic trace analysis");
  EXPECT_EQ(window.Action("actBatchAdd")->toolTip(), "Add curent data to Batch list");
  EXPECT_EQ(window.Action("actZoomXSelect4")->text(), "5 times");
  EXPECT_EQ(window.lblTrcListCaption->text(), "Traces");
  EXPECT_EQ(window.lblL1Unit->text(), "L, km");
  EXPECT_STREQ(window.FMeasNameFormat.c_str(), "meas%02d.sor");
  EXPECT_TRUE(prompter.requests.empty());
}

// Every caption and hint id of the menus and actions comes from the language file.
TEST_F(MainWindowTest, LanguageFileChangesEveryMenuAndActionText) {
  MakeFolder(true, "LanguageFile=test\n");
  std::set<int> ids;
  for (const TMainActionDef& def : MainActionTable()) {
    if (def.captionId) ids.insert(def.captionId);
    if (def.hintId) ids.insert(def.hintId);
  }
  for (const TMainMenuDef& def : MainMenuTable()) ids.insert(def.captionId);
  {
    std::ofstream lng(dir.File("test.lng"));
    lng << "charset=2312\nfontname=Test Sans\n[Texts]\n";
    for (int id : ids) lng << id << "=T" << id << "\n";
  }
  TfrmMain window(dir.Path().string());
  EXPECT_TRUE(prompter.requests.empty());
  EXPECT_EQ(window.property("charset").toInt(), 134);
  for (const TMainMenuDef& def : MainMenuTable())
    EXPECT_EQ(window.Menu(def.name)->title(), QString("T%1").arg(def.captionId)) << def.name;
  for (const TMainActionDef& def : MainActionTable()) {
    QAction* action = window.Action(def.name);
    if (def.captionId) { EXPECT_EQ(action->text(), QString("T%1").arg(def.captionId)) << def.name; }
    if (def.hintId) { EXPECT_EQ(action->toolTip(), QString("T%1").arg(def.hintId)) << def.name; }
  }
}

TEST_F(MainWindowTest, MeasurementNameFormatIsTakenOnlyWithTheSameConversions) {
  const std::pair<const char*, const char*> cases[] = {
      {"mess%03d.sor", "mess%03d.sor"}, {"m%s.sor", "meas%02d.sor"}, {"m%d%d.sor", "meas%02d.sor"}};
  for (auto [text, taken] : cases) {
    SCOPED_TRACE(text);
    MakeFolder(true, "LanguageFile=fmt\n");
    std::ofstream(dir.File("fmt.lng")) << "[x]\n2520=" << text << "\n";
    TfrmMain window(dir.Path().string());
    EXPECT_STREQ(window.FMeasNameFormat.c_str(), taken);
    fs::remove(dir.Path() / "automat.so");
  }
}

TEST_F(MainWindowTest, MissingLanguageFileFallsBackToEnglishWithOneBox) {
  MakeFolder(true, "LanguageFile=nowhere\n");
  TfrmMain window(dir.Path().string());
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "Error loading resource file");
  EXPECT_EQ(prompter.requests[0].caption, QString::fromStdString(dir.File("nowhere.lng")));
  EXPECT_EQ(window.Action("actFileOpen")->text(), "&Open...");
  window.ApplyLanguage();  // again at every preferences OK
  EXPECT_EQ(prompter.requests.size(), 2u);
}

TEST_F(MainWindowTest, ClosingStoresPlacementOnlyWhenAsked) {
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    MakeFolder(keep == 0, "KeepPosSize=" + std::to_string(keep) + "\nWPS=0, 1, 2, 3, 4\n");
    {
      TfrmMain window(dir.Path().string());
      window.setGeometry(40, 50, 700, 600);
      EXPECT_TRUE(window.FormCloseQuery());
      window.FormClose();
    }
    const std::string wps = ReadKey("trc_user.ini", "preferences", "WPS");
    if (keep)
      EXPECT_EQ(wps, "0, 40, 50, 700, 600");
    else
      EXPECT_EQ(wps, "0, 1, 2, 3, 4");
    fs::remove(dir.Path() / "automat.so");
  }
}

// Closing the program writes trc_user.ini. Where the program folder refuses the new file
// (closed to the user, as where the program is installed for everyone) the close is silent;
// an existing file the user may not change is still reported. The refusals are injected, so
// the test means the same when it runs as root.
TEST_F(MainWindowTest, ClosingIsSilentWhereNoSettingsFileCanBeMade) {
  struct Case {
    const char* what;
    bool exists;  // trc_user.ini is there
    TFileReplaceStep step;
    int error;
    std::vector<QString> boxes;
  };
  const Case cases[] = {
      {"the folder refuses a new file", false, TFileReplaceStep::Create, EACCES, {}},
      {"the existing file may not be changed", true, TFileReplaceStep::Permission, EPERM,
       {"Error writing file: no write permissions."}},
  };
  InstallSettingsPrompt();  // as the program does at start
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFolder(false, "KeepPosSize=1\n");
    if (!c.exists) fs::remove(dir.Path() / "trc_user.ini");
    const std::string before = c.exists ? ReadKey("trc_user.ini", "preferences", "KeepPosSize") : "";
    {
      TfrmMain window(dir.Path().string());
      prompter.requests.clear();
      SetFileReplaceFault([&](TFileReplaceStep step, const char* path) {
        const bool refused = step == c.step || step == TFileReplaceStep::Rewrite;
        return refused && fs::path(path).filename() == "trc_user.ini" ? c.error : 0;
      });
      EXPECT_TRUE(window.FormCloseQuery());
      window.FormClose();
      SetFileReplaceFault(nullptr);
      std::vector<QString> shown;
      for (const auto& r : prompter.requests) shown.push_back(r.text);
      EXPECT_EQ(shown, c.boxes);
    }
    EXPECT_EQ(fs::exists(dir.Path() / "trc_user.ini"), c.exists);
    if (c.exists) {
      EXPECT_EQ(ReadKey("trc_user.ini", "preferences", "KeepPosSize"), before);
      EXPECT_EQ(ReadKey("trc_user.ini", "preferences", "WPS"), "<none>");  // not written
    }
  }
  SetSettingsReporter(nullptr);
}

TEST_F(MainWindowTest, UnattendedRunEndsWithoutSavingPreferences) {
  MakeFolder(true, "KeepPosSize=1\nWPS=0, 1, 2, 3, 4\nConfirmExit=1\n");
  {
    TfrmMain window(dir.Path().string());
    window.SetCommandLine({"/auto"});
    window.FormActivate();  // no instrument: the run fails and ends the program
    window.setGeometry(40, 50, 700, 600);
  }
  EXPECT_EQ(ReadKey("trc_user.ini", "preferences", "WPS"), "0, 1, 2, 3, 4");
  // No box waited: the unattended prompter answered, nothing reached the test's prompter.
  EXPECT_TRUE(prompter.requests.empty());
  TPrompter::Install(&prompter);
}

// The end of a failed unattended run is the end of its window: once the window is gone, the
// program's later windows and modal loops run to their own end.
TEST_F(MainWindowTest, TheEndOfAnUnattendedRunGoesWithItsWindow) {
  MakeFolder(true);
  {
    TfrmMain window(dir.Path().string());
    window.SetCommandLine({"/auto"});
    window.FormActivate();  // no instrument: the run fails and asks the program to end
  }
  QEventLoop modal;  // what a later dialog's exec runs, until it is closed
  QTimer::singleShot(50, &modal, [&modal] { modal.exit(7); });
  const int ended = modal.exec();
  EXPECT_EQ(ended, 7) << "a loop of a later window ended by the gone window's exit";
  if (ended != 7) {
    // An exit that reached the loops leaves every later loop ending at once: the
    // application's own loop, run to an end, clears that for the tests after this one.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QApplication::exec();
  }
  TPrompter::Install(&prompter);
}

TEST_F(MainWindowTest, ConfirmExitNoKeepsTheProgram) {
  MakeFolder(true, "ConfirmExit=1\n");
  TfrmMain window(dir.Path().string());
  prompter.answers = {TPromptAnswer::No, TPromptAnswer::Yes};
  EXPECT_FALSE(window.FormCloseQuery());
  EXPECT_EQ(prompter.requests.back().text, "Exit program?");
  EXPECT_EQ(prompter.requests.back().caption, "?");
  EXPECT_TRUE(window.FormCloseQuery());
}

TEST_F(MainWindowTest, DroppedFilesOpenInOrderWhateverTheirLength) {
  MakeFolder(true);
  TfrmMain window(dir.Path().string());
  const QString longName = "/" + QString(4000, 'd') + "/trace.sor";
  window.DropFiles({"/a/1.sor", longName, "/b/3.sor"});
  ASSERT_EQ(window.OpenedFiles().size(), 3u);
  EXPECT_EQ(window.OpenedFiles()[1], longName);
  EXPECT_EQ(window.OpenedFiles()[2], "/b/3.sor");
}

TEST_F(MainWindowTest, ZoomStepChoiceIsStoredAndChecked) {
  MakeFolder(true);
  TfrmMain window(dir.Path().string());
  window.Action("actZoomXSelect4")->trigger();
  window.UpdateActions();
  EXPECT_EQ(window.FPreferences.ZoomHorzValue, 500);
  EXPECT_TRUE(window.Action("actZoomXSelect4")->isChecked());
  EXPECT_FALSE(window.Action("actZoomXSelect1")->isChecked());
}

TEST_F(MainWindowTest, RegimeLabelsAndHintLine) {
  MakeFolder(true, "DistanceUnit=km\n");
  TfrmMain window(dir.Path().string());
  struct Row {
    int regime;
    const char* db;
    const char* dbl;
  };
  const Row rows[] = {{1, "dB", "dB/km"},          {3, "Spl, dB", "Spl, km"}, {4, "Refl, dB", "Refl, km"},
                      {5, "DZ, dB", "DZ, km"},      {6, "dB", "ORL, dB"},      {7, "dB", "ORL, dB"}};
  for (const Row& row : rows) {
    window.UpdateRegimeLabels(row.regime);
    EXPECT_EQ(window.lblDBUnit->text(), row.db) << row.regime;
    EXPECT_EQ(window.lblDBLUnit->text(), row.dbl) << row.regime;
  }
  QStatusTipEvent tip("Open Existing Trace");
  QApplication::sendEvent(&window, &tip);
  EXPECT_EQ(window.lblHint->text(), "Open Existing Trace");
  EXPECT_FALSE(window.lblStatusText->isHidden());
}

// "!" and a name: a language compiled into the program.
TEST_F(MainWindowTest, LanguageFromTheProgramsOwnTexts) {
  static const char kText[] = "charset=1251\n[Menus]\n4100=Datei\n4101=Oeffnen\n";
  RegisterIniResource("testlang", "RESLANG", kText, sizeof kText - 1);
  MakeFolder(true, "LanguageFile=!testlang\n");
  TfrmMain window(dir.Path().string());
  EXPECT_TRUE(prompter.requests.empty());
  EXPECT_EQ(window.Menu("mnFile")->title(), "Datei");
  EXPECT_EQ(window.Action("actFileOpen")->text(), "Oeffnen");
  EXPECT_EQ(window.Action("actFileSave")->text(), "&Save");  // ids the language lacks stay English
}

TEST_F(MainWindowTest, MissingCompiledLanguageFallsBackToEnglish) {
  MakeFolder(true, "LanguageFile=!nolang\n");
  TfrmMain window(dir.Path().string());
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "Error loading resource file");
  EXPECT_EQ(prompter.requests[0].caption, "!nolang");
  EXPECT_EQ(window.Menu("mnFile")->title(), "&File");
}

TEST(EnglishTable, HoldsEveryMenuAndActionTextOnce) {
  std::set<int> defined;
  for (const TStringResourceItem& item : EnglishTexts()) EXPECT_TRUE(defined.insert(item.id).second) << item.id;
  for (const TMainActionDef& def : MainActionTable()) {
    if (def.captionId) { EXPECT_TRUE(defined.count(def.captionId)) << def.name; }
    if (def.hintId) { EXPECT_TRUE(defined.count(def.hintId)) << def.name; }
  }
  for (int id : {5, 2510, 2520, 3001, 3103, 3204, 3501, 3607, 23001, 1000}) EXPECT_TRUE(defined.count(id)) << id;
}

TEST_F(MainWindowTest, Screenshot) {
  MakeFolder(true);
  TfrmMain window(dir.Path().string());
  window.resize(849, 600);
  window.show();
  QApplication::processEvents();
  QImage shot = window.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(QString::fromStdString(dir.File("main_window.png"))));
  // The menu bar's strip at the top and the side panel at the left are drawn.
  const int menuHeight = window.menuBar()->height();
  EXPECT_GT(menuHeight, 10);
  EXPECT_EQ(window.panLeftBottom->width(), 137);
  EXPECT_TRUE(window.lblTrcListCaption->isVisible());
  // The picture shows them: the "Traces" caption and the "File" menu title hold ink inside
  // their boxes.
  auto ink = [&shot](const QRect& box) {
    EXPECT_TRUE(shot.rect().contains(box));
    const QRgb background = shot.pixel(box.topLeft());
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) n += shot.pixel(x, y) != background;
    return n;
  };
  const QRect caption(window.lblTrcListCaption->mapTo(&window, QPoint(0, 0)), window.lblTrcListCaption->size());
  EXPECT_GT(ink(caption), 20);
  const QRect file = window.menuBar()->actionGeometry(window.Menu("mnFile")->menuAction())
                         .translated(window.menuBar()->mapTo(&window, QPoint(0, 0)));
  EXPECT_GT(ink(file), 10);
  // No measurement runs: the status bar's picture is not shown.
  EXPECT_FALSE(window.FStatusImage->isVisible());
  window.hide();
}

}  // namespace
