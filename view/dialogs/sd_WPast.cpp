/*
 * Keeps a check list of other windows' traces in step with the compared traces of the owner
 * window. Fill builds the rows and checks those the owner already holds; after that a click on a
 * check box runs Paste or Remove, which work through the windows' own commands. Traces are matched
 * by file name, letter case aside, and index 0 is a window's main trace, with the compared ones
 * from 1. Each check takes effect at once, so closing with Cancel undoes nothing.
 */
#include "view/dialogs/sd_WPast.h"

#include "view/TTrcBox.h"
#include "trace/TTrcList.h"
#include "view/dialogs/DialogTexts.h"
#include "view/dialogs/TraceDialogLinks.h"
#include "view/dialogs/WindowListBox.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>
#include <vector>

TfrmWndPast::TfrmWndPast(TTraceWindowLink& o, TTraceWindowsLink& m) : QDialog(o.Window()), owner(o), main(m) {
  resize(360, 220);
  lbxWindows = new TWindowListBox(this);
  lbxWindows->setGeometry(0, 0, 360, 220);
  lbxWindows->installEventFilter(this);
  Fill();
  connect(lbxWindows, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { lbxWindowsClickCheck(item); });
  LocalizeCaptions();
}

QString TfrmWndPast::StripIndent(const QString& text) { return TWindowListBox::StripIndent(text); }

void TfrmWndPast::Fill() {
  const QSignalBlocker quiet(lbxWindows);
  // The other windows by the name of their main trace (sorted as names are, letter case aside).
  std::vector<std::pair<QString, TTraceWindowLink*>> windows;
  for (TTraceWindowLink* w : main.TraceWindows())
    if (w && w != &owner) windows.emplace_back(TraceFileName(w->Traces()->GetTrace(0)), w);
  // A stable sort leaves windows with equal names in the order the main window gave them.
  std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
    return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
  });
  for (const auto& [name, w] : windows) SetChecked(lbxWindows->AddItem(name, w), false);
  // Each window's compared traces under its row.
  for (const auto& [name, w] : windows) {
    // The row is searched for again for each window because earlier insertions shift it. With A at
    // row 0 and B at row 1, two compared traces of A take rows 1 and 2 and B moves to 3. The first
    // match is the window's main row, as its indented rows are added later and below it.
    int row = 0;
    while (row < lbxWindows->count() && TWindowListBox::WindowOf(lbxWindows->item(row)) != w) ++row;
    const TTrcList* traces = w->Traces();
    for (int i = 1; i < traces->GetCount(); ++i)
      SetChecked(lbxWindows->AddItem(TWindowListBox::Indent() + TraceFileName(traces->GetTrace(i)), w, row + i), false);
  }
  // What the owner already compares is checked.
  const TTrcList* own = owner.Traces();
  // Each compared trace checks one row, the first unchecked one of its name. Two traces of the
  // same name therefore check two rows, if there are that many.
  for (int i = 1; i < own->GetCount(); ++i) {
    const QString name = TraceFileName(own->GetTrace(i));
    for (int row = 0; row < lbxWindows->count(); ++row) {
      QListWidgetItem* item = lbxWindows->item(row);
      if (item->checkState() == Qt::Unchecked &&
          QString::compare(StripIndent(item->text()), name, Qt::CaseInsensitive) == 0) {
        SetChecked(item, true);
        break;
      }
    }
  }
}

void TfrmWndPast::SetChecked(QListWidgetItem* item, bool checked) {
  // Changing flags or check state emits itemChanged. Unblocked, clearing a check after a failed
  // paste would come back as a click by the user and run Remove on a trace of that name.
  const QSignalBlocker quiet(lbxWindows);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmWndPast::lbxWindowsClickCheck(QListWidgetItem* item) {
  if (!item) return;
  if (item->checkState() == Qt::Checked) Paste(item);
  else Remove(item);
  owner.Plot()->Activate(false);
}

// A paste takes two commands in fixed order: the source window copies, then the owner pastes.
// Wherever this cannot be completed, the check is cleared again, so that the row does not claim a
// trace the owner never received.
void TfrmWndPast::Paste(QListWidgetItem* item) {
  TTraceWindowLink* source = TWindowListBox::WindowOf(item);
  if (!source) {
    SetChecked(item, false);
    return;
  }
  const QString text = item->text();
  if (TWindowListBox::IsIndented(text)) {
    const int index = source->Traces()->IndexOfFile(StripIndent(text).toLocal8Bit().constData());
    if (index < 0) {  // the trace has left that window since the list was made
      SetChecked(item, false);
      return;
    }
    // The copy command takes no argument, so the index has to be left with the main window before
    // it runs.
    main.SetPasteTraceIndex(index);
    source->ExecuteCommand(cmdCmpTrcIndexedCopy);
  } else {
    source->ExecuteCommand(cmdCmpTrcMainCopy);
  }
  if (owner.CommandEnabled(cmdCmpTrcPaste)) owner.ExecuteCommand(cmdCmpTrcPaste);
  else SetChecked(item, false);
}

// The search starts at 1, so the owner's main trace is never removed, even when it bears the same
// name. Only the first match goes, and the loop ends there because the deletion changes the list
// it walks.
void TfrmWndPast::Remove(QListWidgetItem* item) {
  const QString name = StripIndent(item->text());
  const TTrcList* own = owner.Traces();
  for (int i = 1; i < own->GetCount(); ++i) {
    if (QString::compare(TraceFileName(own->GetTrace(i)), name, Qt::CaseInsensitive) == 0) {
      // The order matters: the index is handed over, the select command picks that trace, and only
      // then does delete run, which is given no index of its own.
      main.SelectTrace(i);
      owner.ExecuteCommand(cmdCmpTrcSelect);
      owner.ExecuteCommand(cmdCmpTrcDelete);
      return;
    }
  }
}

bool TfrmWndPast::lbxWindowsKeyPress(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The selected row decides only the dialog's result; checked traces were pasted when they
      // were clicked.
      if (!lbxWindows->selectedItems().isEmpty()) accept();
      else reject();
      return true;
    case Qt::Key_Escape:
      reject();
      return true;
    case Qt::Key_Space:
      return true;  // taken as '+', which checks nothing
    default:
      return false;
  }
}

bool TfrmWndPast::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbxWindows && event->type() == QEvent::KeyPress && lbxWindowsKeyPress(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

void TfrmWndPast::LocalizeCaptions() { LocalizeDialogCaption(this, 5509, "Quick paste"); }
