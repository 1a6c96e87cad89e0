// The trace library's headers come before Qt's: "slots" is a name there and a macro in Qt.
#include "settings/UserSettings.h"
#include "core/config/TLenUnit.h"
#include "platform/ProgramFolder.h"
#include "app/dialogs/sd_Prefs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>

#include "app/dialogs/CheckLabel.h"
#include "ui/TLocalize.h"
#include "ui/ProgramText.h"

namespace {

// File names as the file system spells them (bytes, not the language's code page).
QString FileNameToQ(const TString& s) { return FileNameToQt(s); }
// Gives the name in the system's local encoding, the one FilesOf uses to read the folder name.
// Going through the language's character set instead could change the bytes, and the stored name
// would no longer match the file.
TString FileNameFromQ(const QString& s) { return TString(s.toLocal8Bit().constData()); }

// The distance unit names: of the program's unit object.
TLenUnit& Units() { return ProgramLenUnit(); }

// The language font on a list: its family and, as a property, the character set.
void ApplyListFont(QWidget* list, TStringResource& strings) {
  // An empty font name leaves the list's font alone, while the charset property is set in both
  // cases.
  TString name = strings.GetFontName();
  if (name.Length() > 0) {
    QFont font = list->font();
    font.setFamily(LanguageToQt(strings, name));
    list->setFont(font);
  }
  list->setProperty("charset", CharsetFromCodePage(strings.GetCharset().c_str()));
}

// Captions and unit names are language texts: decoded by the language's character set.
QString TextOf(TStringResource& strings, int id) { return LanguageToQt(strings, strings.GetString(id)); }

// The files of the folder matching pattern (not folders), by name.
QStringList FilesOf(const std::string& folder, const QString& pattern) {
  // The match is case-sensitive, so "*.lng" does not find "GERMAN.LNG". Hidden files are included,
  // and a folder that does not exist gives an empty list.
  QDir dir(QString::fromLocal8Bit(folder.c_str()));
  return dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Name);
}

// A value held inside a list's entries; anything else shows the fallback entry.
int ListIndex(int32_t value, int count, int fallback) { return value >= 0 && value < count ? value : fallback; }

// Selects the entry equal to text, including case, and answers its index. Empty or unknown text
// clears the selection and answers -1, so the caller can choose a fallback; with no selection the
// list's currentText is empty.
int SelectText(QComboBox* list, const QString& text) {
  int index = text.isEmpty() ? -1 : list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  list->setCurrentIndex(index);
  return index;
}

// Arrow keys move by one step, page moves and tick marks are five steps apart: a step of 1 gives
// pages and ticks of 5.
QSlider* NewSlider(QWidget* parent, const char* name, int min, int max, int step) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(name);
  slider->setRange(min, max);
  slider->setSingleStep(step);
  slider->setPageStep(step * 5);
  slider->setTickInterval(step * 5);
  slider->setTickPosition(QSlider::TicksBelow);
  return slider;
}

QComboBox* NewList(QWidget* parent, const char* name) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  return list;
}

constexpr int kZoomModeCount = 4;
// An index into the zoom list, whose entries are the texts 28310 to 28313, so 3 is the last of
// them, 28313.
constexpr int kDefaultZoomMode = 3;
// FillLists asks the unit object for names 0 to 4, and the position in the list is the stored
// DistanceUnit.
constexpr int kUnitCount = 5;

}  // namespace

