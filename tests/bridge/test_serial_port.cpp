// The serial port over a pseudo-terminal, with the simulated instrument on the other side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "BridgeTestSupport.h"
#include "PtySerialFixture.h"
#include "platform/SerialPort.h"
#include "sim/PtyInstrument.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down: a lower bound checked against this is not met early by
// rounding.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Adds nothing to the fixture but a suite name; each test starts with the port already open on the
// simulated instrument.
class SerialPortTest : public PtySerialFixture {};

}  // namespace

TEST(SerialPortName, DevicePath) {
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"ttyUSB0", "/dev/ttyUSB0"},   {"ttyS12", "/dev/ttyS12"},     {"/dev/pts/7", "/dev/pts/7"},
      {"./link", "./link"},          {"serial/by-id/x", "serial/by-id/x"}, {"", "/dev/"},
  };
  // A name with a slash anywhere is taken as a path and kept as it is; any other gets /dev/ in
  // front. The empty name thus becomes the folder /dev/, which is why opening it fails in the next
  // test.
  for (const Case& c : cases) EXPECT_EQ(SerialPort::DevicePath(c.name), c.path) << c.name;
}

TEST(SerialPortOpen, FailuresNameTheStep) {
  // mkstemp writes the final name into this array, so it can't be a pointer to a literal.
  char file[] = "/tmp/qv-not-a-tty-XXXXXX";
  int fd = ::mkstemp(file);
  ASSERT_GE(fd, 0);
  ::close(fd);
  struct Case {
    std::string name;
    int result;
  } cases[] = {
      {"qv-no-such-serial-device", SerialPort::kOpenFailed},
      {std::string(300, 'x'), SerialPort::kOpenFailed},  // far beyond any fixed path buffer
      {"/tmp/", SerialPort::kOpenFailed},                // a folder
      {"", SerialPort::kOpenFailed},
      {file, SerialPort::kGetStateFailed},  // opens, but is no terminal
  };
  for (const Case& c : cases) {
    SerialPort port;
    EXPECT_EQ(port.Open(c.name), c.result) << c.name;
    // Holds for the later failure too: a descriptor that opened but is no terminal must not leave
    // the port open.
    EXPECT_FALSE(port.IsOpen());
  }
  ::unlink(file);
}

TEST_F(SerialPortTest, RawEightBitsBothWays) {
  termios tio{};
  ASSERT_EQ(::tcgetattr(port.Fd(), &tio), 0);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  // Any of these would alter binary data: ICRNL turns 0D into 0A, ISTRIP clears the top bit, and
  // IXON swallows 11 and 13.
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  // ICANON would hold bytes back until a line end, and ECHO would send the instrument its own
  // bytes.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);

  const Bytes all = AllByteValues();
  ASSERT_TRUE(port.Write(all.data(), static_cast<int>(all.size())));
  ASSERT_TRUE(sim.WaitReceived(all.size(), 3000));
  EXPECT_EQ(sim.Received(), all);

  sim.Send(all);
  // The arguments are the pause allowed between bytes, the time per byte requested and a fixed
  // time, all in ms. Here the whole read has 3000 ms, whatever its size.
  port.SetTimeouts(0, 0, 3000);
  Bytes back(all.size());
  EXPECT_EQ(port.Read(back.data(), static_cast<int>(back.size())), 256);
  EXPECT_EQ(back, all);
}

TEST_F(SerialPortTest, TotalTimeoutEndsASilentRead) {
  port.SetTimeouts(0, 100, 100);  // 100 * 5 + 100 ms for five bytes
  std::uint8_t buffer[5];
  const auto start = Clock::now();
  EXPECT_EQ(port.Read(buffer, 5), 0);
  // The limit is 600 ms. 550 leaves some slack, yet still fails if only the per-byte share (500)
  // or only the fixed part (100) were counted.
  EXPECT_GE(MsSince(start), 550);
  // A time-out is an ordinary end: it returns 0 and leaves the port usable, unlike the -1 of a
  // hang-up.
  EXPECT_FALSE(port.Failed());
}

