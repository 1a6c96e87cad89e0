#pragma once
// The power window of the live-fibre monitor: warns while light arrives from the fibre,
// shows the power meter's reading (one or two wavelengths, or the raw linear level) and
// holds the page that calibrates the meter's zero level.
#include <QDialog>

#include <atomic>
#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class TUnitOTDR;

class TfrmPowerMeas : public QDialog {
  Q_OBJECT
public:
  explicit TfrmPowerMeas(QWidget* parent = nullptr);

  QFrame* panSubFormIndicators = nullptr;
  QLabel* lblMeasStop1 = nullptr;
  QLabel* lblMeasStop = nullptr;
  QLabel* lblMeasStop2 = nullptr;
  QLabel* lblMeasStop3 = nullptr;
  QLabel* lblMeasStop4 = nullptr;
  QFrame* panDouble = nullptr;
  QLabel* lblWL0 = nullptr;
  QLabel* lblWL1 = nullptr;
  QLabel* lblOr = nullptr;  // the separator between the two values
  QLabel* lbldBm = nullptr;
  QLabel* stxtPowerMM0 = nullptr;
  QLabel* stxtPowerMM1 = nullptr;
  QFrame* panSingle = nullptr;
  QLabel* stxtPowerSM = nullptr;
  QLabel* lblDBunit = nullptr;
  QFrame* panLinear = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* stxtPowerLin = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnZeroLevel = nullptr;
  QTimer* tmrFormClose = nullptr;
  QFrame* panSubFormCalibration = nullptr;
  QLabel* lblCalibrationCap = nullptr;
  QLabel* lblCalibrationHint = nullptr;
  QPushButton* btnDoCalibrZero = nullptr;
  QPushButton* btnCancelCalibration = nullptr;

  // Read by the monitor thread, written here.
  std::atomic<std::uint8_t> LinearMode{0};          // 1: the linear level is read and shown
  std::atomic<std::uint8_t> CalibrationRequest{0};  // 1: the next linear reading is the zero level
  std::uint8_t TwoWavelengths = 1;                  // two-wavelength display

  // "%d%s" of the wavelengths of photodiode entries 0 and 1 and text 2012 ("nm").
  void SetWavelengthCaptions(const TUnitOTDR& unit);
  // value x 0.001 with one decimal (">" before it when over) into the field of index; with a
  // calibration request pending only the calibration page closes.
  void ShowPower(std::int32_t value, std::int32_t index, bool over);
  // The five warnings visible exactly when hide is false.
  void ShowIndicators(bool hide);
  // The close timer's interval (0: off), the OK button's caption, then the window shown.
  void StartCloseTimer(int ms);
  void btnOkClick();
  void tmrFormCloseTimer();
  void btnZeroLevelClick();
  void btnDoCalibrZeroClick();
  void btnCancelCalibrationClick();
  void Localize();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};
