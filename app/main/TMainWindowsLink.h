#pragma once
// The main window as the dialogs over several trace windows see it: the open trace windows,
// the trace index of the indexed copy, and the selection of the trace list.
#include "view/dialogs/TraceDialogLinks.h"

class TfrmMain;

class TMainWindowsLink final : public TTraceWindowsLink {
public:
  explicit TMainWindowsLink(TfrmMain& main) : main(main) {}
  std::vector<TTraceWindowLink*> TraceWindows() override;
  void SetPasteTraceIndex(int index) override;
  void SelectTrace(int index) override;

private:
  TfrmMain& main;
};
