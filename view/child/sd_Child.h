#pragma once
// The trace window: the content of one MDI sub-window of the main window. It shows the traces
// of one TTrcList on a trace view (TrcBox) and, while it is the active window, keeps the main
// window's shared displays in step with itself: the marker readouts, the trace list box, the
// overview strip and the events table. It sees the main window only through MainContext.
//
// The handlers keep the names of the plot's events (TrcBox...), and the form events
// (FormActivate, FormDeactivate, FormCloseQuery, FormClose) are public so that the main
// window calls them when its MDI area activates or closes the window.
#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "view/TTrcBox.h"
#include "view/TTrcEventInfoDraw.h"
#include "trace/TTrcList.h"
#include "view/child/ChildCommandRules.h"
#include "view/child/MainContext.h"

class QAction;
class QCloseEvent;
class QDialog;
class TChildDialogLink;
class TTraceWindowLink;
class QFrame;
class QLabel;
class QStatusBar;
class TfrmAVR;

// The zoom limits of the plot for a trace of `points` points whose levels run from shift down
// to bottomLevel (dB), on a screen of the given size in pixels; a limit of 0 becomes 1.0.
struct TZoomLimits {
  double X = 1.0, Y = 1.0;
};
TZoomLimits ZoomLimitsOf(int32_t points, double shift, double bottomLevel, int screenWidth, int screenHeight);

class TfrmChild : public QWidget {
  Q_OBJECT
public:
  static constexpr int kStatusPanels = 9;
  // The client size a new window opens at.
  static constexpr int kClientWidth = 671;
  static constexpr int kClientHeight = 456;

  TfrmChild(MainContext& main, QWidget* parent = nullptr);
  ~TfrmChild() override;

  // ---- controls ----
  TTrcBox* TrcBox = nullptr;
  QFrame* panBottom = nullptr;
  QLabel* lblViewAreaX = nullptr;
  QLabel* lblViewAreaY = nullptr;
  QFrame* panLblsName = nullptr;
  QLabel* lblTemplate = nullptr;
  QLabel* lblBuffer = nullptr;
  QFrame* panLbls = nullptr;
  QLabel* lblTrcTemplateName = nullptr;
  QLabel* lblTrcBufferName = nullptr;
  QStatusBar* StatusBar = nullptr;
  std::array<QLabel*, kStatusPanels> StatusPanels{};

  // ---- state ----
  TTrcEventInfoDraw EventInfo;
  bool LinearOverview = false;
  bool MarkSelecting = false;
  bool Activating = false;
  bool BatchAdded = false;
  QString DivText;
  bool Modified = false;
  // Written by the measurement thread while a pass runs into this window; read here only.
  std::atomic<bool> MeasureDone{true};
  std::unique_ptr<TTrcList> Traces;
  TfrmAVR* AvrWindow = nullptr;  // the averaging window of this window: owned, may be null

  // ---- operations ----
  // Adds trc (the window owns it from then on; a refused trace is deleted). Null only
  // recomputes the ranges.
  void AddTrace(TTrc* trc, bool asFirst);
  void FitView(bool resetView);
  void FillTraceList();
  void ApplyRangesToPlot();
  void UpdateStatusBar();
  // Places the status panels side by side, each wide enough for its text.
  void LayOutStatusPanels();
  void UpdateReadouts(bool withRegimeLabels);
  void UpdateOverview();
  void SetModified();
  double LevelToPlotY(double v) const;
  void RebuildEventMarks(bool refreshTable);
  void ShowEventAtMarkers(int index, bool isKeyEvent, int mode);
  // Saves the window's traces to their files; true when they were written.
  bool Save(bool ask);
  void SaveAs();
  void LocalizeCaptions();
  void ApplyColors();
  void ApplyPreferences();
  // The zoom limits of the plot from one trace.
  void ApplyZoomLimits(const TTrc* trc);
  // The averaging window of the active trace and markers 1 and 3: made when there is none,
  // updated and shown.
  void ShowAvrWindow();

  // ---- commands: the command code is the action's data() ----
  // Runs the command of the action. Codes without a command do nothing.
  void ExecuteCommand(QAction* action);
  // Sets the action's enabled (and checked) state for the window's state.
  void UpdateCommand(QAction* action);
  // The window's state as the enable rules read it.
  TCommandState CommandState() const;
  // A new event at the markers, by regime.
  void FixEvent();
  // Deletes the events between markers 1 and 3.
  void DeleteEvents();
  // The buffer as a compared trace, or into the window's only trace when that one is empty.
  void PasteBuffer();
  // Deletes the active compared trace.
  void DeleteCompared();
  // The trace selected in the main window's list becomes the active trace.
  void SelectTrace();
  void ZoomCommand(int code);
  // Whether a trace of the window is being filled by a running measurement.
  bool IsLive() const;
  // With the automatic batch mode, the first trace the window receives goes to the batch
  // (once per window). A trace without points, or one a measurement is still filling, is
  // not a trace received yet: a measurement's trace goes when its pass has ended.
  void AutoAddToBatch();
  // The window as the small trace dialogs see it.
  TTraceWindowLink& DialogLink();
  // Runs a modal dialog of a command and answers its result; null runs it with exec().
  // Tests answer the dialog here instead of a person.
  std::function<int(QDialog&)> RunDialog;

  // ---- form events ----
  void FormActivate();
  void FormDeactivate();
  // canClose false: the window stays open.
  void FormCloseQuery(bool& canClose);
  void FormClose();

  // ---- the plot's events ----
  void TrcBoxApproxLineNeedData(TApproxLine* line);
  int TrcBoxClipLine(TApproxLine* line, TRect clipRect);
  void TrcBoxMarkerPositionChanged(TMarker* marker, int32_t position);
  void TrcBoxViewAreaChanged(int32_t XBorderMin, int32_t XBorderMax, int32_t XValueMin, int32_t XValueMax,
                             int32_t YBorderMin, int32_t YBorderMax, int32_t YValueMin, int32_t YValueMax);
  int32_t TrcBoxNeedValueForPosition(int32_t position);
  void TrcBoxPaint(TMarkersBox* sender);
  void TrcBoxEventMarkSelected(int mark, bool& canDraw);

  MainContext& Main() const { return main; }

protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool IsActive() const { return main.IsActive(this); }
  // The active trace when it has points to work on; null otherwise.
  TTrc* ActiveWithPoints() const;
  void SetMarker(int n, int32_t position);
  int32_t MarkerPosition(int n) const;
  void ViewAreaChangedNow();
  void ClearReadouts();
  // The commands that are more than one call.
  void RunCommand(int code, bool& endNow);
  void ToggleSmoothing();
  void ToggleCorrectZero();
  void ToggleMaxDb();
  void ShowInstrumentNumber(int n);
  void CopyToBuffer(const TTrc* trc);
  void CopyToTemplate(const TTrc* trc);
  void ApplyTemplate();
  void SeparateEmbeddedTrace();
  void DeleteEmbeddedData();
  void AddToBatchByCommand();
  void TemperatureProfile();
  void CopyPlotToClipboard();
  void UpdateBufferLabel();
  void UpdateTemplateLabel();

  int ShowDialog(QDialog& dialog);

  MainContext& main;
  bool closed = false;
  std::unique_ptr<TChildDialogLink> dialogLink;
};
