// The preferences dialog offscreen: its captions and lists, each control loaded from a
// settings file and written back by OK, Cancel and Reset, the enabling rules, the caption
// labels, the value ranges of the controls, broken and missing settings, and grabs of the
// four pages.
#include <gtest/gtest.h>

// The trace library's headers come before Qt's: "slots" is a name there and a macro in Qt.
#include "core/config/TIni.h"

#include "app/dialogs/SettingsPrompt.h"
#include "app/dialogs/sd_Prefs.h"
#include "settings/UserSettings.h"
#include "tests/dialogs/DialogFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <climits>

#include "app/dialogs/CheckLabel.h"
#include "ui/TPrompter.h"

namespace {

// Every preference away from its default, with a comment, another section and a key of the
// user's own that must all survive a save.
const char kFixtureLines[] =
    "; settings of one user\n"
    "\n"
    "[window]\n"
    "Left=5\n"
    "\n"
    "[preferences]\n"
    "DistanceUnit=ft\n"
    "FileAutonumbering=1\n"
    "SaveAsEx=1\n"
    "SaveAsExNewOnly=0\n"
    "PrintColor=0\n"
    "PrintEx=1\n"
    "DoAuto=1\n"
    "DoFilter=1\n"
    "DoBeep=0\n"
    "DoAutoZoom=0\n"
    "MaximizeNew=0\n"
    "CopyDescript=1\n"
    "ShowGrid=1\n"
    "ShowGridMarks=0\n"
    "ShowEventBar=1\n"
    "ShowEventInfo=0\n"
    "AutoScrollV=1\n"
    "MarkerSpeedLo=40\n"
    "MarkerSpeedHi=70\n"
    "AccelDelay=15\n"
    "CheckDevice=0\n"
    "ConfirmExit=1\n"
    "RemindSave=0\n"
    "ZoomMode=1\n"
    "ZoomHorzValue=150\n"
    "ZoomVertValue=250\n"
    "KeepPosSize=0\n"
    "KeepWorkDir=0\n"
    "EnableFilesDrop=0\n"
    "RegExtOnStart=1\n"
    "LanguageFile=deutsch\n"
    "HelpFile=help.chm\n"
    "SaveAsExSetupFile=route._sa\n"
    "PrintExSetupFile=report._pe\n"
    "WorkDir=/home/u/traces\n"
    "WPS=1, 10, 20, 800, 600\n"
    "EPS=0, 1, 2, 3, 4\n"
    "VEL_WPS=1, 2, 3, 4, 5, 6, 7, 8\n"
    "MoveOnClick=1\n"
    "Add2BatchMode=1105\n"
    "Custom=keep me\n"
    "\n"
    "[colors]\n"
    "color_00=1, 2, 3\n"
    "\n";

// Lines end with CR LF, as the settings writer ends them: an unchanged file is written back
// byte for byte.
std::string Crlf(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

const std::string kFixture = Crlf(kFixtureLines);

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A program folder with languages, save set-ups and print set-ups, and the fixture settings.
struct PrefsFolder {
  TTempDir dir;
  std::string ini = dir.File("trc_user.ini");
  explicit PrefsFolder(bool setups = true, const char* settings = kFixture.c_str()) {
    for (const char* name : {"deutsch.lng", "polski.lng", "readme.txt", "ENGLISH.LNG.bak"}) WriteText(dir.File(name), "");
    if (setups)
      for (const char* name : {"route._sa", "plain._sa", "report._pe"}) WriteText(dir.File(name), "");
    std::filesystem::create_directory(dir.File("folder.lng"));  // a folder is no language
    if (settings) WriteText(ini, settings);
  }
  std::string Folder() const { return dir.Path().string(); }
};

// The dialog as the main window sets it up: its record loaded from the folder's settings.
struct PrefsDialog {
  TEnglishStrings strings;
  TfrmPreferences form{nullptr, &strings};
  explicit PrefsDialog(const PrefsFolder& folder) {
    form.Folder = folder.Folder();
    form.IniPath = folder.ini;
    TTrcPreferences loaded;
    loaded.Load(folder.ini.c_str());
    form.Preferences.Assign(loaded);
    form.FormShow();
  }
};

QStringList Items(QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

}  // namespace

TEST(TfrmPreferences, CaptionsAndListsInEnglish) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  EXPECT_EQ(f.windowTitle(), "Preferences");
  ASSERT_EQ(f.pgcPages->count(), 4);
  EXPECT_EQ(f.pgcPages->tabText(0), "General");
  EXPECT_EQ(f.pgcPages->tabText(1), "Trace");
  EXPECT_EQ(f.pgcPages->tabText(2), "Start && Exit");  // shown as "Start & Exit"
  EXPECT_EQ(f.pgcPages->tabText(3), "Windows Integration");
  EXPECT_EQ(f.pgcPages->currentWidget(), f.tsGeneral);
  EXPECT_EQ(f.btnOk->text(), "&OK");
  EXPECT_EQ(f.btnCancel->text(), "&Cancel");
  EXPECT_EQ(f.btnReset->text(), "&Reset");
  EXPECT_EQ(f.LabelOf(f.cbxSaveAsEx)->text(), "Use extended \"Save As...\" dialog");
  EXPECT_EQ(f.LabelOf(f.cbxDoBeep)->text(), "Sound notification on end of measurement");
  EXPECT_EQ(f.LabelOf(f.cbxShowGridMarks)->text(), "Show grid marks");
  EXPECT_EQ(f.LabelOf(f.cbxKeepWorkDir)->text(), "Save working folder");
  EXPECT_EQ(f.lblZoomMode->text(), "Zoom relevant to:");
  EXPECT_EQ(f.gbxMarkerSpeed->title(), "Marker speed");
  EXPECT_EQ(f.gbxStart->title(), "Programm start");
  EXPECT_EQ(f.gbxExit->title(), "Programm exit");
  EXPECT_EQ(f.btnRegExtNow->text(), "Register extensions now");
  EXPECT_EQ(f.btnCreateShortcut->text(), "Create program shortcut on Desktop");
  // The marker-jump choice is hidden with its label.
  EXPECT_TRUE(f.cbxMoveOnClick->isHidden());
  EXPECT_TRUE(f.LabelOf(f.cbxMoveOnClick)->isHidden());

  // The unit object's names, in index order.
  ASSERT_EQ(f.cbxDistanceUnit->count(), 5);
  EXPECT_EQ(f.cbxDistanceUnit->itemText(0), "km");
  EXPECT_EQ(f.cbxDistanceUnit->itemText(2), "ft");
  EXPECT_EQ(Items(f.cbxZoomMode), QStringList({"left corner", "center", "right corner", "scrollbar position"}));
  // "english" first, then the language files by name without ".lng" (no folders, no other
  // extensions); the program carries no compiled-in languages of its own here.
  QStringList languages = Items(f.cbxLanguageFile);
  ASSERT_GE(languages.size(), 3);
  EXPECT_EQ(languages.mid(0, 3), QStringList({"english", "deutsch", "polski"}));
  for (const QString& extra : languages.mid(3)) EXPECT_TRUE(extra.startsWith('!')) << extra.toStdString();
  EXPECT_EQ(Items(f.cbxSaveAsExSetupFile), QStringList({"plain._sa", "route._sa"}));
  EXPECT_EQ(Items(f.cbxPrintExSetupFile), QStringList({"report._pe"}));
}

TEST(TfrmPreferences, LanguageFontGoesToTheListsAndCaptions) {
  PrefsFolder folder;
  TEnglishStrings strings;
  TIni ini("");
  ini.ParseText("fontname=DejaVu Serif\ncharset=1251\n");
  strings.LoadFromIni(ini);
  TfrmPreferences f(nullptr, &strings);
  f.Folder = folder.Folder();
  f.FormShow();
  for (QWidget* w : std::initializer_list<QWidget*>{f.cbxZoomMode, f.cbxDistanceUnit, f.LabelOf(f.cbxShowGrid), f.btnOk}) {
    EXPECT_EQ(w->font().family(), "DejaVu Serif") << w->objectName().toStdString();
    EXPECT_EQ(w->property("charset").toInt(), 204) << w->objectName().toStdString();
  }
}

TEST(TfrmPreferences, ControlsShowTheLoadedFile) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  EXPECT_EQ(f.cbxDistanceUnit->currentIndex(), 2);  // ft
  EXPECT_EQ(f.cbxZoomMode->currentIndex(), 1);
  EXPECT_EQ(f.cbxLanguageFile->currentText(), "deutsch");
  EXPECT_EQ(f.cbxSaveAsExSetupFile->currentText(), "route._sa");
  EXPECT_EQ(f.cbxPrintExSetupFile->currentText(), "report._pe");
  struct Case {
    QCheckBox* box;
    bool checked;
  };
  const Case cases[] = {
      {f.cbxFileAutonumbering, true}, {f.cbxSaveAsEx, true},       {f.cbxSaveAsExNewOnly, false},
      {f.cbxPrintColor, false},       {f.cbxPrintEx, true},        {f.cbxDoAuto, true},
      {f.cbxDoFilter, true},          {f.cbxDoAutoZoom, false},    {f.cbxDoBeep, false},
      {f.cbxMaximizeNew, false},      {f.cbxCopyDescript, true},   {f.cbxShowGrid, true},
      {f.cbxShowGridMarks, false},    {f.cbxShowEventBar, true},   {f.cbxShowEventInfo, false},
      {f.cbxAutoScrollV, true},       {f.cbxCheckDevice, false},   {f.cbxConfirmExit, true},
      {f.cbxRemindSave, false},       {f.cbxKeepPosSize, false},   {f.cbxKeepWorkDir, false},
      {f.cbxRegExtOnStart, true},     {f.cbxEnableFilesDrop, false}, {f.cbxMoveOnClick, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.box->isChecked(), c.checked) << c.box->objectName().toStdString();
  EXPECT_EQ(f.trbMarkerSpeedLo->value(), 40);
  EXPECT_EQ(f.trbMarkerSpeedHi->value(), 70);
  EXPECT_EQ(f.trbAccelDelay->value(), 15);
  EXPECT_TRUE(f.cbxSaveAsExNewOnly->isEnabled());
  EXPECT_TRUE(f.cbxShowGridMarks->isEnabled());
}

TEST(TfrmPreferences, OkUnchangedWritesTheSameFile) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  d.form.Ok();
  EXPECT_EQ(d.form.result(), QDialog::Accepted);
  EXPECT_EQ(ReadText(folder.ini), kFixture);
}

