// The simulated QN-4 by itself, as a host sees it on either runner: identification bytes
// only where a command begins, chunk reports that go on by themselves, and CALC that
// withdraws the reports not sent yet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "sim/MemoryPort.h"
#include "sim/PtyInstrument.h"
#include "sim/Qn4Device.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> ReadAll(TMemoryPort& port) {
  std::vector<std::uint8_t> out;
  std::uint8_t b = 0;
  while (port.ReadByte(&b)) out.push_back(b);
  return out;
}

// SETP for 1310 nm, mode 2, range 1000 x 4 TAKT (50000 ns), 100 ns, 4096 sweeps.
const std::vector<std::uint8_t> kSetUp = {'S', 'E', 'T', 'P', 1, 2, 0x03, 0xE8, 0, 100, 0x10, 0x00};

}  // namespace

TEST(Qn4Device, IdentificationBytesOnlyWhereACommandBegins) {
  TQn4Device device;
  TMemoryPort port(device);
  port.SetParams("memory", 115200, 50);
  ASSERT_EQ(port.Open(), 0);
  // 'P' (0x50) ends SETP: the set-up answer alone, no identification record.
  port.Write(kSetUp.data(), static_cast<int>(kSetUp.size()));
  EXPECT_EQ(ReadAll(port), (std::vector<std::uint8_t>{0x07, 0xD0, 1, 1, 0x06}));  // 2000 points, a 1, b 1
  // Where a command begins it is the identification's information request.
  port.WriteByte(0x50);
  EXPECT_EQ(ReadAll(port), device.InfoReply());
  port.WriteByte(0x08);
  EXPECT_EQ(ReadAll(port), (std::vector<std::uint8_t>{device.Status}));
  // An unknown word is dropped; what follows is read afresh.
  const auto junk = Bytes("XYZWINFO");
  port.Write(junk.data(), static_cast<int>(junk.size()));
  std::vector<std::uint8_t> info = ReadAll(port);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.back(), 0);
  EXPECT_LE(info.size(), 255u);
  ASSERT_EQ(device.Commands.size(), 2u);
  EXPECT_EQ(device.Commands[1].word, "INFO");
}

TEST(Qn4Device, ReportsRunUntilCalcOnTheVirtualClock) {
  TQn4Device device;
  device.ChunkPeriodMs = 100;
  TMemoryPort port(device);
  port.SetParams("memory", 115200, 150);
  ASSERT_EQ(port.Open(), 0);
  port.Write(kSetUp.data(), static_cast<int>(kSetUp.size()));
  ReadAll(port);
  const auto meas = Bytes("MEAS");
  port.Write(meas.data(), 4);
  std::uint8_t reply[5] = {};
  ASSERT_EQ(port.Read(reply, 2), 1);
  EXPECT_EQ((reply[0] << 8) | reply[1], 100);  // the chunk time
  for (int k = 1; k <= 3; ++k) {
    ASSERT_EQ(port.Read(reply, 3), 1);
    EXPECT_EQ((reply[0] << 8) | reply[1], k);
    EXPECT_EQ(reply[2], 0x06);
  }
  const auto calc = Bytes("CALC");
  port.Write(calc.data(), 4);
  EXPECT_EQ(ReadAll(port), (std::vector<std::uint8_t>{0x06}));
  port.Sleep(10000);
  EXPECT_EQ(port.Pending(), 0u);  // nothing more was scheduled to come
  EXPECT_EQ(device.ChunksDone(), 3);  // as far as the run got when CALC came
}

TEST(Qn4Device, ServedOverAPseudoTerminal) {
  TQn4Device device;
  device.ChunkPeriodMs = 40;
  PtyInstrument instrument;
  ASSERT_TRUE(instrument.Open()) << "no pseudo-terminals here";
  instrument.ServeDevice(&device);
  int fd = ::open(instrument.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  // Reads what arrives within ms milliseconds.
  auto drain = [&](int ms) {
    std::vector<std::uint8_t> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      std::uint8_t buffer[512];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  };
  ASSERT_EQ(::write(fd, kSetUp.data(), kSetUp.size()), static_cast<ssize_t>(kSetUp.size()));
  EXPECT_EQ(drain(150).size(), 5u);
  ASSERT_EQ(::write(fd, "MEAS", 4), 4);
  std::vector<std::uint8_t> running = drain(150);
  // The word, then two or three reports of 40 ms.
  ASSERT_GE(running.size(), 2u + 2 * 3);
  EXPECT_EQ((running.size() - 2) % 3, 0u);
  ASSERT_EQ(::write(fd, "CALC", 4), 4);
  std::vector<std::uint8_t> stopped = drain(100);
  // Reports already on their way (one, or two on a slow machine), the acknowledgement,
  // then nothing.
  ASSERT_FALSE(stopped.empty());
  EXPECT_EQ(stopped.back(), 0x06);
  EXPECT_EQ((stopped.size() - 1) % 3, 0u);
  EXPECT_LE(stopped.size(), 7u);
  EXPECT_TRUE(drain(200).empty());
  ::close(fd);
  instrument.Close();
}
