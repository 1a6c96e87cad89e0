#pragma once
// The question before anything is deleted from the handheld: Yes (6) or No (7). The form
// itself is shown modally with the question in lblMsg; Yes has the focus when it opens, so
// Enter answers Yes, and Esc or closing the form answers No.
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
