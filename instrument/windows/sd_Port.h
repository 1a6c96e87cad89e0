#pragma once
// The port settings window: the link type (COM, USB, ActiveSync, TCP) and its parameters,
// written into [hardware] of quorvex.ini, which the connection reads. It can also release
// the port and reconnect at once. COM ports are the serial devices present (and an empty
// item; the box stays editable); USB lists the system's own bridges and pipe devices.
#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TInstrumentHost;
class TVirtualComDeviceList;

class TfrmPort : public QDialog {
  Q_OBJECT
public:
  // iniPath: quorvex.ini (empty: the one in the host's program folder); devices: the USB list to use (null:
  // the process's). Fills the window from the file.
  TfrmPort(QWidget* owner, TInstrumentHost* host, const std::string& iniPath = std::string(),
           std::unique_ptr<TVirtualComDeviceList> devices = nullptr);
  ~TfrmPort() override;

  void FillUsbDevices();
  // Writes the settings; the window then closes with OK.
  void btnOkClick();
  void cbxPortChange();
  void btnReconnectClick();
  void btnFreePortClick();
  void Localize();

  QLabel* lblPort = nullptr;
  QComboBox* cbxPort = nullptr;
  QFrame* panCOM = nullptr;
  QLabel* lblPortNumber = nullptr;
  QComboBox* cbxPortNumber = nullptr;
  QLabel* lblSpeed = nullptr;
  QComboBox* cbxComSpeed = nullptr;
  QFrame* panUSB = nullptr;
  QRadioButton* rbtnZD56 = nullptr;
  QComboBox* cbxZD56 = nullptr;
  QRadioButton* rbtnZD54 = nullptr;
  QFrame* panActiveVelc = nullptr;
  QLabel* lblActiveSync = nullptr;
  QFrame* panTCP = nullptr;
  QLabel* lblIP = nullptr;
  QLineEdit* editIP = nullptr;
  QLabel* lblTCPport = nullptr;
  QLineEdit* editTCPport = nullptr;
  QPushButton* btnReconnect = nullptr;
  QPushButton* btnFreePort = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  std::unique_ptr<TVirtualComDeviceList> Devices;
  std::string IniPath;
  static constexpr const char* kDefaultIp = "192.168.1.1";

private:
  TInstrumentHost* host_;
};

// Runs the port window modally over quorvex.ini of the program folder; true after OK.
bool RunPortWindow(QWidget* owner, TInstrumentHost* host);
