#include "app/main/sd_Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/batch/BatchCommands.h"
#include "app/batch/sd_AddData.h"
#include "app/batch/Trcbatch.h"
#include "settings/EnglishTable.h"
#include "app/main/MainActions.h"
#include "app/main/TMainTraceFiles.h"
#include "app/main/TMainWindowsLink.h"
#include "app/main/TOverviewBox.h"
#include "app/main/TTraceListDelegate.h"
#include "app/files/TModuleFiles.h"
#include "app/main/TUnattendedPrompter.h"
#include "app/modules/TModules.h"
#include "plugin/TModuleDll.h"
#include "app/print/TModulePrint.h"
#include "plugin/TAutoData.h"
#include "core/config/TIni.h"
#include "core/text/TLanguageFormat.h"
#include "core/config/TLenUnit.h"
#include "core/system/TLogFile.h"
#include "core/text/TStringResource.h"
#include "core/sor/TSorData.h"
#include "core/config/TTH.h"
#include "instrument/Cp210xdevice.h"
#include "platform/UsbBackend.h"
#include "ui/TImageList.h"
#include "ui/TLanguageBox.h"
#include "ui/TLocalize.h"
#include "ui/TPrompter.h"
#include "trace/TTrc.h"
#include "view/child/sd_Child.h"
#include "view/dialogs/sd_ClsC.h"
#include "view/events/sd_EvTbl.h"
#include "view/TTrcOverview.h"
#include "view/TQProgressBar.h"
#include "instrument/TArrayParameters.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/measure/sd_Meas.h"
#include "instrument/measure/sd_PowerM.h"
#include "instrument/measure/sd_Progress.h"
#include "app/files/TQtFileDialog.h"
#include "app/files/TQtOpenDialog.h"
#include "platform/ProgramFolder.h"
#include "ui/ProgramText.h"

TfrmMain* frmMain = nullptr;

namespace {

constexpr int kIdleUpdateMs = 200;  // how often the action updater runs while idle

QString Text(int32_t id, const char* builtIn) { return LanguageText(id, builtIn); }

// A menu bar title whose mnemonic is also a command's key (Alt+H: the horizontal zoom reset,
// "&Help") makes the key ambiguous, and then neither the command nor the menu answers it. The
// command keeps its key; the title loses its underline and stays reachable by the mouse and F10.
void FreeCommandKeysFromMnemonics(QMenuBar* bar, const QList<QAction*>& commands) {
  for (QAction* title : bar->actions()) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
    if (mnemonic.isEmpty()) continue;
    const bool taken = std::any_of(commands.begin(), commands.end(), [&](const QAction* command) {
      return command->shortcuts().contains(mnemonic);
    });
    if (!taken) continue;
    QString text = title->text();
    for (int i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] == '&') {
        ++i;  // a written ampersand
        continue;
      }
      text.remove(i, 1);
      break;
    }
    title->setText(text);
  }
}

}  // namespace

TfrmMain::TfrmMain(const std::string& folder, QWidget* parent) : QMainWindow(parent), FFolder(folder) {
  frmMain = this;
  setObjectName("frmMain");
  resize(849, 767);
  FColors.SetDefaults();
  FPreferences.SetDefaults();

  g_StringResource = new TStringResource();
  LoadBuiltInTexts(*g_StringResource);  // boxes shown while constructing have their texts
  FCopyBuffer = new TTrc();
  FCopyBuffer->NoFile = 1;
  FCopyBuffer->Empty = 1;  // nothing copied yet: nothing to paste
  FTemplate = new TTrc();
  FTemplate->NoFile = 1;
  FTemplate->Empty = 1;
  g_Log = new TLogFile(FolderFile(FFolder, "quorvex.log").c_str());
  g_LenUnit = new TLenUnit();
  FThresholds = new TTH(FolderFile(FFolder, "ThresH.ini").c_str());
  g_Modules = new TModules(FFolder);
  FTraceFiles = std::make_unique<TMainTraceFiles>(*g_Modules->Files());
  // The batch list; its entries are analysed by the analysis module once that is loaded.
  FBatchList = std::make_unique<TBatchDataList>();
  BindBatchAnalysis(g_Modules);

  const std::string userIni = FolderFile(FFolder, "trc_user.ini");
  FColors.Load(userIni.c_str());
  FPreferences.Load(userIni.c_str());

  // The icons every trace window's event strip and the status bar draw.
  FImages = MakeMainImages();
  mdiArea = new QMdiArea(this);
  mdiArea->setObjectName("mdiArea");
  // Windows that lie past the area's edges (tiles that cannot fit, windows moved away) stay in
  // reach: the area scrolls to them.
  mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  connect(mdiArea, &QMdiArea::subWindowActivated, this, &TfrmMain::SubWindowActivated);
  setCentralWidget(mdiArea);
  BuildActions();
  BuildMenus();
  BuildToolBars();
  BuildLeftPanel();
  BuildStatusBar();
  // The events table: one window beside the trace windows, its key-event page first.
  FEventsTable = new TfrmEventsTable(this);
  FEventsTable->pgcEvents->setCurrentWidget(FEventsTable->tbsEventsSOR);
  FEventsTable->OnCommentTyping = [this](bool typing) { SetCommandsOff(typing); };
  // The close question of the trace windows: made once, asked again by every closing window.
  FCloseConfirm = new TfrmCloseConfirm(this);
  BuildMeasurement();

  ReadProgramSettings();

  FIdleTimer = new QTimer(this);
  connect(FIdleTimer, &QTimer::timeout, this, &TfrmMain::UpdateActions);
  FIdleTimer->start(kIdleUpdateMs);
  UpdateActions();
}

TfrmMain::~TfrmMain() {
  FormClose();
  if (frmMain == this) frmMain = nullptr;
}

// --- construction ---------------------------------------------------------------------