TEST(TfrmPreferences, OkWritesTheEditedControls) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.cbxDistanceUnit->setCurrentIndex(4);
  f.cbxZoomMode->setCurrentIndex(2);
  f.cbxLanguageFile->setCurrentIndex(0);  // english: the built-in texts
  f.cbxSaveAsExSetupFile->setCurrentText("plain._sa");
  f.cbxSaveAsExNewOnly->click();
  f.cbxPrintColor->click();
  f.cbxDoBeep->click();
  f.cbxShowGrid->click();  // also clears the grid marks (already clear here)
  f.cbxKeepWorkDir->click();
  f.cbxEnableFilesDrop->click();
  f.trbMarkerSpeedLo->setValue(1);
  f.trbAccelDelay->setValue(21);
  f.btnOk->click();
  EXPECT_EQ(f.result(), QDialog::Accepted);

  std::string expected = kFixture;
  for (const auto& [from, to] : std::initializer_list<std::pair<const char*, const char*>>{
           {"DistanceUnit=ft", "DistanceUnit=mi"},
           {"ZoomMode=1", "ZoomMode=2"},
           {"LanguageFile=deutsch", "LanguageFile="},
           {"SaveAsExSetupFile=route._sa", "SaveAsExSetupFile=plain._sa"},
           {"SaveAsExNewOnly=0", "SaveAsExNewOnly=1"},
           {"PrintColor=0", "PrintColor=1"},
           {"DoBeep=0", "DoBeep=1"},
           {"ShowGrid=1", "ShowGrid=0"},
           {"KeepWorkDir=0", "KeepWorkDir=1"},
           {"EnableFilesDrop=0", "EnableFilesDrop=1"},
           {"MarkerSpeedLo=40", "MarkerSpeedLo=1"},
           {"AccelDelay=15", "AccelDelay=21"}})
    expected = Replaced(expected, from, to);
  EXPECT_EQ(ReadText(folder.ini), expected);
  EXPECT_EQ(f.Preferences.DistanceUnit, 4);
  EXPECT_EQ(f.Preferences.LanguageFile, "");
  // Fields the dialog does not show are written as they came.
  EXPECT_EQ(f.Preferences.Add2BatchMode, 1105);
  EXPECT_EQ(f.Preferences.WPS[3], 800);
}

