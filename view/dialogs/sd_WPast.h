#pragma once
// Quick paste: the traces of the other trace windows as a check list. Checking a trace pastes
// a copy of it into the owner window as a compared trace; unchecking it removes that copy.
#include <QDialog>

class QKeyEvent;
class QListWidgetItem;
class TTraceWindowLink;
class TTraceWindowsLink;
class TWindowListBox;

class TfrmWndPast : public QDialog {
  Q_OBJECT
public:
  TfrmWndPast(TTraceWindowLink& owner, TTraceWindowsLink& main);

  TWindowListBox* lbxWindows = nullptr;

  // Enter: OK when a row is selected, else Cancel; Esc: Cancel; a blank checks nothing.
  // True when the key was taken.
  bool lbxWindowsKeyPress(QKeyEvent* event);
  // The check of item changed (by the user): paste or remove the trace it names.
  void lbxWindowsClickCheck(QListWidgetItem* item);
  void LocalizeCaptions();
  static QString StripIndent(const QString& text);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Fill();
  void Paste(QListWidgetItem* item);
  void Remove(QListWidgetItem* item);
  void SetChecked(QListWidgetItem* item, bool checked);

  TTraceWindowLink& owner;
  TTraceWindowsLink& main;
};
