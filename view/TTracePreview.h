#pragma once
// The trace preview of the open dialog: when the selection names a file, the file is read
// into a trace document of the preview's own; the description shows its date, instrument,
// fibre, range, ends, averaging and pulse, and the paint box shows the whole trace. The
// dialog's button asks the owner to show the trace's information (the main window passes
// it to the trace-information module, read-only).
#include <QString>
#include <functional>
#include <memory>

#include "view/TTrcOverview.h"
#include "view/calc/TTrc.h"

class TOpenPreviewDialog;

// The description lines of a trace (code page 1251 text, as the trace holds its texts).
std::string TracePreviewDescription(const TSorData& d);
// The same as display text.
QString TracePreviewText(const TSorData& d);

// Reads a SOR file into trc (FileName names it); false when it cannot be read whole.
bool ReadSorTrace(TTrc& trc);

class TTracePreview {
public:
  // Hooks the dialog's selection, paint and button events; the dialog must outlive it.
  explicit TTracePreview(TOpenPreviewDialog* dialog);
  ~TTracePreview();
  TTracePreview(const TTracePreview&) = delete;
  TTracePreview& operator=(const TTracePreview&) = delete;

  // Reads the file named by the document's FileName; the file-format layer may take it
  // over (converters). Default: the SOR reader.
  std::function<bool(TTrc&)> ReadTrace = ReadSorTrace;
  // The button: show the previewed trace's information.
  std::function<void(TTrc* Trace)> OnInfo;

  TTrc* Trace() const { return FTrace.get(); }
  TTrcOverview Overview;

  void SelectionChange();
  void Paint();
  void ButtonClick();

private:
  TOpenPreviewDialog* FDialog;
  std::unique_ptr<TTrc> FTrace;
};
