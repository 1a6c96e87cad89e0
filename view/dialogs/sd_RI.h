#pragma once
// The group (refractive) index of the window's active trace. While the index is edited the
// dialog shows where the places under plot markers 1 and 3 would lie with the new index; OK
// applies a changed index and moves the two markers to those places.
#include <QDialog>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TTrc;
class TTraceWindowLink;

class TfrmRI : public QDialog {
  Q_OBJECT
public:
  explicit TfrmRI(TTraceWindowLink& window);

  QGroupBox* grpRI = nullptr;
  QLabel* lblLeft = nullptr;
  QLabel* lblRight = nullptr;
  QLabel* lblRI = nullptr;
  QLabel* lblLeftValue = nullptr;
  QLabel* lblRightValue = nullptr;
  QLabel* lblLeftUnit = nullptr;
  QLabel* lblRightUnit = nullptr;
  QDoubleSpinBox* RI = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  // Shows the two marked places for the index in the edit.
  void RIChange();
  // Applies the index when it differs from the trace's, then closes with OK.
  void Ok();
  void LocalizeCaptions();
  void UpdateUnits();

  // The times of the two markers, fixed when the dialog opened.
  double LeftTime() const { return t1; }
  double RightTime() const { return t3; }

private:
  TTraceWindowLink& window;
  TTrc* trace = nullptr;
  double t1 = 0, t3 = 0;
  double shown = 0;  // the value the edit opened with
};
