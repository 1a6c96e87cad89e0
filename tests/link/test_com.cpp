// The serial transport over a pseudo-terminal: opening, the read rules with the
// first-byte wait, the reset pulse and drain, and the hex trace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "modules/ident/portscout/TCom.h"
#include "sim/PtyInstrument.h"
#include "tests/support/TempDir.h"

// The program's beep for the modules, as this suite offers it: how often it was asked for.
int g_hostBeeps = 0;
extern "C" __attribute__((visibility("default"))) void QvHostBeep() { ++g_hostBeeps; }

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reads what a trace file holds so far.
std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// A transport opened on the terminal side of a fresh pseudo-terminal, tracing into a
// temporary file.
class ComOnPty : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(device.Open());
    if (com.Trace != nullptr) std::fclose(com.Trace);
    com.Trace = std::tmpfile();
    ASSERT_NE(com.Trace, nullptr);
    com.SetParams(device.SlavePath().c_str(), 115200, 150);
    ASSERT_EQ(com.Open(), TPort::kOpen);
  }
  void TearDown() override {
    com.Close();
    device.Close();
  }
  PtyInstrument device;
  TCom com;
};

TEST(TCom, Defaults) {
  TCom com;
  EXPECT_EQ(com.ResetMode, 0);
  EXPECT_EQ(com.PostResetWait, 800u);
  EXPECT_EQ(com.BeepFlag, 400);
  EXPECT_EQ(com.Rate, 9600u);
  EXPECT_EQ(com.TimeOut, 300u);
  EXPECT_EQ(com.GetBlockSize(), 0);  // the caller chooses by rate
  EXPECT_EQ(com.SetLed(1), -1);
  EXPECT_EQ(com.SetQueues(4096, 4096), 0);  // not open
}

TEST(TCom, OpenWithoutNameIsError4) {
  TCom com;
  EXPECT_EQ(com.Open(), TPort::kNoDevice);
  com.SetParams("", 9600, 100);
  EXPECT_EQ(com.Open(), TPort::kNoDevice);
  EXPECT_EQ(com.Error, TPort::kNoDevice);
}

// Two tries, each failure followed by 200 ms.
TEST(TCom, MissingDeviceIsError1AfterTwoTries) {
  TCom com;
  com.SetParams("/nonexistent/qv-no-such-port", 9600, 100);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(com.Open(), TPort::kOpenFailed);
  EXPECT_GE(MsSince(start), 390);
  EXPECT_EQ(com.Error, TPort::kOpenFailed);
  EXPECT_EQ(com.DevicePath, "/nonexistent/qv-no-such-port");
}

TEST(TCom, NameWithoutSlashIsADeviceUnderDev) {
  TCom com;
  com.SetParams("qvNoSuchTty10", 9600, 100);
  EXPECT_EQ(com.Open(), TPort::kOpenFailed);
  EXPECT_EQ(com.DevicePath, "/dev/qvNoSuchTty10");
}

TEST(TCom, RateTheLineCannotTakeIsError3) {
  PtyInstrument device;
  ASSERT_TRUE(device.Open());
  TCom com;
  com.SetParams(device.SlavePath().c_str(), 0, 100);
  EXPECT_EQ(com.Open(), TPort::kSetStateFailed);
}

// A port name of any length: here a 150-character path to the terminal.
TEST(TCom, LongPortNamesOpen) {
  PtyInstrument device;
  ASSERT_TRUE(device.Open());
  TTempDir dir;
  std::string link = dir.File(std::string(150, 'p'));
  ASSERT_EQ(::symlink(device.SlavePath().c_str(), link.c_str()), 0);
  TCom com;
  com.SetParams(link.c_str(), 115200, 100);
  EXPECT_EQ(com.Open(), TPort::kOpen);
  EXPECT_EQ(com.DevicePath, link);
  com.Close();
}

TEST_F(ComOnPty, WriteReachesTheDeviceAndIsTraced) {
  std::vector<std::uint8_t> bytes(40);
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(com.Write(bytes.data(), 40), 1);
  ASSERT_TRUE(device.WaitReceived(40, 2000));
  EXPECT_EQ(device.Received(), bytes);
  EXPECT_EQ(Contents(com.Trace), TCom::FormatTrace("Out: ", bytes.data(), 40));
}