void TfrmMain::BuildActions() {
  for (const TMainActionDef& def : MainActionTable()) {
    auto* action = new QAction(QString::fromLatin1(def.name), this);
    action->setObjectName(def.name);
    action->setData(def.tag);
    action->setProperty("category", def.category);
    if (def.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
    if (def.kind == TActionKind::Disabled) action->setEnabled(false);
    if (def.kind == TActionKind::Proxy || def.kind == TActionKind::ProxyNoUpdate) {
      connect(action, &QAction::triggered, this, [this, action] { ChildActionProxyExecute(action); });
    } else {
      connect(action, &QAction::triggered, this, [this, action] { ExecuteOwnAction(action); });
    }
    addAction(action);
    FActions[def.name] = action;
  }
  // The zoom steps and the batch add modes are checked one of a group.
  for (const char* prefix : {"actZoomXSelect", "actZoomYSelect", "actBatchAddMode"}) {
    auto* group = new QActionGroup(this);
    for (auto& [name, action] : FActions)
      if (name.rfind(prefix, 0) == 0) {
        action->setCheckable(true);
        group->addAction(action);
      }
  }
  for (const char* name : {"actModeP", "actModeD", "actModeS", "actModeR"}) FActions[name]->setCheckable(true);
}

void TfrmMain::BuildMenus() {
  auto add = [this](const char* name) {
    auto* menu = new QMenu(QString::fromLatin1(name), this);
    menu->setObjectName(name);
    FMenus[name] = menu;
    return menu;
  };
  auto items = [this](QMenu* menu, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (std::string(name) == "-")
        menu->addSeparator();
      else
        menu->addAction(FActions.at(name));
    }
  };
  for (const TMainMenuDef& def : MainMenuTable()) menuBar()->addMenu(add(def.name));
  items(Menu("mnFile"), {"actFileOpen", "actFileClose", "actFileCreate", "-", "actFileSave", "actFileSaveEmf",
                         "actFileSaveAs", "-", "actFileReport2PDF", "actFilePrintSetup", "actFilePreview",
                         "actFilePrint", "-", "actFileExit"});
  items(Menu("mnMeas"), {"actMeasAverStart", "actMeasFastStart", "actMeasStop", "actMeasSetup"});
  // The dead zone regime has no menu entry; its key (Ctrl+Alt+Z) reaches it through the
  // window's actions.
  items(Menu("mnMode"), {"actModeP", "actModeD", "actModeS", "actModeR", "actModeORL", "-",
                         "actModeRI", "actModeBC", "actModeInfo", "-", "actModeFix", "actModeDel", "actModeTable",
                         "actModeAuto", "actModeTH", "-", "actModeBaseTrc", "-", "actModeFilter"});
  items(Menu("mnCmp"), {"actCmpTrcCopy", "actCmpTrcPaste", "actCmpTrcDelete", "actCmpTrcShift", "-",
                        "actCmpWndPaste", "-", "actCmpTemplateCopy", "actCmpTemplateApply", "actCmpTemplateClear",
                        "-", "actCmpClipboardCopy"});
  QMenu* zoom = Menu("mnZoom");
  QMenu* zoomX = add("mnZoomXSelect");
  items(zoomX, {"actZoomXSelect1", "actZoomXSelect2", "actZoomXSelect3", "actZoomXSelect4", "actZoomXSelect5"});
  QMenu* zoomY = add("mnZoomYSelect");
  items(zoomY, {"actZoomYSelect1", "actZoomYSelect2", "actZoomYSelect3", "actZoomYSelect4", "actZoomYSelect5"});
  zoom->addMenu(zoomX);
  items(zoom, {"actZoomXInLarge", "actZoomXOutLarge", "actZoomXOff", "-"});
  zoom->addMenu(zoomY);
  items(zoom, {"actZoomYInLarge", "actZoomYOutLarge", "actZoomYOff", "-", "actZoomOff"});
  items(Menu("mnSetup"), {"actSetupPort", "-", "actSetupPreferences", "actSetupColors"});
  QMenu* batch = Menu("mnBatchProcess");
  items(batch, {"actBatchAdd", "actBatchAddAll"});
  QMenu* addMode = add("mnBatchAddMode");
  items(addMode, {"actBatchAddMode1", "actBatchAddMode2", "actBatchAddMode3"});
  batch->addMenu(addMode);
  items(batch, {"actBatchFormShow", "actBatchSaveRTF", "actBatchPreview", "actBatchPrint"});
  items(Menu("mnWindow"), {"actWindowCascade", "actWindowTile", "actWindowArrange", "-", "actWindowList"});
  connect(Menu("mnWindow"), &QMenu::aboutToShow, this, &TfrmMain::FillWindowMenu);
  items(Menu("mnHelp"), {"actHelpContents", "actHelpHelp", "-", "actHelpAbout"});

  // Present but not offered: the batch commands, the base-trace window, the temperature profile.
  Menu("mnBatchProcess")->menuAction()->setVisible(false);
  Action("actModeBaseTrc")->setVisible(false);
  Action("actModeTSensor")->setVisible(false);
  Action("actFileSaveEmf")->setVisible(false);
  // F10 opens the menu bar at its first menu, as on other desktops.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [this] {
    for (QAction* title : menuBar()->actions())
      if (title->isVisible() && title->isEnabled()) {
        menuBar()->setActiveAction(title);
        break;
      }
  });
}

void TfrmMain::BuildToolBars() {
  ToolBarSmall = addToolBar("ToolBarSmall");
  ToolBarSmall->setObjectName("ToolBarSmall");
  for (const char* name : {"actFileOpen", "actMeasProxy1", "actMeasProxy2", "actMeasSetup"})
    ToolBarSmall->addAction(Action(name));
  ToolBar = addToolBar("ToolBar");
  ToolBar->setObjectName("ToolBar");
  for (const char* name : {"actFileOpen", "actFileSave", "actFilePrint", "actMeasProxy1", "actMeasProxy2",
                           "actMeasSetup", "actModeP", "actModeD", "actModeS", "actModeR", "actCmpTrcCopy",
                           "actCmpTrcPaste", "actCmpTrcDelete"})
    ToolBar->addAction(Action(name));
  // The buttons show their captions: one row would not fit a screen, so the template and
  // zoom buttons take a second row and stay within reach.
  addToolBarBreak(Qt::TopToolBarArea);
  ToolBarZoom = addToolBar("ToolBarZoom");
  ToolBarZoom->setObjectName("ToolBarZoom");
  for (const char* name : {"actCmpTemplateCopy", "actCmpTemplateApply", "actZoomXInLarge", "actZoomXOutLarge",
                           "actZoomYInLarge", "actZoomYOutLarge", "actZoomOff"})
    ToolBarZoom->addAction(Action(name));
  for (QToolBar* bar : {ToolBar, ToolBarZoom, ToolBarSmall}) {
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  }
  // The large zoom buttons carry the zoom steps of their direction in a drop-down menu.
  for (auto [popup, prefix, buttons] :
       {std::tuple{"pmnZoomXSelect", "actZoomXSelect", std::pair{"actZoomXInLarge", "actZoomXOutLarge"}},
        std::tuple{"pmnZoomYSelect", "actZoomYSelect", std::pair{"actZoomYInLarge", "actZoomYOutLarge"}}}) {
    auto* menu = new QMenu(this);
    menu->setObjectName(popup);
    for (int i = 1; i <= 5; ++i) menu->addAction(Action((prefix + std::to_string(i)).c_str()));
    FMenus[popup] = menu;
    for (const char* name : {buttons.first, buttons.second}) {
      if (auto* button = qobject_cast<QToolButton*>(ToolBarZoom->widgetForAction(Action(name)))) {
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
      }
    }
  }
}

