#include "instrument/otdr/otdr_DevConnThread.h"

#include <strings.h>

#include <atomic>
#include <string>

#include "plugin/TModuleDll.h"
#include "core/config/TIni.h"
#include "core/system/TLogFile.h"
#include "instrument/Cp210xdevice.h"
#include "instrument/otdr/TOTDR.h"
#include "platform/ProgramFolder.h"

namespace {

// Reading the settings adds nothing to the thread's copy of them.
TString Read(const TIni& ini, const char* section, const char* key, const char* def) {
  const TIniSection* s = ini.FindSection(section);
  const TIniKey* k = s ? s->FindKey(key) : nullptr;
  return k ? k->GetValue(def) : TString(def);
}

int ReadInt(const TIni& ini, const char* section, const char* key, int def) {
  const TIniSection* s = ini.FindSection(section);
  const TIniKey* k = s ? s->FindKey(key) : nullptr;
  return k ? k->GetInteger(def) : def;
}

// The tty of the system's own USB bridge: the first bridge with its location, or, of
// several, the one whose serial is the stored one. Empty when there is none.
TString BridgePort(const TString& serial) {
  TVirtualComDeviceList list;
  list.EnumerateBridges();
  int left = list.KeepLocation(TOTDR::kBridgeLocation);
  if (left < 1) return TString();
  TString port = list.GetPortName(0);
  if (left > 1)
    for (int i = 0; i < left; ++i)
      if (list.GetSerial(i) == serial) {
        port = list.GetPortName(i);
        break;
      }
  return port;
}

}  // namespace

void TDeviceConnectionThread::Execute() {
  TOTDR& device = *FDevice;
  device.ConnectionState.store(0, std::memory_order_release);
  TIni ini(FolderFile(device.FBaseDir, "quorvex.ini").c_str());
  ini.Load();
  if (Terminated()) return;

  int result = TOTDR::kConnected;
  TString portType = Read(ini, "hardware", "port_type", "");
  TString module = portType.Length() ? Read(ini, "port", portType.c_str(), "") : TString();
  TModuleDll* loader = device.Loader();
  if (!loader || !loader->LoadIdentModule(module.c_str(), device.Entries)) {
    if (!loader && g_Log) g_Log->Error('O', "error loading module:", module.c_str());
    result = TOTDR::kNoModule;
  } else {
    if (Terminated()) return;
    TString serial = Read(ini, "hardware", "serialNZd56", "00000");
    TString portName = Read(ini, "hardware", "port_name", "COM1");
    int speed = ReadInt(ini, "hardware", "port_speed", 9600);
    if (strcasecmp(serial.c_str(), "00000") != 0) {
      TString bridge = BridgePort(serial);
      if (bridge.Length()) portName = bridge;  // this copy only; quorvex.ini stays as it is
    }
    if (device.Connect(portName.c_str(), speed, 800) & 0xFF) {
      result = TOTDR::kNoPort;
    } else {
      if (Terminated()) return;
      if (device.GetDevInfo() & 0xFF) {
        result = TOTDR::kNoHardware;
      } else {
        if (Terminated()) return;
        if (!device.InitDevice()) {
          result = TOTDR::kInitFailed;
        } else {
          if (Terminated()) return;
          int zero = 0;
          bool named = device.ServiceFunction(1, &zero, &device.DeviceName) != 0;
          bool numbered = named && device.ServiceFunction(2, &zero, &device.SerialText) != 0;
          result = named && numbered ? TOTDR::kConnected : TOTDR::kNoAnswer;
        }
      }
    }
  }
  if (Terminated()) return;
  device.SetConnectionResult(result);
  // The last write: the window reads the texts only after it sees this.
  device.ConnectionState.store(result == TOTDR::kConnected ? 1 : 2, std::memory_order_release);
}
