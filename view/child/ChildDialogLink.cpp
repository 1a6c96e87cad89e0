/*
 * Passes each request of a trace dialog on to the one trace window it is bound to, which stays the
 * owner of the traces and the plot.
 */
#include "view/child/ChildDialogLink.h"

#include <QAction>

#include "view/child/sd_Child.h"

QWidget* TChildDialogLink::Window() { return &window; }
TTrcList* TChildDialogLink::Traces() { return window.Traces.get(); }
TTrcBox* TChildDialogLink::Plot() { return window.TrcBox; }
void TChildDialogLink::FitView(bool resetView) { window.FitView(resetView); }
void TChildDialogLink::Reactivate() { window.FormActivate(); }
void TChildDialogLink::UpdateMarkerReadouts() { window.TrcBoxMarkerPositionChanged(nullptr, 0); }
void TChildDialogLink::SetModified() { window.SetModified(); }

void TChildDialogLink::ExecuteCommand(int code) {
  QAction action;
  // The action is gone on return, so the command must finish with it inside the call.
  action.setData(code);
  window.ExecuteCommand(&action);
}

bool TChildDialogLink::CommandEnabled(int code) { return ::CommandEnabled(code, window.CommandState()).Enabled; }