TEST(TfrmPreferences, RunCopiesBackOnOkOnly) {
  PrefsFolder folder;
  TEnglishStrings strings;
  TTrcPreferences prefs;
  prefs.Load(folder.ini.c_str());
  TPreferencesSetup setup;
  setup.folder = folder.Folder();
  setup.strings = &strings;

  // Cancel after edits and a Reset: the caller's record and the file stay as they were.
  AnswerModal<TfrmPreferences>([](TfrmPreferences& f) {
    f.cbxConfirmExit->click();
    f.btnReset->click();
    EXPECT_EQ(f.Preferences.ConfirmExit, 0);  // Reset changed the dialog's record
    f.btnCancel->click();
  });
  EXPECT_FALSE(RunPreferencesDialog(nullptr, prefs, setup));
  EXPECT_EQ(prefs.ConfirmExit, 1);
  EXPECT_EQ(prefs.DistanceUnit, 2);
  EXPECT_EQ(ReadText(folder.ini), kFixture);

  // OK: the record comes back edited and the folder's settings file holds it already.
  AnswerModal<TfrmPreferences>([](TfrmPreferences& f) {
    EXPECT_TRUE(f.cbxConfirmExit->isChecked());  // shown from the caller's copy
    f.cbxConfirmExit->click();
    f.btnOk->click();
  });
  EXPECT_TRUE(RunPreferencesDialog(nullptr, prefs, setup));
  EXPECT_EQ(prefs.ConfirmExit, 0);
  EXPECT_EQ(ReadText(folder.ini), Replaced(kFixture, "ConfirmExit=1", "ConfirmExit=0"));
}

