#pragma once
// The question before anything is deleted from the handheld: Yes (6) or No (7). The form
// carries the question and the captions; the question itself is asked through the
// prompter, so that no test blocks on it.
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmMsg : public QDialog {
public:
  enum { mrYes = 6, mrNo = 7 };
  explicit TfrmMsg(QWidget* parent = nullptr);
  // Shows the question in lblMsg and asks it; 6 for Yes, 7 otherwise.
  int Ask(const QString& question, QWidget* owner);

  QLabel* lblMsg;
  QPushButton* btnYes;
  QPushButton* btnNo;
};