void TfrmMain::BuildLeftPanel() {
  panLeftBottom = new QWidget(this);
  panLeftBottom->setObjectName("panLeftBottom");
  panLeftBottom->setFixedWidth(137);
  auto* column = new QVBoxLayout(panLeftBottom);
  column->setContentsMargins(2, 2, 2, 2);

  panLeft = new QWidget(panLeftBottom);
  panLeft->setObjectName("panLeft");
  auto* grid = new QGridLayout(panLeft);
  grid->setContentsMargins(0, 0, 0, 0);
  int row = 0;
  for (auto [unit, value, name] : {std::tuple{&lblL1Unit, &lblL1Value, "L1"}, {&lblL2Unit, &lblL2Value, "L2"},
                                   {&lblDLUnit, &lblDLValue, "DL"}, {&lblDBUnit, &lblDBValue, "DB"},
                                   {&lblDBLUnit, &lblDBLValue, "DBL"}}) {
    *unit = new QLabel(panLeft);
    (*unit)->setObjectName(QString("lbl%1Unit").arg(name));
    *value = new QLabel(panLeft);
    (*value)->setObjectName(QString("lbl%1Value").arg(name));
    (*value)->setAlignment(Qt::AlignRight);
    grid->addWidget(*unit, row, 0);
    grid->addWidget(*value, row, 1);
    ++row;
  }
  panLeft->setVisible(false);  // shown with the first trace window
  column->addWidget(panLeft);

  lblTrcListCaption = new QLabel(panLeftBottom);
  lblTrcListCaption->setObjectName("lblTrcListCaption");
  column->addWidget(lblTrcListCaption);
  lbxTrcList = new QListWidget(panLeftBottom);
  lbxTrcList->setObjectName("lbxTrcList");
  lbxTrcList->setItemDelegate(new TTraceListDelegate(lbxTrcList));
  lbxTrcList->setUniformItemSizes(true);
  lbxTrcList->installEventFilter(this);
  connect(lbxTrcList, &QListWidget::itemDoubleClicked, this, [this] { lbxTrcListDblClick(); });
  column->addWidget(lbxTrcList, 1);
  OverviewBox = new TOverviewBox(panLeftBottom);
  OverviewBox->setObjectName("OverviewBox");
  OverviewBox->setMinimumHeight(90);
  column->addWidget(OverviewBox);
  FOverview = std::make_unique<TTrcOverview>();
  FOverview->SetTarget(OverviewBox->Canvas(), OverviewBox->ClientRect());
  OverviewBox->OnResized = [this] { OverviewBoxResized(); };
  OverviewBox->OnMouseDown = [this](double x, double y, bool pressed) { OverviewBoxMouse(x, y, pressed); };
  OverviewBox->OnMouseUp = [this] { FOverviewDrag = 0; };

  auto* dock = new QToolBar("panLeftBottom", this);
  dock->setObjectName("panLeftBottomBar");
  dock->setMovable(false);
  dock->addWidget(panLeftBottom);
  addToolBar(Qt::LeftToolBarArea, dock);
}

void TfrmMain::BuildStatusBar() {
  lblStatusText = new QLabel(this);
  lblStatusText->setObjectName("lblStatusText");
  lblStatusText->setFixedWidth(300);
  FStatusImage = new QLabel(this);
  FStatusImage->setObjectName("FStatusImage");
  FStatusImage->setFixedWidth(21);
  FStatusImage->setAlignment(Qt::AlignCenter);
  FStatusImage->setPixmap(QPixmap::fromImage(FImages->Image(kStatusLampImage)));
  QSizePolicy keepImage = FStatusImage->sizePolicy();
  keepImage.setRetainSizeWhenHidden(true);
  FStatusImage->setSizePolicy(keepImage);
  FStatusImage->setVisible(false);  // shown by the measurement while it runs
  FProgressBar = new TQProgressBar(this);
  FProgressBar->setObjectName("FProgressBar");
  FProgressBar->setFixedWidth(75);
  FProgressBar->SetMin(0);
  FProgressBar->SetMax(100);
  FProgressBar->SetPosition(10);
  FProgressBar->SetShowText(false);
  QSizePolicy keep = FProgressBar->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  FProgressBar->setSizePolicy(keep);
  FProgressBar->setVisible(false);
  lblHint = new QLabel(this);
  lblHint->setObjectName("lblHint");
  lblHint->setMinimumWidth(50);
  statusBar()->addWidget(lblStatusText);
  statusBar()->addWidget(FStatusImage);
  statusBar()->addWidget(FProgressBar);
  statusBar()->addWidget(lblHint, 1);
}

// quorvex.ini: log level, modules, utility menu, language, export flag.
void TfrmMain::ReadProgramSettings() {
  const std::string path = FolderFile(FFolder, "quorvex.ini");
  TIni ini(path.c_str());
  ini.Load();
  FFirstActivation = 1;
  g_Log->SetLevel(ini.ReadInteger("common", "loglevel", 0));
  // The USB ids of the instruments' pipe devices, for every device list made from now on.
  SetDefaultUsbPipeIds(TVirtualComDeviceList::ReadPipeIds(ini));

  TString autoName = ini.ReadString("modules", "auto", "");
  if (!g_Modules->Dll()->LoadAutoModule(autoName.c_str())) {
    FDeviceConnected = 0;
    FConnectionTried = 1;
    FFirstActivation = 0;
  }
  // The information module is optional: without a name there is nothing to load (and no box).
  TString infoName = ini.ReadString("modules", "info", "");
  if (infoName.Length() > 0) g_Modules->Dll()->LoadInfoModule(infoName.c_str());
  // The file formats of [ext]; the open and save dialogs are run by the file layer.
  FOpenDialog = std::make_unique<TQtOpenDialog>(this);
  FOpenDialog->SetButton(MakePreviewButtonGlyph(), true);
  FSaveDialog = std::make_unique<TQtFileDialog>(this, true);
  g_Modules->Files()->LoadFormats(FOpenDialog.get(), FSaveDialog.get());
  g_Modules->Util()->BuildMenu(Menu("mnUtil"), ini);

  ApplyLanguage();
  ShowTraceMenus(0);
  FExcelExport = ini.ReadInteger("common", "excel", 0) != 0;
}

// --- language -------------------------------------------------------------------------

namespace {

// The built-in language's character set and font: the program's own look, with no language file
// or after one was refused.
void LoadDefaultLanguageFont(TStringResource& strings) {
  TIni defaults("");
  defaults.AddKey("", "charset", "1251");
  defaults.AddKey("", "fontname", "MS Sans Serif");
  strings.LoadFromIni(defaults);
}

}  // namespace