TEST(TfrmPreferences, ResetShowsDefaultsAndWritesNothing) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  f.btnReset->click();
  EXPECT_EQ(ReadText(folder.ini), kFixture);
  EXPECT_EQ(f.cbxDistanceUnit->currentIndex(), 0);
  EXPECT_EQ(f.cbxZoomMode->currentIndex(), 3);
  EXPECT_EQ(f.cbxLanguageFile->currentIndex(), 0);
  EXPECT_EQ(f.cbxSaveAsExSetupFile->currentIndex(), -1);
  EXPECT_TRUE(f.cbxShowGridMarks->isChecked());
  EXPECT_EQ(f.trbMarkerSpeedLo->value(), 100);
  EXPECT_EQ(f.trbAccelDelay->value(), 10);
  // Then OK: the defaults are written, the keys the dialog does not show reset with them.
  f.Ok();
  TTrcPreferences written;
  written.Load(folder.ini.c_str());
  TTrcPreferences defaults;
  EXPECT_EQ(written.DistanceUnit, defaults.DistanceUnit);
  EXPECT_EQ(written.ConfirmExit, defaults.ConfirmExit);
  EXPECT_EQ(written.MarkerSpeedHi, defaults.MarkerSpeedHi);
  EXPECT_NE(ReadText(folder.ini).find("Custom=keep me"), std::string::npos);
}