// Creates the controls and connects them but sets no texts and no values. Each captioned control
// is entered in captions_ with its text id, and FormShow later fills in texts, lists and settings.
// A new control therefore needs an entry there to get its caption, and a new check box also a row
// in the flag tables of ShowValues and StoreValues.
TfrmPreferences::TfrmPreferences(QWidget* owner, TStringResource* strings)
    : QDialog(owner), strings_(strings) {
  setObjectName("frmPreferences");
  // Just a default: the lists are read from this folder when the form is shown, so
  // RunPreferencesDialog can still replace it after construction.
  Folder = ProgramFolder();

  pgcPages = new QTabWidget(this);
  pgcPages->setObjectName("pgcPages");
  pgcPages->setUsesScrollButtons(false);  // all four page tabs in sight

  // General: distance unit, language, autonumbering, the save dialog, printing, new traces, beep.
  tsGeneral = new QWidget;
  tsGeneral->setObjectName("tsGeneral");
  {
    auto* page = new QVBoxLayout(tsGeneral);
    auto* lists = new QGridLayout;
    lblDistanceUnit = new QLabel(tsGeneral);
    cbxDistanceUnit = NewList(tsGeneral, "cbxDistanceUnit");
    lblDistanceUnit->setBuddy(cbxDistanceUnit);
    lblLanguageFile = new QLabel(tsGeneral);
    cbxLanguageFile = NewList(tsGeneral, "cbxLanguageFile");
    lblLanguageFile->setBuddy(cbxLanguageFile);
    lists->addWidget(lblDistanceUnit, 0, 0);
    lists->addWidget(cbxDistanceUnit, 0, 1);
    lists->addWidget(lblLanguageFile, 1, 0);
    lists->addWidget(cbxLanguageFile, 1, 1);
    lists->setColumnStretch(1, 1);
    page->addLayout(lists);
    captions_.push_back({lblDistanceUnit, 28101});
    captions_.push_back({lblLanguageFile, 28102});

    // AddCheck places the box in the layout and enters its caption, so check boxes need no
    // captions_ line here.
    cbxFileAutonumbering = AddCheck(tsGeneral, page, "cbxFileAutonumbering", 28114);

    gbxSaveAsEx = new QGroupBox(tsGeneral);
    gbxSaveAsEx->setObjectName("gbxSaveAsEx");
    auto* save = new QVBoxLayout(gbxSaveAsEx);
    cbxSaveAsEx = AddCheck(gbxSaveAsEx, save, "cbxSaveAsEx", 28103);
    cbxSaveAsExNewOnly = AddCheck(gbxSaveAsEx, save, "cbxSaveAsExNewOnly", 28104);
    auto* saveFile = new QHBoxLayout;
    lblSaveAsExSetupFile = new QLabel(gbxSaveAsEx);
    cbxSaveAsExSetupFile = NewList(gbxSaveAsEx, "cbxSaveAsExSetupFile");
    lblSaveAsExSetupFile->setBuddy(cbxSaveAsExSetupFile);
    saveFile->addWidget(lblSaveAsExSetupFile);
    saveFile->addWidget(cbxSaveAsExSetupFile, 1);
    save->addLayout(saveFile);
    captions_.push_back({lblSaveAsExSetupFile, 28105});
    page->addWidget(gbxSaveAsEx);

    gbxPrint = new QGroupBox(tsGeneral);
    gbxPrint->setObjectName("gbxPrint");
    auto* print = new QVBoxLayout(gbxPrint);
    cbxPrintColor = AddCheck(gbxPrint, print, "cbxPrintColor", 28111);
    cbxPrintEx = AddCheck(gbxPrint, print, "cbxPrintEx", 28112);
    auto* printFile = new QHBoxLayout;
    lblPrintExSetupFile = new QLabel(gbxPrint);
    cbxPrintExSetupFile = NewList(gbxPrint, "cbxPrintExSetupFile");
    lblPrintExSetupFile->setBuddy(cbxPrintExSetupFile);
    printFile->addWidget(lblPrintExSetupFile);
    printFile->addWidget(cbxPrintExSetupFile, 1);
    print->addLayout(printFile);
    captions_.push_back({lblPrintExSetupFile, 28113});
    page->addWidget(gbxPrint);

    cbxDoAuto = AddCheck(tsGeneral, page, "cbxDoAuto", 28106);
    cbxDoFilter = AddCheck(tsGeneral, page, "cbxDoFilter", 28108);
    cbxDoAutoZoom = AddCheck(tsGeneral, page, "cbxDoAutoZoom", 28109);
    cbxMaximizeNew = AddCheck(tsGeneral, page, "cbxMaximizeNew", 28110);
    cbxCopyDescript = AddCheck(tsGeneral, page, "cbxCopyDescript", 28107);
    cbxDoBeep = AddCheck(tsGeneral, page, "cbxDoBeep", 28606);
    page->addStretch(1);
  }

  // Trace: grid, event bar and info, scrolling, zoom mode, marker speed.
  tsTrace = new QWidget;
  tsTrace->setObjectName("tsTrace");
  {
    auto* page = new QVBoxLayout(tsTrace);
    cbxShowGrid = AddCheck(tsTrace, page, "cbxShowGrid", 28301);
    cbxShowGridMarks = AddCheck(tsTrace, page, "cbxShowGridMarks", 28316);
    cbxShowEventBar = AddCheck(tsTrace, page, "cbxShowEventBar", 28302);
    cbxShowEventInfo = AddCheck(tsTrace, page, "cbxShowEventInfo", 28315);
    cbxAutoScrollV = AddCheck(tsTrace, page, "cbxAutoScrollV", 28314);
    cbxMoveOnClick = AddCheck(tsTrace, page, "cbxMoveOnClick", 28605);
    // The box and its caption are separate widgets, so both are hidden. The hidden box still takes
    // MoveOnClick in ShowValues and gives it back in StoreValues, which carries the setting
    // through an OK as on or off.
    cbxMoveOnClick->setVisible(false);
    LabelOf(cbxMoveOnClick)->setVisible(false);

    auto* zoom = new QHBoxLayout;
    lblZoomMode = new QLabel(tsTrace);
    cbxZoomMode = NewList(tsTrace, "cbxZoomMode");
    lblZoomMode->setBuddy(cbxZoomMode);
    zoom->addWidget(lblZoomMode);
    zoom->addWidget(cbxZoomMode, 1);
    page->addLayout(zoom);
    captions_.push_back({lblZoomMode, 28309});

    gbxMarkerSpeed = new QGroupBox(tsTrace);
    gbxMarkerSpeed->setObjectName("gbxMarkerSpeed");
    captions_.push_back({gbxMarkerSpeed, 28303});
    auto* speed = new QGridLayout(gbxMarkerSpeed);
    trbMarkerSpeedLo = NewSlider(gbxMarkerSpeed, "trbMarkerSpeedLo", kSpeedMin, kSpeedMax, 1);
    trbMarkerSpeedHi = NewSlider(gbxMarkerSpeed, "trbMarkerSpeedHi", kSpeedMin, kSpeedMax, 1);
    trbAccelDelay = NewSlider(gbxMarkerSpeed, "trbAccelDelay", kDelayMin, kDelayMax, kDelayStep);
    // One slider with the text ids of its caption and of the labels at its low and high ends. Both
    // speed sliders share the end texts 2502 and 2503.
    struct Row {
      QSlider* slider;
      int caption, low, high;
    };
    const Row rows[] = {{trbMarkerSpeedLo, 28304, 2502, 2503},
                        {trbMarkerSpeedHi, 28305, 2502, 2503},
                        {trbAccelDelay, 28306, 2504, 2505}};
    int row = 0;
    // Each slider takes three grid rows: the caption and the slider across both columns, then the
    // two end labels side by side. The first slider uses rows 0 to 2, the second 3 to 5, the third
    // 6 to 8.
    for (const Row& r : rows) {
      auto* caption = new QLabel(gbxMarkerSpeed);
      caption->setBuddy(r.slider);
      auto* low = new QLabel(gbxMarkerSpeed);
      auto* high = new QLabel(gbxMarkerSpeed);
      high->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      captions_.push_back({caption, r.caption});
      captions_.push_back({low, r.low});
      captions_.push_back({high, r.high});
      // Keeps the three labels of each slider in a fixed order: caption, low end, high end.
      sliderLabels_.insert(sliderLabels_.end(), {caption, low, high});
      speed->addWidget(caption, row, 0, 1, 2);
      speed->addWidget(r.slider, row + 1, 0, 1, 2);
      speed->addWidget(low, row + 2, 0);
      speed->addWidget(high, row + 2, 1);
      row += 3;
    }
    page->addWidget(gbxMarkerSpeed);
    page->addStretch(1);
  }

  // Start and exit.
  tsStartExit = new QWidget;
  tsStartExit->setObjectName("tsStartExit");
  {
    auto* page = new QVBoxLayout(tsStartExit);
    gbxStart = new QGroupBox(tsStartExit);
    gbxStart->setObjectName("gbxStart");
    captions_.push_back({gbxStart, 28501});
    auto* start = new QVBoxLayout(gbxStart);
    cbxCheckDevice = AddCheck(gbxStart, start, "cbxCheckDevice", 28503);
    page->addWidget(gbxStart);
    gbxExit = new QGroupBox(tsStartExit);
    gbxExit->setObjectName("gbxExit");
    captions_.push_back({gbxExit, 28502});
    auto* exit = new QVBoxLayout(gbxExit);
    cbxConfirmExit = AddCheck(gbxExit, exit, "cbxConfirmExit", 28504);
    cbxRemindSave = AddCheck(gbxExit, exit, "cbxRemindSave", 28505);
    cbxKeepPosSize = AddCheck(gbxExit, exit, "cbxKeepPosSize", 28506);
    cbxKeepWorkDir = AddCheck(gbxExit, exit, "cbxKeepWorkDir", 28507);
    page->addWidget(gbxExit);
    page->addStretch(1);
  }

  // Desktop integration: file types, the desktop launcher, dropped files.
  tsIntegration = new QWidget;
  tsIntegration->setObjectName("tsIntegration");
  {
    auto* page = new QVBoxLayout(tsIntegration);
    cbxRegExtOnStart = AddCheck(tsIntegration, page, "cbxRegExtOnStart", 28601);
    btnRegExtNow = new QPushButton(tsIntegration);
    btnRegExtNow->setObjectName("btnRegExtNow");
    captions_.push_back({btnRegExtNow, 28602});
    page->addWidget(btnRegExtNow, 0, Qt::AlignLeft);
    btnCreateShortcut = new QPushButton(tsIntegration);
    btnCreateShortcut->setObjectName("btnCreateShortcut");
    captions_.push_back({btnCreateShortcut, 28604});
    page->addWidget(btnCreateShortcut, 0, Qt::AlignLeft);
    cbxEnableFilesDrop = AddCheck(tsIntegration, page, "cbxEnableFilesDrop", 28603);
    page->addStretch(1);
  }

  // The pages were created without a parent; addTab makes them children of the tab widget, which
  // then deletes them. The titles stay empty until FillLists sets them.
  pgcPages->addTab(tsGeneral, QString());
  pgcPages->addTab(tsTrace, QString());
  pgcPages->addTab(tsStartExit, QString());
  pgcPages->addTab(tsIntegration, QString());
  pgcPages->setCurrentWidget(tsGeneral);

  btnOk = new QPushButton(this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(this);
  btnCancel->setObjectName("btnCancel");
  btnReset = new QPushButton(this);
  btnReset->setObjectName("btnReset");
  // The dialog is in the table as well, so its window title is translated along with the captions.
  captions_.push_back({this, 28001});
  captions_.push_back({btnOk, 1000});
  captions_.push_back({btnCancel, 1001});
  captions_.push_back({btnReset, 1002});
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnReset);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pgcPages, 1);
  layout->addLayout(buttons);
  resize(440, 500);

  // The rules hang on toggled and not on clicked, because a TCheckLabel turns its box over with
  // setChecked, which sends no clicked signal. For the same reason ShowValues has to block these
  // boxes while it sets them.
  connect(cbxSaveAsEx, &QCheckBox::toggled, this, &TfrmPreferences::cbxSaveAsExClick);
  connect(cbxFileAutonumbering, &QCheckBox::toggled, this, &TfrmPreferences::cbxSaveAsExClick);
  connect(cbxShowGrid, &QCheckBox::toggled, this, &TfrmPreferences::cbxShowGridClick);
  connect(btnRegExtNow, &QPushButton::clicked, this, &TfrmPreferences::btnRegExtNowClick);
  connect(btnCreateShortcut, &QPushButton::clicked, this, &TfrmPreferences::btnCreateShortcutClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmPreferences::Ok);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnReset, &QPushButton::clicked, this, &TfrmPreferences::Reset);
}

