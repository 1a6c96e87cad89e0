// The decoding of the instrument's replies, on the protocol class itself: DATA values of
// each mode, the smoothing of sums, repeated requests, and the byte order of numbers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "instrument/TUnitOTDR.h"
#include "modules/measure/qn4/TQN4.h"
#include "sim/MemoryPort.h"

namespace {

// An instrument that says nothing by itself: the test puts the replies on the line.
class TQuietDevice : public TSimDevice {
public:
  std::vector<TSimBurst> OnByte(std::uint8_t) override { return {}; }
};

std::vector<std::uint8_t> Float(float f) {
  std::uint32_t b = std::bit_cast<std::uint32_t>(f);
  return {std::uint8_t(b >> 24), std::uint8_t(b >> 16), std::uint8_t(b >> 8), std::uint8_t(b)};
}

std::vector<std::uint8_t> Long(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class Qn4Replies : public ::testing::Test {
protected:
  void SetUp() override {
    port.SetParams("memory", 115200, 300);
    ASSERT_EQ(port.Open(), 0);
    device.QnPort = &port;
  }
  std::vector<std::uint32_t> Read(int mode, int count, double pulse, std::vector<std::vector<std::uint8_t>> replies) {
    device.PulseNs = pulse;
    for (const auto& r : replies) port.Send(r);
    TDimCode part;
    device.ReadDataBlock(mode, 3, 2, count, part);
    EXPECT_EQ(part.Start, 3);
    EXPECT_EQ(part.Step, 2);
    EXPECT_EQ(part.Count, count);
    return part.Data;
  }
  TQuietDevice quiet;
  TMemoryPort port{quiet};
  TQN4 device;
};

}  // namespace

TEST_F(Qn4Replies, DataValuesByMode) {
  struct Case {
    const char* what;
    int mode;
    double pulse;
    std::vector<std::uint8_t> reply;
    std::vector<std::uint32_t> values;
  } cases[] = {
      {"mode 2: singles, rounded to 0.001", 2, 100, Cat({Float(1.2345f), Float(36.028f), Float(0), {0x06}}), {1235, 36028, 0}},
      {"mode 2: below zero and not a number", 2, 100, Cat({Float(-1.0f), Float(NAN), Float(1e30f), {0x06}}),
       {std::uint32_t(-999), 0, 2147483647u}},
      {"mode 1: 16-bit words", 1, 5000, {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x01, 0x06}, {0x1234, 0xFFFF, 1}},
      {"mode 0: two halves, one more value after them", 0, 100, Cat({Long(0x00010002), Long(7), Long(0xFFFFFFFF), Long(99), {0x06}}),
       {0x00010002, 7, 0xFFFFFFFF}},
      // a first-order filter from the second value on: 0.5 / 0.5 from 2500 ns ...
      {"mode 0 at 3000 ns", 0, 3000, Cat({Long(1000), Long(2000), Long(3000), Long(0), {0x06}}), {1000, 1500, 2250}},
      {"mode 0 at 2500 ns", 0, 2500, Cat({Long(1000), Long(2000), Long(3000), Long(0), {0x06}}), {1000, 1500, 2250}},
      // ... 0.25 of the new value and 0.75 of the smoothed one from 5000 ns
      {"mode 0 at 5000 ns", 0, 5000, Cat({Long(1000), Long(2000), Long(3000), Long(0), {0x06}}), {1000, 1250, 1687}},
      {"mode 0 below 2500 ns", 0, 2499, Cat({Long(1000), Long(2000), Long(3000), Long(0), {0x06}}), {1000, 2000, 3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.mode, 3, c.pulse, {c.reply}), c.values);
    EXPECT_EQ(device.ErrorByte(), 0);
    EXPECT_EQ(port.Pending(), 0u);
  }
}

TEST_F(Qn4Replies, RequestAsOneWrite) {
  Read(0, 3, 100, {Cat({Long(1), Long(2), Long(3), Long(4), {0x06}})});
  // "DATA", mode, start, step, count + 1 in mode 0; numbers high byte first.
  EXPECT_EQ(port.Written(), (std::vector<std::uint8_t>{'D', 'A', 'T', 'A', 0, 0, 3, 0, 2, 0, 4}));
}

TEST_F(Qn4Replies, UnacknowledgedDataIsKeptUnsmoothed) {
  const auto good = Cat({Long(1000), Long(2000), Long(3000), Long(0), {0x06}});
  auto unacknowledged = good;
  unacknowledged.back() = 0x15;
  // A whole reply without the acknowledgement is data: taken from the one request, and
  // left as it came (smoothing is for acknowledged data only).
  EXPECT_EQ(Read(0, 3, 3000, {unacknowledged}), (std::vector<std::uint32_t>{1000, 2000, 3000}));
  EXPECT_EQ(port.Written().size(), 11u);
  EXPECT_EQ(port.Pending(), 0u);
  EXPECT_EQ(Read(0, 3, 5000, {unacknowledged}), (std::vector<std::uint32_t>{1000, 2000, 3000}));
  EXPECT_EQ(Read(1, 2, 100, {{0x00, 0x05, 0x12, 0x34, 0x00}}), (std::vector<std::uint32_t>{5, 0x1234}));
  EXPECT_EQ(port.Written().size(), 33u);
  EXPECT_EQ(device.ErrorByte(), 0);
}

TEST_F(Qn4Replies, FailedReadsAreAskedAgainThenZero) {
  const auto good = Cat({Long(1000), Long(2000), Long(3000), Long(0), {0x06}});
  // Nothing at all: four requests, each ended by the time-out; zeros and no error.
  const std::int64_t before = port.NowMs();
  EXPECT_EQ(Read(1, 2, 100, {}), (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(port.Written().size(), 44u);
  EXPECT_LE(port.NowMs() - before, 4 * 300);
  EXPECT_EQ(device.ErrorByte(), 0);
  // Too few bytes: the same.
  EXPECT_EQ(Read(1, 2, 100, {{0x00, 0x05, 0x00}}), (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(port.Written().size(), 88u);
  // A failed read, then a whole acknowledged reply to the second request: smoothed.
  // (the short reply's read waits 300 ms for each next byte and gives up at 600 ms; the
  // whole reply comes during the second request's read)
  port.Send({0x00, 0x01});
  port.Send(good, 700);
  EXPECT_EQ(Read(0, 3, 3000, {}), (std::vector<std::uint32_t>{1000, 1500, 2250}));
  EXPECT_EQ(port.Written().size(), 88u + 22u);
  EXPECT_EQ(port.Pending(), 0u);
}

TEST_F(Qn4Replies, LargestRequest) {
  // 65535 singles: the reply buffer is made for the request.
  std::vector<std::uint8_t> reply;
  for (int i = 0; i < 65535; ++i) {
    auto f = Float(float(i % 1000));
    reply.insert(reply.end(), f.begin(), f.end());
  }
  reply.push_back(0x06);
  std::vector<std::uint32_t> values = Read(2, 65535, 100, {reply});
  ASSERT_EQ(values.size(), 65535u);
  EXPECT_EQ(values[65534], 534000u);
  EXPECT_EQ(values[999], 999000u);
}

TEST_F(Qn4Replies, NumbersAreBigEndianWhateverTheHost) {
  const std::uint8_t single[4] = {0x3F, 0x9E, 0x04, 0x19};
  EXPECT_FLOAT_EQ(TQN4::ReadFloat(single), 1.2345f);
  const std::uint8_t word[2] = {0xAB, 0xCD};
  std::uint16_t out = 0;
  EXPECT_EQ(device.ReadWordBE(&out, word), 1);
  EXPECT_EQ(out, 0xABCD);
  port.Send({0x01});
  EXPECT_EQ(device.ReadWordBE(&out), 0);  // one byte is not a word
  EXPECT_EQ(out, 0xABCD);
}

TEST_F(Qn4Replies, Acknowledgement) {
  const std::uint8_t ack = 0x06, nak = 0x15;
  EXPECT_EQ(device.CheckAck(&ack), 1);
  EXPECT_EQ(device.ErrorByte(), 0);
  EXPECT_EQ(device.CheckAck(&nak), 0);
  EXPECT_EQ(device.ErrorByte(), 22);
  device.error = 0;
  EXPECT_EQ(device.CheckAck(), 0);  // nothing on the line
  EXPECT_EQ(device.ErrorByte(), 1);
  // Once failed, nothing more goes out.
  device.SendText("INFO");
  EXPECT_TRUE(port.Written().empty());
}

TEST_F(Qn4Replies, TimeToIndexStaysOnTheTrace) {
  device.Points = 1000;
  device.WavelengthByte = 0;
  device.OwnUnit->Modules[0].dT_mx10 = 0;
  EXPECT_EQ(device.TimeToIndex(5000), 0);  // no spacing yet
  device.PointSpacing = 25;
  EXPECT_EQ(device.TimeToIndex(5000), 199);
  EXPECT_EQ(device.TimeToIndex(0), 0);      // before the first point
  EXPECT_EQ(device.TimeToIndex(-1e6), 0);
  EXPECT_EQ(device.TimeToIndex(1e12), 1000);
  EXPECT_EQ(device.TimeToIndex(NAN), 0);
}
