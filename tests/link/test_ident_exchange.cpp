// The identification exchange against the simulated instrument on the in-memory port:
// the record it fills, the result of each fault, and the decoding of the information
// reply. The virtual clock makes every time-out exact and instant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "instrument/TXKMDevInfo.h"
#include "plugin/TIdentDevCom.h"
#include "sim/IdentDevice.h"
#include "sim/MemoryPort.h"
#include "tests/support/MarkedRecord.h"

namespace {

// The date is local time: pin the zone so the expected values hold on every machine.
class PinnedZone : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};


constexpr int kTimeOut = 800;
constexpr std::int64_t kResetMs = 300 + 800;

struct Link {
  explicit Link(TIdentDevice& device) : port(device) {
    port.SetParams("sim", 115200, kTimeOut);
    port.Open();
  }
  TMemoryPort port;
};

using IdentExchange = PinnedZone;

TEST_F(IdentExchange, FillsBytes0To21Exactly) {
  TIdentDevice device;  // link reply 0x5A, status 107, type 250, serial 1234, clock 12.5, April 2011
  device.StartupText = {'O', 'T', 'D', 'R', ' ', 'r', 'e', 'a', 'd', 'y', '\r', '\n'};
  Link link(device);
  MarkedRecord rec;
  ASSERT_EQ(TIdentDevCom().GetDevInfo(&link.port, &rec.info), TIdentDevCom::kIdentified);

  const unsigned char expected[22] = {
      0x5A, 107,                                        // link reply, status
      0xFA, 0x00, 0xD2, 0x04,                           // device type 250, serial 1234
      0xEE, 0xEE,                                       // not written
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29, 0x40,   // 12.5
      0x70, 0x1F, 0xAA, 0x4D,                           // 1302994800: 17 April 2011, DST in force
      3, 9};                                            // firmware bytes
  EXPECT_EQ(std::memcmp(rec.Bytes(), expected, sizeof expected), 0);
  EXPECT_TRUE(rec.Untouched(22, sizeof(TXKMDevInfo)));
  EXPECT_EQ(rec.info.Date, 1302994800);
  // The start-up text was drained by the reset and did not end up in the replies.
  EXPECT_EQ(link.port.Written(), (std::vector<std::uint8_t>{0x80, 0x08, 0x50}));
  EXPECT_EQ(link.port.Pending(), 0u);
}

