#pragma once
// The caption beside a check box of the preferences dialog: a click on it, and a double
// click, each toggle the check box it names (its buddy), whether that box is enabled or
// not. The toggle runs the box's own handlers (they are bound to its toggled signal).
#include <QLabel>

class QAbstractButton;

class TCheckLabel : public QLabel {
  Q_OBJECT
public:
  TCheckLabel(QAbstractButton* box, QWidget* parent = nullptr);

  QAbstractButton* Box() const { return box_; }
  // Turns the box over (what a click on the caption does).
  void Toggle();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  QAbstractButton* box_;
  bool pressed_ = false;  // a press on the label that a release makes a click
};
