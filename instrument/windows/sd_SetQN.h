#pragma once
// The measurement set-up window of instruments of model 200 or less: for one optical
// module at a time, fibre type and wavelength, group index, backscatter, range, section,
// resolution, pulse, averages and the module's analysis thresholds, kept consistent with
// each other and with the module. OK writes the measurement parameter file, the device
// parameter file and ThresH.ini. The window never talks to the instrument.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TArrayParameters;
class TOTDR;
class TTH;
class TUnitOTDR;

class TfrmMeasSetupQN : public QDialog {
  Q_OBJECT
public:
  TfrmMeasSetupQN(QWidget* owner, TOTDR* device);
  ~TfrmMeasSetupQN() override;

  // Handlers (what the controls run; a test calls them as the user's action would).
  void UnitChange();
  void BCChange();
  void GIChange();
  void LenChange(int tag);  // 0 range, 1 L1, 2 L2
  void cbxLresChange();
  void cbxPulseChange();
  void AverChange(int tag);  // 0 mode, 1 count, 2 time
  void RefreshTimeChange();
  void THValueChange(int tag);
  void MModeChanged() {}
  // Writes the files and closes with OK.
  void Ok();
  // Cancel, Esc and the close button: the instrument's unit and thresholds go back to what
  // they were when the window opened, so nothing chosen here reaches a measurement.
  void reject() override;

  void FillControls();
  void FillSectionLists(int which);
  void FillResolutionList();
  void FillPulseList();
  void UpdateAveraging();
  void FillRefreshList();
  void ShowThresholds();
  void LocalizeCaptions();
  void UpdateUnitLabels();

  std::unique_ptr<TArrayParameters> Table;
  TUnitOTDR* Unit = nullptr;  // the instrument object's own unit
  std::string DeviceFile;
  TOTDR* Device = nullptr;
  TTH* Thresholds = nullptr;

  QComboBox* cbxUnit = nullptr;
  QLabel *lblUnit = nullptr, *lblBC = nullptr, *lblBCUnit = nullptr, *lblGI = nullptr;
  QDoubleSpinBox *EditBC = nullptr, *EditGI = nullptr;
  QComboBox *cbxLmax = nullptr, *cbxL1 = nullptr, *cbxL2 = nullptr, *cbxLres = nullptr, *cbxPulse = nullptr;
  QLabel *lblLmax = nullptr, *lblLmaxUnit = nullptr, *lblL1 = nullptr, *lblL1Unit = nullptr, *lblL2 = nullptr,
         *lblL2Unit = nullptr, *lblLres = nullptr, *lblLresUnit = nullptr, *lblPulse = nullptr,
         *lblPulseUnit = nullptr;
  QComboBox* cbxNum = nullptr;
  QLabel* lblNum = nullptr;
  QGroupBox* rgAver = nullptr;
  QRadioButton *rgAverCount = nullptr, *rgAverTime = nullptr;
  QFrame *pnlN4096 = nullptr, *pnlTime = nullptr;
  QComboBox* cbxTime = nullptr;
  QGroupBox* grbFast = nullptr;
  QComboBox* cbxRefreshTime = nullptr;
  QLabel *lblRefresh = nullptr, *lblRefreshUnit = nullptr;
  QGroupBox* lblCaption = nullptr;
  QDoubleSpinBox *EditLT = nullptr, *EditRT = nullptr, *EditET = nullptr, *EditCT = nullptr;
  QLabel *lblLT = nullptr, *lblLTU = nullptr, *lblRT = nullptr, *lblRTU = nullptr, *lblET = nullptr,
         *lblETU = nullptr, *lblCT = nullptr, *lblCTU = nullptr;
  QGroupBox* gbxMMode = nullptr;
  QCheckBox *cbxHiRes = nullptr, *cbxLoPow = nullptr;
  QLabel *lblHiRes = nullptr, *lblLoPow = nullptr;
  QPushButton *btnOk = nullptr, *btnCancel = nullptr;

private:
  int AverItem() const;
  void SetAverItem(int item);  // runs AverChange(0) when the selection changes
  std::unique_ptr<TTH> ownThresholds_;
  std::unique_ptr<TUnitOTDR> ownUnit_;  // only when the instrument object has no unit
  std::int16_t keptModule_ = 0;          // the unit's current module when the window opened
  std::unique_ptr<TTH> keptThresholds_;  // the thresholds when the window opened
  std::vector<int> listed_;  // the cycle entry of each resolution item
  bool filling_ = false;
};

// Opens the set-up window of the connected model (this one up to model 200, the
// multi-wavelength one above) modally; true after OK (the caller refreshes its panel).
// openHelp opens a topic of the program's help (F1 in the multi-wavelength window).
bool RunMeasSetup(QWidget* owner, TOTDR* device, std::function<void(int topic)> openHelp = {});