// Looks in order for the table given to the constructor, the program's table and an empty one, so
// callers have a table to work with in every case. It is asked again on each call, so a program
// table set after construction is still found.
TStringResource& TfrmPreferences::Strings() const {
  if (strings_) return *strings_;
  if (g_StringResource) return *g_StringResource;
  static TStringResource none;  // no language yet: empty captions
  return none;
}

// A check box with its caption as a label beside it (the label toggles the box).
QCheckBox* TfrmPreferences::AddCheck(QWidget* page, QBoxLayout* layout, const char* name, int captionId) {
  auto* box = new QCheckBox(page);
  box->setObjectName(name);
  auto* label = new TCheckLabel(box, page);
  // Drops the three-letter prefix of the box's name: "cbxShowGrid" gives the label "lblShowGrid".
  // The name must therefore have at least three characters.
  label->setObjectName(QString("lbl") + (name + 3));
  label->setWordWrap(true);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  // With the box aligned to the top, it stays beside the first line when a long caption wraps.
  row->addWidget(box, 0, Qt::AlignTop);
  row->addWidget(label, 1);
  layout->addLayout(row);
  captions_.push_back({label, captionId});
  // LabelOf searches this list to get from a box to its caption.
  checkLabels_.push_back(label);
  return box;
}

// Answers null for a box that AddCheck did not create.
TCheckLabel* TfrmPreferences::LabelOf(QCheckBox* box) const {
  for (TCheckLabel* label : checkLabels_)
    if (label->Box() == box) return label;
  return nullptr;
}

