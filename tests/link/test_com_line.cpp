// The serial transport's line: every rate the port window offers, and a port that another
// transport holds.
#include <gtest/gtest.h>

#include <cstdint>

#include "modules/ident/portscout/TCom.h"
#include "sim/PtyInstrument.h"

namespace {

class ComLine : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(device.Open()); }
  PtyInstrument device;
};

}  // namespace

TEST_F(ComLine, EveryRateOfThePortWindowOpens) {
  for (std::uint32_t rate : {9600u, 14400u, 19200u, 38400u, 56000u, 57600u, 115200u, 256000u, 460800u, 921600u}) {
    TCom com;
    com.SetParams(device.SlavePath().c_str(), rate, 100);
    EXPECT_EQ(com.Open(), TPort::kOpen) << rate;
  }
}

// A rate no line can take: 0 (a hang-up to the terminal) and one beyond 31 bits.
TEST_F(ComLine, RateOfZeroOrBeyondThirtyOneBitsIsError3) {
  for (std::uint32_t rate : {0u, 0x80000000u, 0xFFFFFFFFu}) {
    TCom com;
    com.SetParams(device.SlavePath().c_str(), rate, 100);
    EXPECT_EQ(com.Open(), TPort::kSetStateFailed) << rate;
  }
}

// The port is held: both tries fail (also for root, as the tests run) and the answer is
// error 1; the holder keeps working.
TEST_F(ComLine, PortHeldByAnotherTransportIsError1) {
  TCom holder;
  holder.SetParams(device.SlavePath().c_str(), 115200, 100);
  ASSERT_EQ(holder.Open(), TPort::kOpen);
  TCom second;
  second.SetParams(device.SlavePath().c_str(), 115200, 100);
  EXPECT_EQ(second.Open(), TPort::kOpenFailed);
  EXPECT_EQ(second.Error, TPort::kOpenFailed);
  ASSERT_EQ(holder.WriteByte(0x42), 1);
  ASSERT_TRUE(device.WaitReceived(1, 2000));
  holder.Close();
  EXPECT_EQ(second.Open(), TPort::kOpen);
}
