#pragma once
// The preferences dialog: four pages of check boxes, lists and sliders over the dialog's own
// copy of the user's preferences. OK stores the controls into that copy and writes
// trc_user.ini; the caller then copies the record back and applies it. The page of the
// desktop integration also registers the file types and creates the desktop launcher.
#include "settings/TTrcPreferences.h"
#include "core/text/TStringResource.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;
class TCheckLabel;

class TfrmPreferences : public QDialog {
  Q_OBJECT
public:
  // strings: the language table for the captions (null: the program's, g_StringResource).
  explicit TfrmPreferences(QWidget* owner = nullptr, TStringResource* strings = nullptr);

  // The dialog's own record; the caller Assigns into it before showing and out of it on OK.
  TTrcPreferences Preferences;
  // Where the languages (*.lng), the save set-ups (*._sa) and the print set-ups (*._pe) are
  // listed: the program folder unless the caller names another.
  std::string Folder;
  // The settings file OK writes; empty: trc_user.ini of the program folder.
  std::string IniPath;
  // The two buttons of the integration page (the main window binds the module manager's
  // file-type registration and desktop launcher); an empty one does nothing.
  std::function<void()> RegisterFileTypes;
  std::function<void()> CreateDesktopShortcut;

  // FillLists, then ShowValues: what showing the dialog runs.
  void FormShow();
  void FillLists();
  void ShowValues();
  void StoreValues();
  // Stores the controls, writes the settings file and closes the dialog with OK.
  void Ok();
  // Defaults into the dialog's record and its controls; nothing is written.
  void Reset();
  void cbxSaveAsExClick();
  void cbxShowGridClick();
  void btnRegExtNowClick();
  void btnCreateShortcutClick();

  // The caption label of a check box (null for a control without one).
  TCheckLabel* LabelOf(QCheckBox* box) const;

  QTabWidget* pgcPages = nullptr;
  QWidget* tsGeneral = nullptr;
  QWidget* tsTrace = nullptr;
  QWidget* tsStartExit = nullptr;
  QWidget* tsIntegration = nullptr;

  // General
  QLabel* lblDistanceUnit = nullptr;
  QComboBox* cbxDistanceUnit = nullptr;
  QLabel* lblLanguageFile = nullptr;
  QComboBox* cbxLanguageFile = nullptr;
  QCheckBox* cbxFileAutonumbering = nullptr;
  QGroupBox* gbxSaveAsEx = nullptr;
  QCheckBox* cbxSaveAsEx = nullptr;
  QCheckBox* cbxSaveAsExNewOnly = nullptr;
  QLabel* lblSaveAsExSetupFile = nullptr;
  QComboBox* cbxSaveAsExSetupFile = nullptr;
  QGroupBox* gbxPrint = nullptr;
  QCheckBox* cbxPrintColor = nullptr;
  QCheckBox* cbxPrintEx = nullptr;
  QLabel* lblPrintExSetupFile = nullptr;
  QComboBox* cbxPrintExSetupFile = nullptr;
  QCheckBox* cbxDoAuto = nullptr;
  QCheckBox* cbxDoFilter = nullptr;
  QCheckBox* cbxDoAutoZoom = nullptr;
  QCheckBox* cbxMaximizeNew = nullptr;
  QCheckBox* cbxCopyDescript = nullptr;
  QCheckBox* cbxDoBeep = nullptr;
  // Trace
  QCheckBox* cbxShowGrid = nullptr;
  QCheckBox* cbxShowGridMarks = nullptr;
  QCheckBox* cbxShowEventBar = nullptr;
  QCheckBox* cbxShowEventInfo = nullptr;
  QCheckBox* cbxAutoScrollV = nullptr;
  QCheckBox* cbxMoveOnClick = nullptr;  // hidden, with its label: the marker always jumps
  QLabel* lblZoomMode = nullptr;
  QComboBox* cbxZoomMode = nullptr;
  QGroupBox* gbxMarkerSpeed = nullptr;
  QSlider* trbMarkerSpeedLo = nullptr;
  QSlider* trbMarkerSpeedHi = nullptr;
  QSlider* trbAccelDelay = nullptr;
  // Start and exit
  QGroupBox* gbxStart = nullptr;
  QCheckBox* cbxCheckDevice = nullptr;
  QGroupBox* gbxExit = nullptr;
  QCheckBox* cbxConfirmExit = nullptr;
  QCheckBox* cbxRemindSave = nullptr;
  QCheckBox* cbxKeepPosSize = nullptr;
  QCheckBox* cbxKeepWorkDir = nullptr;
  // Desktop integration
  QCheckBox* cbxRegExtOnStart = nullptr;
  QPushButton* btnRegExtNow = nullptr;
  QPushButton* btnCreateShortcut = nullptr;
  QCheckBox* cbxEnableFilesDrop = nullptr;

  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnReset = nullptr;

  // Slider ranges (the acceleration delay moves in steps of 2).
  static constexpr int kSpeedMin = 1, kSpeedMax = 100;
  static constexpr int kDelayMin = 1, kDelayMax = 21, kDelayStep = 2;

protected:
  void showEvent(QShowEvent* event) override;

private:
  QCheckBox* AddCheck(QWidget* page, class QBoxLayout* layout, const char* name, int captionId);
  TStringResource& Strings() const;

  TStringResource* strings_;
  struct Caption {
    QObject* control;
    int id;
  };
  std::vector<Caption> captions_;  // every control captioned by a language text
  std::vector<TCheckLabel*> checkLabels_;
  std::vector<QLabel*> sliderLabels_;
};

// What the main window's preferences command hands over.
struct TPreferencesSetup {
  std::string folder;  // the program folder (lists and trc_user.ini); empty: ProgramFolder()
  std::function<void()> registerFileTypes;
  std::function<void()> createDesktopShortcut;
  TStringResource* strings = nullptr;  // null: g_StringResource
  // Runs the dialog and answers its result; empty: exec(). Tests drive the dialog here.
  std::function<int(TfrmPreferences&)> run;
};

// Shows the preferences dialog modally over a copy of `preferences`. On OK (trc_user.ini has
// been written by then) the edited record is copied into `preferences` and the answer is
// true; on Cancel nothing changes and the answer is false. The caller applies the record.
bool RunPreferencesDialog(QWidget* owner, TTrcPreferences& preferences, const TPreferencesSetup& setup);
