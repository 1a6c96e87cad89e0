/*
 * Lets a trace window run without the real program around it. TFakeMain is the context handed to
 * the window: calls that report something end up in Log, Readouts, ListItems or BatchAdds, and
 * calls that ask something are answered from public fields. File requests go to TFakeFiles, which
 * keeps its own list of calls, so the order between a file call and a Log entry is not recorded.
 * Some state runs both ways: readouts, the no-to-all flag and the saved flag are written through
 * one method and read back through another.
 */
#pragma once
// A main window for trace-window tests: it records what the window asks of it and answers
// from fields the test sets. The file layer records its calls and "saves" by noting the
// trace's name and revision (a linked set renames and links its traces first).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "view/TTrcOverview.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "view/child/MainContext.h"
#include "view/child/sd_Child.h"

namespace child_test {

struct TFakeFiles : TTraceFiles {
  std::vector<std::string> Calls;       // "Save name rev", "SaveList n", "Choose name ext", ...
  // SaveLinkedSet answers it too, and the call is recorded whatever the result.
  int SaveResult = 1;                   // what Save and SaveList answer
  // With 0 the name passed in stays as it was; any other value replaces it with ChosenName.
  int ChooseResult = 1;                 // the filter ChooseSaveName answers (0 cancels)
  std::string ChosenName = "/data/chosen.sor";

  int Save(TTrc* trc) override {
    // Name and revision are taken at the moment of the call, so a test can tell whether the window
    // changed them before saving or after.
    Calls.push_back("Save " + std::string(trc->FileName.c_str()) + " " + std::to_string(trc->Data->revision));
    return SaveResult;
  }
  int SaveList(TTrcList* list, bool ownOnly) override {
    // The number is the whole list even when only own traces are asked for: three traces with one
    // compared copy give "SaveList 3 own".
    Calls.push_back("SaveList " + std::to_string(list->GetCount()) + (ownOnly ? " own" : ""));
    return SaveResult;
  }
  // As the file layer does before writing, each own trace takes its name in the set, the set's
  // revision and links to the others.
  int SaveLinkedSet(TTrcList* list, const TString& base, bool) override {
    Calls.push_back("SaveLinkedSet " + std::to_string(list->GetCount()) + " " + base.c_str());
    // With no own trace the loop does not run, so GetOwn's fallback to trace 0 cannot get a
    // compared copy renamed.
    const int own = list->CountOwn();
    for (int i = 0; i < own; ++i) {
      TTrc* trace = list->GetOwn(i);
      // Base "/data/a" with two own traces gives "/data/a#0" and "/data/a#1". The renaming happens
      // even when SaveResult reports a failure.
      trace->FileName = (std::string(base.c_str()) + "#" + std::to_string(i)).c_str();
      trace->Data->revision = list->GetOwn(0)->Data->revision;
      // A trace links to the others but not to itself: three own traces give two names, in slots 0
      // and 1, and a single one gives none.
      trace->Data->XKMParams->SetWavelengthNameCount(static_cast<uint16_t>(own - 1));
      for (int k = 0; k + 1 < own; ++k) trace->Data->XKMParams->names[static_cast<size_t>(k)] = "link";
    }
    return SaveResult;
  }
  void StripIndexSuffix(TString& name) override { Calls.push_back("Strip " + std::string(name.c_str())); }
  void NextNumberedName(TString& name, int mode) override {
    // The incoming name is noted before it is replaced. Only mode 1 changes it; in other modes the
    // caller gets its own name back.
    Calls.push_back("Next " + std::string(name.c_str()) + " " + std::to_string(mode));
    if (mode == 1) name = "/data/meas_02.sor";
  }
  int ChooseSaveName(TString& name, bool extended) override {
    Calls.push_back("Choose " + std::string(name.c_str()) + (extended ? " ext" : ""));
    if (ChooseResult) name = ChosenName.c_str();
    return ChooseResult;
  }
};

struct TFakeMain : MainContext {
  TTrcPreferences Prefs;
  TTraceColors ColorTable;
  TFakeFiles FileLayer;
  // Set by the test, which keeps ownership and must keep the painter alive as long as the window
  // may use it; the same goes for Icons.
  TTrcOverview* OverviewPainter = nullptr;
  TImageList* Icons = nullptr;
  bool Active = true;
  int Children = 1;
  TfrmChild* Previous = nullptr;
  // Holds just the latest text of each readout, not the history.
  std::map<TReadout, QString> Readouts;
  std::vector<TTraceListItem> ListItems;
  int ListActive = -1;
  std::vector<std::string> Log;  // events-table, batch, close and save notes, in order
  bool TableVisible = true;
  std::vector<TCloseAnswer> CloseAnswers;  // taken from the front; then No
  int CloseQuestions = 0;
  bool NoToAllFlag = false;
  bool SavedThisRun = false;
  bool Spreadsheet = false;
  int Series = 0;
  TTrcRegime RegimeLabels = rgNone;

