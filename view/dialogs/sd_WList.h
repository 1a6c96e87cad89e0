#pragma once
// The list of trace windows, by the name of each window's active trace; the main window
// activates the one chosen.
#include <QDialog>

class QKeyEvent;
class QLabel;
class TTraceWindowLink;
class TTraceWindowsLink;
class TWindowListBox;

class TfrmWndList : public QDialog {
  Q_OBJECT
public:
  explicit TfrmWndList(TTraceWindowsLink& main, QWidget* owner = nullptr);

  QLabel* lblTitle = nullptr;
  TWindowListBox* lbxWindows = nullptr;

  // Double click: OK when a row is selected, else Cancel.
  void lbxWindowsDblClick();
  // Enter as a double click; Esc: Cancel; a blank does nothing. True when the key was taken.
  bool lbxWindowsKeyPress(QKeyEvent* event);
  void LocalizeCaptions();

  // The window of the selected row; null when none is selected.
  TTraceWindowLink* Selected() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
