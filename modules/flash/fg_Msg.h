#pragma once
// The question before anything is deleted from the handheld: Yes (6) or No (7). The form
// itself is shown modally with the question in lblMsg; Yes has the focus when it opens, so
// Enter or Space answers Yes. Closing the form answers No, and so does No's own key (Alt+N
// with the English "&No") or Tab to No and then Space or Enter. Esc does nothing here: the
// form is only asked while the copy dialog is open, and the dialog's application-wide Esc
// hook takes every Esc (it only stops a running copy).
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmMsg : public QDialog {
  Q_OBJECT
public:
  enum { mrYes = 6, mrNo = 7 };
  explicit TfrmMsg(QWidget* parent = nullptr);
  // Shows the question in lblMsg and the form centred over owner (when given) until it is
  // answered; 6 for Yes, 7 otherwise.
  int Ask(const QString& question, QWidget* owner);

  QLabel* lblMsg;
  QPushButton* btnYes;
  QPushButton* btnNo;
};
