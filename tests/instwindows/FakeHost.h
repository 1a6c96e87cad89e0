/*
 * Stands in for the main window in the window tests: actions asked of it are appended to `calls`
 * as text, in order, so a test can compare the whole sequence. The connection flag and status text
 * are kept too, while plain queries leave no trace.
 */
#pragma once
// The main window as the instrument windows see it: records what they ask.
#include <QString>

#include <string>
#include <vector>

#include "instrument/windows/TInstrumentHost.h"

namespace instwin_test {

class TFakeHost : public TInstrumentHost {
public:
  TOTDR* Device() override { return device; }
  void StopDeviceActivity() override { calls.push_back("StopDeviceActivity"); }
  // Reports success without touching `connected`; only SetConnected changes that flag.
  bool ConnectDevice() override {
    calls.push_back("ConnectDevice");
    return true;
  }
  void SetConnected(bool on) override {
    connected = on;
    calls.push_back(on ? "SetConnected 1" : "SetConnected 0");
  }
  void UpdateDevicePanel() override { calls.push_back("UpdateDevicePanel"); }
  void SetStatusText(const QString& text) override {
    status = text;
    calls.push_back("SetStatusText " + text.toStdString());
  }

  std::string ProgramFolder() const override { return folder; }

  TOTDR* device = nullptr;
  std::string folder;  // empty: the program folder
  bool connected = true;
  QString status = "connected";
  std::vector<std::string> calls;
};

}  // namespace instwin_test
