#pragma once
// The analysis thresholds of the window's active trace: event loss, reflectance and end of
// fibre (fixed parameters) and fibre loss (the maker's parameters). OK stores all four,
// Cancel nothing.
#include <QDialog>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TTrc;
class TTraceWindowLink;

class TfrmTH : public QDialog {
  Q_OBJECT
public:
  explicit TfrmTH(TTraceWindowLink& window);

  QGroupBox* grpTH = nullptr;
  QLabel* lblLT = nullptr;
  QLabel* lblRT = nullptr;
  QLabel* lblET = nullptr;
  QLabel* lblCT = nullptr;
  QDoubleSpinBox* EditLT = nullptr;
  QDoubleSpinBox* EditRT = nullptr;
  QDoubleSpinBox* EditET = nullptr;
  QDoubleSpinBox* EditCT = nullptr;
  QLabel* lblUnitLT = nullptr;
  QLabel* lblUnitRT = nullptr;
  QLabel* lblUnitET = nullptr;
  QLabel* lblUnitCT = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  // Stores the four thresholds on the trace, marks the window modified and closes with OK.
  void Ok();
  void LocalizeCaptions();
  void UpdateUnits();

private:
  TTraceWindowLink& window;
  TTrc* trace = nullptr;
};
