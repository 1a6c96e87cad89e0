// The control word a TZD49 sends for the optical unit's state, and the small commands:
// channel, memory bank (sent only with three banks or more, and only on a change).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument/TUnitOTDR.h"
#include "modules/measure/zd/TZD49.h"
#include "sim/MemoryPort.h"
#include "sim/ZdDevice.h"

namespace {

// One row of the table: the unit's settings go in, and the exact control word that
// SelectWavelength must send comes out. Most rows change one setting from Plain, so the bits by
// which a word differs from 0x0A00 belong to that setting.
struct WordCase {
  const char* name;
  const char* unit;
  // Bit 0 of gainSwitch is the first gain switch and bit 1 the second, so 2 turns on only the
  // second. A filter of 2 appears in the word as 0x20.
  int module, lowPower, tfrc, gainSwitch, moduleFlag, filter, pulseCode;
  // The sign gives the polarity: a negative value inverts its switch. A zero swG2 means no
  // converter write is expected.
  double swG5, swG2;
  // The 0x02 bit follows lowPower for module 0 of the SMD unit but is inverted for its other
  // modules: SecondModule with lowPower 0 gives 0x08 + 0x02, FourthModule with lowPower 1 gives
  // 0x08 + 0x01.
  int word;
};

class ControlWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(ControlWord, Table) {
  const WordCase c = GetParam();
  TZdDevice sim;
  sim.Status = 101;  // form 0: the second gain switch goes to the converter
  TMemoryPort port(sim);
  port.Open();
  TZD49 d;
  d.Port = &port;
  d.Record.Clock = 100;  // base interval 20 ns
  d.UnitObj = new TUnitOTDR(c.unit, 1310, 1550);
  // The rows go up to module index 3, so the unit needs four modules.
  d.UnitObj->SetModuleCount(4);
  TUnitOTDR& u = *d.UnitObj;
  u.CurModule = static_cast<std::int16_t>(c.module);
  u.LowPower = static_cast<std::int16_t>(c.lowPower);
  u.Tfrc = static_cast<std::int16_t>(c.tfrc);
  u.GainSwitch = static_cast<std::int16_t>(c.gainSwitch);
  u.ModuleFlag = static_cast<std::int16_t>(c.moduleFlag);
  u.swG_5dB = c.swG5;
  u.swG2 = c.swG2;
  d.Adc->FilterCode = static_cast<std::int16_t>(c.filter);
  d.PulseCode = c.pulseCode;
  d.SelectWavelength();
  ASSERT_EQ(sim.ControlWords.size(), 1u);
  EXPECT_EQ(sim.ControlWords[0], c.word);
  if (c.swG2 != 0) {
    ASSERT_EQ(sim.DacWrites.size(), 1u);
    // An on switch with negative polarity counts as off: gainSwitch 2 gives 0xFFF0 with swG2 1,
    // but 0 with swG2 -1. The control word stays 0x0A00 in both rows.
    bool second = ((c.gainSwitch >> 1) & 1) != (c.swG2 < 0);
    EXPECT_EQ(sim.DacWrites[0].first, 0);
    EXPECT_EQ(sim.DacWrites[0].second, second ? 0xFFF0 : 0);  // 0xFFFF in steps of 16
  } else {
    EXPECT_TRUE(sim.DacWrites.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlWord,
    ::testing::Values(
        WordCase{"Plain", "SMD", 0, 0, 0, 0, 1, 0, 5, 0, 0, 0x0A00},
        WordCase{"LowPower", "SMD", 0, 1, 0, 0, 1, 0, 5, 0, 0, 0x0A02},
        WordCase{"SecondModule", "SMD", 1, 0, 0, 0, 1, 0, 5, 0, 0, 0x0A0A},
        WordCase{"ModuleFlagClear", "SMD", 1, 0, 0, 0, 0, 0, 5, 0, 0, 0x0A4A},
        WordCase{"ThirdModule", "SMD", 2, 0, 0, 0, 1, 0, 5, 0, 0, 0x0A03},
        WordCase{"FourthModule", "SMD", 3, 1, 0, 0, 1, 0, 5, 0, 0, 0x0A09},
        WordCase{"NoPulse", "SMD", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x0A80},
        WordCase{"Filter2", "SMD", 0, 0, 0, 0, 1, 2, 5, 0, 0, 0x0A20},
        WordCase{"FirstGain", "SMD", 0, 0, 0, 1, 1, 0, 5, 0, 0, 0x0A04},
        WordCase{"FirstGainInverted", "SMD", 0, 0, 0, 1, 1, 0, 5, -1, 0, 0x0A00},
        // A pulse not longer than Tfrc (100 ns <= 200): the low-power bit.
        WordCase{"ShortPulse", "SMD", 1, 0, 200, 0, 1, 0, 5, 0, 0, 0x0A08},
        WordCase{"KindSevenFirst", "SMD-EL", 0, 0, 0, 0, 1, 0, 5, 0, 0, 0x0A02},
        WordCase{"KindSevenSecond", "SMD-EL", 1, 1, 0, 0, 1, 0, 5, 0, 0, 0x0A0A},
        WordCase{"SecondGainOn", "SMD", 0, 0, 0, 2, 1, 0, 5, 0, 1, 0x0A00},
        WordCase{"SecondGainInverted", "SMD", 0, 0, 0, 2, 1, 0, 5, 0, -1, 0x0A00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZdControl, BankSelectOnlyWithThreeBanksAndOnAChange) {
  TZdDevice sim;
  TMemoryPort port(sim);
  port.Open();
  TZD49 d;
  d.Port = &port;
  d.NumOvl = 2;
  d.SelectOverlap(4, 4);
  EXPECT_TRUE(port.Written().empty());
  d.NumOvl = 3;
  // The call made with two banks must not count as a selection, or this first 4, 4 would be taken
  // as unchanged and not sent. Only the repeat after it is dropped.
  d.SelectOverlap(4, 4);
  d.SelectOverlap(4, 4);
  d.SelectOverlap(5, 5);
  EXPECT_EQ(port.Written(), (std::vector<std::uint8_t>{0x12, 4, 4, 0x12, 5, 5}));
  EXPECT_EQ(sim.OverlapCodes, (std::vector<std::uint8_t>{4, 5}));
}

TEST(ZdControl, ChannelAndConverterWrites) {
  TZdDevice sim;
  sim.Status = 101;
  TMemoryPort port(sim);
  port.Open();
  TZD49 d;
  d.Port = &port;
  d.SelectChannel(3);
  EXPECT_EQ(sim.ChannelModes, (std::vector<std::uint8_t>{3}));
  EXPECT_EQ(d.WriteDac(0x5800, 1), 1);
  ASSERT_EQ(sim.DacWrites.size(), 1u);
  EXPECT_EQ(sim.DacWrites[0], std::make_pair(1, 0x5800));
  // Mode 2 goes through the control word whatever the form.
  EXPECT_EQ(d.WriteDac(0x0123, 2), 0x0123);
  // The value's bits are kept and 0x0800 is added: 0x0123 becomes 0x0923.
  EXPECT_EQ(sim.ControlWords.back(), 0x0923);
  // Forms 1 and 2 have no converter command: nothing is sent.
  d.AccessForm = 2;
  // Earlier commands are already in the port's record, so only its growth shows whether something
  // was sent; the result is 1 either way.
  std::size_t before = port.Written().size();
  EXPECT_EQ(d.WriteDac(0x1000, 0), 1);
  EXPECT_EQ(port.Written().size(), before);
}

}  // namespace
