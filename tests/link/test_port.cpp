// The port interface: virtual slot order, the base bodies that every transport keeps
// (byte order of words, single bytes), block sizes, and the two small records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "instrument/TPort.h"
#include "instrument/TRangeView.h"
#include "instrument/TXKMDevInfo.h"
#include "modules/ident/portscout/TCom.h"
#include "sim/MemoryPort.h"

namespace {

// Index of a virtual operation in the virtual table, from the member pointer's
// representation (Itanium C++ ABI: 1 + byte offset of the slot).
template <class M>
std::ptrdiff_t Slot(M member) {
  struct Rep {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  } rep;
  static_assert(sizeof(M) == sizeof(Rep));
  std::memcpy(&rep, &member, sizeof rep);
  if ((rep.ptr & 1) == 0) return -1;  // not virtual
  return static_cast<std::ptrdiff_t>((rep.ptr - 1) / sizeof(void*));
}

// A device that never says anything: bytes arrive only through Send.
class QuietDevice : public TSimDevice {
public:
  std::vector<TSimBurst> OnByte(std::uint8_t) override { return {}; }
};

// The destructor takes the first two entries of the table (complete and deleting), so
// every later operation's index equals its number in the interface's list.
TEST(TPort, VirtualOperationsKeepTheirSlots) {
  struct Case {
    std::ptrdiff_t slot;
    int expected;
  };
  const Case cases[] = {
      {Slot(&TPort::SetParams), 2},  {Slot(&TPort::Open), 3},        {Slot(&TPort::Close), 4},
      {Slot(&TPort::Reset), 5},      {Slot(&TPort::SetLed), 6},      {Slot(&TPort::WriteByte), 7},
      {Slot(&TPort::WriteWord), 8},  {Slot(&TPort::Reserved1), 9},   {Slot(&TPort::Write), 10},
      {Slot(&TPort::ReadByte), 11},  {Slot(&TPort::ReadWord), 12},   {Slot(&TPort::ReadWordBE), 13},
      {Slot(&TPort::Read), 14},      {Slot(&TPort::Sleep), 15},      {Slot(&TPort::GetRate), 16},
      {Slot(&TPort::GetBlockSize), 17}, {Slot(&TPort::Reserved2), 18}, {Slot(&TPort::SetQueues), 19},
  };
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected);
}

// Transports override in place: no new virtual operation moves the table.
TEST(TPort, TransportsOverrideInPlace) {
  EXPECT_EQ(Slot(&TCom::Open), Slot(&TPort::Open));
  EXPECT_EQ(Slot(&TCom::Read), Slot(&TPort::Read));
  EXPECT_EQ(Slot(&TCom::SetQueues), Slot(&TPort::SetQueues));
  EXPECT_EQ(Slot(&TMemoryPort::Read), Slot(&TPort::Read));
  EXPECT_EQ(Slot(&TMemoryPort::GetBlockSize), Slot(&TPort::GetBlockSize));
}

TEST(TPort, BaseDefaultsAndBodies) {
  TPort port;
  EXPECT_EQ(port.Name, nullptr);
  EXPECT_EQ(port.Rate, 9600u);
  EXPECT_EQ(port.TimeOut, 300u);
  EXPECT_EQ(port.Open(), -1);
  EXPECT_EQ(port.Reset(), -1);  // counts as done for the callers
  EXPECT_EQ(port.SetLed(1), -1);
  EXPECT_EQ(port.Write(nullptr, 0), -1);
  std::uint8_t byte = 0x77;
  EXPECT_EQ(port.Read(&byte, 1), -1);
  EXPECT_EQ(port.ReadByte(&byte), 0);  // no device: nothing arrived
  EXPECT_EQ(byte, 0x77);
  EXPECT_EQ(port.GetRate(), 9600);
  EXPECT_EQ(port.GetBlockSize(), 0);
  EXPECT_EQ(port.Reserved2(), 0);
  EXPECT_EQ(port.SetQueues(4096, 4096), -1);
}

TEST(TPort, SetParamsKeepsOnlyTheLastName) {
  TPort port;
  port.SetParams("ttyUSB0", 115200, 800);
  const char* first = port.Name;
  ASSERT_NE(first, nullptr);
  std::string longName(300, 'x');  // no fixed room for a name
  port.SetParams(longName.c_str(), 57600, 100);
  EXPECT_STREQ(port.Name, longName.c_str());
  EXPECT_EQ(port.Rate, 57600u);
  EXPECT_EQ(port.TimeOut, 100u);
  port.SetParams(nullptr, 9600, 300);  // never done by the program; no name to keep
  EXPECT_EQ(port.Name, nullptr);
}

