#pragma once
// Base-trace settings: default absolute and relative levels of loss, reflectance and
// attenuation and a list of monitoring levels for trace 0 of a window. The form is laid out
// and bound to the trace, but it edits nothing: every handler is empty, and the main window
// keeps its menu entry hidden.
#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TSorBlockRFTSParameters;
class TTrc;
class TTraceWindowLink;

class TfrmBase : public QDialog {
  Q_OBJECT
public:
  explicit TfrmBase(TTraceWindowLink& window);

  QDoubleSpinBox* spnLossAbs = nullptr;
  QDoubleSpinBox* spnLossRel = nullptr;
  QDoubleSpinBox* spnReflAbs = nullptr;
  QDoubleSpinBox* spnReflRel = nullptr;
  QDoubleSpinBox* spnAttAbs = nullptr;
  QDoubleSpinBox* spnAttRel = nullptr;
  QRadioButton* rbLossAbs = nullptr;
  QRadioButton* rbLossRel = nullptr;
  QRadioButton* rbReflAbs = nullptr;
  QRadioButton* rbReflRel = nullptr;
  QRadioButton* rbAttAbs = nullptr;
  QRadioButton* rbAttRel = nullptr;
  QListWidget* lbxLevels = nullptr;
  QPushButton* btnAddLevel = nullptr;
  QLineEdit* edtLevelName = nullptr;
  QCheckBox* cbxEnableLevel = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* BitBtn1 = nullptr;  // Close

  void btnOkClick() {}
  void BitBtn1Click() {}
  void cbxEnableLevelClick() {}
  void AbsRelUpdate() {}
  void spnChange() {}
  void LocalizeCaptions();

  TTrc* Trace() const { return trace; }
  TSorBlockRFTSParameters* Parameters() const { return parameters; }

private:
  TTrc* trace = nullptr;
  TSorBlockRFTSParameters* parameters = nullptr;
};
