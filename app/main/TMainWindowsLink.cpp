/*
 * Gives dialogs the main window's trace windows and list; TraceWindows builds a new vector at each
 * call, in the main window's own order.
 */
#include "app/main/TMainWindowsLink.h"

#include <QListWidget>

#include "app/main/sd_Main.h"
#include "view/child/sd_Child.h"

std::vector<TTraceWindowLink*> TMainWindowsLink::TraceWindows() {
  std::vector<TTraceWindowLink*> links;
  for (TfrmChild* child : main.TraceWindows()) links.push_back(&child->DialogLink());
  return links;
}

void TMainWindowsLink::SetPasteTraceIndex(int index) { main.FPasteTraceIndex = index; }

void TMainWindowsLink::SelectTrace(int index) { main.lbxTrcList->setCurrentRow(index); }