TEST_F(ComOnPty, ReplyInPiecesIsGathered) {
  device.Answer(0x50, {{5, {1, 2, 3, 4}}, {60, {5, 6, 7}}, {60, {8, 9, 10, 11}}});
  ASSERT_EQ(com.WriteByte(0x50), 1);
  std::uint8_t reply[11] = {};
  ASSERT_NE(com.Read(reply, 11), 0);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(reply[i], i + 1);
  // The first byte is read on its own, then the rest as it comes.
  std::string trace = Contents(com.Trace);
  EXPECT_EQ(trace.rfind("Out: 50 \nIn: 01 \nIn: 02 03 04 ", 0), 0u) << trace;
}

TEST_F(ComOnPty, SilentDeviceMakesAMultiByteReadFailWithNothingTraced) {
  std::uint8_t reply[3] = {};
  Clock::time_point start = Clock::now();
  EXPECT_EQ(com.Read(reply, 3), 0);
  EXPECT_GE(MsSince(start), 140);
  EXPECT_EQ(Contents(com.Trace), "");
}

// One and two bytes skip the first-byte read; a read that brings nothing is traced as
// an empty chunk.
TEST_F(ComOnPty, ShortReadsSkipTheFirstByteWait) {
  device.Send({0xAB, 0xCD});
  std::int16_t word = 0;
  ASSERT_EQ(com.ReadWordBE(&word), 1);
  EXPECT_EQ(static_cast<std::uint16_t>(word), 0xABCD);
  std::uint8_t byte = 0;
  EXPECT_EQ(com.ReadByte(&byte), 0);
  EXPECT_EQ(Contents(com.Trace), "In: ab cd \nIn: \n");
}

TEST_F(ComOnPty, ReadOfUpToNBytes) {
  device.Send({1, 2, 3});
  std::uint8_t buffer[16] = {};
  int got = 0;
  for (int tries = 0; tries < 20 && got < 3; ++tries) {
    int n = com.Read(buffer + got, -(16 - got));
    got += n;
  }
  EXPECT_EQ(got, 3);
  EXPECT_EQ(com.Read(buffer, -16), 0);  // nothing more within the time-out
}

TEST_F(ComOnPty, ResetDrainsTheStartupText) {
  std::vector<std::uint8_t> banner(300, 'b');
  device.Send(banner);
  device.Answer(0x80, {{1, {0x5A}}});
  EXPECT_EQ(com.Reset(), 1);
  std::uint8_t reply = 0;
  ASSERT_EQ(com.WriteByte(0x80), 1);
  ASSERT_EQ(com.ReadByte(&reply), 1);
  EXPECT_EQ(reply, 0x5A);
}

// The reset ends with the program's beep when the beep flag is set, in either reset form,
// and without it when the flag is clear.
TEST_F(ComOnPty, ResetBeepsExactlyWhenTheFlagIsSet) {
  com.PostResetWait = 0;
  const struct {
    std::int16_t flag;
    int mode;
    int beeps;
  } cases[] = {{400, 0, 1}, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {-1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << c.flag << ", mode " << c.mode);
    com.BeepFlag = c.flag;
    com.ResetMode = c.mode;
    g_hostBeeps = 0;
    EXPECT_EQ(com.Reset(), 1);
    EXPECT_EQ(g_hostBeeps, c.beeps);
  }
}

TEST_F(ComOnPty, ResetOnAClosedPortFails) {
  com.Close();
  g_hostBeeps = 0;
  EXPECT_EQ(com.Reset(), 0);
  EXPECT_EQ(g_hostBeeps, 0);  // no reset, no beep
  EXPECT_EQ(com.Error, TPort::kSetStateFailed);
  std::uint8_t byte = 0;
  EXPECT_EQ(com.Write(&byte, 1), 0);
  EXPECT_EQ(com.Read(&byte, 1), 0);
}

TEST(TCom, TraceFormat) {
  std::vector<std::uint8_t> bytes(40);
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  struct Case {
    const char* head;
    int n;
    const char* expected;
  };
  const Case cases[] = {
      {"Out: ", 40,
       "Out: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 \n"
       "     11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 \n"
       "     21 22 23 24 25 26 27 \n"},
      {"In: ", 17, "In: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 \n"},  // no break after the last
      {"In: ", 18,
       "In: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 \n"
       "    11 \n"},
      {"In: ", 0, "In: \n"},
      {"Out: ", 1, "Out: 00 \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TCom::FormatTrace(c.head, bytes.data(), c.n), c.expected) << c.n;
  const std::uint8_t high[2] = {0xFF, 0xA0};
  EXPECT_EQ(TCom::FormatTrace("In: ", high, 2), "In: ff a0 \n");
}

}  // namespace