// A box at the start comes up before the main window is shown: it stands on its own then. Owned
// by the window, it would make the window's native window before the placement is restored, and
// the window manager would take that placement as the client area's instead of the frame's.
QWidget* TfrmMain::BoxOwner() { return isVisible() ? this : nullptr; }

void TfrmMain::LoadLanguage() {
  TStringResource& strings = *g_StringResource;
  strings.Clear();
  LoadBuiltInTexts(strings);
  const TString& language = FPreferences.LanguageFile;
  strings.FileName = language;
  if (language.Length() == 0) {
    LoadDefaultLanguageFont(strings);
    return;
  }
  if (language.c_str()[0] == '!') {
    const char* name = language.c_str() + 1;
    if (strings.LoadFromResource(nullptr, name, "RESLANG") != 0) {
      TPrompter::Error(BoxOwner(), "Error loading resource file", QString::fromLocal8Bit(language.c_str()));
      if (g_Log) g_Log->Error('R', "Error loading resource:", language.c_str());
      strings.FileName = "";
      LoadDefaultLanguageFont(strings);
    }
    return;
  }
  // Language files lie in the program folder: a name that leads elsewhere is not loaded.
  const bool inFolder = TTrcPreferences::IsLanguageFileName(language);
  const std::string path = inFolder ? FolderFile(FFolder, std::string(language.c_str()) + ".lng") : language.c_str();
  strings.FileName = inFolder ? path.c_str() : "";
  if (!inFolder || strings.LoadFromFile() != 0) {
    TPrompter::Error(BoxOwner(), "Error loading resource file", QString::fromStdString(path));
    if (g_Log) g_Log->Error('R', "Error loading resource file:", path.c_str());
    strings.FileName = "";
    LoadDefaultLanguageFont(strings);
  }
}

void TfrmMain::ApplyLanguage() {
  TStringResource& strings = *g_StringResource;
  ApplyLanguageFont(this, strings, "Quorvex");
  LoadLanguage();
  // Used as a printf format: a language text with other conversions is not taken.
  FMeasNameFormat = LanguageFormat(2520, "meas%02d.sor");
  // The help file: the program folder and the language's name for it (none in English). A
  // name written with backslash separators names the same file here.
  FHelpFile = QString::fromStdString(FFolder) + "/" + Text(5, "").replace('\\', '/');
  QFont font = this->font();
  font.setFamily(LanguageToQt(strings, strings.GetFontName()));
  setFont(font);
  setProperty("charset", TStringResource::CharsetNumber(strings.GetCharset()));
  UpdateDevicePanel(0);  // the device panel's texts are language texts too

  LocalizeCaption(lblTrcListCaption, strings, 2510);
  for (const TMainMenuDef& def : MainMenuTable()) LocalizeCaption(Menu(def.name), strings, def.captionId);
  LocalizeCaption(Menu("mnZoomXSelect"), strings, 4620);
  LocalizeCaption(Menu("mnZoomYSelect"), strings, 4630);
  LocalizeCaption(Menu("mnBatchAddMode"), strings, 32001);
  FreeCommandKeysFromMnemonics(menuBar(), actions());
  for (const TMainActionDef& def : MainActionTable()) {
    QAction* action = Action(def.name);
    if (def.captionId) LocalizeCaption(action, strings, def.captionId);
    if (def.hintId) LocalizeHint(action, strings, def.hintId);
  }
  // The measurement tool buttons show the texts of the measurements they stand for.
  for (auto [proxy, source] : {std::pair{"actMeasProxy1", "actMeasAverStart"}, {"actMeasProxy2", "actMeasFastStart"}}) {
    Action(proxy)->setText(Action(source)->text());
    Action(proxy)->setToolTip(Action(source)->toolTip());
    Action(proxy)->setStatusTip(Action(source)->statusTip());
  }
  ShowTraceMenus(Menu("mnWindow")->menuAction()->isVisible() ? 1 : 0);
  g_Modules->UpdateCaptions();
  for (TfrmChild* child : TraceWindows()) child->LocalizeCaptions();
  if (FEventsTable) FEventsTable->LocalizeCaptions();
  if (FProgress) FProgress->Localize();
  if (FPowerWindow) FPowerWindow->Localize();
  g_Modules->Files()->BuildFilters();  // the filters' texts are language texts
  if (g_LenUnit) g_LenUnit->LoadNames();
  UpdateRegimeLabels(0);
}

void TfrmMain::UpdateRegimeLabels(int regime) {
  if (!g_LenUnit || !g_StringResource) return;
  TStringResource& strings = *g_StringResource;
  const QString unit = LanguageToQt(g_LenUnit->GetName());
  const QString dB = LanguageToQt(g_LenUnit->GetDbName());
  auto set = [&strings](QLabel* label, const QString& text) { ApplyLanguageFont(label, strings, text); };
  switch (regime) {
    case 0:
      g_LenUnit->SetType(static_cast<uint8_t>(FPreferences.DistanceUnit));
      set(lblL1Unit, "L, " + LanguageToQt(g_LenUnit->GetName()));
      set(lblL2Unit, "R, " + LanguageToQt(g_LenUnit->GetName()));
      set(lblDLUnit, "R - L, " + LanguageToQt(g_LenUnit->GetName()));
      // Every trace window shows its readouts in the unit; the first also relabels the panel
      // for its plot regime. A plot without a regime (0) would call back here without end:
      // the guard lets that call through once only.
      if (!FRegimeLabelsBusy) {
        FRegimeLabelsBusy = true;
        const std::vector<TfrmChild*> windows = TraceWindows();
        for (size_t i = 0; i < windows.size(); ++i) windows[i]->UpdateReadouts(i == 0);
        FRegimeLabelsBusy = false;
      }
      if (FEventsTable) FEventsTable->UpdateUnitLabels();
      break;
    case 1:
    case 2:
      set(lblDBUnit, dB);
      set(lblDBLUnit, dB + "/" + LanguageToQt(g_LenUnit->GetNameOf(0)));
      break;
    case 3:
      set(lblDBUnit, "Spl, " + dB);
      set(lblDBLUnit, "Spl, " + unit);
      break;
    case 4:
      set(lblDBUnit, "Refl, " + dB);
      set(lblDBLUnit, "Refl, " + unit);
      break;
    case 5:
      set(lblDBUnit, "DZ, " + dB);
      set(lblDBLUnit, "DZ, " + unit);
      break;
    case 6:
      set(lblDBUnit, dB);
      set(lblDBLUnit, "ORL, " + dB);
      break;
    default:
      break;
  }
}

// --- menus and actions ----------------------------------------------------------------

void TfrmMain::ShowTraceMenus(int on) {
  ToolBar->setVisible(on != 0);
  ToolBarZoom->setVisible(on != 0);
  ToolBarSmall->setVisible(on == 0);
  for (const char* name : {"mnMode", "mnCmp", "mnZoom", "mnWindow"}) Menu(name)->menuAction()->setVisible(on != 0);
}

