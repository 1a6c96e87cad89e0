#pragma once
// What the small trace dialogs see of a trace window and of the main window. The trace window
// and the main window implement these links; the dialogs never reach further, so they are
// built and tested without either window.
#include <vector>

class QWidget;
class TTrcBox;
class TTrcList;

// Command codes the quick-paste dialog runs in trace windows (the codes of the trace window's
// commands, carried by the actions' data).
enum TTraceDialogCommand {
  cmdCmpTrcPaste = 502,        // paste the main window's copy buffer as a compared trace
  cmdCmpTrcDelete = 503,       // delete the active compared trace
  cmdCmpTrcSelect = 508,       // make the trace selected in the main window's list the active one
  cmdCmpTrcMainCopy = 514,     // copy buffer := copy of trace 0
  cmdCmpTrcIndexedCopy = 516,  // copy buffer := copy of the trace at the main window's paste index
};

// One trace window.
class TTraceWindowLink {
public:
  virtual ~TTraceWindowLink() = default;
  // The window itself: owner of the dialogs it opens.
  virtual QWidget* Window() = 0;
  // Its traces and its plot; never null while the window lives.
  virtual TTrcList* Traces() = 0;
  virtual TTrcBox* Plot() = 0;
  // Fits the plot to the traces' ranges (resetView false: the markers stay where they are).
  virtual void FitView(bool resetView) = 0;
  // Shows the window's state again as on activation: readouts, events table, status bar.
  virtual void Reactivate() = 0;
  // Refreshes the readouts of the marker positions.
  virtual void UpdateMarkerReadouts() = 0;
  virtual void SetModified() = 0;
  // Runs one of the window's commands by code, as a temporary action of that code would.
  virtual void ExecuteCommand(int code) = 0;
  // Whether the command of that code is enabled in this window now.
  virtual bool CommandEnabled(int code) = 0;
};

// The main window, as far as the dialogs over several trace windows need it.
class TTraceWindowsLink {
public:
  virtual ~TTraceWindowsLink() = default;
  // Every open trace window, in the main window's order.
  virtual std::vector<TTraceWindowLink*> TraceWindows() = 0;
  // The trace index the indexed copy command (516) takes.
  virtual void SetPasteTraceIndex(int index) = 0;
  // Selects the trace of that index in the main window's trace list (read by command 508).
  virtual void SelectTrace(int index) = 0;
};
