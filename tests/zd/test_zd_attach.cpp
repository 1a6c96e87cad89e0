// Attach of a ZD device on the simulated core: identification and access forms, the
// device text, the unit's own memory (kinds 1 and 2, broken images) and the model settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"
#include "modules/measure/zd/TSM24.h"
#include "modules/measure/zd/TUnitOTDR54.h"
#include "tests/zd/ZdRig.h"

namespace {

struct FormCase {
  int status;
  int form;
  int kind;
};

class AttachForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(AttachForms, AttachReadsTextAndUnitInEachForm) {
  const FormCase c = GetParam();
  ZdRig rig(c.status, "MFID=ZD-7A\r\nSN=Maker\r\nSR=77\r\nTS=1\r\n");
  rig.sim.UnitMemory = TZdDevice::UnitImage(UnitText("SMD/TEST"), TZdDevice::kUnitOk);
  ASSERT_EQ(rig.Attach(), 0) << rig.Log();
  EXPECT_EQ(rig.device.AccessForm, c.form);
  EXPECT_STREQ(rig.device.ModelName.c_str(), "ZD-7A");
  EXPECT_STREQ(rig.device.Supplier.c_str(), "Maker");
  EXPECT_STREQ(rig.device.SR.c_str(), "77");
  EXPECT_STREQ(rig.device.SerialTxt.c_str(), "1234");
  ASSERT_NE(rig.device.UnitObj, nullptr);
  EXPECT_STREQ(rig.device.UnitObj->ID.c_str(), "SMD/TEST");
  EXPECT_EQ(rig.device.UnitObj->TL, 2);
  // The unit keeps its own description text.
  EXPECT_NE(std::string(rig.device.UnitObj->ModuleText.c_str()).find("ID=SMD/TEST"), std::string::npos);
  // Unit pages were asked with the page form of the memory kind.
  bool sawKindAddress = false;
  const auto& w = rig.port.Written();
  for (std::size_t i = 0; i + 2 < w.size(); ++i)
    if (w[i] == 0x28) sawKindAddress |= c.kind == 2 ? (w[i + 1] == 0x01 && w[i + 2] == 0x00) : (w[i + 1] == 0xA0);
  EXPECT_TRUE(sawKindAddress);
  // The control word 0x0A00 precedes the unit read.
  ASSERT_FALSE(rig.sim.ControlWords.empty());
  EXPECT_EQ(rig.sim.ControlWords.front(), 0x0A00);
}

INSTANTIATE_TEST_SUITE_P(Forms, AttachForms,
                         ::testing::Values(FormCase{101, 0, 1}, FormCase{102, 1, 1}, FormCase{107, 2, 2}));

TEST(ZdAttach, KindOneTextLongerThanOnePageIsReadWhole) {
  ZdRig rig(102);
  std::string text = "[Unit]\r\nCMT=" + std::string(120, 'c') + "\r\n" + UnitText("SMD/LONG").substr(8);
  ASSERT_GT(text.size(), 60u);
  rig.sim.UnitMemory = TZdDevice::UnitImage(text);
  ASSERT_EQ(rig.Attach(), 0);
  EXPECT_STREQ(rig.device.UnitObj->ModuleText.c_str(), text.c_str());
  EXPECT_EQ(std::string(rig.device.UnitObj->CMT.c_str()), std::string(120, 'c'));
}

TEST(ZdAttach, KindTwoTextOf507CharactersReads) {
  ZdRig rig(107);
  std::string text = UnitText("SMD/K2");
  text += "CMT=" + std::string(507 - text.size() - 4, 'k');
  ASSERT_EQ(text.size(), 507u);
  rig.sim.UnitMemory = TZdDevice::UnitImage(text);
  ASSERT_EQ(rig.Attach(), 0) << rig.Log();
  EXPECT_STREQ(rig.device.UnitObj->ID.c_str(), "SMD/K2");
  EXPECT_EQ(rig.device.UnitObj->ModuleText.Length(), 507);
}

struct BrokenUnit {
  const char* name;
  int status;
  int faults;
  int missingPage;
  std::size_t textLength;
};

class BrokenUnitMemory : public ::testing::TestWithParam<BrokenUnit> {};

// A unit memory that cannot be trusted leaves the two-module default unit and error 23,
// whatever the fault, and the attach ends (no hang, nothing read past the image).
TEST_P(BrokenUnitMemory, GivesTheDefaultUnitAndError23) {
  const BrokenUnit c = GetParam();
  ZdRig rig(c.status);
  std::string text = UnitText("SMD/BAD");
  if (c.textLength > text.size()) text += std::string(c.textLength - text.size(), 'x');
  rig.sim.UnitMemory = TZdDevice::UnitImage(text, c.faults);
  rig.sim.MissingPage = c.missingPage;
  EXPECT_EQ(rig.Attach(), measure_error::kUnitMemory);
  ASSERT_NE(rig.device.UnitObj, nullptr);
  EXPECT_STREQ(rig.device.UnitObj->ID.c_str(), "SMD/1.31/1.55");
  ASSERT_EQ(rig.device.UnitObj->TL, 2);
  EXPECT_EQ(rig.device.UnitObj->Modules[0].NW, 1310);
  EXPECT_EQ(rig.device.UnitObj->Modules[1].NW, 1550);
  EXPECT_EQ(rig.Count("optical unit memory not read"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenUnitMemory,
    ::testing::Values(BrokenUnit{"BadCrcKind1", 102, TZdDevice::kBadCrc, -1, 0},
                      BrokenUnit{"BadCrcKind2", 107, TZdDevice::kBadCrc, -1, 0},
                      BrokenUnit{"NoMark", 107, TZdDevice::kNoMark, -1, 0},
                      BrokenUnit{"MissingFirstPage", 102, 0, 0, 0},
                      BrokenUnit{"MissingSecondPage", 102, 0, 64, 0},
                      BrokenUnit{"NoNulKind2", 107, TZdDevice::kNoNul, -1, 508},
                      BrokenUnit{"NoNulKind1", 102, TZdDevice::kNoNul, -1, 2044}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZdAttach, MarkAloneIsEnoughWhateverTheCrcBytes) {
  // The mark test looks at bytes 0 to 2 only; the CRC decides on its own.
  ZdRig rig(107);
  auto image = TZdDevice::UnitImage(UnitText("SMD/MARK"));
  image[0] = 'Q';  // "Q00": the mark at bytes 1-2
  image[1] = '0';
  image[2] = '0';
  TZdDevice sim;
  sim.Status = 107;
  sim.UnitMemory = image;
  TMemoryPort port(sim);
  port.Open();
  char text[TSM24::kTextBuffer];
  TSM24 reader(&port, 2);
  EXPECT_EQ(reader.ReadText(text), 0);  // marked, but the CRC (now "00") does not match
}

TEST(ZdAttach, DeviceOutsideTheTypeRangeGivesError5) {
  ZdRig rig(107);
  rig.sim.DevType = 800;
  rig.info = RecordOf(rig.sim);
  rig.info.Status = 0;  // the program is not known to be running: identify again
  EXPECT_EQ(rig.device.Attach(&rig.info, &rig.port), measure_error::kDeviceType);
}

TEST(ZdAttach, DeviceTextKeysReachTheDevice) {
  ZdRig rig(107, "MFID=ZD-711\r\nOVL=4\r\nDly=12\r\nTS=1\r\nEA=2048\r\nBW0=11\r\nBW1=22\r\nBW2=33\r\nBW3=44\r\nZ=0.2\r\n");
  ASSERT_EQ(rig.Attach(), 0);
  EXPECT_EQ(rig.device.NumOvl, 4);
  EXPECT_EQ(rig.device.Dly, 12.0);
  EXPECT_EQ(rig.device.TS, 1);
  EXPECT_EQ(rig.device.EA, 2048);
  EXPECT_EQ(rig.device.ZeroTarget, 0.2);
  EXPECT_EQ(rig.device.Adc->BW[0], 11);
  EXPECT_EQ(rig.device.Adc->BW[1], 22);
  EXPECT_EQ(rig.device.Adc->BW[2], 33);
  EXPECT_EQ(rig.device.Adc->BW[3], 44);
  // A temperature sensor of kind 1: no offset calibration, its own averaging grain.
  EXPECT_EQ(rig.device.Granularity, 63);
  EXPECT_EQ(rig.device.Adc->FullScale, 1023);
}

TEST(ZdAttach, WithoutSensorKindOneTheDefaultsStay) {
  ZdRig rig(107, "MFID=ZD-711\r\n");
  ASSERT_EQ(rig.Attach(), 0);
  EXPECT_EQ(rig.device.Granularity, 15);
  EXPECT_EQ(rig.device.Adc->FullScale, 4095);
}

TEST(ZdAttach, EmptyDeviceTextFallsBackToTheUnitText) {
  ZdRig rig(107, "");
  rig.sim.UnitMemory = TZdDevice::UnitImage(UnitText("SMD/FALL") + "MFID=FromUnit\r\n");
  // Keys before the first section belong to the unnamed section: put them first.
  rig.sim.UnitMemory = TZdDevice::UnitImage("MFID=FromUnit\r\nTS=1\r\n" + UnitText("SMD/FALL"));
  ASSERT_EQ(rig.Attach(), 0);
  EXPECT_STREQ(rig.device.ModelName.c_str(), "FromUnit");
}

struct BankCase {
  const char* text;
  int expected;
  int logged;
};

class BankCount : public ::testing::TestWithParam<BankCase> {};

// Five section records hold at most five banks: a larger (or no) bank count is refused,
// logged, and the count before it kept.
TEST_P(BankCount, OutsideOneToFiveIsRefused) {
  const BankCase c = GetParam();
  ZdRig rig(107, std::string("MFID=ZD\r\nTS=1\r\n") + c.text);
  ASSERT_EQ(rig.Attach(), 0);
  EXPECT_EQ(rig.device.NumOvl, c.expected);
  EXPECT_EQ(rig.Count("memory bank count refused"), c.logged);
}

INSTANTIATE_TEST_SUITE_P(Table, BankCount,
                         ::testing::Values(BankCase{"OVL=5\r\n", 5, 0}, BankCase{"OVL=1\r\n", 1, 0},
                                           BankCase{"OVL=6\r\n", 2, 1}, BankCase{"OVL=0\r\n", 2, 1},
                                           BankCase{"OVL=-3\r\n", 2, 1}));

TEST(ZdAttach, ModelSettingsFileThroughService17) {
  ZdRig rig(107);
  std::string path = rig.dir.File("model.ini");
  {
    std::ofstream out(path);
    out << "[Model]\r\nNumOvl=3\r\nAdrPrm=16000\r\nlsT=9\r\nCmdOver=1\r\nVf=4\r\n";
  }
  TString text(path.c_str());
  TString* pointer = &text;
  int value = 0;
  EXPECT_EQ(rig.device.ServiceFunction(17, &value, &pointer), 1);
  EXPECT_EQ(rig.device.NumOvl, 3);
  EXPECT_EQ(rig.device.AdrPrm, 16000);
  EXPECT_EQ(rig.device.lsT, 9);
  EXPECT_EQ(rig.device.CmdOver, 1);
  EXPECT_EQ(rig.device.Vf, 4);
  // A file without the keys: the defaults of lsT, CmdOver and Vf, the rest kept.
  {
    std::ofstream out(path);
    out << "[Model]\r\n";
  }
  EXPECT_EQ(rig.device.ServiceFunction(17, &value, &pointer), 1);
  EXPECT_EQ(rig.device.NumOvl, 3);
  EXPECT_EQ(rig.device.lsT, 6);
  EXPECT_EQ(rig.device.CmdOver, 0);
  // A file that is not there changes nothing.
  TString missing(rig.dir.File("none.ini").c_str());
  pointer = &missing;
  EXPECT_EQ(rig.device.ServiceFunction(17, &value, &pointer), 1);
  EXPECT_EQ(rig.device.AdrPrm, 16000);
}

TEST(ZdAttach, DefaultsOfTheDevice) {
  TZD49 d;
  EXPECT_EQ(d.TypeLow, 611);
  EXPECT_EQ(d.TypeHigh, 799);
  EXPECT_STREQ(d.ModelName.c_str(), "ZD-  0 ");
  EXPECT_STREQ(d.SerialTxt.c_str(), "?");
  EXPECT_EQ(d.RingMask, 511u);
  EXPECT_EQ(d.OffsetDac, 0x5800);
  EXPECT_EQ(d.ZeroTarget, 0.13);
  EXPECT_EQ(d.Tail, 420);
  EXPECT_EQ(d.FixedDelay, 94.0);
  EXPECT_EQ(d.Granularity, 15);
  EXPECT_EQ(d.AdrPrm, 0x3F00);
  EXPECT_EQ(d.Adc->FullScale, 4095);
  EXPECT_EQ(d.Adc->BW[3], 700);
  EXPECT_EQ(d.Tables, nullptr);
  TZD41 base;
  EXPECT_EQ(base.RingMask, 255u);
  EXPECT_EQ(base.Adc->FullScale, 255);
  EXPECT_NE(base.Tables, nullptr);
  TADC other(300);
  EXPECT_EQ(other.FullScale, 0);
  EXPECT_DOUBLE_EQ(TADC(600).ConverterDelay(20), 20 * 0.5 * 12 + 10.0);
}

}  // namespace