void TfrmPreferences::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

// The order matters: ShowValues selects entries by their text or position, so the lists must be
// filled first. It also reads the enabled state that FillLists gives cbxSaveAsEx.
void TfrmPreferences::FormShow() {
  FillLists();
  ShowValues();
}

// Sets the texts in the current language and rebuilds all five lists. Refilling loses the old
// selections, so ShowValues must follow. Signals of each list are blocked while it is rebuilt,
// which hides the passing index changes.
void TfrmPreferences::FillLists() {
  TStringResource& strings = Strings();
  for (const Caption& c : captions_) LocalizeCaption(c.control, strings, c.id);
  // The tab is found through its page, so the titles stay right if the order of the tabs changes.
  pgcPages->setTabText(pgcPages->indexOf(tsGeneral), TextOf(strings, 28100));
  pgcPages->setTabText(pgcPages->indexOf(tsTrace), TextOf(strings, 28300));
  pgcPages->setTabText(pgcPages->indexOf(tsStartExit), TextOf(strings, 28500));
  pgcPages->setTabText(pgcPages->indexOf(tsIntegration), TextOf(strings, 28600));
  ApplyListFont(cbxZoomMode, strings);
  ApplyListFont(cbxDistanceUnit, strings);

  {
    QSignalBlocker block(cbxDistanceUnit);
    cbxDistanceUnit->clear();
    for (int i = 0; i < kUnitCount; ++i) cbxDistanceUnit->addItem(LanguageToQt(strings, TString(Units().GetNameOf(i))));
  }
  {
    QSignalBlocker block(cbxZoomMode);
    cbxZoomMode->clear();
    // Entry i shows the text 28310 + i, and i is the value stored in ZoomMode; adding or
    // reordering texts would change the meaning of saved settings.
    for (int id = 28310; id <= 28313; ++id) cbxZoomMode->addItem(TextOf(strings, id));
  }
  {
    // "english" (the built-in texts), the language files, the languages compiled in.
    QSignalBlocker block(cbxLanguageFile);
    cbxLanguageFile->clear();
    cbxLanguageFile->addItem("english");
    // Cuts the four characters of ".lng", so "german.lng" is listed as "german". StoreValues saves
    // this short name.
    for (const QString& file : FilesOf(Folder, "*.lng")) cbxLanguageFile->addItem(file.left(file.size() - 4));
    QStringList compiled;
    ListResourceNames(compiled, "RESLANG");
    // The "!" tells a compiled-in language from a file of the same name. It is part of the entry's
    // text, so it is stored in LanguageFile too and matched again when the dialog next opens.
    for (const QString& name : compiled) cbxLanguageFile->addItem("!" + name);
  }
  {
    QSignalBlocker block(cbxSaveAsExSetupFile);
    cbxSaveAsExSetupFile->clear();
    cbxSaveAsExSetupFile->addItems(FilesOf(Folder, "*._sa"));
    // Without a set-up file the extended save dialog has nothing to work with, so all three
    // controls are disabled. With files present, cbxSaveAsExClick narrows the state of
    // cbxSaveAsExNewOnly further.
    const bool any = cbxSaveAsExSetupFile->count() > 0;
    cbxSaveAsEx->setEnabled(any);
    cbxSaveAsExNewOnly->setEnabled(any);
    cbxSaveAsExSetupFile->setEnabled(any);
  }
  {
    QSignalBlocker block(cbxPrintExSetupFile);
    cbxPrintExSetupFile->clear();
    cbxPrintExSetupFile->addItems(FilesOf(Folder, "*._pe"));
    // The same rule for printing: the option and its list need at least one "._pe" file.
    const bool any = cbxPrintExSetupFile->count() > 0;
    cbxPrintEx->setEnabled(any);
    cbxPrintExSetupFile->setEnabled(any);
  }
}

