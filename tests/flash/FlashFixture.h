#pragma once
// A simulated handheld of either layout on the in-memory port (virtual clock), and a reader
// initialised on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "instrument/TXKMDevInfo.h"
#include "modules/flash/reader/TQn2Flash.h"
#include "modules/flash/reader/TQn4Flash.h"
#include "sim/HandheldFlash.h"
#include "sim/MemoryPort.h"
#include "tests/support/TempDir.h"

// Levels of a plain fibre: -5 dB falling 0.2 dB/km, one value per point.
inline std::vector<double> RampValues(std::size_t n, bool asValues) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    double level = -5.0 - 0.001 * static_cast<double>(i);
    v[i] = asValues ? -level * 1000 : level;
  }
  return v;
}

template <class Reader>
class FlashFixtureT : public ::testing::Test {
protected:
  explicit FlashFixtureT(int type) : device(type), port(device) {}
  void SetUp() override {
    port.TimeOut = 100;
    ASSERT_EQ(port.Open(), 0);
    info.DevType = static_cast<std::uint16_t>(device.DeviceType);
    ASSERT_EQ(reader.Init(&port, &info, nullptr), 0);
  }
  std::vector<std::uint8_t> Written() const { return port.Written(); }

  THandheldFlash device;
  TMemoryPort port;
  TXKMDevInfo info;
  Reader reader;
};
