#pragma once
// The measurement thread: one run of passes of the measurement module's step function into
// a trace window. Everything that touches a window, a file or the main window runs on the
// window thread through the hand-over (ui/THandOver.h) while this thread waits: the
// instrument's indicator, each display of new data, the error box and the end of a pass.
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/sor/TSorData.h"
#include "ui/THandOver.h"
#include "view/child/sd_Child.h"

class TMeasureHost;
class TOTDR;
class TTrcBox;

// The visible region and the value range of a plot: X in km x 10000, Y in dB x 1000.
struct TPlotView {
  std::int32_t XBorderMin = 0, XBorderMax = 0, XValueMin = 0, XValueMax = 0;
  std::int32_t YBorderMin = 0, YBorderMax = 0, YValueMin = 0, YValueMax = 0;
  bool operator==(const TPlotView&) const = default;
};
TPlotView PlotViewOf(const TTrcBox& plot);

// The borders a new measurement's plot t takes over from the plot o of another window; false
// when o's view holds all of t's data (nothing is taken over). Only the borders of t change.
bool TakeOverBorders(TPlotView& t, const TPlotView& o);

class TMeasure : public TServedThread {
  Q_OBJECT
public:
  // Created not running; the main window sets the options and starts it. The device is the
  // main window's instrument object at this moment.
  TMeasure(TMeasureHost& main, TfrmChild* window);
  ~TMeasure() override;

  void Execute() override;
  // Window thread (through the hand-over).
  void IndicatorOn();
  void ShowData();
  void PassDone();

  // Fields in their order.
  std::int32_t PassCount = 0;  // counted passes of this run
  std::int32_t Displays = 0;   // data displays in the current pass
  std::int32_t LastState = 0;  // 1 at a pass's start, 5 or 6 after a stop request
  TMeasureHost* MainForm = nullptr;
  QPointer<TfrmChild> Window;  // window thread only
  TOTDR* Device = nullptr;
  std::int32_t SeriesIndex = 0;  // the entry of the window's trace list this run fills
  std::int32_t Analysis = 0;     // 1: find events (analysis service 2), 0: service 5
  std::int32_t Smoothing = 0;    // 1: smooth one strength further at the end of a pass
  std::int32_t DoBeep = 1;       // 1: beep at the end of a pass
  std::int32_t ZoomTakeover = 0; // 1: the first display takes over OtherPlot's view
  std::int32_t AutoSetupPass = 1;  // 1: the current pass is a probe of the automatic set-up
  std::int32_t Restart = 0;      // 1: replaces a running fast measurement; the view stays
  QPointer<TTrcBox> OtherPlot;

  // What the thread leaves behind: the copy of the first trace taken at the end of the last
  // pass for the spreadsheet (null when no copy was asked for).
  const TSorData* ExportCopy() const { return FExportCopy.get(); }

private:
  // Window thread: whether the window still exists; it refuses to close from here on.
  bool BeginPass();
  // The take-over of the other window's view (first display with zoom takeover).
  void TakeOverZoom(TTrcBox& t, TTrcBox& o);
  // The window's trace of this run, or null.
  TTrc* WindowTrace() const;

  TfrmChild* FWindowRaw = nullptr;  // the window, for the closable flag that this thread writes
  std::unique_ptr<TSorData> FExportCopy;  // made on the window thread in PassDone
  bool FExportWanted = false;
  bool FDeviceReleased = false;  // the unattended exit deleted the instrument object
};

// The main window's stop commands: request 1 (stop) or 3 (quick stop) into the instrument's
// stop byte, a pause of 100 ms, then a wait for the thread's end that keeps serving its
// hand-overs (the caller has set its stop flag, which ends a series). Window thread.
void StopMeasurement(TOTDR* device, TMeasure* thread, std::uint8_t request);

// The main window keeps its last run; a run it replaces is freed once it has ended
// (at once when it already has). last becomes next.
void ReplaceMeasurement(QPointer<TMeasure>& last, TMeasure* next);