TEST(TPort, WritesSendLowByteAndWordsHighByteFirst) {
  QuietDevice device;
  TMemoryPort port(device);
  port.Open();
  EXPECT_EQ(port.WriteByte(0x1FF), 1);
  EXPECT_EQ(port.WriteWord(0x1234), 1);
  EXPECT_EQ(port.WriteWord(static_cast<std::int16_t>(0xFE01)), 1);
  EXPECT_EQ(port.Written(), (std::vector<std::uint8_t>{0xFF, 0x12, 0x34, 0xFE, 0x01}));
}

TEST(TPort, WordsReadInBothByteOrders) {
  QuietDevice device;
  TMemoryPort port(device);
  port.Open();
  port.Send({0x34, 0x12, 0x34, 0x12, 0xFF, 0x80});
  std::int16_t word = 0;
  ASSERT_EQ(port.ReadWord(&word), 1);
  EXPECT_EQ(word, 0x1234);
  ASSERT_EQ(port.ReadWordBE(&word), 1);
  EXPECT_EQ(word, 0x3412);
  ASSERT_EQ(port.ReadWord(&word), 1);
  EXPECT_EQ(static_cast<std::uint16_t>(word), 0x80FF);
}

TEST(TPort, ShortWordReadFailsAndLeavesTheDestination) {
  QuietDevice device;
  TMemoryPort port(device);
  port.Open();
  port.Send({0x34});
  std::int16_t word = 0x5555;
  EXPECT_EQ(port.ReadWord(&word), 0);
  EXPECT_EQ(word, 0x5555);
  port.Send({0x12});
  EXPECT_EQ(port.ReadWordBE(&word), 0);
  EXPECT_EQ(word, 0x5555);
  std::uint8_t byte = 0x66;
  EXPECT_EQ(port.ReadByte(&byte), 0);
  EXPECT_EQ(byte, 0x66);
}

TEST(TPort, TransferPieceSizes) {
  QuietDevice device;
  TMemoryPort port(device);
  struct Case {
    int blockSize;
    int rate;
    int total;
    int recordSize;
    int expected;
  };
  const Case cases[] = {
      {0, 115200, 4000, 1, 64},     // the caller chooses by rate
      {0, 200000, 4000, 1, 64},
      {0, 200001, 4000, 1, 512},
      {0, 256000, 4000, 1, 512},
      {-1, 115200, 4000, 1, 4000},  // no limit: the whole transfer
      {-1, 115200, 4000, 3, 4000},
      {100, 921600, 4000, 1, 100},  // the link's own limit
      {0, 115200, 4000, 3, 63},     // whole records of 3 bytes
      {0, 256000, 4000, 2, 512},
      {2, 115200, 4000, 3, 3},      // at least one record
  };
  for (const Case& c : cases) {
    port.BlockSize = c.blockSize;
    port.Rate = static_cast<std::uint32_t>(c.rate);
    EXPECT_EQ(TransferPieceSize(port, c.total, c.recordSize), c.expected)
        << "block " << c.blockSize << " rate " << c.rate << " record " << c.recordSize;
  }
}

TEST(TXKMDevInfo, FreshRecord) {
  std::vector<unsigned char> storage(sizeof(TXKMDevInfo), 0xEE);
  TXKMDevInfo* info = new (storage.data()) TXKMDevInfo;
  EXPECT_EQ(info->DevType, 0);
  EXPECT_EQ(info->SerialNumber, 0);
  EXPECT_EQ(info->DspFile[0], 0);
  EXPECT_EQ(info->StartAddress, 256);
  EXPECT_EQ(info->ProgramStatus, 0);
  EXPECT_EQ(sizeof(TXKMDevInfo::Date), 4u);
  // As the bytes another binary reads: 256 at 546, every other byte 0 (paths empty).
  for (std::size_t i = 0; i < storage.size(); ++i) {
    unsigned expected = i == 546 ? 0x00 : i == 547 ? 0x01 : 0x00;
    EXPECT_EQ(storage[i], expected) << "byte " << i;
  }
}

TEST(TRangeView, FreshRequestAsksFor500PointsInWindowMode) {
  TRangeView view;
  EXPECT_EQ(view.PointCount, 500);
  EXPECT_EQ(view.ViewStart, 0.0);
  EXPECT_EQ(view.Limit, 0.0);
  EXPECT_EQ(view.Mode, 3);
  EXPECT_EQ(view.Mode, TRangeView::kWindow);
}

}  // namespace