// What each control stores for a value in the record, the ones outside its range included.
TEST(TfrmPreferences, ControlRanges) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  struct Case {
    int32_t TTrcPreferences::*field;
    int32_t shown, stored;
  };
  const Case cases[] = {
      {&TTrcPreferences::MarkerSpeedLo, -5, 1},      {&TTrcPreferences::MarkerSpeedLo, 0, 1},
      {&TTrcPreferences::MarkerSpeedLo, 1, 1},       {&TTrcPreferences::MarkerSpeedLo, 100, 100},
      {&TTrcPreferences::MarkerSpeedLo, 101, 100},   {&TTrcPreferences::MarkerSpeedLo, INT_MAX, 100},
      {&TTrcPreferences::MarkerSpeedHi, 55, 55},     {&TTrcPreferences::MarkerSpeedHi, INT_MIN, 1},
      {&TTrcPreferences::AccelDelay, 0, 1},          {&TTrcPreferences::AccelDelay, 10, 10},
      {&TTrcPreferences::AccelDelay, 21, 21},        {&TTrcPreferences::AccelDelay, 22, 21},
      {&TTrcPreferences::ZoomMode, 0, 0},            {&TTrcPreferences::ZoomMode, 3, 3},
      {&TTrcPreferences::ZoomMode, 4, 3},            {&TTrcPreferences::ZoomMode, -1, 3},
      {&TTrcPreferences::DistanceUnit, 4, 4},        {&TTrcPreferences::DistanceUnit, 5, 0},
      {&TTrcPreferences::DistanceUnit, -1, 0},       {&TTrcPreferences::ConfirmExit, 7, 1},
      {&TTrcPreferences::ConfirmExit, -1, 1},        {&TTrcPreferences::ConfirmExit, 0, 0},
  };
  for (const Case& c : cases) {
    f.Preferences.*c.field = c.shown;
    f.ShowValues();
    f.StoreValues();
    EXPECT_EQ(f.Preferences.*c.field, c.stored) << f.Preferences.*c.field << " from " << c.shown;
    f.Preferences.SetDefaults();
  }
}

TEST(TfrmPreferences, BrokenSettingsShowUsableValues) {
  PrefsFolder folder(true,
                     "[preferences]\n"
                     "DistanceUnit=parsec\n"
                     "ShowGrid=yes\n"
                     "MarkerSpeedLo=fast\n"
                     "AccelDelay=99999999999999999999\n"
                     "ZoomMode=12\n"
                     "LanguageFile=gone\n"
                     "SaveAsEx=1\n"
                     "SaveAsExSetupFile=missing._sa\n"
                     "PrintExSetupFile=\x01\xff\n"
                     "WPS=garbage\n");
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  EXPECT_EQ(f.cbxDistanceUnit->currentIndex(), 0);
  EXPECT_TRUE(f.cbxShowGrid->isChecked());  // not a number: the default
  EXPECT_EQ(f.trbMarkerSpeedLo->value(), 100);
  EXPECT_GE(f.trbAccelDelay->value(), TfrmPreferences::kDelayMin);
  EXPECT_LE(f.trbAccelDelay->value(), TfrmPreferences::kDelayMax);
  EXPECT_EQ(f.cbxZoomMode->currentIndex(), 3);
  EXPECT_EQ(f.cbxLanguageFile->currentIndex(), 0);
  EXPECT_EQ(f.cbxSaveAsExSetupFile->currentIndex(), -1);
  EXPECT_EQ(f.cbxPrintExSetupFile->currentIndex(), -1);
  f.Ok();
  TTrcPreferences p;
  p.Load(folder.ini.c_str());
  EXPECT_EQ(p.LanguageFile, "");
  EXPECT_EQ(p.SaveAsExSetupFile, "");
  EXPECT_EQ(p.SaveAsEx, 0);  // no set-up file chosen: no extended dialog
  EXPECT_EQ(p.PrintExSetupFile, "");
  EXPECT_EQ(p.ZoomMode, 3);
  EXPECT_EQ(p.WPS[3], 640);  // the unreadable placement kept its default
}

