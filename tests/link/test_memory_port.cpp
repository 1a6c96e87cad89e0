// The in-memory port and the fault layer of the simulator: the time-out rules on the
// virtual clock and what each fault does to an answer.
#include <gtest/gtest.h>

#include <vector>

#include "sim/MemoryPort.h"
#include "sim/SimFault.h"

namespace {

class QuietDevice : public TSimDevice {
public:
  std::vector<TSimBurst> OnByte(std::uint8_t) override { return {}; }
  std::vector<TSimBurst> OnReset() override { return startup; }
  std::vector<TSimBurst> startup;
};

std::vector<std::uint8_t> Flatten(const std::vector<TSimBurst>& bursts) {
  std::vector<std::uint8_t> all;
  for (const TSimBurst& b : bursts) all.insert(all.end(), b.bytes.begin(), b.bytes.end());
  return all;
}

// One read ends T after it began (or T after its last byte); a reply in several pieces
// is gathered as long as each piece begins within T of the end of the read before.
TEST(TMemoryPort, ReadGathersPiecesThatComeWithinTheTimeOut) {
  QuietDevice device;
  TMemoryPort port(device);
  port.SetParams("sim", 115200, 100);
  port.Open();
  port.Send({1, 2}, 50);
  port.Send({3}, 190);  // the first read ends at 100; this piece is 90 ms later
  std::uint8_t buffer[3] = {};
  ASSERT_NE(port.Read(buffer, 3), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 3), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(port.NowMs(), 190);
}

TEST(TMemoryPort, ReadFailsWhenAPieceIsLate) {
  QuietDevice device;
  TMemoryPort port(device);
  port.SetParams("sim", 115200, 100);
  port.Open();
  port.Send({1, 2}, 50);
  port.Send({3}, 201);  // 101 ms after the first read ended
  std::uint8_t buffer[3] = {};
  EXPECT_EQ(port.Read(buffer, 3), 0);
  EXPECT_EQ(port.NowMs(), 200);
  EXPECT_EQ(port.Pending(), 1u);
}

TEST(TMemoryPort, OneReadOfUpToNBytes) {
  QuietDevice device;
  TMemoryPort port(device);
  port.SetParams("sim", 115200, 100);
  port.Open();
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(port.Read(buffer, -8), 0);  // nothing within the time-out
  EXPECT_EQ(port.NowMs(), 100);
  port.Send({7, 8, 9});
  EXPECT_EQ(port.Read(buffer, -2), 2);
  EXPECT_EQ(port.Read(buffer, -8), 1);
  EXPECT_EQ(buffer[0], 9);
}

TEST(TMemoryPort, ClosedPortMovesNothing) {
  QuietDevice device;
  TMemoryPort port(device);
  std::uint8_t byte = 0;
  EXPECT_EQ(port.WriteByte(1), 0);
  port.Send({1});
  EXPECT_EQ(port.ReadByte(&byte), 0);
  EXPECT_EQ(port.Reset(), 0);
  port.OpenResult = TPort::kOpenFailed;
  EXPECT_EQ(port.Open(), TPort::kOpenFailed);
  EXPECT_EQ(port.Error, TPort::kOpenFailed);
  EXPECT_EQ(port.WriteByte(1), 0);
}

TEST(TMemoryPort, ResetDrainsTheStartupTextButNotLaterBytes) {
  QuietDevice device;
  device.startup = {{10, std::vector<std::uint8_t>(20000, 'x')}};  // more than the drain takes
  TMemoryPort port(device);
  port.SetParams("sim", 115200, 100);
  port.Open();
  EXPECT_EQ(port.Reset(), 1);
  EXPECT_EQ(port.Pending(), 10000u);  // the drain stops after 10000 bytes
  EXPECT_EQ(port.Reset(), 1);  // each drain stops there: 10000 old and 20000 new bytes less 10000
  EXPECT_EQ(port.Pending(), 20000u);
}

TEST(SimFault, ChangesAnAnswer) {
  const std::vector<TSimBurst> answer = {{5, {1, 2, 3}}, {7, {4, 5}}};
  EXPECT_EQ(Flatten(ApplyFault({}, answer)), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(ApplyFault(TSimFault::Silent(), answer).empty());
  EXPECT_EQ(Flatten(ApplyFault(TSimFault::Short(4), answer)), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(Flatten(ApplyFault(TSimFault::Short(2), answer)), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_TRUE(ApplyFault(TSimFault::Short(0), answer).empty());

  std::vector<TSimBurst> noisy = ApplyFault(TSimFault::Garbage(3), answer);
  ASSERT_EQ(noisy.size(), 3u);
  EXPECT_EQ(noisy[0].bytes.size(), 3u);
  EXPECT_EQ(noisy[0].delayMs, 5);  // the noise comes when the answer would have
  EXPECT_EQ(noisy[1].delayMs, 0);
  EXPECT_EQ(noisy[1].bytes, answer[0].bytes);

  std::vector<TSimBurst> late = ApplyFault(TSimFault::Delay(100), answer);
  EXPECT_EQ(late[0].delayMs, 105);
  EXPECT_EQ(late[1].delayMs, 7);
}

}  // namespace