// Copies the record into the controls; StoreValues is the way back. Both FormShow and Reset use
// it, so it must leave the enabled states right whatever was shown before.
void TfrmPreferences::ShowValues() {
  const TTrcPreferences& p = Preferences;
  // The controls take the record as it is; the click rules run once afterwards, so that
  // showing the grid flag does not clear the grid-marks flag shown after it.
  std::vector<QSignalBlocker> blocks;
  // These are the boxes whose toggled signal is connected to a rule. A further box with such a
  // handler belongs in this list.
  for (QObject* o : std::initializer_list<QObject*>{cbxShowGrid, cbxSaveAsEx, cbxFileAutonumbering})
    blocks.emplace_back(o);

  // A value outside a list shows its default entry.
  cbxDistanceUnit->setCurrentIndex(ListIndex(p.DistanceUnit, cbxDistanceUnit->count(), 0));
  // With four entries, a stored 2 selects entry 2, while 7 or -1 selects entry 3.
  cbxZoomMode->setCurrentIndex(ListIndex(p.ZoomMode, cbxZoomMode->count(), kDefaultZoomMode));
  // An empty name, or a language no longer in the list, falls back to "english" at entry 0. The
  // two set-up file lists have no such fallback and stay unselected.
  if (SelectText(cbxLanguageFile, FileNameToQ(p.LanguageFile)) < 0) cbxLanguageFile->setCurrentIndex(0);
  SelectText(cbxSaveAsExSetupFile, FileNameToQ(p.SaveAsExSetupFile));
  SelectText(cbxPrintExSetupFile, FileNameToQ(p.PrintExSetupFile));

  // Pairs each box with its stored number. StoreValues has a matching table, and a flag must be in
  // both: in this one alone it would be shown but not saved.
  struct Flag {
    QCheckBox* box;
    int32_t value;
  };
  const Flag flags[] = {
      {cbxFileAutonumbering, p.FileAutonumbering},
      {cbxSaveAsEx, p.SaveAsEx},
      {cbxSaveAsExNewOnly, p.SaveAsExNewOnly},
      {cbxPrintColor, p.PrintColor},
      {cbxPrintEx, p.PrintEx},
      {cbxDoAuto, p.DoAuto},
      {cbxDoFilter, p.DoFilter},
      {cbxDoAutoZoom, p.DoAutoZoom},
      {cbxDoBeep, p.DoBeep},
      {cbxMaximizeNew, p.MaximizeNew},
      {cbxCopyDescript, p.CopyDescript},
      {cbxShowGrid, p.ShowGrid},
      {cbxShowGridMarks, p.ShowGridMarks},
      {cbxShowEventBar, p.ShowEventBar},
      {cbxShowEventInfo, p.ShowEventInfo},
      {cbxAutoScrollV, p.AutoScrollV},
      {cbxCheckDevice, p.CheckDevice},
      {cbxConfirmExit, p.ConfirmExit},
      {cbxRemindSave, p.RemindSave},
      {cbxKeepPosSize, p.KeepPosSize},
      {cbxKeepWorkDir, p.KeepWorkDir},
      {cbxRegExtOnStart, p.RegExtOnStart},
      {cbxEnableFilesDrop, p.EnableFilesDrop},
      {cbxMoveOnClick, p.MoveOnClick},
  };
  // Numbers other than 0 show as checked, and StoreValues writes them back as 1.
  for (const Flag& f : flags) f.box->setChecked(f.value != 0);
  // The sliders hold a value inside their range (a number out of it shows at the nearer end).
  trbMarkerSpeedLo->setValue(p.MarkerSpeedLo);
  trbMarkerSpeedHi->setValue(p.MarkerSpeedHi);
  trbAccelDelay->setValue(p.AccelDelay);
  // Destroying the blockers lets the signals through again, so clicks by the user run the rules
  // from here on.
  blocks.clear();

  // Called directly, because the blocked signals did not run it. It also covers a value that did
  // not change, for which no signal would come at all.
  cbxSaveAsExClick();
  // Sets just the enabled state and does not call cbxShowGridClick, which would uncheck the marks.
  // A record with the grid off and marks on therefore keeps its marks flag, shown checked but
  // disabled.
  cbxShowGridMarks->setEnabled(cbxShowGrid->isChecked());
}

