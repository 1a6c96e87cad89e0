// Line rates and exclusive use of the serial port, on a pseudo-terminal. A pseudo-terminal
// keeps whatever rate it is given, so the rate the kernel holds after SetRate is the rate
// the port asked for. (The kernel's termios2 is read here, as the port sets it; this file
// keeps clear of <termios.h>, whose types clash with it.)
#include <gtest/gtest.h>

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

#include "PtySerialFixture.h"
#include "platform/SerialPort.h"
#include "sim/PtyInstrument.h"

namespace {

termios2 LineState(int fd) {
  termios2 tio{};
  EXPECT_EQ(::ioctl(fd, TCGETS2, &tio), 0);
  return tio;
}

class SerialRateTest : public PtySerialFixture {};

}  // namespace

// The rates the port window offers, the USB link's 256000 and the bridge's two: each is
// held as asked, a rate with a fixed code as that code, any other as the number itself.
TEST_F(SerialRateTest, EveryRateTheLinksUse) {
  struct Case {
    std::int32_t baud;
    unsigned code;
  } cases[] = {
      {9600, B9600},     {14400, BOTHER},     {19200, B19200},   {38400, B38400},
      {56000, BOTHER},   {57600, B57600},     {115200, B115200}, {256000, BOTHER},
      {460800, B460800}, {921600, B921600},   {12345, BOTHER},   {9600, B9600},  // and back to a fixed code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    ASSERT_TRUE(port.SetRate(c.baud));
    const termios2 tio = LineState(port.Fd());
    EXPECT_EQ(tio.c_ospeed, static_cast<speed_t>(c.baud));
    EXPECT_EQ(tio.c_ispeed, static_cast<speed_t>(c.baud));
    EXPECT_EQ(tio.c_cflag & CBAUD, c.code);
    EXPECT_EQ((tio.c_cflag >> IBSHIFT) & CBAUD, 0u);  // input as output
    // The rest of the line set-up stays: raw 8 bits.
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  }
}

// 0 would hang the line up; below 0 is no rate. Neither changes the line.
TEST_F(SerialRateTest, RatesOfZeroAndBelowAreRefused) {
  ASSERT_TRUE(port.SetRate(56000));
  for (std::int32_t baud : {0, -1, -115200, INT_MIN}) {
    EXPECT_FALSE(port.SetRate(baud)) << baud;
    EXPECT_EQ(LineState(port.Fd()).c_ospeed, 56000u) << baud;
  }
  port.Close();
  EXPECT_FALSE(port.SetRate(9600));
}

// Tests run as root, whom the terminal's exclusive mode lets through: the port is locked
// as well, so a second open of the same device is refused as a port in use.
TEST_F(SerialRateTest, SecondOpenOfAnOpenPortIsRefused) {
  SerialPort second;
  EXPECT_EQ(second.Open(sim.SlavePath()), SerialPort::kOpenFailed);
  EXPECT_FALSE(second.IsOpen());
  // The refused open leaves the holder's exclusive mode in force.
  int exclusive = 0;
  ASSERT_EQ(::ioctl(port.Fd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0);
  // Once the first lets go, the port is free again.
  port.Close();
  EXPECT_EQ(second.Open(sim.SlavePath()), SerialPort::kOk);
}

// A lock taken by another holder of the device, which has not asked for the terminal's
// exclusive mode, keeps the port from opening too.
TEST(SerialPortLock, DeviceLockedByAnotherHolderDoesNotOpen) {
  PtyInstrument sim;
  ASSERT_TRUE(sim.Open());
  const int other = ::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  SerialPort port;
  EXPECT_EQ(port.Open(sim.SlavePath()), SerialPort::kOpenFailed);
  ::flock(other, LOCK_UN);
  EXPECT_EQ(port.Open(sim.SlavePath()), SerialPort::kOk);
  ::close(other);
}
