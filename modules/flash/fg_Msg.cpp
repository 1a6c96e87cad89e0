/*
 * Shows a small modal yes/no box that can be asked again with a new text each time; its buttons
 * end the exec call inside Ask with their own result.
 */
#include "modules/flash/fg_Msg.h"

#include <QLabel>
#include <QPushButton>

TfrmMsg::TfrmMsg(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMsg");
  setWindowTitle("?");
  setFixedSize(288, 86);
  lblMsg = new QLabel(this);
  lblMsg->setObjectName("lblMsg");
  lblMsg->setAlignment(Qt::AlignCenter);
  lblMsg->setGeometry(8, 8, 272, 32);
  btnYes = new QPushButton(this);
  btnYes->setObjectName("btnYes");
  btnYes->setGeometry(56, 50, 80, 26);
  btnNo = new QPushButton(this);
  btnNo->setObjectName("btnNo");
  btnNo->setGeometry(152, 50, 80, 26);
  connect(btnYes, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });
}

// Closing the box without a button counts as mrNo. Yes has the focus, so the space bar confirms.
int TfrmMsg::Ask(const QString& question, QWidget* owner) {
  lblMsg->setText(question);
  if (owner) move(owner->frameGeometry().center() - rect().center());
  btnYes->setFocus();
  return exec() == mrYes ? mrYes : mrNo;
}