// Reads the controls back into the record. The lists must have been filled and the values shown
// before, otherwise empty lists and unchecked boxes would overwrite the settings.
void TfrmPreferences::StoreValues() {
  TTrcPreferences& p = Preferences;
  // A list without a selection has index -1; this stores unit 0 for it, and the next line stores
  // the default zoom mode.
  p.DistanceUnit = std::max(0, cbxDistanceUnit->currentIndex());
  p.ZoomMode = cbxZoomMode->currentIndex() >= 0 ? cbxZoomMode->currentIndex() : kDefaultZoomMode;
  // Entry 0, the built-in texts, is stored as an empty name, as is a missing selection. ShowValues
  // turns the empty name back into entry 0.
  p.LanguageFile = cbxLanguageFile->currentIndex() < 1 ? TString("") : FileNameFromQ(cbxLanguageFile->currentText());
  // With no entry selected the text is empty, so a stored file that has left the folder is
  // replaced by an empty name on OK.
  p.SaveAsExSetupFile = FileNameFromQ(cbxSaveAsExSetupFile->currentText());
  p.PrintExSetupFile = FileNameFromQ(cbxPrintExSetupFile->currentText());

  // Holds the address of each field so that one loop can write them all; the pointers lead into
  // Preferences and are used only within this call.
  struct Flag {
    QCheckBox* box;
    int32_t* field;
  };
  const Flag flags[] = {
      {cbxFileAutonumbering, &p.FileAutonumbering},
      {cbxSaveAsEx, &p.SaveAsEx},
      {cbxSaveAsExNewOnly, &p.SaveAsExNewOnly},
      {cbxPrintColor, &p.PrintColor},
      {cbxPrintEx, &p.PrintEx},
      {cbxDoAuto, &p.DoAuto},
      {cbxDoFilter, &p.DoFilter},
      {cbxDoAutoZoom, &p.DoAutoZoom},
      {cbxDoBeep, &p.DoBeep},
      {cbxMaximizeNew, &p.MaximizeNew},
      {cbxCopyDescript, &p.CopyDescript},
      {cbxShowGrid, &p.ShowGrid},
      {cbxShowGridMarks, &p.ShowGridMarks},
      {cbxShowEventBar, &p.ShowEventBar},
      {cbxShowEventInfo, &p.ShowEventInfo},
      {cbxAutoScrollV, &p.AutoScrollV},
      {cbxCheckDevice, &p.CheckDevice},
      {cbxConfirmExit, &p.ConfirmExit},
      {cbxRemindSave, &p.RemindSave},
      {cbxKeepPosSize, &p.KeepPosSize},
      {cbxKeepWorkDir, &p.KeepWorkDir},
      {cbxRegExtOnStart, &p.RegExtOnStart},
      {cbxEnableFilesDrop, &p.EnableFilesDrop},
      {cbxMoveOnClick, &p.MoveOnClick},
  };
  for (const Flag& f : flags) *f.field = f.box->isChecked() ? 1 : 0;
  // Must come after the loop, which has just written SaveAsEx from its box; placed earlier, it
  // would be overwritten.
  if (p.SaveAsExSetupFile.Length() == 0) p.SaveAsEx = 0;  // no set-up file, no extended dialog
  // A slider cannot leave its range, so a number outside it that was shown at the nearer end is
  // now stored as that end.
  p.MarkerSpeedLo = trbMarkerSpeedLo->value();
  p.MarkerSpeedHi = trbMarkerSpeedHi->value();
  p.AccelDelay = trbAccelDelay->value();
}

