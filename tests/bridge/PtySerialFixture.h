#pragma once
// The serial port opened on a pseudo-terminal, with the simulated instrument holding the
// other side. Free of <termios.h>, so the tests that read the kernel's termios2 can use it.
#include <gtest/gtest.h>

#include "platform/SerialPort.h"
#include "sim/PtyInstrument.h"

class PtySerialFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sim.Open());
    ASSERT_EQ(port.Open(sim.SlavePath()), SerialPort::kOk);
  }
  PtyInstrument sim;
  SerialPort port;
};