  TFakeMain() {
    Prefs.RemindSave = 1;
    Prefs.Add2BatchMode = 1104;
  }

  // Returns the field itself, so a change a test makes to Prefs after creating the window is
  // visible at the next call.
  const TTrcPreferences& Preferences() const override { return Prefs; }
  const TTraceColors& Colors() const override { return ColorTable; }
  TTrcOverview* Overview() override { return OverviewPainter; }
  TImageList* EventImages() override { return Icons; }
  TTraceFiles& Files() override { return FileLayer; }
  bool IsActive(const TfrmChild*) const override { return Active; }
  int ChildCount() const override { return Children; }
  TfrmChild* PreviousChild(const TfrmChild*) override { return Previous; }
  void SetReadout(TReadout which, const QString& text) override { Readouts[which] = text; }
  QString Readout(TReadout which) const override {
    // A lookup with find adds no entry, so reading a readout that was never set leaves the map
    // alone and gives an empty text.
    auto it = Readouts.find(which);
    return it == Readouts.end() ? QString() : it->second;
  }
  void UpdateRegimeLabels(TTrcRegime regime) override { RegimeLabels = regime; }
  void FillTraceList(int active, const std::vector<TTraceListItem>& items) override {
    ListActive = active;
    ListItems = items;
  }
  void OverviewChanged() override {}
  void LastChildClosed() override { Log.push_back("LastChildClosed"); }
  bool EventsTableVisible() const override { return TableVisible; }
  void EventsTableShowTrace(TfrmChild* window, TTrc* trc) override {
    // Notes whether a window and a trace were passed, not which ones.
    Log.push_back(std::string("ShowTrace ") + (window ? "window" : "null") + (trc ? " trace" : " null"));
  }
  void EventsTableSelect(bool keyEvents, int row) override {
    Log.push_back(std::string("Select ") + (keyEvents ? "key " : "maker ") + std::to_string(row));
  }
  void EventsTableMarkerMoved(TMarker* marker) override { Log.push_back("MarkerMoved " + std::to_string(marker->Index)); }
  void EventsTableRelease(TfrmChild*) override { Log.push_back("Release"); }
  void EventsTableHide() override { Log.push_back("HideTable"); }
  TCloseAnswer AskCloseConfirm(const QString& caption, const QString& text) override {
    ++CloseQuestions;
    // The bars around the text make an empty text or stray spaces at its ends visible in the log.
    Log.push_back("Ask " + caption.toStdString() + " |" + text.toStdString() + "|");
    // Once the queued answers are used up the reply is No, so an extra question does not stop the
    // test; CloseQuestions still counts it.
    if (CloseAnswers.empty()) return TCloseAnswer::No;
    TCloseAnswer a = CloseAnswers.front();
    CloseAnswers.erase(CloseAnswers.begin());
    return a;
  }
  bool NoToAll() const override { return NoToAllFlag; }
  void SetNoToAll(bool on) override { NoToAllFlag = on; }
  bool FileSavedThisRun() const override { return SavedThisRun; }
  void NoteFileSaved() override {
    // Stays set for the life of this object, so later FileSavedThisRun calls answer true.
    SavedThisRun = true;
    Log.push_back("NoteFileSaved");
  }
  bool ExportToSpreadsheet() const override { return Spreadsheet; }
  void ExportTraceToSpreadsheet(TTrc*, const TString& name) override { Log.push_back("Export " + std::string(name.c_str())); }
  TTrc* Buffer() override { return nullptr; }
  TTrc* Template() override { return nullptr; }
  int SeriesPosition() const override { return Series; }
  // Each add: the trace added and its texts (WithTexts false: none given).
  struct TBatchAdd {
    TTrc* Trace = nullptr;
    std::vector<std::string> Texts;
    // Tells a null texts pointer from an empty list of texts, since both leave Texts empty.
    bool WithTexts = false;
  };
  std::vector<TBatchAdd> BatchAdds;
  void AddToBatch(TTrc* trc, const std::vector<std::string>* texts) override {
    Log.push_back("AddToBatch");
    // The texts are copied, so they stay readable after the caller's vector is gone. The trace is
    // kept as a bare pointer and is valid only while its owner keeps it.
    BatchAdds.push_back({trc, texts ? *texts : std::vector<std::string>{}, texts != nullptr});
  }
};

}  // namespace child_test