// The controls are read first, since Save writes the record and not the controls. Accepting then
// lets RunPreferencesDialog copy the record to the caller.
void TfrmPreferences::Ok() {
  StoreValues();
  // A failed write is shown by the settings reporter; the edited values still count for
  // this run (the main window saves them again when it closes).
  Preferences.Save(UserSettingsPath(IniPath.c_str()).c_str());
  accept();
}

// Puts the defaults in the dialog's record and shows them. The lists keep their entries, so
// FillLists is not needed, and nothing reaches the file or the caller until OK.
void TfrmPreferences::Reset() {
  Preferences.SetDefaults();
  ShowValues();
}

void TfrmPreferences::cbxSaveAsExClick() {
  // The second condition matters when no set-up file exists: SaveAsEx may still be checked from
  // the settings, but its box is disabled, and the dependent option must stay disabled with it.
  cbxSaveAsExNewOnly->setEnabled(cbxSaveAsEx->isChecked() && cbxSaveAsEx->isEnabled());
}

// Turning the grid off also clears the marks, and turning it on again enables them without
// checking them. With both on, clicking the grid box twice leaves the grid on and the marks off.
void TfrmPreferences::cbxShowGridClick() {
  const bool grid = cbxShowGrid->isChecked();
  cbxShowGridMarks->setEnabled(grid);
  if (!grid) cbxShowGridMarks->setChecked(false);
}

