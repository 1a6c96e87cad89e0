// The measurement parameter set and its file: Fill from a table and a unit,
// the [MEAS] section as the measurement modules read it, by count and by time, in golden
// files; numbers in the C locale whatever the process's locale.
#include <gtest/gtest.h>

#include <string>

#include "InstrumentTestSupport.h"
#include "core/config/TIni.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TParametersMF.h"
#include "instrument/TUnitOTDR.h"
#include "tests/settings/settings_util.h"
#include "tests/support/TempDir.h"

using namespace instrument_test;

namespace {

// A model 600 table on its model file, 240 km (the longest range), the only cycle that
// reaches it, 1000 ns pulses.
void ChooseLongRange(TArrayParameters& t) {
  t.SelectRange(240, 1);
  t.SelectCikl(0, 0);
  t.SelectPulse(1000);
  t.ScaleAVR = t.DefaultScaleAVR();
}

struct Unit : TUnitOTDR {
  Unit() : TUnitOTDR("SMD/1.31/1.55", 1310, 1550) { SelectModule("SMD1.55"); }
};

std::string WriteFmeas(const TTempDir& dir, const TParametersMF& set, const char* name = "meas.ini") {
  std::string path = dir.File(name);
  EXPECT_EQ(set.WriteFile(path.c_str()), 0);
  return path;
}

void ByCount(const TTempDir& dir) {
  TArrayParameters t(600, DataPath("model600.ini").c_str());
  ChooseLongRange(t);
  t.SelectAverages(16);
  Unit unit;
  TParametersMF set;
  set.Fill(t, unit);
  EXPECT_EQ(set.Serial, 8);
  EXPECT_EQ(set.ScaleAVR, 255);
  EXPECT_EQ(set.AVR, 16);
  EXPECT_EQ(set.TimeS, 78);  // 2400000 ns x 8 x 255 x 16 = 78.3 s, cut
  EXPECT_EQ(set.NumLaser, 1);
  EXPECT_EQ(set.WL, 1550);
  EXPECT_EQ(set.Options.vG, 1u);
  EXPECT_EQ(set.Options.hwFilter, 1u);
  EXPECT_EQ(set.Options.swFilter, 1u);
  EXPECT_EQ(set.Options.hPoints, 2u);
  std::string path = WriteFmeas(dir, set);
  ExpectGolden(path, "fmeas_count.ini");
  // Writing again gives the same file; keys of an earlier file are gone.
  WriteText(path, "[MEAS]\r\nStale=1\r\n[Other]\r\nx=1\r\n");
  WriteFmeas(dir, set);
  ExpectGolden(path, "fmeas_count.ini");
}

void ByTime(const TTempDir& dir) {
  TArrayParameters t(600, DataPath("model600.ini").c_str());
  ChooseLongRange(t);
  t.TimeFlag = 1;
  t.SetCurTime(4);  // 180 s
  t.NAVRifTime = 12;
  t.SetCurFTime(0);
  Unit unit;
  TParametersMF set;
  set.Fill(t, unit);
  EXPECT_EQ(set.flTime, 1);
  EXPECT_EQ(set.AVR, 12);
  EXPECT_EQ(set.TimeS, 180);
  EXPECT_EQ(set.FastMs, 200);
  ExpectGolden(WriteFmeas(dir, set), "fmeas_time.ini");
}

}  // namespace

TEST(ParametersMF, GoldenFileByCount) {
  TTempDir dir;
  ByCount(dir);
}

TEST(ParametersMF, GoldenFileByTime) {
  TTempDir dir;
  ByTime(dir);
}

// The same bytes when the process runs under a locale with a decimal comma.
TEST(ParametersMF, GoldenFilesUnderCommaLocale) {
  settings_test::CommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  TTempDir dir;
  ByCount(dir);
  ByTime(dir);
  TArrayParameters t(600, DataPath("model600.ini").c_str());
  EXPECT_EQ(t.GI, 146820);  // read with a decimal point too
  EXPECT_EQ(t.Cikl[4].Sum, 2.5);
}

TEST(ParametersMF, LongRangeInExponentForm) {
  TTempDir dir;
  TArrayParameters t(599, "/nonexistent");  // set C: 240 km at 1.468
  t.SelectRange(240, 1);
  TUnitOTDR unit;
  TParametersMF set;
  set.Fill(t, unit);
  TIni ini(WriteFmeas(dir, set).c_str());
  ASSERT_FALSE(ini.Load());
  // 240 km x 1.468 x 2 / 299792.5 km/s = 2350425.9 ns: six significant digits.
  EXPECT_STREQ(ini.ReadString("MEAS", "Lmax(nS)", "").c_str(), "2.35043e+06");
  EXPECT_STREQ(ini.ReadString("MEAS", "L2", "").c_str(), "2.35043e+06");
  EXPECT_STREQ(ini.ReadString("MEAS", "L1", "").c_str(), "0");
  EXPECT_STREQ(ini.ReadString("MEAS", "GI", "").c_str(), "1.468");
  EXPECT_STREQ(ini.ReadString("MEAS", "BC", "").c_str(), "-80");
}

