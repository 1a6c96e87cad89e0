/*
 * Lets the user choose the link to the instrument and keeps the choice in the "hardware" section
 * of the settings file. The constructor builds the controls, loads the stored values, shows the
 * panel of the stored type and looks for USB devices; btnOkClick writes the choice back, for OK
 * and for Reconnect alike. Item i of cbxZD56 stands for entry i of Devices, so the device list
 * must not be refreshed without refilling the box. A USB bridge is stored as a COM port plus its
 * serial number, and that number makes the window open on USB next time.
 */
#include "instrument/windows/sd_Port.h"

#include "core/config/TIni.h"
#include "instrument/Cp210xdevice.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/PortRules.h"
#include "instrument/windows/TInstrumentHost.h"
#include "instrument/windows/WindowTexts.h"
#include "platform/ProgramFolder.h"
#include "ui/TLanguageBox.h"
#include "ui/TPrompter.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

namespace {
QString Qs(const TString& s) { return QString::fromUtf8(s.c_str()); }
std::string Std(const QString& s) { return s.toUtf8().toStdString(); }
QFrame* Panel(QWidget* parent) {
  auto* p = new QFrame(parent);
  p->setFrameShape(QFrame::NoFrame);
  // The same size as the holder in the constructor, so the panels cover one another exactly and
  // switching them does not resize the window.
  p->setFixedSize(300, 90);
  return p;
}
}  // namespace

