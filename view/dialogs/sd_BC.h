#pragma once
// The backscatter coefficient of the window's active trace. In the reflection regime the
// dialog shows the reflectance between plot markers 1 and 3 as it would read with the edited
// coefficient; OK applies a changed coefficient.
#include <QDialog>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TTrc;
class TTraceWindowLink;

class TfrmBC : public QDialog {
  Q_OBJECT
public:
  explicit TfrmBC(TTraceWindowLink& window);

  QGroupBox* grpBC = nullptr;
  QLabel* lblR = nullptr;
  QLabel* lblRValue = nullptr;
  QLabel* lblRUnit = nullptr;
  QLabel* lblBC = nullptr;
  QLabel* lblBCUnit = nullptr;
  QDoubleSpinBox* BC = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  // Shows the reflection value for the coefficient in the edit.
  void BCChange();
  // Applies the coefficient when it differs from the trace's, then closes with OK.
  void Ok();
  void LocalizeCaptions();
  void UpdateUnits();

  // The reflectance between the markers with the trace's own coefficient; 0 outside the
  // reflection regime.
  double Reflection() const { return r; }

private:
  TTraceWindowLink& window;
  TTrc* trace = nullptr;
  double r = 0;
  double shown = 0;  // the value the edit opened with
};