TEST(ParametersMF, EmptyOrAbsentFlagsGiveFlagsZero) {
  TTempDir dir;
  Unit unit;
  for (const char* flags : {"", "[Flags]\r\n"}) {
    std::string model = dir.File("model.ini");
    WriteText(model, std::string("[Model]\r\nNomTakt=30\r\n") + flags);
    TArrayParameters t(500, model.c_str());
    TParametersMF set;
    set.Fill(t, unit);
    TIni ini(WriteFmeas(dir, set).c_str());
    ASSERT_FALSE(ini.Load());
    ASSERT_NE(ini.FindSection("MEAS")->FindKey("Flags"), nullptr) << flags;
    EXPECT_EQ(ini.ReadString("MEAS", "Flags", ""), "0") << flags;
  }
}

TEST(ParametersMF, FlagsKeyOverridesAStandardKey) {
  TTempDir dir;
  std::string model = dir.File("model.ini");
  WriteText(model, "[Flags]\r\nAVR=77\r\nvP=1\r\n");
  TArrayParameters t(500, model.c_str());
  Unit unit;
  TParametersMF set;
  set.Fill(t, unit);
  std::string text = ReadText(WriteFmeas(dir, set));
  EXPECT_NE(text.find("\r\nAVR=77\r\nScaleAVR="), std::string::npos) << text;  // in place
  EXPECT_EQ(text.find("AVR=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nvP=1\r\nFlags=2\r\n"), std::string::npos) << text;
}

TEST(ParametersMF, WithoutModulesOrFlagsTheOptionsAreWritten) {
  TTempDir dir;
  TArrayParameters t(500, "/nonexistent");  // no extra section
  TUnitOTDR none;                              // no optical modules
  TParametersMF set;
  set.Fill(t, none);
  EXPECT_EQ(set.Flags, nullptr);
  EXPECT_EQ(set.Unit, "Unit?");
  std::string text = ReadText(WriteFmeas(dir, set));
  EXPECT_EQ(text.find("Flags="), std::string::npos);
  EXPECT_EQ(text.find("vG="), std::string::npos);
  // Options set by hand are written when there is no extra section.
  set.Options.vG = 1;
  set.Options.hwFilter = 3;
  set.Options.twoK = 2;
  set.Name = "probe";
  text = ReadText(WriteFmeas(dir, set));
  EXPECT_NE(text.find("BC=-80\r\nName=probe\r\nLmax="), std::string::npos) << text;
  EXPECT_NE(text.find("Fast(ms)=1000\r\nvG=1\r\nHW_Filter=1\r\nHW_Filter2=1\r\ntwoK=2\r\n"), std::string::npos)
      << text;
}

TEST(ParametersMF, FillForWavelength) {
  TArrayParameters t(500, "/nonexistent");
  Unit unit;  // 1310 and 1550, current 1550
  TParametersMF set;
  set.FillForWavelength(t, unit, 1310);
  EXPECT_EQ(set.NumLaser, 0);
  EXPECT_EQ(set.WL, 1310);
  set.FillForWavelength(t, unit, 1625);
  EXPECT_EQ(set.NumLaser, 0);
  EXPECT_EQ(set.WL, 1310);
  set.FillForWavelength(t, unit, 1550);
  EXPECT_EQ(set.NumLaser, 1);
  EXPECT_EQ(set.WL, 1550);
}

TEST(ParametersMF, AcqOptionsReadInTheirKeys) {
  TIniSection s("Flags");
  s.WriteInteger("vA", 1);
  s.WriteInteger("SW_Filter2", 1);
  s.WriteInteger("HW_Filter", 3);  // bit 0 of the value
  s.WriteInteger("ModeZ", 4);
  TAcqOptions o;
  o.hPoints = 5;
  o.swFilter = 1;
  o.Read(s);
  EXPECT_EQ(o.vA, 1u);
  EXPECT_EQ(o.swFilter, 3u);  // SW_Filter absent: the present bit stays
  EXPECT_EQ(o.hwFilter, 1u);
  EXPECT_EQ(o.ModeZ, 4u);
  EXPECT_EQ(o.hPoints, 5u);
  EXPECT_EQ(s.KeyCount(), 4);  // nothing added
  o.Clear();
  EXPECT_EQ(o.hPoints, 0u);
}

// Sound behaviour: a very long averaging holds Time(s) at 65535.
TEST(ParametersMF, LongAveragingTimeIsHeld) {
  TArrayParameters t(599, "/nonexistent");
  t.SelectRange(240, 1);
  t.SetCurCikl(5);  // Serial 8
  t.ScaleAVR = 65535;
  t.SelectAverages(256);
  ASSERT_GT(t.GetAverageTime(), 65535);
  TUnitOTDR unit;
  TParametersMF set;
  set.Fill(t, unit);
  EXPECT_EQ(set.TimeS, 65535);
}

TEST(ParametersMF, UnwritableFile) {
  TTempDir dir;
  TParametersMF set;
  EXPECT_EQ(set.WriteFile(dir.File("no/such/folder/meas.ini").c_str()), 1);
}
