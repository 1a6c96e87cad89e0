#pragma once
// The vertical shift of a compared trace: each click of the up-down control moves the
// window's active trace one screen pixel up or down on the plot; Restore puts it back where
// the trace file places it.
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TTrc;
class TTraceWindowLink;

class TfrmTrcShift : public QDialog {
  Q_OBJECT
public:
  explicit TfrmTrcShift(TTraceWindowLink& window);

  QLabel* lblShift = nullptr;
  QLabel* lblShiftUp = nullptr;
  QLabel* lblShiftDown = nullptr;
  QWidget* UpDown = nullptr;  // the up-down control: two arrow buttons, no edit
  QToolButton* btnUp = nullptr;
  QToolButton* btnDown = nullptr;
  QPushButton* btnShiftRestore = nullptr;
  QPushButton* btnOk = nullptr;

  // Places the up-down control and takes the step from the plot as it is now.
  void FormActivate();
  // One click: up (true) adds the step to the trace's shift, down subtracts it.
  void UpDownShift(bool up);
  // Back to the trace's own stored shift.
  void ShiftRestore();
  void LocalizeCaptions();

  // One pixel of the plot in its Y units (dB x 1000), at least 1.
  int32_t Step() const { return step; }
  TTrc* Trace() const { return trace; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void ShiftChanged();

  TTraceWindowLink& window;
  TTrc* trace = nullptr;
  int32_t step = 1;
};
