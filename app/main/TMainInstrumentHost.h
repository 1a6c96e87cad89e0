#pragma once
// The main window as the instrument windows (port, connection, set-up) see it: each request
// is forwarded to TfrmMain, whose own calls have other shapes (ConnectDevice answers an int,
// the device panel takes a mode).
#include "instrument/windows/TInstrumentHost.h"

class TfrmMain;

class TMainInstrumentHost final : public TInstrumentHost {
public:
  explicit TMainInstrumentHost(TfrmMain& main) : main_(main) {}
  TOTDR* Device() override;
  void StopDeviceActivity() override;
  bool ConnectDevice() override;
  void SetConnected(bool on) override;
  // The panel refresh of the windows is mode 0: it shows "No device" while the connection
  // is not complete (the parameter tables come after the window closed).
  void UpdateDevicePanel() override;
  void SetStatusText(const QString& text) override;
  std::string ProgramFolder() const override;

private:
  TfrmMain& main_;
};