TEST_F(SerialPortTest, IntervalEndsAReadBetweenBursts) {
  sim.Answer('n', {{0, {1, 2}}, {600, {3, 4}}});
  const std::uint8_t ask = 'n';
  ASSERT_TRUE(port.Write(&ask, 1));
  port.SetTimeouts(100, 0, 0);  // no total: only a pause after the first byte ends the read
  std::uint8_t buffer[4] = {};
  // The 600 ms pause exceeds the 100 ms interval, so the read returns 2 of the 4 bytes asked for.
  EXPECT_EQ(port.Read(buffer, 4), 2);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 2);
  // The second burst is still to come, so this read needs a limit longer than the rest of the
  // pause.
  port.SetTimeouts(0, 0, 3000);
  EXPECT_EQ(port.Read(buffer, 2), 2);
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(buffer[1], 4);
}

TEST_F(SerialPortTest, WithoutTimeoutsAReadWaitsForEveryByte) {
  sim.Answer('w', {{0, {1, 2}}, {300, {3}}});
  const std::uint8_t ask = 'w';
  ASSERT_TRUE(port.Write(&ask, 1));
  port.SetTimeouts(0, 0, 0);
  std::uint8_t buffer[3] = {};
  // Run in a thread because a read that misses the late byte would have no time-out to end it.
  auto read = std::async(std::launch::async, [&] { return port.Read(buffer, 3); });
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Three bytes fill the buffer whatever has already arrived; otherwise get() below would block
    // for good.
    sim.Send({0, 0, 0});  // let the read end before failing
    ADD_FAILURE() << "the read did not take the delayed byte";
  }
  EXPECT_EQ(read.get(), 3);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[2], 3);
}

TEST_F(SerialPortTest, ReadStopsAtHangUp) {
  sim.Close();
  port.SetTimeouts(0, 0, 5000);
  std::uint8_t byte = 0;
  const auto start = Clock::now();
  EXPECT_EQ(port.Read(&byte, 1), -1);
  EXPECT_TRUE(port.Failed());
  // Without this check, a read that sat out its full time before reporting the failure would pass.
  EXPECT_LT(MsSince(start), 5000);  // the hang-up, not the time-out, ended it
}

TEST_F(SerialPortTest, Rates) {
  struct Case {
    std::int32_t baud;
    bool ok;
    speed_t code;
  } cases[] = {{115200, true, B115200}, {921600, true, B921600}, {9600, true, B9600}, {0, false, B0}, {-9600, false, B0}};
  for (const Case& c : cases) {
    EXPECT_EQ(port.SetRate(c.baud), c.ok) << c.baud;
    // Refused rates have no speed to compare; their B0 is only a filler.
    if (!c.ok) continue;
    termios tio{};
    ASSERT_EQ(::tcgetattr(port.Fd(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), c.code) << c.baud;
    EXPECT_EQ(::cfgetispeed(&tio), c.code) << c.baud;
  }
}

TEST_F(SerialPortTest, ModemLinesOnAPseudoTerminalAreTolerated) {
  // A pseudo-terminal has no such lines, so success here means only that their absence is not
  // reported as an error.
  EXPECT_TRUE(port.SetRts(true));
  EXPECT_TRUE(port.SetRts(false));
  EXPECT_TRUE(port.SetDtr(true));
  EXPECT_TRUE(port.SetDtr(false));
}

TEST_F(SerialPortTest, ClosedPortRefusesWork) {
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  std::uint8_t byte = 7;
  // -1, not 0, so a caller can tell a closed port from a silent one.
  EXPECT_EQ(port.Read(&byte, 1), -1);
  EXPECT_FALSE(port.Write(&byte, 1));
  EXPECT_FALSE(port.SetRate(115200));
  EXPECT_FALSE(port.SetRts(true));
}

TEST_F(SerialPortTest, ReopenStartsEmpty) {
  // Bytes that reached the port but were never read are gone after a reopen.
  sim.Send({9, 9, 9});
  pollfd p{port.Fd(), POLLIN, 0};
  // Wait until the bytes are at the port; reopening sooner could let them arrive afterwards and be
  // read as new.
  ASSERT_EQ(::poll(&p, 1, 3000), 1);
  // Opened again without a Close() first: Open must cope with a port that is already open.
  ASSERT_EQ(port.Open(sim.SlavePath()), SerialPort::kOk);
  port.SetTimeouts(0, 0, 200);
  std::uint8_t buffer[3];
  EXPECT_EQ(port.Read(buffer, 3), 0);
  // ... and the reopened port works.
  sim.Send({5});
  port.SetTimeouts(0, 0, 3000);
  EXPECT_EQ(port.Read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], 5);
}