void TfrmMain::UpdateActions() {
  if (FCommandsOff) return;  // they stay off until the comment is left
  for (const TMainActionDef& def : MainActionTable()) {
    QAction* action = Action(def.name);
    switch (def.kind) {
      case TActionKind::Proxy: ChildActionProxyUpdate(action); break;
      case TActionKind::ProxyNoUpdate: break;
      case TActionKind::Own: break;
      case TActionKind::Disabled: action->setEnabled(false); break;
    }
  }
  for (int i = 1; i <= 5; ++i) {
    actZoomXSelectUpdate(Action(("actZoomXSelect" + std::to_string(i)).c_str()));
    actZoomYSelectUpdate(Action(("actZoomYSelect" + std::to_string(i)).c_str()));
  }
  for (const char* name : {"actBatchPreview", "actBatchPrint", "actBatchAddAll", "actBatchSaveRTF"})
    actBatchUpdate(Action(name));
  for (const char* name : {"actBatchAddMode1", "actBatchAddMode2", "actBatchAddMode3", "actBatchFormShow"})
    actBatchAddModeUpdate(Action(name));
  for (const char* name : {"actMeasProxy1", "actMeasProxy2"}) MeasProxyUpdate(Action(name));
}

void TfrmMain::SetCommandsOff(bool off) {
  if (off == FCommandsOff) return;
  FCommandsOff = off;
  if (off) {
    // Every enabled command goes off, its key with it (the events table is a tool window of
    // this one, so the keys of this window's commands would otherwise still act).
    FOffCommands.clear();
    for (auto& [name, action] : FActions)
      if (action->isEnabled()) {
        FOffCommands.push_back(action);
        action->setEnabled(false);
      }
    return;
  }
  for (QAction* action : FOffCommands) action->setEnabled(true);
  FOffCommands.clear();
  UpdateActions();  // what changed meanwhile
}

TfrmChild* TfrmMain::CommandWindow() const {
  if (TraceWindowCount() == 0) return nullptr;
  if (TfrmChild* child = ActiveTraceWindow()) return child;
  return FActiveChild ? FActiveChild.data() : nullptr;
}

void TfrmMain::ChildActionProxyExecute(QAction* action) {
  TfrmChild* child = CommandWindow();
  if (!child) return;
  try {
    child->ExecuteCommand(action);
  } catch (...) {
    // A failed command is abandoned; the window stays as the command left it.
  }
}

void TfrmMain::ChildActionProxyUpdate(QAction* action) {
  TfrmChild* child = CommandWindow();
  if (!child) {
    action->setEnabled(false);
    return;
  }
  try {
    child->UpdateCommand(action);
  } catch (...) {
  }
}

