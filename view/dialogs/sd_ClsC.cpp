/*
 * Asks one question with four buttons, each of which ends the dialog with its own result code;
 * since the form is reused, SetTexts has to run before each showing, or the caption and question
 * of the previous closing would still stand.
 */
#include "view/dialogs/sd_ClsC.h"

#include "view/dialogs/DialogTexts.h"

#include <QLabel>
#include <QPushButton>

#include "ui/TLanguageBox.h"

TfrmCloseConfirm::TfrmCloseConfirm(QWidget* owner) : QDialog(owner) {
  setFixedSize(380, 110);
  lblText = new QLabel(this);
  lblText->setGeometry(12, 4, 356, 56);
  lblText->setAlignment(Qt::AlignCenter);
  lblText->setWordWrap(true);
  btnYes = new QPushButton(this);
  btnNo = new QPushButton(this);
  btnNoToAll = new QPushButton(this);
  btnCancel = new QPushButton(this);
  QPushButton* buttons[4] = {btnYes, btnNo, btnNoToAll, btnCancel};
  const int results[4] = {mrYes, mrNo, mrNoToAll, mrCancel};
  for (int i = 0; i < 4; ++i) {
    buttons[i]->setGeometry(12 + 90 * i, 70, 84, 28);
    const int result = results[i];
    // The code is captured by value, because the loop's local is gone when a button is clicked.
    connect(buttons[i], &QPushButton::clicked, this, [this, result] { done(result); });
  }
  btnYes->setDefault(true);
  LocalizeCaptions();
}

void TfrmCloseConfirm::SetTexts(const QString& caption, const QString& question) {
  setWindowTitle(caption);
  // This writes the standard question into lblText too, so a question passed in must be set after
  // it.
  LocalizeCaptions();
  lblText->setText(question.isEmpty() ? LanguageText(3502, "\nData not saved. Save?") : question);
}

void TfrmCloseConfirm::LocalizeCaptions() {
  LocalizeDialogCaption(lblText, 3502, "\nData not saved. Save?");
  LocalizeDialogCaption(btnYes, 1004, "&Yes");
  LocalizeDialogCaption(btnNo, 1006, "&No");
  LocalizeDialogCaption(btnNoToAll, 1007, "No to &All");
  LocalizeDialogCaption(btnCancel, 1001, "&Cancel");
}

// QDialog's own reject would end with 0, which is none of the TResult values.
void TfrmCloseConfirm::reject() { done(mrCancel); }
