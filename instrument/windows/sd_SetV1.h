#pragma once
// The measurement set-up window of instruments above model 200: every optical module
// (wavelength) at once, one tab each, a check box per wavelength enabling it for
// measurement, common parameters (range, section, resolution, averaging scale and counts)
// kept equal on the enabled wavelengths, "Apply to All", a manual/automatic switch and
// per-wavelength thresholds parked in "<module>temp" sections of ThresH.ini while the window
// is open. Estimates come from the measurement module (services 8 and 15) or, when it gives
// none, from the window's own arithmetic. OK writes the device parameter file (every
// wavelength), the measurement parameter file (first enabled wavelength) and the thresholds.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instrument/windows/SetupRules.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TArrayParameters;
class TOTDR;
class TTH;
class TUnitOTDR;

class TfrmMeasSetupVel : public QDialog {
  Q_OBJECT
public:
  TfrmMeasSetupVel(QWidget* owner, TOTDR* device);
  ~TfrmMeasSetupVel() override;

  // Handlers (a test calls them as the user's action would).
  void Ok();
  void btnCancelClick();
  void FormClose();
  void OnAutoParameters();
  void UnitChange();
  void WLEnabled(int w);
  void ApplyAllToAll();
  void LenChange(int tag);  // 0 range, 1 L1, 2 L2
  void cbxLresChange();
  void cbxPulseChange();
  void AverChange(int tag);  // 0 by time on/off, 1 count, 2 time
  void RefreshTimeChange();
  void BCChange();
  void GIChange();
  void THValueChange(int tag);
  void MModeChanged();
  void checkBoxManage();

  // Internal operations on wavelength i.
  void ShowWavelength(int i);
  void FillSectionLists(int i, int which);
  void FillResolutionList(int i);
  void FillPulseList(int i);
  void UpdateAveraging(int i);
  void FillRefreshList(int i);
  void ShowModeFlags(int i);
  void ExchangeThresholds(bool store);
  void CopyCommonParameters(int f);
  int FirstEnabledWavelength(int except) const;
  void ShowCommonFrame(bool on);
  void LocalizeCaptions();
  void UpdateUnitLabels();

  int Current() const;  // the unit copy's current module: the wavelength shown
  TArrayParameters& Table(int i) { return *tables_[static_cast<size_t>(i)]; }
  int WavelengthCount() const { return static_cast<int>(tables_.size()); }

  TOTDR* Device = nullptr;
  TTH* Thresholds = nullptr;
  std::unique_ptr<TUnitOTDR> UnitCopy;
  std::string DeviceFile;
  int EnabledCount = 0;
  std::vector<int> Order;                 // the enabled wavelengths, filled by OK
  std::vector<std::vector<int>> ResolutionMap;  // per wavelength: the cycle entry of each item
  bool Opening = false;

  QRadioButton *rbManual = nullptr, *rbAuto = nullptr;
  QWidget* panCBX = nullptr;
  std::vector<QCheckBox*> WavelengthBoxes;
  QTabWidget* pgcWL = nullptr;
  std::vector<QWidget*> Pages;
  QWidget* panEach = nullptr;
  QFrame* panCommon = nullptr;
  QLabel* lblCommonParam = nullptr;
  QComboBox *cbxLmax = nullptr, *cbxL1 = nullptr, *cbxL2 = nullptr, *cbxLres = nullptr, *cbxPulse = nullptr;
  QLabel *lblLmax = nullptr, *lblLmaxUnit = nullptr, *lblL1 = nullptr, *lblL1Unit = nullptr, *lblL2 = nullptr,
         *lblL2Unit = nullptr, *lblLres = nullptr, *lblLresUnit = nullptr, *lblPulse = nullptr,
         *lblPulseUnit = nullptr;
  QDoubleSpinBox *EditBC = nullptr, *EditGI = nullptr;
  QLabel *lblBC = nullptr, *lblBCUnit = nullptr, *lblGI = nullptr;
  QGroupBox* grbAver = nullptr;
  QCheckBox* cbxUseTimer = nullptr;
  QLabel *lblcbxUseTimer = nullptr, *lblAverTime = nullptr, *lblNumAver = nullptr;
  QComboBox *cbxTime = nullptr, *cbxNum = nullptr;
  QGroupBox* grbFast = nullptr;
  QComboBox* cbxRefreshTime = nullptr;
  QLabel *lblRefresh = nullptr, *lblRefreshUnit = nullptr;
  QGroupBox* lblCaption = nullptr;
  QDoubleSpinBox *EditLT = nullptr, *EditRT = nullptr, *EditET = nullptr, *EditCT = nullptr;
  QLabel *lblLT = nullptr, *lblLTU = nullptr, *lblRT = nullptr, *lblRTU = nullptr, *lblET = nullptr,
         *lblETU = nullptr, *lblCT = nullptr, *lblCTU = nullptr;
  QGroupBox* gbxMMode = nullptr;
  QCheckBox *cbxHiRes = nullptr, *cbxLoPow = nullptr;
  QPushButton *btnAppyAll = nullptr, *btnOk = nullptr, *btnCancel = nullptr;

  static constexpr int kStripWidth = 560;
  // F1 opens this topic of the program's help through OpenHelp (unset: no help).
  static constexpr int kHelpTopic = 380;
  std::function<void(int topic)> OpenHelp;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Esc cancels as the Cancel button does (the working thresholds get their stored values
  // back); F1 asks for the window's help topic.
  void keyPressEvent(QKeyEvent* event) override;
  void done(int r) override;

private:
  setup_rules::TTables Tables() const;
  std::string ModuleName(int i) const;
  void LoadThresholds(int i);
  int Service(int code, int value, int& answer, TArrayParameters& t);
  std::vector<std::unique_ptr<TArrayParameters>> tables_;
  std::unique_ptr<TTH> ownThresholds_;
};
