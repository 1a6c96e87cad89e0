#pragma once
// What the instrument windows ask of the main window: its instrument object, stopping the
// power monitor and a running measurement, a new connection, its connected flag, its
// device panel, the first panel of its status bar and its settings folder. The main window implements it; the
// tests use a fake.
#include <QString>

#include <string>

class TOTDR;

class TInstrumentHost {
public:
  virtual ~TInstrumentHost() = default;
  virtual TOTDR* Device() = 0;
  virtual void StopDeviceActivity() = 0;
  virtual bool ConnectDevice() = 0;
  virtual void SetConnected(bool on) = 0;
  virtual void UpdateDevicePanel() = 0;
  virtual void SetStatusText(const QString& text) = 0;
  // The folder of the program's settings (quorvex.ini); empty: the program folder.
  virtual std::string ProgramFolder() const { return {}; }
};
