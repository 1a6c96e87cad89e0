#pragma once
// ztqprobe.so loaded by name from the program folder and driven the program's way, with
// the simulated ZTQ at the other end of an in-memory port (virtual clock: time-outs cost
// nothing, runs repeat exactly); and a silent instrument for tests that put the replies on
// the line themselves.
#include <gtest/gtest.h>

#include <bit>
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
#include "sim/ZtqDevice.h"
#include "tests/support/MeasureModuleHost.h"
#include "tests/support/TempDir.h"

namespace ztqtest {

inline const char* kModule = "ztqprobe.so";

// A parameter set that fits the simulated instrument: 5 km at 25 ns (Takt 2 x 12.5 ns),
// 100 ns pulses, two chunks of 1024 sweeps.
inline void FillSet(TParametersMF& set, int dataMode) {
  set.Model = 730;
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
  set.ScaleAVR = 1024;
  set.TimeS = 10;
  set.FastMs = 500;
  set.NumLaser = 0;
  delete set.Flags;
  set.Flags = new TIniSection("Flags");
  set.Flags->WriteInteger("DataMode", dataMode);
}

// The SETP and DATA arguments the host sent.
struct SetpArgs {
  int wavelength, mode, range, pulse, sweeps;
  bool operator==(const SetpArgs&) const = default;
};

inline std::vector<SetpArgs> SetUps(const TZtqDevice& device) {
  std::vector<SetpArgs> out;
  for (const auto& c : device.Commands)
    if (c.word == "SETP")
      out.push_back({c.args[0], c.args[1], (c.args[2] << 8) | c.args[3], (c.args[4] << 8) | c.args[5],
                     (c.args[6] << 8) | c.args[7]});
  return out;
}

inline std::string Words(const TZtqDevice& device) {
  std::string out;
  for (const auto& c : device.Commands) out += (out.empty() ? "" : " ") + c.word;
  return out;
}

// An instrument that says nothing by itself: the test puts the replies on the line.
class TQuietDevice : public TSimDevice {
public:
  std::vector<TSimBurst> OnByte(std::uint8_t) override { return {}; }
};

using Bytes = std::vector<std::uint8_t>;

inline Bytes Float(float f) {
  std::uint32_t b = std::bit_cast<std::uint32_t>(f);
  return {std::uint8_t(b >> 24), std::uint8_t(b >> 16), std::uint8_t(b >> 8), std::uint8_t(b)};
}

inline Bytes Long(std::uint32_t v) { return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class ZtqMemory : public ::testing::Test {
protected:
  void SetUp() override {
    port.SetParams("memory", 115200, 300);
    ASSERT_EQ(port.Open(), 0);
    host.RequireDeviceList = false;
    ASSERT_TRUE(host.Load(QV_BIN_DIR, kModule)) << host.Error();
    info.DevType = 730;
    std::string path = dir.File("meas.ini");
    std::strncpy(info.MeasFile, path.c_str(), sizeof info.MeasFile - 1);
    FillSet(set, 2);
  }

  int Attach() { return host.Attach(&port, &info); }

  MeasureModuleHost::Pass Run(bool averaged, MeasureModuleHost::Request request = {}, int maxSteps = 1000) {
    return host.Measure(set, info, &trace, &view, averaged, request, maxSteps);
  }

  TTempDir dir;
  TZtqDevice device;
  TMemoryPort port{device};
  MeasureModuleHost host;
  TXKMDevInfo info;
  TParametersMF set;
  TSorData trace;
  TRangeView view;
};

}  // namespace ztqtest