TEST(TfrmPreferences, MissingSettingsFileIsCreatedByOk) {
  PrefsFolder folder(false, nullptr);
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  EXPECT_EQ(f.trbMarkerSpeedHi->value(), 30);  // the defaults
  EXPECT_TRUE(f.cbxRemindSave->isChecked());
  f.cbxDoAuto->click();
  f.Ok();
  TTrcPreferences p;
  p.Load(folder.ini.c_str());
  EXPECT_EQ(p.DoAuto, 1);
  EXPECT_EQ(p.DistanceUnit, 0);  // written as "km", not left to the "no key" reading
  EXPECT_NE(ReadText(folder.ini).find("DistanceUnit=km"), std::string::npos);
}

TEST(TfrmPreferences, FailedWriteIsReportedAndTheEditsStillCount) {
  PrefsFolder folder;
  TRecordingPrompter prompter;
  InstallSettingsPrompt();
  PrefsDialog d(folder);
  d.form.IniPath = folder.dir.File("gone/trc_user.ini");
  d.form.cbxDoAuto->click();
  d.form.Ok();
  SetSettingsReporter(nullptr);
  EXPECT_EQ(d.form.result(), QDialog::Accepted);
  EXPECT_EQ(d.form.Preferences.DoAuto, 0);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "Error writing file.");
  EXPECT_EQ(ReadText(folder.ini), kFixture);
}

TEST(TfrmPreferences, EmptySetupChoiceStoresNoExtendedSave) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  ASSERT_TRUE(f.cbxSaveAsEx->isChecked());
  f.cbxSaveAsExSetupFile->setCurrentIndex(-1);
  f.StoreValues();
  EXPECT_EQ(f.Preferences.SaveAsEx, 0);
  EXPECT_EQ(f.Preferences.SaveAsExSetupFile, "");
}

TEST(TfrmPreferences, WithoutSetupFilesTheirControlsAreDisabled) {
  PrefsFolder folder(false);
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  for (QWidget* w : std::initializer_list<QWidget*>{f.cbxSaveAsEx, f.cbxSaveAsExNewOnly, f.cbxSaveAsExSetupFile,
                                                    f.cbxPrintEx, f.cbxPrintExSetupFile})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(f.cbxPrintColor->isEnabled());
  // With set-up files present they are enabled again when the dialog shows.
  WriteText(folder.dir.File("new._sa"), "");
  WriteText(folder.dir.File("new._pe"), "");
  f.FormShow();
  for (QWidget* w : std::initializer_list<QWidget*>{f.cbxSaveAsEx, f.cbxSaveAsExSetupFile, f.cbxPrintEx,
                                                    f.cbxPrintExSetupFile})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST(TfrmPreferences, NewOnlyFollowsTheExtendedSaveBox) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  struct Case {
    bool enabled, checked, newOnlyEnabled;
  };
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                        Case{false, false, false}}) {
    f.cbxSaveAsEx->setEnabled(c.enabled);
    f.cbxSaveAsEx->setChecked(c.checked);
    f.cbxFileAutonumbering->toggle();  // bound to the same rule
    EXPECT_EQ(f.cbxSaveAsExNewOnly->isEnabled(), c.newOnlyEnabled) << c.enabled << c.checked;
  }
}

