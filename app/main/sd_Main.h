#pragma once
// The main window: the frame of every trace window. It owns the program-wide objects
// (language texts, log, distance unit, thresholds, plug-in manager, preferences, colours),
// carries every menu, tool bar and action of the program (the command code of each action
// in QAction::data()), runs the start-up actions at its first activation and the close
// sequence. The trace windows live in its QMdiArea.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QPoint>
#include <QSize>
#include <QUrl>

#include <functional>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/batch/Trcbatch.h"
#include "app/main/MainHooks.h"
#include "app/main/MainImages.h"
#include "app/main/TStartArguments.h"
#include "settings/TTraceColors.h"
#include "settings/TTrcPreferences.h"
#include "core/text/TString.h"
#include "instrument/measure/TMeasureHost.h"
#include "view/child/MainContext.h"

class QAction;
class QLabel;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QKeyEvent;
class QPrinter;
class TBatchDataList;
class TArrayParameters;
class TMeasure;
class TOTDR;
class TPowerMeasure;
class TfrmPowerMeas;
class TfrmProgress;
class TQProgressBar;
class QTimer;
class QToolBar;
class TTH;
class TTrc;
class TQtFileDialog;
class TQtOpenDialog;
class TMainTraceFiles;
class TModulePrint;
class TMainWindowsLink;
class TfrmEventsTable;
class TfrmCloseConfirm;
class TOverviewBox;
class TTrcOverview;

