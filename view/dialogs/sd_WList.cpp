/*
 * Lists the trace windows by name and lets the user choose one by double click or Enter. The
 * choice is not acted on here: the dialog ends accepted or rejected, and after an accept the
 * caller asks Selected for the window. Keys are caught by an event filter on the list, which has
 * them before the dialog would.
 */
#include "view/dialogs/sd_WList.h"

#include "trace/TTrcList.h"
#include "view/dialogs/DialogTexts.h"
#include "view/dialogs/TraceDialogLinks.h"
#include "view/dialogs/WindowListBox.h"

#include <QKeyEvent>
#include <QLabel>

TfrmWndList::TfrmWndList(TTraceWindowsLink& main, QWidget* owner) : QDialog(owner) {
  resize(360, 240);
  lblTitle = new QLabel(this);
  lblTitle->setGeometry(8, 2, 344, 18);
  lbxWindows = new TWindowListBox(this);
  lbxWindows->setGeometry(0, 22, 360, 218);
  lbxWindows->setSortingEnabled(true);
  lbxWindows->installEventFilter(this);
  // Each row carries its window, so sorting can move rows without losing which window they stand
  // for.
  for (TTraceWindowLink* w : main.TraceWindows())
    if (w) lbxWindows->AddItem(TraceFileName(w->Traces()->GetActive()), w);
  lbxWindows->sortItems();
  connect(lbxWindows, &QListWidget::itemDoubleClicked, this, [this] { lbxWindowsDblClick(); });
  LocalizeCaptions();
}

TTraceWindowLink* TfrmWndList::Selected() const {
  const QList<QListWidgetItem*> selected = lbxWindows->selectedItems();
  return selected.isEmpty() ? nullptr : TWindowListBox::WindowOf(selected.first());
}

// Enter comes through here as well, so OK always means that Selected gives a window.
void TfrmWndList::lbxWindowsDblClick() {
  if (Selected()) accept();
  else reject();
}

bool TfrmWndList::lbxWindowsKeyPress(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      lbxWindowsDblClick();
      return true;
    case Qt::Key_Escape:
      reject();
      return true;
    case Qt::Key_Space:
      return true;
    // Other keys go on to the list, which keeps its arrow keys and its search by typing.
    default:
      return false;
  }
}

bool TfrmWndList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbxWindows && event->type() == QEvent::KeyPress && lbxWindowsKeyPress(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

void TfrmWndList::LocalizeCaptions() {
  LocalizeDialogCaption(this, 5804, "Windows list");
  LocalizeDialogCaption(lblTitle, 5804, "Windows list");
}
