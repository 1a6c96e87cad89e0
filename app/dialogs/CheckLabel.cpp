#include "app/dialogs/CheckLabel.h"

#include <QAbstractButton>
#include <QMouseEvent>

TCheckLabel::TCheckLabel(QAbstractButton* box, QWidget* parent) : QLabel(parent), box_(box) {
  setBuddy(box);
  setCursor(Qt::PointingHandCursor);
}

void TCheckLabel::Toggle() {
  if (box_) box_->setChecked(!box_->isChecked());
}

// A click is a press and a release on the label; the second press of a double click comes
// as the double-click event, which toggles once more (so a double click turns the box over
// twice, as each of its two clicks would).
void TCheckLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QLabel::mousePressEvent(event);
}

void TCheckLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressed_ && rect().contains(event->position().toPoint())) Toggle();
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
}

void TCheckLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Toggle();
  pressed_ = false;
  QLabel::mouseDoubleClickEvent(event);
}
