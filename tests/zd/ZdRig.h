#pragma once
// A ZD device on the simulated ZD core over the in-memory port, with the log written to
// a file of its own that a test reads back.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/system/TLogFile.h"
#include "instrument/TParametersMF.h"
#include "instrument/TXKMDevInfo.h"
#include "modules/measure/zd/TZD49.h"
#include "sim/MemoryPort.h"
#include "sim/ZdDevice.h"
#include "tests/support/TempDir.h"

// A unit description as the unit's memory holds it.
inline std::string UnitText(const std::string& id = "SMD/1.31/1.55") {
  return "[Unit]\r\nID=" + id + "\r\nSN=XKM\r\nTL=2\r\nkPW=100\r\n[" + id.substr(0, 3) +
         "1]\r\nNW=1310\r\nTmax=20000\r\n";
}

// The record the identification module leaves for a device.
inline TXKMDevInfo RecordOf(const TZdDevice& sim) {
  TXKMDevInfo info;
  info.LinkReply = sim.LinkReply;
  info.Status = sim.Status;
  info.DevType = sim.DevType;
  info.SerialNumber = sim.SerialNumber;
  info.Clock = sim.ClockWhole + sim.ClockFraction * 0.00002;
  info.Firmware1 = sim.Firmware1;
  info.Firmware2 = sim.Firmware2;
  return info;
}

class ZdRig {
public:
  explicit ZdRig(int status = 107, const std::string& deviceText = "MFID=ZD-700\r\nSN=XKM\r\nTS=1\r\n") {
    sim.Status = status;
    sim.ProgramStatus = static_cast<std::uint8_t>(status);
    sim.SetDeviceText(deviceText);
    // The instrument's converter: 10 bits on a device with the temperature sensor (TS=1),
    // 12 bits otherwise.
    sim.AdcFullScale = deviceText.find("TS=1\r\n") != std::string::npos ? 1023 : 4095;
    sim.UnitMemory = TZdDevice::UnitImage(UnitText());
    port.Open();
    logPath = dir.File("zd.log");
    log = std::make_unique<TLogFile>(logPath.c_str());
    g_Log = log.get();
  }
  ~ZdRig() { g_Log = nullptr; }

  int Attach() {
    info = RecordOf(sim);
    return device.Attach(&info, &port);
  }
  std::string Log() const {
    std::fflush(log->file);
    std::ifstream in(logPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int Count(const std::string& what) const {
    std::string text = Log();
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // A parameter set for the attached unit: range, window and cycle in the device's terms.
  void Fill(TParametersMF& set, double lmaxNs = 100000, int serial = 1, int takt = 2, double sum = 1) const {
    set.Model = sim.DevType;
    set.Unit = device.UnitObj ? device.UnitObj->ID : TString("");
    set.LmaxNs = lmaxNs;
    set.L1 = 0;
    set.L2 = lmaxNs;
    set.Serial = static_cast<std::int16_t>(serial);
    set.Takt = static_cast<std::int16_t>(takt);
    set.Sum = sum;
    set.PulseNs = 100;
    set.ScaleAVR = 30;
    set.AVR = 16;
  }

  TTempDir dir;
  TZdDevice sim;
  TMemoryPort port{sim};
  TXKMDevInfo info;
  TZD49 device;
  std::string logPath;
  std::unique_ptr<TLogFile> log;
};
