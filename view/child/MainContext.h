#pragma once
// What a trace window asks of the main window. The main window (app/) implements it; tests
// fake it. A trace window sees the main window only through this interface, so the window is
// built and tested without the application shell.
//
// The shared displays (readouts, trace list box, overview strip, events table) are kept in
// step by the active trace window only; the window asks IsActive before it touches them.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/TTraceColors.h"
#include "settings/TTrcPreferences.h"
#include "core/text/TString.h"
#include "view/TTrcBox.h"

class QDialog;
class QWidget;
class TImageList;
class TSorData;
class TTrc;
class TTrcList;
class TTrcOverview;
class TTraceWindowsLink;
class TfrmChild;

// The five marker readouts of the main window's left panel.
enum class TReadout { L1, L2, DL, DB, DBL };

// One line of the main window's trace list box: the file name without its folder, drawn in
// the trace's colour.
struct TTraceListItem {
  QString Name;
  int32_t Color = 0;
};

// The answers of the close question window.
enum class TCloseAnswer { Yes, No, NoToAll, Cancel };

// Reading and writing trace files (the file-format manager of the application shell).
class TTraceFiles {
public:
  virtual ~TTraceFiles() = default;
  // One trace document; 1 on success, 0 on failure (the file layer has shown its message).
  virtual int Save(TTrc* trc) = 0;
  // Every trace of the list (own traces only when ownOnly) under its own name; 1 on success.
  virtual int SaveList(TTrcList* list, bool ownOnly) = 0;
  // The traces as one linked set under the base name; 1 on success.
  virtual int SaveLinkedSet(TTrcList* list, const TString& baseName, bool ownOnly) = 0;
  // Removes the last '_' of the name's base and what follows it.
  virtual void StripIndexSuffix(TString& name) = 0;
  // File autonumbering: mode -2 takes the last saved name, 1 the next numbered name, -1
  // writes the name back as the last saved one.
  virtual void NextNumberedName(TString& name, int mode) = 0;
  // Lets the user choose the name; 0 cancelled, else the save filter (1 revision 2.0,
  // 2 revision 1.1, 3 revision 1.0, 4 on other formats; 1 from the extended dialog).
  virtual int ChooseSaveName(TString& name, bool extendedDialog) = 0;
};

class MainContext {
public:
  virtual ~MainContext() = default;

  // Settings and shared painters.
  virtual const TTrcPreferences& Preferences() const = 0;
  virtual const TTraceColors& Colors() const = 0;
  virtual TTrcOverview* Overview() = 0;        // the overview strip's painter; may be null
  virtual TImageList* EventImages() = 0;       // icons of the event strip; may be null
  virtual TTraceFiles& Files() = 0;

  // Windows.
  virtual bool IsActive(const TfrmChild* window) const = 0;
  // Open trace windows, a window that is closing included.
  virtual int ChildCount() const = 0;
  // The trace window that was active before this one; null when there is none.
  virtual TfrmChild* PreviousChild(const TfrmChild* window) = 0;

  // Shared displays.
  virtual void SetReadout(TReadout which, const QString& text) = 0;
  virtual QString Readout(TReadout which) const = 0;
  virtual void UpdateRegimeLabels(TTrcRegime regime) = 0;
  virtual void FillTraceList(int active, const std::vector<TTraceListItem>& items) = 0;
  // The overview strip was drawn again and should be shown.
  virtual void OverviewChanged() = 0;
  // The last trace window closes: hide the left panel and switch the trace menus off.
  virtual void LastChildClosed() = 0;

  // The events table (one window of the main window).
  virtual bool EventsTableVisible() const = 0;
  // Binds the table to a window's active trace; (null, null) unbinds it.
  virtual void EventsTableShowTrace(TfrmChild* window, TTrc* trc) = 0;
  // Shows the page of key events (or of maker's events) and selects a row.
  virtual void EventsTableSelect(bool keyEvents, int row) = 0;
  virtual void EventsTableMarkerMoved(TMarker* marker) = 0;
  // A window goes: an event editor that points into it is closed first.
  virtual void EventsTableRelease(TfrmChild* window) = 0;
  virtual void EventsTableHide() = 0;

  // Close questions of one run of closings.
  virtual TCloseAnswer AskCloseConfirm(const QString& caption, const QString& text) = 0;
  virtual bool NoToAll() const = 0;
  virtual void SetNoToAll(bool on) = 0;

  // Saving: whether a file was saved in this run, the spreadsheet export after a save.
  virtual bool FileSavedThisRun() const = 0;
  virtual void NoteFileSaved() = 0;
  virtual bool ExportToSpreadsheet() const = 0;
  virtual void ExportTraceToSpreadsheet(TTrc* trc, const TString& fileName) = 0;

  // Buffer, template, measurement series and batch.
  virtual TTrc* Buffer() = 0;    // may be null
  virtual TTrc* Template() = 0;  // may be null
  virtual int SeriesPosition() const = 0;
  // Appends a copy of the trace to the batch list with its fibre data texts (null: four
  // empty ones).
  virtual void AddToBatch(TTrc* trc, const std::vector<std::string>* texts) = 0;

  // What the window's commands reach in the main window. Each answers as "nothing there"
  // until the main window provides it: 0, false, or no effect.
  // The fibre data texts of a new batch entry for trace, asked in the batch's dialog (owned by
  // owner) that show runs; false on Cancel. The texts are in code page 1251.
  virtual bool AskFibreData(QWidget* /*owner*/, TTrc* /*trace*/, const std::function<int(QDialog&)>& /*show*/,
                            std::vector<std::string>& /*texts*/) {
    return false;
  }
  // The information module on a trace, editable; non-zero when it changed the trace.
  virtual int TraceInfo(TTrc*) { return 0; }
  // Whether the automatic analysis module is loaded, and an analysis (service 2) of a trace
  // with no thresholds; the module's answer, non-zero when it changed the events.
  virtual bool AnalysisLoaded() const { return false; }
  virtual int AutoAnalyse(TSorData*) { return 0; }
  // An instrument service call and its number; 0 without an instrument.
  virtual int InstrumentService(int) { return 0; }
  // An instrument service call with an in/out number; the answer, 0 without an instrument.
  virtual int InstrumentServiceValue(int /*code*/, int& /*value*/) { return 0; }
  // The program folder with its trailing '/' (settings files such as Termo.ini live there).
  virtual std::string ProgramFolder() const { return {}; }
  // The trace report of a list: mode 0 preview, 1 print, 3 save as a document.
  virtual int PrintTraces(TTrcList*, TRect* /*valueRect*/, int /*mode*/, TRect* /*viewRect*/) { return 0; }
  // The zero correction of new measurements (also applied by the toggle command).
  virtual bool CorrectZeroMode() const { return false; }
  virtual void SetCorrectZeroMode(bool) {}
  // The trace index the paste-from-window dialog chose for the indexed copy.
  virtual int PasteTraceIndex() const { return 0; }
  // The selected line of the trace list box; -1 when none.
  virtual int TraceListSelection() const { return -1; }
  virtual void EventsTableShow() {}
  // The events table is the window that has the focus.
  virtual bool EventsTableIsActiveForm() const { return false; }
  // The trace windows as the dialogs over several windows see them; null when not offered.
  virtual TTraceWindowsLink* WindowsLink() { return nullptr; }
};
