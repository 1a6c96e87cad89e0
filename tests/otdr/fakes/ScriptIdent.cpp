// A scripted identification module (tests only): _Connect makes a port of this module's
// own class and answers what the script says, optionally blocking until the test releases
// it; _GetDevInfo fills the device type and serial of the script.
//   connect.result, connect.block, connect.release, devinfo.result, devtype, serial
// Recorded: connect.calls, connect.entered, connect.name (text), connect.rate,
//   connect.timeout, ports.closed, ports.deleted, init.calls, led (text: each indicator
//   value the port was given, in order)
#include <string>

#include "FakeScript.h"
#include "instrument/TPort.h"
#include "instrument/TXKMDevInfo.h"

class TLogFile;

namespace {
class ScriptPort final : public TPort {
public:
  ~ScriptPort() override {
    Close();
    Script().Add("ports.deleted", 1);
  }
  int Open() override { return static_cast<int>(Script().Get("connect.result", 0)); }
  void Close() override { Script().Add("ports.closed", 1); }
  int SetLed(int on) override {
    std::string led = Script().Text("led", "");
    Script().SetText("led", led + std::to_string(on));
    return 1;
  }
};
}  // namespace

QV_EXPORT void _DllInit(TLogFile* log) {
  if (log) Script().Add("init.calls", 1);
}

QV_EXPORT int _Connect(TPort** port, const char* name, int rate, int timeOutMs) {
  FakeScript& s = Script();
  s.Add("connect.calls", 1);
  s.SetText("connect.name", name ? name : "");
  s.Set("connect.rate", rate);
  s.Set("connect.timeout", timeOutMs);
  s.Set("connect.entered", 1);
  if (s.Get("connect.block", 0)) s.WaitFor("connect.release", 60);
  if (!port) return 1;
  *port = new ScriptPort;
  (*port)->SetParams(name ? name : "", rate, timeOutMs);
  return (*port)->Open();
}

QV_EXPORT int _GetDevInfo(TPort* port, TXKMDevInfo* info) {
  Script().Add("devinfo.calls", 1);
  if (!port || !info) return 1;
  int result = static_cast<int>(Script().Get("devinfo.result", 0));
  if (result) return result;
  info->DevType = static_cast<std::uint16_t>(Script().Get("devtype", 500));
  info->SerialNumber = static_cast<std::uint16_t>(Script().Get("serial", 7));
  return 0;
}