TEST(TfrmPreferences, GridMarksFollowTheGrid) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  f.cbxShowGridMarks->setChecked(true);
  f.cbxShowGrid->click();  // off: marks disabled and cleared
  EXPECT_FALSE(f.cbxShowGridMarks->isEnabled());
  EXPECT_FALSE(f.cbxShowGridMarks->isChecked());
  f.cbxShowGrid->click();  // on again: enabled, still clear
  EXPECT_TRUE(f.cbxShowGridMarks->isEnabled());
  EXPECT_FALSE(f.cbxShowGridMarks->isChecked());
  // A file with the grid off but its marks on keeps the marks flag while showing it disabled.
  f.Preferences.ShowGrid = 0;
  f.Preferences.ShowGridMarks = 1;
  f.ShowValues();
  EXPECT_FALSE(f.cbxShowGridMarks->isEnabled());
  EXPECT_TRUE(f.cbxShowGridMarks->isChecked());
  f.StoreValues();
  EXPECT_EQ(f.Preferences.ShowGridMarks, 1);
}

TEST(TfrmPreferences, CaptionClickTogglesEvenADisabledBox) {
  PrefsFolder folder(false);
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  ASSERT_FALSE(f.cbxSaveAsEx->isEnabled());
  const bool before = f.cbxSaveAsEx->isChecked();
  QTest::mouseClick(f.LabelOf(f.cbxSaveAsEx), Qt::LeftButton);
  EXPECT_NE(f.cbxSaveAsEx->isChecked(), before);
  // A double click is a click and then the double click: each turns the box over.
  int toggles = 0;
  QObject::connect(f.cbxSaveAsEx, &QCheckBox::toggled, [&] { ++toggles; });
  QTest::mouseClick(f.LabelOf(f.cbxSaveAsEx), Qt::LeftButton);
  QTest::mouseDClick(f.LabelOf(f.cbxSaveAsEx), Qt::LeftButton);
  EXPECT_EQ(toggles, 2);
  EXPECT_NE(f.cbxSaveAsEx->isChecked(), before);
  // The box's own click rule runs: the grid caption clears the grid marks.
  f.pgcPages->setCurrentWidget(f.tsTrace);
  ASSERT_TRUE(f.cbxShowGrid->isChecked());
  QTest::mouseClick(f.LabelOf(f.cbxShowGrid), Qt::LeftButton);
  EXPECT_FALSE(f.cbxShowGrid->isChecked());
  EXPECT_FALSE(f.cbxShowGridMarks->isEnabled());
}

TEST(TfrmPreferences, IntegrationButtonsCallTheirActions) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  int registered = 0, shortcuts = 0;
  d.form.btnRegExtNow->click();  // nothing bound: nothing happens
  d.form.RegisterFileTypes = [&] { ++registered; };
  d.form.CreateDesktopShortcut = [&] { ++shortcuts; };
  d.form.btnRegExtNow->click();
  d.form.btnCreateShortcut->click();
  d.form.btnCreateShortcut->click();
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(shortcuts, 2);
}

TEST(TfrmPreferences, GrabEachPage) {
  PrefsFolder folder;
  PrefsDialog d(folder);
  TfrmPreferences& f = d.form;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  const char* names[] = {"general", "trace", "start", "integration"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    f.pgcPages->setCurrentIndex(i);
    QApplication::processEvents();
    QImage shot = f.grab().toImage();
    EXPECT_GT(shot.width(), 200);
    const QString file = QString::fromStdString(folder.dir.File(std::string("prefs_") + names[i] + ".png"));
    EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
    // The page's captions are drawn: each label's box holds the ink of its text.
    int boxes = 0;
    for (QLabel* box : f.pgcPages->currentWidget()->findChildren<QLabel*>()) {
      if (!box->isVisible() || box->text().isEmpty()) continue;
      ++boxes;
      const QRect area(box->mapTo(&f, QPoint(0, 0)), box->size());
      ASSERT_TRUE(shot.rect().contains(area)) << box->text().toStdString();
      const QRgb background = shot.pixel(area.right(), area.top());
      int ink = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ink += shot.pixel(x, y) != background;
      EXPECT_GT(ink, 20) << box->text().toStdString();
    }
    EXPECT_GT(boxes, 1);
  }
}