void TfrmMain::ExecuteOwnAction(QAction* action) {
  const std::string name = action->objectName().toStdString();
  auto starts = [&name](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  if (name == "actFileExit") {
    close();
  } else if (name == "actFileOpen") {
    FileOpen();
  } else if (name == "actFileCreate") {
    FileCreate();
  } else if (name == "actFilePrintSetup") {
    FilePrintSetup();
  } else if (starts("actWindow")) {
    Window(action);
  } else if (starts("actZoomXSelect")) {
    actZoomXSelectExecute(action);
  } else if (starts("actZoomYSelect")) {
    actZoomYSelectExecute(action);
  } else if (name == "actHelpHelp") {
    HelpExecute();
  } else if (name == "actHelpAbout") {
    HelpAbout();
  } else if (name == "actSetupPreferences") {
    SetupPreferences();
  } else if (name == "actSetupColors") {
    SetupColors();
  } else if (starts("actBatchAddMode")) {
    actBatchAddModeExecute(action);
  } else if (starts("actBatch")) {
    actBatchExecute(action);
  } else if (ExecuteMeasAction(action)) {
  } else if (name == "actCmpTrcListUp" || name == "actCmpTrcListDown") {
    CmpTrcListUpDown(action);
  }
}

void TfrmMain::ShowHint(const QString& hint) { lblHint->setText(hint); }

void TfrmMain::ActivateTraceBox(int active) {
  if (TfrmChild* child = ActiveTraceWindow()) child->TrcBox->Activate(active != 0);
}

QAction* TfrmMain::Action(const char* name) const {
  auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

QMenu* TfrmMain::Menu(const char* name) const {
  auto it = FMenus.find(name);
  return it == FMenus.end() ? nullptr : it->second;
}

int TfrmMain::TraceWindowCount() const { return static_cast<int>(mdiArea->subWindowList().size()); }

bool TfrmMain::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

// --- first activation -----------------------------------------------------------------

void TfrmMain::setVisible(bool visible) {
  // The stored placement is given before the window has its native window: the window manager
  // then puts the frame where it says (the left and top are the frame's) from the start,
  // instead of placing the window itself and seeing it moved afterwards.
  if (visible && FFirstActivation == 1 && FPreferences.KeepPosSize && !FPlacementRestored) RestorePlacement();
  QMainWindow::setVisible(visible);
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FFirstActivation == 1) {
    QTimer::singleShot(0, this, &TfrmMain::FormActivate);
  } else if (!FAutoEnded && IsUnattendedRun(FCommandLine)) {
    // Without the analysis module the start-up actions are skipped, the automatic measurement
    // among them: the unattended run has failed, and must end rather than wait for nobody.
    if (g_Log) g_Log->Error('M', "automatic measurement failed:", "no analysis module");
    FinishAutoRun(false);
  }
}

void TfrmMain::FormActivate() {
  if (FFirstActivation != 1) return;
  FFirstActivation = 0;  // runs once, even when a step below shows a box
  for (const std::string& token : FCommandLine) ApplyStartToken(token);

  if (FPreferences.KeepPosSize && !FPlacementRestored) RestorePlacement();
  if (FPreferences.KeepWorkDir && FPreferences.WorkDir.Length() > 0)
    QDir::setCurrent(QString::fromLocal8Bit(FPreferences.WorkDir.c_str()));
  if (FPreferences.RegExtOnStart) g_Modules->RegisterFileTypes();
  g_Modules->Files()->SetSaveAsExSetup(FPreferences.SaveAsExSetupFile.c_str());
  setAcceptDrops(FPreferences.EnableFilesDrop != 0);

  if (FArgs.FAutoRun) {
    // Nothing may wait for a person on this road: every box is answered and logged.
    InstallUnattendedPrompter();
    showMinimized();
  }
  FConnectionTried = 0;
  if (FPreferences.CheckDevice || FArgs.FAutoRun) {
    ConnectDevice();
    FConnectionTried = 1;
  }
  if (FArgs.FAutoRun) StartAutoMeasurement();
  UpdateDevicePanel(0);
}

void TfrmMain::ApplyStartToken(const std::string& token) {
  switch (FArgs.Take(token)) {
    case TStartEffect::PortName:
      WriteHardwareSetting("port_name", FArgs.FPortName);
      FPreferences.CheckDevice = 1;
      break;
    case TStartEffect::PortSpeed:
      WriteHardwareSetting("port_speed", FArgs.FPortSpeed);
      break;
    case TStartEffect::Title:
      setWindowTitle(QString("OTDR %1").arg(QString::fromLocal8Bit(FArgs.FTitle.c_str())));
      break;
    case TStartEffect::OpenFile:
      OpenFile(QString::fromLocal8Bit(token.c_str()));
      break;
    case TStartEffect::None:
    case TStartEffect::SValue:
    case TStartEffect::AutoRun:
      break;
  }
}

void TfrmMain::WriteHardwareSetting(const char* key, const std::string& value) {
  TIni ini(FolderFile(FFolder, "quorvex.ini").c_str());
  ini.Load();
  ini.WriteString("hardware", "port_type", kCommandLinePortType);
  ini.WriteString("hardware", key, value.c_str());
  // Any failed write is reported (the value still holds for this run), not only a refused one.
  if (ini.Save() != 0)
    ShowLanguageError(this, 3103, "Error writing file: no write permissions.", Text(3001, "Error!"));
}

// --- placement ------------------------------------------------------------------------

namespace {

// A placement's left and top are those of the window's frame, as the window manager draws it,
// so that (0, 0) keeps the title bar on the screen; its width and height are the window's own.
void PlaceWindow(QWidget* window, const int32_t* placement) {
  if (placement[0]) {
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
  } else if (placement[3] > 0 && placement[4] > 0) {
    window->resize(placement[3], placement[4]);
    window->move(placement[1], placement[2]);
  }
}

void ReadPlacement(const QWidget* window, int32_t* placement) {
  placement[0] = window->isMaximized() ? 1 : 0;
  if (placement[0]) return;  // the normal placement stays for the next restore
  placement[1] = window->pos().x();
  placement[2] = window->pos().y();
  placement[3] = window->width();
  placement[4] = window->height();
}

}  // namespace

// The events window is found by its name, however it is built (a tool window or a dock).
QWidget* TfrmMain::EventsWindow() const { return findChild<QWidget*>("frmEventsTable"); }

void TfrmMain::RestorePlacement() {
  FPlacementRestored = true;
  PlaceWindow(this, FPreferences.WPS);
  if (QWidget* events = EventsWindow()) {
    // A hidden events window keeps its placement: a maximized one is not shown by restoring it.
    if (FPreferences.EPS[0] && events->isHidden())
      events->setWindowState(events->windowState() | Qt::WindowMaximized);
    else
      PlaceWindow(events, FPreferences.EPS);
    ReadPlacement(events, FPreferences.EPS);  // where it really went (the screen may clip it)
  }
}

void TfrmMain::StorePlacement() {
  ReadPlacement(this, FPreferences.WPS);
  if (QWidget* events = EventsWindow()) ReadPlacement(events, FPreferences.EPS);
}

// --- files ----------------------------------------------------------------------------

void TfrmMain::OpenFile(const QString& name) {
  QString file = name;
  // A name in quotes loses them; a lone quote is part of the name.
  if (file.size() >= 2 && file.startsWith('"') && file.endsWith('"')) file = file.mid(1, file.size() - 2);
  // A relative name is taken from the folder the program was started in, and kept whole:
  // the working folder of the preferences replaces it afterwards, and saving must still
  // write the file where it was opened.
  if (!file.isEmpty() && QDir::isRelativePath(file)) file = QDir::cleanPath(QDir::current().absoluteFilePath(file));
  FOpenedFiles.push_back(file);
  auto trc = std::make_unique<TTrc>(file.toLocal8Bit().constData());
  if (!g_Modules->Files()->LoadTrace(trc.get())) return;  // the file layer has shown why
  const QStringList linked = LinkedFiles(*trc, file);
  TfrmChild* child = NewTraceWindow(file);
  child->AddTrace(trc.release(), true);
  // The linked set opens in the same window, after one question.
  if (!linked.isEmpty() &&
      TPrompter::Question(this, Text(3607, "Open with linked files"), file)) {
    for (const QString& name : linked) {
      auto other = std::make_unique<TTrc>(name.toLocal8Bit().constData());
      // A linked file that cannot be read is left out without a box.
      if (g_Modules->Files()->LoadTrace(other.get(), false)) child->AddTrace(other.release(), true);
    }
  }
  child->FitView(true);
  child->parentWidget()->show();
}

QStringList TfrmMain::LinkedFiles(const TTrc& trc, const QString& file) {
  QStringList found;
  const TSorBlockXKMParameters& x = *trc.Data->XKMParams;
  const QDir folder = QFileInfo(file).absoluteDir();
  for (size_t i = 0; i < x.names.size(); ++i) {
    // The UTF-16 twin names the file whatever code page the 8-bit one was written in.
    const QString name = i < x.wnames.size() && x.wnames[i].Length() > 0
                             ? QString::fromUtf16(x.wnames[i].c_str(), x.wnames[i].Length())
                             : QString::fromLocal8Bit(x.names[i].c_str());
    if (name.size() <= 4) continue;  // too short to name a trace file
    // Beside the opened file first (the set may have moved), then as stored. A stored name
    // may come from another system: both separators count.
    QString part = name;
    part.replace('\\', '/');
    const QString beside = folder.filePath(QFileInfo(part).fileName());
    if (QFileInfo(beside).isFile())
      found.append(beside);
    else if (QFileInfo(name).isFile())
      found.append(name);
  }
  return found;
}

void TfrmMain::FileOpen() {
  ActivateTraceBox(0);
  std::string name;
  if (g_Modules->Files()->ExecuteOpen(name) && !name.empty()) OpenFile(QString::fromLocal8Bit(name.c_str()));
  ActivateTraceBox(1);
}

TfrmChild* TfrmMain::NewTraceWindow(const QString& name) {
  const bool first = TraceWindowCount() == 0;
  if (first) {
    panLeft->setVisible(true);
    ShowTraceMenus(1);
    // The tool bars take their room now: the area's size below is the one the window gets.
    if (isVisible()) layout()->activate();
  }
  auto* child = new TfrmChild(*this);
  child->setWindowTitle(QFileInfo(name).fileName());
  // The frame is sized before the area places it: left alone, the area gives it the small
  // size of the child's layout, not the window's own client size.
  auto* sub = new QMdiSubWindow(mdiArea->viewport());
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWidget(child);
  FitTraceWindow(sub, QPoint(0, 0));
  mdiArea->addSubWindow(sub);
  if (first && FPreferences.MaximizeNew) sub->showMaximized();
  return child;
}

void TfrmMain::FitTraceWindow(QMdiSubWindow* sub, QPoint at) {
  QSize size = QSize(TfrmChild::kClientWidth, TfrmChild::kClientHeight).grownBy(sub->contentsMargins());
  // Inside a shown area the window stays within reach: from at to the area's far edges.
  if (mdiArea->isVisible()) size = size.boundedTo(mdiArea->viewport()->size() - QSize(at.x(), at.y()));
  sub->resize(size.expandedTo(sub->minimumSizeHint()));
}

std::vector<TfrmChild*> TfrmMain::TraceWindows() const {
  std::vector<TfrmChild*> windows;
  for (QMdiSubWindow* sub : mdiArea->subWindowList())
    if (auto* child = qobject_cast<TfrmChild*>(sub->widget())) windows.push_back(child);
  return windows;
}

TfrmChild* TfrmMain::ActiveTraceWindow() const {
  QMdiSubWindow* sub = mdiArea->currentSubWindow();
  return sub ? qobject_cast<TfrmChild*>(sub->widget()) : nullptr;
}

void TfrmMain::SubWindowActivated(QMdiSubWindow* window) {
  // Null when the main window itself loses the focus: the active trace window stays.
  if (!window) return;
  auto* child = qobject_cast<TfrmChild*>(window->widget());
  if (!child || child == FActiveChild) return;
  if (FActiveChild) {
    FPreviousChild = FActiveChild;
    FActiveChild->FormDeactivate();
  }
  FActiveChild = child;
  child->FormActivate();
}

void TfrmMain::DropFiles(const QStringList& names) {
  for (const QString& name : names) OpenFile(name);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (acceptDrops() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names.append(url.toLocalFile());
  DropFiles(names);
  event->acceptProposedAction();
}

// --- instrument -----------------------------------------------------------------------

void TfrmMain::StartAutoMeasurement() {
  // The averaged measurement starts here once the instrument exists; without an instrument
  // the unattended run has failed.
  if (!FDeviceConnected) {
    if (g_Log) g_Log->Error('M', "automatic measurement failed:", "no instrument connected");
    FinishAutoRun(false);
    return;
  }
  MeasStart(Action("actMeasAverStart"));
}

void TfrmMain::FinishAutoRun(bool succeeded) {
  // Ends without the close sequence's saving: neither preferences nor placement are
  // written; the objects are still freed in order when the window goes. The end is the
  // window's own: a window gone before it comes takes it along, so that it never ends a
  // loop of a later window.
  FAutoEnded = true;
  QTimer::singleShot(0, this, [succeeded] { QCoreApplication::exit(succeeded ? 0 : 1); });
}

// --- closing --------------------------------------------------------------------------

bool TfrmMain::FormCloseQuery() {
  // Every trace window is asked before any closes, so that "No to all" holds for the rest
  // of the run and a cancel keeps every window.
  const std::vector<TfrmChild*> windows = TraceWindows();
  for (TfrmChild* child : windows) {
    bool canClose = true;
    child->FormCloseQuery(canClose);
    if (!canClose) {
      FNoSaveQuestions = 0;
      return false;
    }
  }
  if (FPreferences.ConfirmExit && !TPrompter::Question(this, Text(3501, "Exit program?"), "?")) {
    FNoSaveQuestions = 0;
    return false;
  }
  if (FEventsTable) FEventsTable->hide();
  // All agreed: close them without asking again.
  for (TfrmChild* child : windows) {
    child->FormClose();
    delete child->parentWidget();
  }
  FNoSaveQuestions = 0;
  return true;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (FClosed || FAutoEnded) return;
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TfrmMain::FormClose() {
  if (FClosed) return;
  FClosed = true;
  FIdleTimer->stop();
  // The power monitor stops, and a running pass ends before its window goes.
  StopDeviceActivity();
  // Trace windows still open (an unattended end, a window destroyed without closing) go
  // first, while everything they reach is still there.
  disconnect(mdiArea, &QMdiArea::subWindowActivated, this, &TfrmMain::SubWindowActivated);
  for (TfrmChild* child : TraceWindows()) {
    child->FormClose();
    delete child->parentWidget();
  }
  if (!FAutoEnded) {
    if (FPreferences.KeepPosSize && !FArgs.FAutoRun) StorePlacement();
    if (FPreferences.KeepWorkDir) FPreferences.WorkDir = QDir::currentPath().toLocal8Bit().constData();
    // Only a refused existing file is reported here: a program folder closed to the user
    // (no trc_user.ini can be made there) closes silently.
    FPreferences.Save(FolderFile(FFolder, "trc_user.ini").c_str(), TSettingsReport::Denied);
  }
  delete FEventsTable;
  FEventsTable = nullptr;
  FPrint.reset();
  // The batch entries go while the analysis module that made their events is loaded.
  FBatchList.reset();
  BindBatchAnalysis(nullptr);

  // The instrument goes while its modules are still loaded (its port is their code).
  ReleaseMeasurement();
  delete FThresholds;
  FThresholds = nullptr;
  delete g_LenUnit;
  g_LenUnit = nullptr;
  // The modules go first: one may still write to the log while it is unloaded.
  delete g_Modules;
  g_Modules = nullptr;
  delete g_Log;
  g_Log = nullptr;
  delete FCopyBuffer;
  FCopyBuffer = nullptr;
  delete FTemplate;
  FTemplate = nullptr;
  delete g_StringResource;
  g_StringResource = nullptr;
}

// --- what the trace windows ask of the main window ------------------------------------

TTrcOverview* TfrmMain::Overview() { return FOverview.get(); }

void TfrmMain::OverviewBoxResized() {
  if (!FOverview) return;
  FOverview->SetTarget(OverviewBox->Canvas(), OverviewBox->ClientRect());
  FOverview->Cursor1 = FOverview->Cursor2 = -1;  // the new picture holds no cursor lines
  // Without trace windows the strip stays empty, also while the last one is going (the tool
  // bars it takes away resize the strip).
  if (panLeft->isHidden()) return;
  if (TfrmChild* child = FActiveChild ? FActiveChild.data() : ActiveTraceWindow()) child->UpdateOverview();
}

void TfrmMain::OverviewBoxMouse(double xFraction, double yFraction, bool pressed) {
  TfrmChild* child = ActiveTraceWindow();
  if (!child) return;
  if (pressed) FOverviewDrag = 1;
  if (FOverviewDrag) child->TrcBox->SetViewCenter(xFraction, yFraction);
}

TImageList* TfrmMain::EventImages() { return FImages.get(); }

TTraceFiles& TfrmMain::Files() { return *FTraceFiles; }

bool TfrmMain::IsActive(const TfrmChild* window) const {
  return window && (window == FActiveChild || window == ActiveTraceWindow());
}

TfrmChild* TfrmMain::PreviousChild(const TfrmChild* window) {
  if (FPreviousChild && FPreviousChild != window) return FPreviousChild;
  return nullptr;
}

QLabel* TfrmMain::ReadoutLabel(TReadout which) const {
  switch (which) {
    case TReadout::L1: return lblL1Value;
    case TReadout::L2: return lblL2Value;
    case TReadout::DL: return lblDLValue;
    case TReadout::DB: return lblDBValue;
    case TReadout::DBL: return lblDBLValue;
  }
  return lblL1Value;
}

void TfrmMain::SetReadout(TReadout which, const QString& text) { ReadoutLabel(which)->setText(text); }

QString TfrmMain::Readout(TReadout which) const { return ReadoutLabel(which)->text(); }

void TfrmMain::FillTraceList(int active, const std::vector<TTraceListItem>& items) {
  lbxTrcList->clear();
  // The active trace is marked by the drawing ("^"); the selection only starts there.
  lbxTrcList->setProperty(TTraceListDelegate::kActiveProperty, active);
  for (const TTraceListItem& item : items) {
    auto* line = new QListWidgetItem(item.Name, lbxTrcList);
    // The colour is 0x00BBGGRR.
    line->setData(TTraceListDelegate::kColourRole,
                  QColor(item.Color & 0xFF, (item.Color >> 8) & 0xFF, (item.Color >> 16) & 0xFF));
  }
  if (active >= 0 && active < lbxTrcList->count()) lbxTrcList->setCurrentRow(active);
}

void TfrmMain::OverviewChanged() { OverviewBox->update(); }

void TfrmMain::LastChildClosed() {
  panLeft->setVisible(false);
  OverviewBox->Clear();
  FOverview->Cursor1 = FOverview->Cursor2 = -1;
  lbxTrcList->clear();
  ShowTraceMenus(0);
}

bool TfrmMain::EventsTableVisible() const { return FEventsTable && FEventsTable->isVisible(); }

void TfrmMain::EventsTableShowTrace(TfrmChild* window, TTrc* trc) {
  if (FEventsTable) FEventsTable->ShowTrace(trc, window);
}

void TfrmMain::EventsTableSelect(bool keyEvents, int row) {
  if (FEventsTable) FEventsTable->SelectEvent(keyEvents, row);
}

void TfrmMain::EventsTableMarkerMoved(TMarker* marker) {
  if (FEventsTable && marker) FEventsTable->MarkerMoved(marker->Index);
}

void TfrmMain::EventsTableRelease(TfrmChild* window) {
  if (FEventsTable) FEventsTable->Release(window);
}

void TfrmMain::EventsTableHide() {
  if (FEventsTable) FEventsTable->hide();
}

TCloseAnswer TfrmMain::AskCloseConfirm(const QString& caption, const QString& text) {
  // A user gets the program's own close question; a prompter put in place of the message
  // boxes (a test's, an unattended run's) answers it as it answers every other box.
  if (!dynamic_cast<TMessageBoxPrompter*>(&TPrompter::Current())) {
    switch (TPrompter::QuestionNoToAll(this, text, caption)) {
      case TPromptAnswer::Yes: return TCloseAnswer::Yes;
      case TPromptAnswer::No: return TCloseAnswer::No;
      case TPromptAnswer::NoToAll: return TCloseAnswer::NoToAll;
      default: return TCloseAnswer::Cancel;
    }
  }
  FCloseConfirm->SetTexts(caption, text);
  switch (FCloseConfirm->exec()) {
    case TfrmCloseConfirm::mrYes: return TCloseAnswer::Yes;
    case TfrmCloseConfirm::mrNo: return TCloseAnswer::No;
    case TfrmCloseConfirm::mrNoToAll: return TCloseAnswer::NoToAll;
    default: return TCloseAnswer::Cancel;
  }
}

void TfrmMain::AddToBatch(TTrc* trc, const std::vector<std::string>* texts) {
  if (!trc || !FBatchList) return;
  // The entry holds its own copy, analysed on its own: later edits of the window leave it as
  // it was added.
  auto entry = std::make_unique<TBatchData>();
  entry->SetTrace(*trc, false);
  AutoAnalyse(entry->Trace->Data);
  entry->SetFields(texts);
  FBatchList->Add(entry.release());
}

bool TfrmMain::AskFibreData(QWidget* owner, TTrc* trace, const std::function<int(QDialog&)>& show,
                            std::vector<std::string>& texts) {
  return ::AskFibreData(owner, trace, show, texts);
}

int TfrmMain::InstrumentServiceValue(int code, int& value) {
  return FDevice ? FDevice->ServiceFunction(static_cast<std::uint8_t>(code), &value, nullptr) : 0;
}

int TfrmMain::InstrumentService(int code) {
  int value = 0;
  return InstrumentServiceValue(code, value);
}

// --- what the trace windows' commands reach ---------------------------------------------

// The information module edits the trace's identification (a non-zero answer: it changed).
int TfrmMain::TraceInfo(TTrc* trc) { return g_Modules && trc ? g_Modules->CallInfo(trc, 0) : 0; }

bool TfrmMain::AnalysisLoaded() const { return g_Modules && g_Modules->Dll()->FAutoService; }

int TfrmMain::AutoAnalyse(TSorData* data) {
  if (!g_Modules || !data) return 0;
  TAutoData request;
  request.trace = data;
  request.th = nullptr;
  return g_Modules->CallAuto(2, &request, 0);
}

int TfrmMain::PrintTraces(TTrcList* list, TRect* valueRect, int mode, TRect* viewRect) {
  if (!FPrint) {
    FPrint = std::make_unique<TModulePrint>();
    FPrint->Preferences = &FPreferences;
    FPrint->Colours = &FColors;
    FPrint->SetupFolder = FFolder;
  }
  FPrint->Printer = Printer();  // the printer set-up's choice, once there is one
  return FPrint->Print(list, valueRect, mode, viewRect);
}

int TfrmMain::TraceListSelection() const { return lbxTrcList->currentRow(); }

void TfrmMain::EventsTableShow() {
  if (FEventsTable) FEventsTable->ShowActive();
}

// The table itself is the active window (a tool window may count as active with its owner).
bool TfrmMain::EventsTableIsActiveForm() const {
  return FEventsTable && QApplication::activeWindow() == FEventsTable;
}

TTraceWindowsLink* TfrmMain::WindowsLink() {
  if (!FWindowsLink) FWindowsLink = std::make_unique<TMainWindowsLink>(*this);
  return FWindowsLink.get();
}
