#pragma once
// What the small trace dialogs see of a trace window: its traces, its plot, and its commands
// by code. Each trace window owns one.
#include "view/dialogs/TraceDialogLinks.h"

class TfrmChild;

class TChildDialogLink final : public TTraceWindowLink {
public:
  explicit TChildDialogLink(TfrmChild& window) : window(window) {}

  QWidget* Window() override;
  TTrcList* Traces() override;
  TTrcBox* Plot() override;
  void FitView(bool resetView) override;
  void Reactivate() override;
  void UpdateMarkerReadouts() override;
  void SetModified() override;
  // Runs the command as a temporary action of that code.
  void ExecuteCommand(int code) override;
  bool CommandEnabled(int code) override;

private:
  TfrmChild& window;
};