TfrmPort::TfrmPort(QWidget* owner, TInstrumentHost* host, const std::string& iniPath,
                   std::unique_ptr<TVirtualComDeviceList> devices)
    : QDialog(owner), Devices(std::move(devices)), IniPath(iniPath), host_(host) {
  // An empty path means the host's settings folder; without a host FolderFile gets an empty
  // folder.
  if (IniPath.empty()) IniPath = FolderFile(host ? host->ProgramFolder() : std::string(), "quorvex.ini");
  if (!Devices) Devices = std::make_unique<TVirtualComDeviceList>();
  setObjectName("frmPort");

  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  lblPort = new QLabel(this);
  cbxPort = new QComboBox(this);
  cbxPort->addItems({"COM", "USB", "ActiveSync", "TCP"});
  row->addWidget(lblPort);
  row->addWidget(cbxPort, 1);
  top->addLayout(row);

  // The four panels share one place; at most one is visible.
  auto* stackHost = new QWidget(this);
  stackHost->setFixedSize(300, 90);
  panCOM = Panel(stackHost);
  auto* g = new QGridLayout(panCOM);
  lblPortNumber = new QLabel(panCOM);
  cbxPortNumber = new QComboBox(panCOM);
  cbxPortNumber->setEditable(true);
  lblSpeed = new QLabel(panCOM);
  cbxComSpeed = new QComboBox(panCOM);
  cbxComSpeed->addItems({"9600", "14400", "19200", "38400", "56000", "57600", "115200", "460800", "921600"});
  lblPortNumber->setBuddy(cbxPortNumber);  // Alt+N reaches the port; the '&' is not shown
  g->addWidget(lblPortNumber, 0, 0);
  g->addWidget(cbxPortNumber, 0, 1);
  g->addWidget(lblSpeed, 1, 0);
  g->addWidget(cbxComSpeed, 1, 1);

  panUSB = Panel(stackHost);
  auto* u = new QGridLayout(panUSB);
  rbtnZD56 = new QRadioButton(panUSB);
  cbxZD56 = new QComboBox(panUSB);
  rbtnZD54 = new QRadioButton(panUSB);
  u->addWidget(rbtnZD56, 0, 0);
  u->addWidget(cbxZD56, 0, 1);
  u->addWidget(rbtnZD54, 1, 0, 1, 2);

  panActiveVelc = Panel(stackHost);
  lblActiveSync = new QLabel(panActiveVelc);
  (new QVBoxLayout(panActiveVelc))->addWidget(lblActiveSync);

  panTCP = Panel(stackHost);
  auto* t = new QGridLayout(panTCP);
  lblIP = new QLabel("IP:", panTCP);
  editIP = new QLineEdit(panTCP);
  lblTCPport = new QLabel(panTCP);
  editTCPport = new QLineEdit(panTCP);
  t->addWidget(lblIP, 0, 0);
  t->addWidget(editIP, 0, 1);
  t->addWidget(lblTCPport, 1, 0);
  t->addWidget(editTCPport, 1, 1);
  top->addWidget(stackHost);

  auto* buttons = new QHBoxLayout;
  btnReconnect = new QPushButton(this);
  btnFreePort = new QPushButton(this);
  btnOk = new QPushButton(this);
  btnCancel = new QPushButton(this);
  btnOk->setDefault(true);
  for (QPushButton* b : {btnReconnect, btnFreePort, btnOk, btnCancel}) buttons->addWidget(b);
  top->addLayout(buttons);

  // activated comes only from a choice by the user. Setting the index in code does not emit it,
  // which is why the constructor calls cbxPortChange itself.
  connect(cbxPort, &QComboBox::activated, this, [this] { cbxPortChange(); });
  connect(btnReconnect, &QPushButton::clicked, this, [this] { btnReconnectClick(); });
  connect(btnFreePort, &QPushButton::clicked, this, [this] { btnFreePortClick(); });
  connect(btnOk, &QPushButton::clicked, this, [this] {
    btnOkClick();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Filling from quorvex.ini.
  TIni ini(IniPath.c_str());
  ini.Load();
  QString selection = Qs(ini.ReadString("hardware", "port_type", ""));
  // "00000" means that no bridge is remembered; btnOkClick writes it for every choice but a
  // bridge.
  if (Qs(ini.ReadString("hardware", "serialNZd56", "00000")).compare("00000", Qt::CaseInsensitive) != 0) {
    rbtnZD56->setChecked(true);
    selection = "USB";  // a remembered bridge shows as a USB link
  } else {
    rbtnZD54->setChecked(true);
  }
  // An unknown or missing type gives index -1: no item is selected and cbxPortChange hides all
  // four panels.
  cbxPort->setCurrentIndex(cbxPort->findText(selection, Qt::MatchExactly | Qt::MatchCaseSensitive));

  for (const std::string& name : port_rules::SerialDevicesPresent(Devices->SysfsRoot))
    cbxPortNumber->addItem(QString::fromStdString(name));
  // The blank entry keeps the list from being empty, so index 0 below exists even when no serial
  // device was found.
  cbxPortNumber->addItem(QString());
  std::string portName = ini.ReadString("hardware", "port_name", "COM1").c_str();
  if (port_rules::NamesSerialDevice(portName))
    cbxPortNumber->setCurrentText(QString::fromStdString(portName));
  else
    cbxPortNumber->setCurrentIndex(0);

  editTCPport->setText(Qs(ini.ReadString("hardware", "tcp_port", "10000")));
  editIP->setText(Qs(ini.ReadString("hardware", "tcp_ip", kDefaultIp)));
  // Selected first as the fallback for a stored speed that is not in the list. A missing key reads
  // as 9600, which is listed and so replaces it.
  cbxComSpeed->setCurrentIndex(cbxComSpeed->findText("115200"));
  int speed = cbxComSpeed->findText(Qs(ini.ReadString("hardware", "port_speed", "9600")), Qt::MatchExactly);
  if (speed >= 0) cbxComSpeed->setCurrentIndex(speed);

  cbxPortChange();
  // Runs after the radio buttons were set from the file, and what it finds decides them anew: a
  // device found checks rbtnZD56, none checks rbtnZD54.
  FillUsbDevices();
  Localize();
}

TfrmPort::~TfrmPort() = default;

void TfrmPort::cbxPortChange() {
  QString type = cbxPort->currentIndex() >= 0 ? cbxPort->currentText() : QString();
  panTCP->setVisible(type.compare("tcp", Qt::CaseInsensitive) == 0);
  panCOM->setVisible(type.compare("com", Qt::CaseInsensitive) == 0);
  panUSB->setVisible(type.compare("usb", Qt::CaseInsensitive) == 0);
  panActiveVelc->setVisible(type.compare("ActiveSync", Qt::CaseInsensitive) == 0);
}

void TfrmPort::FillUsbDevices() {
  // Enabled again first, because an earlier call may have switched both off and this one runs
  // again after the port is released.
  rbtnZD56->setEnabled(true);
  cbxZD56->setEnabled(true);
  int n = Devices->Refresh();
  // A lone device with this location is kept as it is. Otherwise the list is narrowed to the
  // bridge location, and n is taken again because the loop below indexes the narrowed list.
  if (n == 1 && Devices->GetLocation(0) == TString("XKM HLV")) {
    rbtnZD56->setText("HLV");
  } else {
    n = Devices->KeepLocation(TOTDR::kBridgeLocation);
  }
  cbxZD56->clear();
  if (n == 0) {
    rbtnZD56->setEnabled(false);
    cbxZD56->setEnabled(false);
    rbtnZD54->setChecked(true);
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (Devices->IsBridge(i))
      cbxZD56->addItem("ZD-5-6    " + NumeroSign() + Qs(Devices->GetSerial(i)));
    else
      cbxZD56->addItem(Qs(Devices->GetIdentity(i)));
  }
  cbxZD56->setCurrentIndex(0);
  rbtnZD56->setChecked(true);
  // With one device there is nothing to choose, but its item stays current and btnOkClick still
  // reads it.
  if (n < 2) cbxZD56->setEnabled(false);
}

void TfrmPort::btnOkClick() {
  // Shared by the two places where a save can be refused: before the file is changed and at
  // Save(). Both use result 4 for it.
  const auto refused = [this] {
    ShowLanguageError(this, 3103, "Error writing file: no write permissions.", LanguageText(3001, "Error!"));
  };
  TIni ini(IniPath.c_str());
  // The program's other settings are never lost: a file that is there but cannot be read is
  // not replaced, and one the user may not read is a save refused for want of permission.
  if (!LoadForWriting(ini)) {
    if (UnreadableSaveResult(ini) == 4) refused();
    return;
  }
  QString type = cbxPort->currentIndex() >= 0 ? cbxPort->currentText() : QString();
  ini.WriteString("hardware", "port_type", Std(type).c_str());
  // Cleared before the branches so that a bridge saved earlier does not turn a COM or TCP choice
  // back into USB. The USB branch below overwrites this and port_type, so it must come later. For
  // ActiveSync these two keys are the only ones written.
  ini.WriteString("hardware", "serialNZd56", "00000");
  if (type.compare("com", Qt::CaseInsensitive) == 0) {
    ini.WriteString("hardware", "port_name", Std(cbxPortNumber->currentText()).c_str());
    ini.WriteString("hardware", "port_speed", Std(cbxComSpeed->currentText()).c_str());
  } else if (type.compare("tcp", Qt::CaseInsensitive) == 0) {
    ini.WriteString("hardware", "tcp_ip", Std(editIP->text()).c_str());
    ini.WriteString("hardware", "tcp_port", Std(editTCPport->text()).c_str());
    // The address and port go into the common keys as well. A later COM choice overwrites those,
    // while tcp_ip and tcp_port still hold what the TCP panel shows.
    ini.WriteString("hardware", "port_name", Std(editIP->text()).c_str());
    ini.WriteString("hardware", "port_speed", Std(editTCPport->text()).c_str());
  } else if (type.compare("usb", Qt::CaseInsensitive) == 0) {
    int i = cbxZD56->currentIndex();
    // The index is tested before IsBridge, since an empty box gives -1.
    if (rbtnZD56->isChecked() && i >= 0 && Devices->IsBridge(i)) {
      ini.WriteString("hardware", "port_type", "COM");
      ini.WriteString("hardware", "port_name", Devices->GetPortName(i).c_str());
      // Selects the last speed of the list, 921600, whatever the COM panel showed. A bridge is
      // thus stored as type COM with its port name, this speed and its serial number.
      cbxComSpeed->setCurrentIndex(cbxComSpeed->count() - 1);
      ini.WriteString("hardware", "port_speed", Std(cbxComSpeed->currentText()).c_str());
      ini.WriteString("hardware", "serialNZd56", Devices->GetSerial(i).c_str());
    } else {
      // The type stays "USB" and the device is named by its identity, or by an empty name when the
      // box is empty; port_speed is left alone.
      ini.WriteString("hardware", "port_name", i >= 0 ? Devices->GetIdentity(i).c_str() : "");
    }
  }
  if (ini.Save() == 4) refused();
}

// Saves first, then connects, and leaves the window open.
void TfrmPort::btnReconnectClick() {
  btnOkClick();
  if (host_) host_->ConnectDevice();
}

void TfrmPort::btnFreePortClick() {
  if (host_) {
    // Activity is stopped before the port is closed, so that nothing is still using it; only then
    // is the host marked as not connected. The host may have no device.
    host_->StopDeviceActivity();
    if (TOTDR* device = host_->Device()) device->ClosePort();
    host_->SetConnected(false);
    host_->SetStatusText(QString());
  }
  QThread::msleep(100);  // a pipe device whose port was just closed shows up again
  FillUsbDevices();
}

void TfrmPort::Localize() {
  SetWindowCaption(this, 22001, "OTDR Interface Setup");
  SetWindowCaption(lblPort, 22006, "Interface:");
  SetWindowCaption(lblPortNumber, 22005, "Port &Number:");
  SetWindowCaption(lblSpeed, 22003, "Speed:");
  SetWindowCaption(rbtnZD54, 22008, "USB QN4, ZD-5-6");
  SetWindowCaption(lblActiveSync, 22007,
                   "  It is used for WQF4100B\n  control with a PC\n  Please, wait for\n  activation of ActiveSync.");
  SetWindowCaption(lblTCPport, 22002, "Interface:");
  SetWindowCaption(btnReconnect, 22004, "&Reconnect");
  SetWindowCaption(btnFreePort, 22010, "Release a port");
  SetWindowCaption(btnOk, 1000, "&OK");
  SetWindowCaption(btnCancel, 1001, "&Cancel");
}

// True only when the window was closed with OK. After Reconnect and then Cancel it is false,
// although Reconnect has already run the save.
bool RunPortWindow(QWidget* owner, TInstrumentHost* host) {
  TfrmPort window(owner, host);
  return window.exec() == QDialog::Accepted;
}