void TfrmPreferences::btnRegExtNowClick() {
  // Acts at once and leaves the dialog open, whether it later ends with OK or Cancel. The callback
  // is optional; without one the button does nothing.
  if (RegisterFileTypes) RegisterFileTypes();
}

void TfrmPreferences::btnCreateShortcutClick() {
  // Optional and immediate as well, independent of OK.
  if (CreateDesktopShortcut) CreateDesktopShortcut();
}

// Runs the dialog on a copy of the caller's settings and answers true when it ended with OK. The
// setup supplies the folder, language table, button actions and, if wanted, a function that runs
// the form.
bool RunPreferencesDialog(QWidget* owner, TTrcPreferences& preferences, const TPreferencesSetup& setup) {
  TfrmPreferences form(owner, setup.strings);
  // One folder decides both where the language and set-up files are listed and where the settings
  // are written. When it is empty, the form keeps the folder chosen by its constructor.
  if (!setup.folder.empty()) {
    form.Folder = setup.folder;
    form.IniPath = FolderFile(setup.folder, kUserSettingsFile);
  }
  form.RegisterFileTypes = setup.registerFileTypes;
  form.CreateDesktopShortcut = setup.createDesktopShortcut;
  // Must come before the form runs, because FormShow reads this record to set the controls.
  form.Preferences.Assign(preferences);
  // exec() shows the form, which triggers FormShow. A run function that does not show it must call
  // FormShow before Ok, or StoreValues would read unfilled controls.
  const int result = setup.run ? setup.run(form) : form.exec();
  // On Cancel the edited copy is dropped with the form, and the caller's settings stay as they
  // were.
  if (result != QDialog::Accepted) return false;
  preferences.Assign(form.Preferences);
  return true;
}