TEST_F(IdentExchange, FaultTable) {
  struct Case {
    const char* what;
    std::uint8_t command;
    TSimFault fault;
    int resetResult;
    int expected;
    std::size_t writtenFrom;  // the record bytes from here on keep their old values
  };
  const Case cases[] = {
      {"silent device", TIdentDevice::kPing, TSimFault::Silent(), 1, TIdentDevCom::kNoLink, 0},
      {"reset fails", 0, TSimFault{}, 0, TIdentDevCom::kNoLink, 0},
      {"link reply too late", TIdentDevice::kPing, TSimFault::Delay(kTimeOut + 1), 1, TIdentDevCom::kNoLink, 0},
      {"no status", TIdentDevice::kStatus, TSimFault::Silent(), 1, TIdentDevCom::kNoStatus, 1},
      {"status too late", TIdentDevice::kStatus, TSimFault::Delay(kTimeOut + 1), 1, TIdentDevCom::kNoStatus, 1},
      {"info reply of 10 bytes", TIdentDevice::kInfo, TSimFault::Short(10), 1, TIdentDevCom::kNoInfo, 2},
      {"info reply of 1 byte", TIdentDevice::kInfo, TSimFault::Short(1), 1, TIdentDevCom::kNoInfo, 2},
      {"no info reply", TIdentDevice::kInfo, TSimFault::Silent(), 1, TIdentDevCom::kNoInfo, 2},
      {"late but in time", TIdentDevice::kInfo, TSimFault::Delay(kTimeOut - 2), 1, TIdentDevCom::kIdentified, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIdentDevice device;
    if (c.fault.kind != TSimFault::kNone) device.SetFault(c.command, c.fault);
    Link link(device);
    link.port.ResetResult = c.resetResult;
    MarkedRecord rec;
    EXPECT_EQ(TIdentDevCom().GetDevInfo(&link.port, &rec.info), c.expected);
    EXPECT_TRUE(rec.Untouched(c.writtenFrom, sizeof(TXKMDevInfo)));
    if (c.writtenFrom >= 1) {
      EXPECT_EQ(rec.info.LinkReply, 0x5A);
    }
    if (c.writtenFrom >= 2) {
      EXPECT_EQ(rec.info.Status, 107);
    }
  }
}

// An instrument that never answers costs the reset (pulse, wait, and a drain that ends
// after one time-out of silence) and one time-out for the link check, nothing more.
TEST_F(IdentExchange, SilentDeviceCostsOneTimeOutAfterTheReset) {
  TIdentDevice device;
  device.SetFault(TIdentDevice::kPing, TSimFault::Silent());
  Link link(device);
  MarkedRecord rec;
  EXPECT_EQ(TIdentDevCom().GetDevInfo(&link.port, &rec.info), TIdentDevCom::kNoLink);
  EXPECT_EQ(link.port.NowMs(), kResetMs + kTimeOut + kTimeOut);
  EXPECT_EQ(link.port.Written(), std::vector<std::uint8_t>{0x80});  // nothing retried
}

// Noise before the information reply is taken as the reply: the exchange checks only
// that 11 bytes came, so the record gets shifted values. Shown here so that a change of
// that rule is a decision.
TEST_F(IdentExchange, NoiseBeforeTheInfoReplyIsNotDetected) {
  TIdentDevice device;
  device.SetFault(TIdentDevice::kInfo, TSimFault::Garbage(2));
  Link link(device);
  MarkedRecord rec;
  EXPECT_EQ(TIdentDevCom().GetDevInfo(&link.port, &rec.info), TIdentDevCom::kIdentified);
  EXPECT_NE(rec.info.DevType, 250);
  EXPECT_EQ(link.port.Pending(), 2u);  // the last two bytes of the real reply
}

TEST_F(IdentExchange, NullPortOrRecordTouchesNothing) {
  TIdentDevice device;
  Link link(device);
  MarkedRecord rec;
  TIdentDevCom ident;
  EXPECT_EQ(ident.GetDevInfo(nullptr, &rec.info), TIdentDevCom::kNoPort);
  EXPECT_EQ(ident.GetDevInfo(&link.port, nullptr), TIdentDevCom::kNoPort);
  EXPECT_TRUE(rec.Untouched(0, sizeof(TXKMDevInfo)));
  EXPECT_TRUE(link.port.Written().empty());
  EXPECT_EQ(link.port.NowMs(), 0);
}

TEST_F(IdentExchange, SingleOperationsWithoutPort) {
  TIdentDevCom ident;
  std::uint8_t byte = 0x11;
  EXPECT_EQ(ident.Ping(nullptr, &byte), 1);  // nothing done, reported as success
  EXPECT_EQ(ident.ReadStatus(nullptr, &byte), 1);
  EXPECT_EQ(byte, 0x11);
  MarkedRecord rec;
  EXPECT_EQ(ident.ReadInfo(nullptr, &rec.info), 0);
  TIdentDevice device;
  Link link(device);
  EXPECT_EQ(ident.ReadInfo(&link.port, nullptr), 0);
  EXPECT_TRUE(rec.Untouched(0, sizeof(TXKMDevInfo)));
}

TEST_F(IdentExchange, DateOfTheInformationReply) {
  struct Case {
    std::uint8_t counter;
    std::uint8_t day;
    std::int32_t expected;  // with TZ=UTC: midnight UTC less the hour of "daylight saving in force"
    const char* what;
  };
  const Case cases[] = {
      {0, 1, 631148400, "counter 0: 1 January 1990"},
      {1, 1, 633826800, "counter 1: February 1990"},
      {12, 1, 662684400, "counter 12: January 1991"},
      {255, 17, 1302994800, "counter 255: April 2011"},
      {0, 0, 631062000, "day 0: the last day of the month before"},
  };
  for (const Case& c : cases) EXPECT_EQ(TIdentDevCom::InfoDate(c.counter, c.day), c.expected) << c.what;
}

TEST_F(IdentExchange, DecodesTheInformationReply) {
  const std::uint8_t reply[11] = {0x2C, 0x01, 0xFF, 0xFF, 12, 0xA8, 0x61, 12, 1, 0x81, 0x7F};
  MarkedRecord rec;
  TIdentDevCom::DecodeInfo(reply, &rec.info);
  EXPECT_EQ(rec.info.DevType, 300);
  EXPECT_EQ(rec.info.SerialNumber, 65535);
  EXPECT_DOUBLE_EQ(rec.info.Clock, 12.5);
  EXPECT_EQ(rec.info.Date, 662684400);
  EXPECT_EQ(rec.info.Firmware1, 0x81);
  EXPECT_EQ(rec.info.Firmware2, 0x7F);
  EXPECT_TRUE(rec.Untouched(0, 2));
  EXPECT_TRUE(rec.Untouched(6, 8));
  EXPECT_TRUE(rec.Untouched(22, sizeof(TXKMDevInfo)));
}

}  // namespace
