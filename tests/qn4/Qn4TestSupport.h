#pragma once
// qnprobe.so loaded by name from the program folder and driven the program's way, with
// the simulated QN-4 at the other end of an in-memory port (virtual clock: time-outs cost
// nothing, runs repeat exactly).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/TIni.h"
#include "core/sor/TSorData.h"
#include "core/text/TString.h"
#include "instrument/TParametersMF.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "sim/MemoryPort.h"
#include "sim/Qn4Device.h"
#include "tests/support/MeasureModuleHost.h"
#include "tests/support/TempDir.h"

namespace qn4test {

inline const char* kModule = "qnprobe.so";

// A parameter set that fits the simulated instrument: 5 km at 25 ns (Takt 2 x 12.5 ns),
// 100 ns pulses, two chunks of averaging.
inline void FillSet(TParametersMF& set, int dataMode) {
  set.Model = 720;
  set.Unit = "SMD/1310/1550";
  set.GI = 1.475;
  set.BC = -80;
  set.Lmax = 5;
  set.LmaxNs = 50000;
  set.L1 = 0;
  set.L2 = 50000;
  set.Serial = 1;
  set.Takt = 2;
  set.Sum = 1;
  set.Pulse = 100;
  set.PulseNs = 100;
  set.AVR = 2;
  set.ScaleAVR = 4096;
  set.TimeS = 10;
  set.FastMs = 500;
  set.NumLaser = 0;
  delete set.Flags;
  set.Flags = new TIniSection("Flags");
  set.Flags->WriteInteger("DataMode", dataMode);
}

// The DATA requests the host sent: mode, start, step, count.
struct DataRequest {
  int mode, start, step, count;
  bool operator==(const DataRequest&) const = default;
};

inline std::vector<DataRequest> DataRequests(const TQn4Device& device) {
  std::vector<DataRequest> out;
  for (const auto& c : device.Commands)
    if (c.word == "DATA")
      out.push_back({c.args[0], (c.args[1] << 8) | c.args[2], (c.args[3] << 8) | c.args[4], (c.args[5] << 8) | c.args[6]});
  return out;
}

// The command words the host sent, in order, as one text ("SETP MEAS DATA ...").
inline std::string Words(const TQn4Device& device) {
  std::string out;
  for (const auto& c : device.Commands) out += (out.empty() ? "" : " ") + c.word;
  return out;
}

inline std::string Join(const std::vector<int>& v) {
  std::string out;
  for (int x : v) out += (out.empty() ? "" : ",") + std::to_string(x);
  return out;
}

class Qn4Memory : public ::testing::Test {
protected:
  void SetUp() override {
    port.SetParams("memory", 115200, 300);
    ASSERT_EQ(port.Open(), 0);
    host.RequireDeviceList = false;
    ASSERT_TRUE(host.Load(QV_BIN_DIR, kModule)) << host.Error();
    info.DevType = 720;
    std::string path = dir.File("meas.ini");
    std::strncpy(info.MeasFile, path.c_str(), sizeof info.MeasFile - 1);
    FillSet(set, 2);
  }

  int Attach() { return host.Attach(&port, &info); }

  MeasureModuleHost::Pass Run(bool averaged, MeasureModuleHost::Request request = {}, int maxSteps = 1000) {
    return host.Measure(set, info, &trace, &view, averaged, request, maxSteps);
  }

  TTempDir dir;
  TQn4Device device;
  TMemoryPort port{device};
  MeasureModuleHost host;
  TXKMDevInfo info;
  TParametersMF set;
  TSorData trace;
  TRangeView view;
};

}  // namespace qn4test
