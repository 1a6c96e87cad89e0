#pragma once
// The events table: one window of the main window that lists the events of the active trace
// window's trace on three pages (the key events, the maker's sections and the events a
// handheld instrument found) and edits them in place: comments, delete, markers on an event,
// copy to the clipboard, and the event editor (TfrmEventMove) for a key event's markers.
//
// The active trace window binds it to its trace (ShowTrace). Delete, markers, move and copy
// are public operations, so that the trace window's commands call them as the buttons do.
// The table never writes into a trace it is not sure of: before an edit it checks that its
// window is alive, that the trace is still one of the window's and the event still one of
// the trace's.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "view/events/EventsTexts.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TSorBlockKeyEvents1E;
class TSorData;
class TTrc;
class TfrmChild;
class TfrmEventMove;

class TfrmEventsTable : public QWidget {
  Q_OBJECT
public:
  enum class TPage { Sor, XKM, QN };

  explicit TfrmEventsTable(QWidget* owner = nullptr);
  ~TfrmEventsTable() override;

  // ---- controls ----
  QTabWidget* pgcEvents = nullptr;
  QWidget* tbsEventsSOR = nullptr;
  QWidget* tbsEventsXKM = nullptr;
  QWidget* tbsEventsQN = nullptr;
  QWidget* tbsRFTSEvents = nullptr;  // always hidden
  QTableWidget* grdEventsSOR = nullptr;
  QTableWidget* grdEventsXKM = nullptr;
  QTableWidget* grdEventsQN = nullptr;
  QLabel* lblComment = nullptr;
  QLineEdit* EditComment = nullptr;
  QPushButton* btnEventDel = nullptr;
  QPushButton* btnEventMarkers = nullptr;
  QPushButton* btnEventMove = nullptr;
  QLabel* lblEEL = nullptr;
  QLabel* lblEELValue = nullptr;
  QLabel* lblEELUnit = nullptr;
  QLabel* lblORL = nullptr;
  QLabel* lblORLValue = nullptr;
  QLabel* lblORLUnit = nullptr;
  QMenu* pmnGrid = nullptr;
  QAction* mnCopyTable = nullptr;
  TfrmEventMove* EventMoveForm = nullptr;  // owned: made with the table, freed with it

  // Called with true when the comment edit takes the focus and with false when it lets it go
  // (also when the table hides or loses activation): while a comment is typed its owner's
  // commands must be off, so that no key of the comment acts on a trace.
  std::function<void(bool typing)> OnCommentTyping;

  // ---- state ----
  TTrc* Trc = nullptr;          // the bound trace document, null when unbound
  TSorData* Trace = nullptr;
  QPointer<TfrmChild> Window;
  bool CommentChanged = false;
  int SelectedRow = -1;
  bool DeviceIsZTQ = false;     // which device caption the device page shows
  TSorBlockKeyEvents1E* EditedEvent = nullptr;
  // The trace and window the open editor works on (kept apart from the binding, which the
  // active window may change while the editor is open).
  TTrc* EditedTrc = nullptr;
  QPointer<TfrmChild> EditedWindow;

  // ---- operations ----
  // Shows the table as the active window with the current page's grid taking the keys (a
  // window manager leaves a newly shown tool window inactive, its owner keeping them).
  void ShowActive();
  // Binds the table to a window's trace, or unbinds it (null).
  void ShowTrace(TTrc* trc, TfrmChild* window);
  void FillSorGrid();
  void FillXKMGrid();
  void FillQNGrid();
  void LocalizeCaptions();
  void UpdateUnitLabels();
  void NotifyChanged();
  void ApplyEventMove();
  void UpdateAfterMove();
  // A plot marker moved: the open editor follows it.
  void MarkerMoved(int tag);
  // A trace window goes: an editor that points into it is closed first, and the table lets
  // go of the window.
  void Release(TfrmChild* window);
  // Shows the page of key events (or of the maker's events) and makes row its current row.
  void SelectEvent(bool keyEvents, int row);
  TPage CurrentPage() const;
  // The grid of the current page as CopyTable puts it on the clipboard.
  QString TableText() const;
  // Whether the open editor's event is still in a live trace of a live window.
  bool EditedEventAlive() const;

  // ---- handlers ----
  void FormShow();
  void FormHide();
  void pgcEventsChange();
  void SelectCell(int row);
  void EditCommentExit();
  void EditCommentChange();
  // A typed text the comment cannot hold was refused: says so.
  void CommentRefused();
  void EventDel();
  void EventMarkers();
  void EventMove();
  void CopyTable();
  void gridDblClick() {}

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Bound to a live window that still holds the bound trace: only then is the trace touched.
  bool Bound() const;
  QTableWidget* CurrentGrid() const;
  int CurrentRow() const;
  void FillGrid(QTableWidget* grid, const std::vector<TGridRow>& rows);
  void SetCommentEnabled(bool on);
  // Tells OnCommentTyping when the typing state changes.
  void SetCommentTyping(bool typing);
  // Shows the comment of a row of a page in the edit and makes that row the edited one
  // (-1 when the page holds no such row).
  void LoadComment(TPage page, int row);
  void CloseEditor();
  bool FCommentTyping = false;
  bool FRefusalPending = false;  // a refused comment's box is queued
};

// The one events table of the program and its editor; null while there is none.
extern TfrmEventsTable* frmEventsTable;
extern TfrmEventMove* frmEventMove;