class TfrmMain : public QMainWindow, public MainContext, public TMeasureHost {
  Q_OBJECT
public:
  // folder: the program folder (settings, log, modules); tests give a fixture folder.
  explicit TfrmMain(const std::string& folder, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The command-line tokens after the program path, processed by the first activation.
  void SetCommandLine(const std::vector<std::string>& tokens) { FCommandLine = tokens; }
  // The start-up actions; runs once, when FFirstActivation is 1 (the first showing calls it).
  void FormActivate();
  // Whether closing may go on: the trace windows, then the exit question when set.
  bool FormCloseQuery();
  // Stores placement and preferences, then frees the program-wide objects.
  void FormClose();
  // Opens each dropped file, in order.
  void DropFiles(const QStringList& names);
  // Loads the language of the preferences and sets every caption and hint.
  void ApplyLanguage();
  // Trace-window state (1) or empty state (0) of menus and tool bars.
  void ShowTraceMenus(int on);
  // Unit labels of the left panel for a plot regime 0..6.
  void UpdateRegimeLabels(int regime);
  // Deactivates (0) or reactivates (1) the active trace window's plot around a modal window.
  void ActivateTraceBox(int active);
  // Runs every action's update rule (the idle-time updater calls it).
  void UpdateActions();
  // While a comment is typed in the events table every command of the window is off (its
  // key too); afterwards each is back as it was and the update rules run.
  void SetCommandsOff(bool off);
  // The actions of the trace windows' commands: forwarded to the active trace window. An
  // exception from the window abandons the command without a message. Without a trace window
  // the update disables the action and the execute does nothing.
  void ChildActionProxyExecute(QAction* action);
  void ChildActionProxyUpdate(QAction* action);

  // Reads a trace file through the file-format manager into a new trace window; a file that
  // cannot be read is reported by the file layer and opens nothing. Every name asked for is
  // recorded (see OpenedFiles).
  void OpenFile(const QString& name);
  // The linked files a trace names that exist: each looked for beside the opened file, then
  // under its stored name; names of four characters or fewer are skipped.
  static QStringList LinkedFiles(const TTrc& trc, const QString& file);
  // The open command: the file layer's open dialog with its trace preview, then OpenFile on
  // the choice.
  void FileOpen();
  // ---- the main window's own commands (MainCommands.cpp) ----
  // A new trace window holding one empty trace named "empty.sor".
  void FileCreate();
  // The printer set-up over the program's printer, which trace and batch printing then use.
  void FilePrintSetup();
  // The window menu by the action's code: 801 cascade, 802 tile, 803 arrange the minimised
  // windows, 804 the window list (nothing without a trace window).
  void Window(QAction* action);
  // The window menu's entries of the open trace windows (made when the menu opens).
  void FillWindowMenu();
  // Where `count` minimised windows of `icon` size go in an area: rows from the bottom-left
  // corner, left to right, as many to a row as fit (at least one).
  static std::vector<QPoint> IconPositions(int count, QSize icon, QSize area);
  // Where `count` tiled windows go in an area: ceil(sqrt(count)) columns, full rows from the top
  // and the rest in a last row sharing the width; each tile an equal share of the area but never
  // smaller than `minimum` (the tiles then run past the area, which scrolls to them).
  static std::vector<QRect> TileRects(int count, QSize area, QSize minimum);
  // Window > Tile: the trace windows that are not minimised, tiled over the area as it is.
  void TileTraceWindows();
  // F1: the help file the language names, at topic 460 with a trace window, else 50
  // (opened as <help file>#<topic>); nothing while the name has no file part.
  void HelpExecute();
  // The help page F1 would open now; empty when there is none.
  QUrl HelpUrl() const;
  // A topic of the help file (F1 of a window with a topic of its own).
  void OpenHelpTopic(int topic);
  void HelpAbout();
  // The preferences and colour dialogs over copies; OK applies the result to every window.
  void SetupPreferences();
  void SetupColors();
  // The zoom steps: the action's code is the step in percent.
  void actZoomXSelectExecute(QAction* action);
  void actZoomXSelectUpdate(QAction* action);
  void actZoomYSelectExecute(QAction* action);
  void actZoomYSelectUpdate(QAction* action);
  // Trace list: 510 one up, 511 one down (the selection only).
  void CmpTrcListUpDown(QAction* action);
  // The blank key and a double click choose the selected trace (command 508).
  bool lbxTrcListKeyPress(QKeyEvent* event);
  void lbxTrcListDblClick();
  // The batch commands (1100 preview, 1101 print, 1106 editor, 1107 add all, 1108 RTF) and
  // their enabling; the add modes 1103..1105.
  void actBatchExecute(QAction* action);
  void actBatchUpdate(QAction* action);
  void actBatchAddModeExecute(QAction* action);
  void actBatchAddModeUpdate(QAction* action);
  TBatchDataList* BatchList() const { return FBatchList.get(); }
  // The printer printing uses: the printer set-up's, once a set-up was confirmed; null: the
  // system's default printer.
  QPrinter* Printer() const { return FPrinterChosen ? FPrinter.get() : nullptr; }
  // What the own commands run instead of their modal windows (tests).
  TMainDialogHooks Hooks;

  // The open dialog (dlgOpen) and the save dialog (dlgSave) the file layer runs.
  TQtOpenDialog* OpenDialog() const { return FOpenDialog.get(); }
  TQtFileDialog* SaveDialog() const { return FSaveDialog.get(); }
  // A new trace window captioned with the file part of name, in the MDI area.
  TfrmChild* NewTraceWindow(const QString& name);
  // Sizes a trace window's frame to hold the window's own client size; in a shown area it
  // is held to the room from at (the frame's place) to the area's far edges.
  void FitTraceWindow(QMdiSubWindow* sub, QPoint at);
  // The trace windows, in the MDI area's order.
  std::vector<TfrmChild*> TraceWindows() const;
  TfrmChild* ActiveTraceWindow() const;
  // ---- measurement and device commands (MainMeasure.cpp) ----
  // A new instrument object and its connection; 1 when connected.
  int ConnectDevice();
  // Stops the power monitor and quick-stops a running measurement; 1.
  int StopDeviceActivity();
  void StopPowerMeter();
  // Starts a pass into the measuring window (sender: the averaged or the fast start).
  void MeasStart(QAction* sender);
  // Stop (the pass ends with its analysis and saving) and quick stop (it ends without).
  void MeasStop();
  void MeasStopQuick();
  // The measurement set-up window of the instrument's model family (connects first when no
  // connection was tried); on OK the device panel takes the new choice.
  void MeasSetup();
  // The port window, with the power monitor stopped while it is open.
  void SetupPort();
  // The tool-bar buttons that start or stop by the measurement state.
  void MeasProxy(QAction* sender);
  void MeasProxyUpdate(QAction* sender);
  void MeasStartUpdate();
  void MeasStopUpdate();
  // The device panel texts (mode 1 also renews the parameter tables).
  void UpdateDevicePanel(int mode);
  // The measuring window; null before the first measurement.
  TfrmChild* MeasWindow() const;
  TOTDR* DeviceObject() const { return FDevice.get(); }
  TArrayParameters* Parameters() const { return FParameters.get(); }
  TMeasure* Measurement() const;
  // The name of a new measurement: FMeasNameFormat when it holds exactly one integer
  // conversion, else "meas%02d.sor", formatted with counter.
  static std::string MeasName(const std::string& format, int counter);

  // ---- TMeasureHost: what the measurement thread and the power monitor ask ----
  TOTDR* Device() override { return FDevice.get(); }
  std::string ProgramFolder() const override { return FFolder.empty() || FFolder.back() == '/' ? FFolder : FFolder + "/"; }
  TQProgressBar* StatusProgress() override { return FProgressBar; }
  QWidget* StatusPicture() override;
  TfrmProgress* Progress() override { return FProgress; }
  bool AutoRun() const override { return FArgs.FAutoRun != 0; }
  bool ExcelExport() const override { return FExcelExport != 0; }
  bool CorrectZero() const override { return FCorrectZero != 0; }
  int CheckSetupLevel(TSorData* trace) override;
  int AutoSetup(TSorData* trace, int mode) override;
  int Analyse(int code, TAutoData* request) override;
  void StartPowerMeter() override;
  int NextSeriesMeasurement() override;
  void ReleaseDevice() override;
  void UnloadModules() override;
  void TerminateApplication() override;
  void ExportTraceToExcel(const TSorData& trace, const std::string& target) override;
  // The averaged measurement of "/AUTO". Until the instrument exists it fails at once.
  void StartAutoMeasurement();
  // Ends an unattended run without the normal close: exit code 0 when the measurement
  // succeeded, 1 when it failed.
  void FinishAutoRun(bool succeeded);

  // ---- MainContext: what the trace windows ask of the main window ----
  const TTrcPreferences& Preferences() const override { return FPreferences; }
  const TTraceColors& Colors() const override { return FColors; }
  TTrcOverview* Overview() override;
  TImageList* EventImages() override;
  TTraceFiles& Files() override;
  bool IsActive(const TfrmChild* window) const override;
  int ChildCount() const override { return TraceWindowCount(); }
  TfrmChild* PreviousChild(const TfrmChild* window) override;
  void SetReadout(TReadout which, const QString& text) override;
  QString Readout(TReadout which) const override;
  void UpdateRegimeLabels(TTrcRegime regime) override { UpdateRegimeLabels(static_cast<int>(regime)); }
  void FillTraceList(int active, const std::vector<TTraceListItem>& items) override;
  void OverviewChanged() override;
  void LastChildClosed() override;
  bool EventsTableVisible() const override;
  void EventsTableShowTrace(TfrmChild* window, TTrc* trc) override;
  void EventsTableSelect(bool keyEvents, int row) override;
  void EventsTableMarkerMoved(TMarker* marker) override;
  void EventsTableRelease(TfrmChild* window) override;
  void EventsTableHide() override;
  TCloseAnswer AskCloseConfirm(const QString& caption, const QString& text) override;
  bool NoToAll() const override { return FNoSaveQuestions != 0; }
  void SetNoToAll(bool on) override { FNoSaveQuestions = on ? 1 : 0; }
  bool FileSavedThisRun() const override { return FSavedOnce != 0; }
  void NoteFileSaved() override { FSavedOnce = 1; }
  bool ExportToSpreadsheet() const override;
  void ExportTraceToSpreadsheet(TTrc* trc, const TString& fileName) override;
  TTrc* Buffer() override { return FCopyBuffer; }
  TTrc* Template() override { return FTemplate; }
  int SeriesPosition() const override { return FSeriesIndex; }
  void AddToBatch(TTrc* trc, const std::vector<std::string>* texts) override;
  bool AskFibreData(QWidget* owner, TTrc* trace, const std::function<int(QDialog&)>& show,
                    std::vector<std::string>& texts) override;
  int InstrumentServiceValue(int code, int& value) override;
  int InstrumentService(int code) override;
  int TraceInfo(TTrc* trc) override;
  bool AnalysisLoaded() const override;
  int AutoAnalyse(TSorData* data) override;
  int PrintTraces(TTrcList* list, TRect* valueRect, int mode, TRect* viewRect) override;
  bool CorrectZeroMode() const override { return FCorrectZero != 0; }
  void SetCorrectZeroMode(bool on) override { FCorrectZero = on ? 1 : 0; }
  int PasteTraceIndex() const override { return FPasteTraceIndex; }
  int TraceListSelection() const override;
  void EventsTableShow() override;
  bool EventsTableIsActiveForm() const override;
  TTraceWindowsLink* WindowsLink() override;

  QAction* Action(const char* name) const;
  QMenu* Menu(const char* name) const;
  int TraceWindowCount() const;
  const std::vector<QString>& OpenedFiles() const { return FOpenedFiles; }
  const std::string& Folder() const { return FFolder; }

  // The first showing restores the stored placement first (setVisible is public in every widget).
  void setVisible(bool visible) override;

  // Fields other parts of the program use.
  int FFirstActivation = 0;
  bool FPlacementRestored = false;  // at the first showing, or else at the first activation
  int FConnectionTried = 0;
  int FDeviceConnected = 0;
  // FibreFree and Measuring (TMeasureHost) are the power monitor's and the thread's flags.
  int FMeasCounter = 0;
  int FSeriesIndex = 0;
  uint8_t FSeriesStop = 0;
  int FCorrectZero = 0;
  uint8_t FSavedOnce = 0;
  int FNoSaveQuestions = 0;
  int FOverviewDrag = 0;
  int FPasteTraceIndex = 0;
  uint8_t FExcelExport = 0;
  TString FMeasNameFormat;
  TStartArguments FArgs;
  TTH* FThresholds = nullptr;
  TTrc* FCopyBuffer = nullptr;
  TTrc* FTemplate = nullptr;
  TTraceColors FColors;
  TTrcPreferences FPreferences;
  TfrmEventsTable* FEventsTable = nullptr;  // the events table, made with the window, freed at close
  TfrmCloseConfirm* FCloseConfirm = nullptr;  // the close question, made with the window

  // Controls.
  QMdiArea* mdiArea = nullptr;
  QWidget* panLeftBottom = nullptr;
  QWidget* panLeft = nullptr;
  QLabel* lblL1Unit = nullptr;
  QLabel* lblL1Value = nullptr;
  QLabel* lblL2Unit = nullptr;
  QLabel* lblL2Value = nullptr;
  QLabel* lblDLUnit = nullptr;
  QLabel* lblDLValue = nullptr;
  QLabel* lblDBUnit = nullptr;
  QLabel* lblDBValue = nullptr;
  QLabel* lblDBLUnit = nullptr;
  QLabel* lblDBLValue = nullptr;
  QLabel* lblTrcListCaption = nullptr;
  QListWidget* lbxTrcList = nullptr;
  TOverviewBox* OverviewBox = nullptr;
  QToolBar* ToolBar = nullptr;
  QToolBar* ToolBarZoom = nullptr;  // the second row of ToolBar: templates and zoom
  QToolBar* ToolBarSmall = nullptr;
  QLabel* lblStatusText = nullptr;  // panel 0: the instrument's state
  QLabel* FStatusImage = nullptr;   // panel 1
  TQProgressBar* FProgressBar = nullptr;  // panel 2
  QWidget* VelPanel = nullptr;  // hidden side panel: the device texts SText1..SText8
  QLabel* SText[9] = {};  // 1..8
  std::unique_ptr<TOTDR> FDevice;
  std::unique_ptr<TArrayParameters> FParameters;
  QPointer<TMeasure> FMeasure;
  TPowerMeasure* FPowerMeasure = nullptr;
  QPointer<TfrmChild> FMeasWindow;
  TfrmProgress* FProgress = nullptr;
  TfrmPowerMeas* FPowerWindow = nullptr;
  QLabel* lblHint = nullptr;        // panel 3: the hint line

protected:
  // Hints (status tips) go to the hint line, panel 3, and leave the other panels in place.
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  void BuildLeftPanel();
  void BuildStatusBar();
  void ReadProgramSettings();
  void LoadLanguage();
  QWidget* BoxOwner();
  void ApplyStartToken(const std::string& token);
  // Writes one [hardware] value with the TCP port type into quorvex.ini at once.
  void WriteHardwareSetting(const char* key, const std::string& value);
  // The events window (named "frmEventsTable"), null while there is none.
  QWidget* EventsWindow() const;
  void RestorePlacement();
  void StorePlacement();
  void ExecuteOwnAction(QAction* action);
  // The measurement and instrument commands; false for any other action.
  bool ExecuteMeasAction(QAction* action);
  // Builds the hidden device panel and the measurement windows (constructor).
  void BuildMeasurement();
  // Stops every instrument activity and frees the instrument object (close).
  void ReleaseMeasurement();
  // The trace window the commands go to; null without one.
  TfrmChild* CommandWindow() const;
  void ShowHint(const QString& hint);
  QLabel* ReadoutLabel(TReadout which) const;
  // The MDI area changed its active window: the old one is deactivated, the new one activated.
  void SubWindowActivated(QMdiSubWindow* window);
  // The strip was made anew: its painter takes the new size, the active window draws again.
  void OverviewBoxResized();
  void OverviewBoxMouse(double xFraction, double yFraction, bool pressed);

  // The export of a finished measurement run's trace, on the window thread.
  void ExportMeasuredTrace(const TSorData& trace, const std::string& target);
  void ShowExportError(const std::string& error);

  std::string FFolder;
  QString FHelpFile;  // the program folder and the language's help file name (text 5)
  std::unique_ptr<TBatchDataList> FBatchList;
  std::unique_ptr<QPrinter> FPrinter;  // made by the first printer set-up
  bool FPrinterChosen = false;         // a printer set-up was confirmed
  bool FRegimeLabelsBusy = false;  // the trace windows' readouts call back into the labels
  std::vector<std::string> FCommandLine;
  std::vector<QString> FOpenedFiles;
  std::map<std::string, QAction*> FActions;
  std::map<std::string, QMenu*> FMenus;
  std::vector<QAction*> FWindowMenuItems;  // the window menu's trace window entries
  QTimer* FIdleTimer = nullptr;
  bool FClosed = false;
  bool FAutoEnded = false;  // the unattended run ended the program
  std::unique_ptr<TMainTraceFiles> FTraceFiles;
  std::unique_ptr<TModulePrint> FPrint;  // the trace report printer, made at its first use
  std::unique_ptr<TMainWindowsLink> FWindowsLink;
  std::unique_ptr<TTrcOverview> FOverview;  // the overview strip's painter
  std::unique_ptr<TImageList> FImages;       // the event strip's icons and the status lamp
  bool FCommandsOff = false;             // a comment is being typed in the events table
  std::vector<QAction*> FOffCommands;    // the commands it turned off
  std::unique_ptr<TQtOpenDialog> FOpenDialog;
  std::unique_ptr<TQtFileDialog> FSaveDialog;
  QPointer<TfrmChild> FActiveChild;    // the window the shared displays follow
  QPointer<TfrmChild> FPreviousChild;  // the one active before it
};

// The main window of the running program; null before it is made and after it is gone.
extern TfrmMain* frmMain;
