// The optical unit: module names from the ID, unit.ini written and read back (golden
// text), the older keys, the limits of the records, and the level computations the
// measurement modules use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/config/TIni.h"
#include "instrument/TUnitOTDR.h"
#include "tests/support/TempDir.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// unit.ini lines end with CR LF.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The text a unit writes, through a real file.
std::string Written(const TUnitOTDR& unit) {
  TTempDir dir;
  std::string path = dir.File("written.ini");
  EXPECT_EQ(unit.Write(path.c_str()), 0);
  return ReadFile(path);
}

// A unit loaded from an INI text.
bool ReadText(TUnitOTDR& unit, const std::string& text) {
  TIni ini("unit.ini");
  ini.ParseText(text.c_str());
  return unit.Read(ini);
}

TUnitOTDR* TwoWavelengthUnit() {
  TUnitOTDR* unit = new TUnitOTDR("SMD/1.31/1.55", 1310, 1550);
  unit->OMSN = "A-17";
  unit->Date = "12.03.2024";
  unit->SC = 1.25;
  unit->U25 = -3;  // not written: only values above 0 are
  unit->oPW = -12;
  unit->dM = 0.5;
  unit->dMdT = -0.002;
  unit->LF2 = 0.25;
  std::snprintf(unit->Modules[0].N, sizeof unit->Modules[0].N, "L1310");
  std::snprintf(unit->Modules[1].N, sizeof unit->Modules[1].N, "L1550");
  unit->SetActualWavelength(1310.57, 0);
  unit->Modules[0].ddM = 0.0005;  // below 0.001: not written
  unit->Modules[1].ddM = 0.001;
  unit->Modules[1].FPl = 3;
  unit->TW = 2;
  unit->PhD[0] = {1310, 0.5};
  unit->PhD[1] = {0, -1.25};
  return unit;
}

const char kGolden[] =
    "[Unit]\n"
    "SN=XKM\n"
    "ID=SMD/1.31/1.55\n"
    "OMSN=A-17\n"
    "Date=12.03.2024\n"
    "SC=1.25\n"
    "kPW=100\n"
    "oPW=-12\n"
    "VL=10\n"
    "VH=610\n"
    "Rkom=2000\n"
    "BW=1000\n"
    "dM=0.5\n"
    "dMdT=-0.002\n"
    "swG_5dB=5.21\n"
    "NF=20\n"
    "LF=0\n"
    "LF2=0.25\n"
    "tBE=50\n"
    "TL=2\n"
    "\n"
    "[SMD1.31]\n"
    "FB=SM\n"
    "N=L1310\n"
    "NW=1310\n"
    "AW=1310\n"
    "dT_m=30.000\n"
    "Ph_mW=10.000\n"
    "swP_5dB=0.000\n"
    "P1=0.000\n"
    "FL=1.000\n"
    "Tmin=30\n"
    "Tmax=20000\n"
    "Qmin=49\n"
    "Lmax=500\n"
    "\n"
    "[SMD1.55]\n"
    "FB=SM\n"
    "N=L1550\n"
    "NW=1550\n"
    "AW=1550\n"
    "dT_m=30.000\n"
    "Ph_mW=10.000\n"
    "swP_5dB=0.000\n"
    "P1=0.000\n"
    "FL=1.000\n"
    "Tmin=30\n"
    "Tmax=20000\n"
    "Qmin=49\n"
    "Lmax=500\n"
    "FPl=3\n"
    "ddM=0.001\n"
    "\n"
    "[PhD]\n"
    "ALV=-20\n"
    "TW=2\n"
    "W0=1310\n"
    "K0=0.5\n"
    "K1=-1.25\n"
    "\n";

TEST(TUnitOTDR, WritesTheGoldenText) {
  std::unique_ptr<TUnitOTDR> unit(TwoWavelengthUnit());
  EXPECT_EQ(Written(*unit), Crlf(kGolden));
}

TEST(TUnitOTDR, RoundTripKeepsTheTextAndTheValues) {
  TTempDir dir;
  std::string path = dir.File("roundtrip.ini");
  std::unique_ptr<TUnitOTDR> unit(TwoWavelengthUnit());
  ASSERT_EQ(unit->Write(path.c_str()), 0);
  TUnitOTDR back;
  ASSERT_TRUE(back.Load(path.c_str()));
  EXPECT_EQ(Written(back), Crlf(kGolden));
  EXPECT_STREQ(back.ID.c_str(), "SMD/1.31/1.55");
  EXPECT_EQ(back.TL, 2);
  EXPECT_EQ(back.oPW, -12);
  EXPECT_EQ(back.U25, 0);
  EXPECT_STREQ(back.Modules[1].N, "L1550");
  EXPECT_STREQ(back.Modules[0].Code, "SM");
  EXPECT_EQ(back.Modules[0].AW, 13100);  // written as whole nm
  EXPECT_DOUBLE_EQ(back.Modules[1].ddM, 0.001);
  EXPECT_EQ(back.TW, 2);
  EXPECT_EQ(back.PhD[0].W, 1310);
  EXPECT_DOUBLE_EQ(back.PhD[1].K, -1.25);
}

// An identifier the instrument sends with line breaks, a key and a section header in it
// stays one value: the other keys of unit.ini survive and the file reads back the same.
TEST(TUnitOTDR, IdentifierWithLineBreaksCannotRewriteOtherKeys) {
  std::unique_ptr<TUnitOTDR> unit(TwoWavelengthUnit());
  unit->ID = "SM\nTL=9\n[Unit/1.31/1.55";
  unit->SN = "X\r\n[PhD]\r\nTW=0";
  unit->UpdateModuleCodes();
  std::string expected = kGolden;
  auto replace = [&expected](const std::string& from, const std::string& to) {
    expected.replace(expected.find(from), from.size(), to);
  };
  // Line breaks are written as blanks; the module sections are named from the identifier.
  replace("SN=XKM", "SN=X  [PhD]  TW=0");
  replace("ID=SMD/1.31/1.55", "ID=SM TL=9 [Unit/1.31/1.55");
  replace("[SMD1.31]", "[SM TL=9 [Unit1.31]");
  replace("[SMD1.55]", "[SM TL=9 [Unit1.55]");
  ASSERT_EQ(Written(*unit), Crlf(expected));

  TTempDir dir;
  std::string path = dir.File("unit.ini");
  ASSERT_EQ(unit->Write(path.c_str()), 0);
  TUnitOTDR back;
  ASSERT_TRUE(back.Load(path.c_str()));
  EXPECT_STREQ(back.ID.c_str(), "SM TL=9 [Unit/1.31/1.55");
  EXPECT_STREQ(back.SN.c_str(), "X  [PhD]  TW=0");
  EXPECT_EQ(back.TL, 2);
  EXPECT_EQ(back.TW, 2);
  EXPECT_STREQ(back.Date.c_str(), "12.03.2024");
  EXPECT_EQ(back.oPW, -12);
  EXPECT_STREQ(back.Modules[1].N, "L1550");
  EXPECT_EQ(back.Modules[1].FPl, 3);
  EXPECT_EQ(Written(back), Crlf(expected));
}

TEST(TUnitOTDR, Defaults) {
  TUnitOTDR unit;
  EXPECT_STREQ(unit.SN.c_str(), "XKM");
  EXPECT_STREQ(unit.ID.c_str(), "Unit?");
  EXPECT_STREQ(unit.OMSN.c_str(), "?");
  EXPECT_STREQ(unit.Date.c_str(), "06.11.2001");
  EXPECT_EQ(unit.TL, 0);
  EXPECT_EQ(unit.Modules, nullptr);
  EXPECT_DOUBLE_EQ(unit.kPW, 100.0);
  EXPECT_EQ(unit.VL, 10);
  EXPECT_EQ(unit.VH, 610);
  EXPECT_EQ(unit.Rkom, 2000);
  EXPECT_DOUBLE_EQ(unit.Temperature, 25.0);
  EXPECT_DOUBLE_EQ(unit.swG_5dB, 5.21);
  EXPECT_DOUBLE_EQ(unit.NF, 20.0);
  EXPECT_EQ(unit.BW, 1000);
  EXPECT_EQ(unit.tBE, 50);
  EXPECT_DOUBLE_EQ(unit.ALV, -20.0);
  EXPECT_EQ(unit.TW, 0);
  EXPECT_EQ(unit.GetModuleName(0), "");
}

TEST(TUnitOTDR, ModuleNames) {
  struct Case {
    const char* id;
    int modules;
    int index;
    const char* expected;
  };
  const Case cases[] = {
      {"SMD/1.31/1.55", 2, 0, "SMD1.31"},
      {"SMD/1.31/1.55", 2, 1, "SMD1.55"},
      {"MMD/0.85/1.31", 2, 1, "MMD1.31"},
      {"SM/1.31/1.55 rev 2", 2, 1, "SM1.55"},       // ends at the blank
      {"SM/1.31/1.55 rev 2", 2, 0, "SM1.31"},
      {"SM/1.31/1.55", 3, 2, "SM1.55"},             // past the last part: the last
      {"SM/1.31-A", 2, 0, "SM1.31-A"},              // part 0 keeps its '-'
      {"SM/1.31-A", 2, 1, "SM1.31"},                // a later index ends at the '-'
      {"anything / at all", 1, 0, "anything / at all"},  // one module: the whole ID
      {"", 1, 0, ""},
      {"", 2, 0, "OMID???"},
      {"SMD/1.31/1.55/1.625/1.65/0.85/0.98/1.490", 2, 1, "SMD1.55"},     // 40 characters
      {"SMD/1.31/1.55/1.625/1.65/0.85/0.98/1.4900", 2, 1, "OMID???"},    // 41 characters
      {"SINGLEMODE", 2, 1, "SINGLEMODE"},           // no '/': the ID
  };
  for (const Case& c : cases) {
    TUnitOTDR unit;
    unit.ID = c.id;
    unit.SetModuleCount(static_cast<std::int16_t>(c.modules));
    EXPECT_EQ(unit.GetModuleName(static_cast<std::int16_t>(c.index)), c.expected) << c.id << " #" << c.index;
  }
}

TEST(TUnitOTDR, SelectAndFindModulesByName) {
  TUnitOTDR unit("SMD/1.31/1.55", 1310, 1550);
  EXPECT_EQ(unit.SelectModule("SMD1.55"), 1);
  EXPECT_EQ(unit.GetCurrentModuleName(), "SMD1.55");
  EXPECT_EQ(unit.SelectModule("smd1.31"), 1);  // case matters: unchanged
  EXPECT_EQ(unit.FindModule("SMD1.31"), 0);
  EXPECT_EQ(unit.FindModule("SMD1.55"), 1);
  EXPECT_EQ(unit.FindModule("QQ1.00"), 0);
  EXPECT_EQ(unit.SelectModule(nullptr), 1);
}

TEST(TUnitOTDR, OlderKeysAndReadDefaults) {
  TUnitOTDR unit;
  ASSERT_TRUE(ReadText(unit,
                       "[Unit]\r\nID=SMD/1.31/1.55\r\nTL=2\r\n"
                       "[SMD1.31]\r\nFB=SMX\r\ndT=250\r\nswP=3\r\nAW=1310.57\r\nN=A text longer than eleven\r\n"
                       "[SMD1.55]\r\nNW=1550\r\n"));
  const TUnitModule& m0 = unit.Modules[0];
  EXPECT_DOUBLE_EQ(m0.dT_mx10, 25.0);
  EXPECT_DOUBLE_EQ(m0.swP_5dBx2, 3.0);
  EXPECT_EQ(m0.AW, 13105);
  EXPECT_STREQ(m0.Code, "SM");           // FB cut to two characters
  EXPECT_STREQ(m0.N, "A text long");     // the record's 11 characters
  EXPECT_EQ(m0.Tmin, 10);                // the reader's default, not the module default 30
  EXPECT_EQ(m0.Tmax, 10000);
  EXPECT_EQ(m0.Qmin, 100);
  EXPECT_EQ(unit.Modules[1].Code[0], 0);  // no FB: no code
  EXPECT_DOUBLE_EQ(unit.Modules[1].Ph_mW, 10.0);
  EXPECT_EQ(unit.VL, 0);                 // the reader's defaults, not the constructor's
  EXPECT_DOUBLE_EQ(unit.NF, 20.0);
  EXPECT_EQ(unit.tBE, 50);
  EXPECT_STREQ(unit.SN.c_str(), "");

  std::string text = Written(unit);
  EXPECT_NE(text.find("[SMD1.31]\r\nFB=SM\r\nN=A text long\r\nNW=0\r\nAW=1310\r\ndT_m=2.500\r\n"), std::string::npos);
  EXPECT_NE(text.find("swP_5dB=1.500\r\n"), std::string::npos);
  EXPECT_EQ(text.find("dT=250"), std::string::npos);
}

TEST(TUnitOTDR, WhatIsLeftOutWhenWriting) {
  TUnitOTDR unit("SM/1.31", 1310);
  unit.U25 = -3;
  unit.swG_5dB = 0.0;
  std::string text = Written(unit);
  EXPECT_EQ(text.find("U25"), std::string::npos);
  EXPECT_EQ(text.find("swG_5dB"), std::string::npos);
  EXPECT_EQ(text.find("CMT"), std::string::npos);
  EXPECT_EQ(text.find("Tfrc"), std::string::npos);
  EXPECT_EQ(text.find("ddM"), std::string::npos);
  EXPECT_NE(text.find("[SM/1.31]\r\n"), std::string::npos);  // one module: named by the whole ID
  // TW 0 and ALV -20: the [PhD] section holds ALV only.
  EXPECT_EQ(text.substr(text.find("[PhD]")), Crlf("[PhD]\nALV=-20\n\n"));

  unit.U25 = 4;
  unit.CMT = "spare";
  unit.ALV = 0.0;
  text = Written(unit);
  EXPECT_NE(text.find("U25=4\r\n"), std::string::npos);
  EXPECT_NE(text.find("CMT=spare\r\n"), std::string::npos);
  EXPECT_EQ(text.find("[PhD]"), std::string::npos);  // a section without keys is not written
}

TEST(TUnitOTDR, MultimodeDefaults) {
  TUnitOTDR unit;
  unit.ID = "MMD/0.85/1.31";
  unit.SetModuleCount(2);
  unit.SetModuleDefaults();
  EXPECT_DOUBLE_EQ(unit.Modules[0].Ph_mW, 100.0);
  EXPECT_DOUBLE_EQ(unit.Modules[1].Ph_mW, 70.0);
  EXPECT_EQ(unit.Modules[0].Tmax, 1000);
  EXPECT_EQ(unit.Modules[1].Tmax, 1000);
  EXPECT_DOUBLE_EQ(unit.Modules[0].dT_mx10, 275.0);
  EXPECT_DOUBLE_EQ(unit.Modules[1].dT_mx10, 275.0);
  EXPECT_STREQ(unit.Modules[0].Code, "MM");
  EXPECT_NE(Written(unit).find("dT_m=27.500\r\n"), std::string::npos);

  // Read back from sections that lack these keys: only Ph_mW keeps its multimode value.
  TUnitOTDR back;
  ASSERT_TRUE(ReadText(back, "[Unit]\r\nID=MMD/0.85/1.31\r\nTL=2\r\n"));
  EXPECT_DOUBLE_EQ(back.Modules[0].Ph_mW, 100.0);
  EXPECT_DOUBLE_EQ(back.Modules[1].Ph_mW, 70.0);
  EXPECT_EQ(back.Modules[0].Tmax, 10000);
  EXPECT_DOUBLE_EQ(back.Modules[0].dT_mx10, 0.0);

  // The single-module forms name the module that gets them, and only an existing one.
  TUnitOTDR single;
  single.SetModuleCount(1);
  single.SetMultimodeDefaults("MM-1.31", 0);
  single.SetMultimodeDefaults("MM-0.85", 5);
  EXPECT_DOUBLE_EQ(single.Modules[0].Ph_mW, 70.0);
}

TEST(TUnitOTDR, MissingUnitSectionOrFileChangesNothing) {
  TUnitOTDR unit("SMD/1.31/1.55", 1310, 1550);
  unit.OMSN = "kept";
  EXPECT_FALSE(ReadText(unit, "[Other]\r\nID=X\r\n"));
  TTempDir dir;
  EXPECT_FALSE(unit.Load(dir.File("no-such-unit.ini").c_str()));
  EXPECT_STREQ(unit.OMSN.c_str(), "kept");
  EXPECT_EQ(unit.TL, 2);
}

// Counts from the file are held to what the records can take.
TEST(TUnitOTDR, CountsFromTheFileAreBounded) {
  TUnitOTDR unit;
  ASSERT_TRUE(ReadText(unit,
                       "[Unit]\r\nID=SM/1.31\r\nTL=-5\r\n"
                       "[PhD]\r\nTW=9\r\nW0=1310\r\nW3=1625\r\nK3=0.75\r\nW4=1650\r\n"));
  EXPECT_EQ(unit.TL, 0);
  EXPECT_EQ(unit.Modules, nullptr);
  EXPECT_EQ(unit.TW, 4);
  EXPECT_EQ(unit.PhD[3].W, 1625);
  EXPECT_DOUBLE_EQ(unit.PhD[3].K, 0.75);

  ASSERT_TRUE(ReadText(unit, "[Unit]\r\nTL=1\r\n[PhD]\r\nTW=-2\r\n"));
  EXPECT_EQ(unit.TL, 1);
  EXPECT_EQ(unit.TW, 0);

  // A wavelength beyond the field's range is held at its limit.
  ASSERT_TRUE(ReadText(unit, "[Unit]\r\nID=W\r\nTL=1\r\n[W]\r\nAW=1e30\r\n"));
  EXPECT_EQ(unit.Modules[0].AW, 32767);
}

// Reading leaves the caller's document as it was.
TEST(TUnitOTDR, ReadDoesNotChangeTheDocument) {
  TIni ini("unit.ini");
  ini.ParseText("[Unit]\r\nID=SMD/1.31/1.55\r\nTL=2\r\n");
  std::string before = ini.SaveText();
  TUnitOTDR unit;
  ASSERT_TRUE(unit.Read(ini));
  EXPECT_EQ(ini.SaveText(), before);
}

TEST(TUnitOTDR, AssignCopiesEverything) {
  std::unique_ptr<TUnitOTDR> unit(TwoWavelengthUnit());
  unit->CurModule = 1;
  unit->GainSwitch = 3;
  unit->ModuleText = "module";
  TUnitOTDR copy;
  copy.Assign(*unit);
  EXPECT_EQ(Written(copy), Crlf(kGolden));
  EXPECT_EQ(copy.CurModule, 1);
  EXPECT_EQ(copy.GainSwitch, 3);
  EXPECT_STREQ(copy.ModuleText.c_str(), "module");
  EXPECT_NE(copy.Modules, unit->Modules);
  copy.Assign(copy);  // nothing
  EXPECT_EQ(copy.TL, 2);
}

TEST(TUnitOTDR, WavelengthConstructorsAndAccessors) {
  TUnitOTDR one("SM/1.55", 1550);
  ASSERT_EQ(one.TL, 1);
  EXPECT_EQ(one.Modules[0].NW, 1550);
  EXPECT_EQ(one.Modules[0].AW, 15500);
  EXPECT_EQ(one.Modules[0].Tmin, 30);  // module defaults
  EXPECT_STREQ(one.Modules[0].Code, "SM");
  EXPECT_DOUBLE_EQ(one.GetActualWavelength(0), 1550.0);
  EXPECT_DOUBLE_EQ(one.GetActualWavelength(3), 0.0);  // no such module
  one.SetActualWavelength(1549.96, 0);
  EXPECT_EQ(one.Modules[0].AW, 15499);  // cut, not rounded

  TUnitOTDR two("SMD/1.31/1.55", 1310, 1550);
  ASSERT_EQ(two.TL, 2);
  EXPECT_EQ(two.Modules[1].AW, 15500);
  EXPECT_EQ(TUnitOTDR::FormatValue(2.5), "2.500");
  EXPECT_EQ(TUnitOTDR::FormatValue(-0.0004), "-0.000");
}

TEST(TUnitOTDR, LevelComputations) {
  TUnitOTDR unit("SMD/1.31/1.55", 1310, 1550);
  unit.swG_5dB = 5.0;
  unit.swG2 = -10.0;
  EXPECT_DOUBLE_EQ(unit.GainFactor(1), 10.0);
  EXPECT_DOUBLE_EQ(unit.GainFactor(2), 100.0);
  EXPECT_DOUBLE_EQ(unit.GainFactor(0), 1000.0);
  EXPECT_DOUBLE_EQ(unit.ActiveGainFactor(), 1.0);
  unit.GainSwitch = 1;
  EXPECT_DOUBLE_EQ(unit.ActiveGainFactor(), 10.0);
  unit.GainSwitch = 3;
  EXPECT_DOUBLE_EQ(unit.ActiveGainFactor(), 1000.0);
  EXPECT_DOUBLE_EQ(unit.GainRatio(), 10.0 / 1000.0);  // |5 + -10| = 5 dB over the active 15

  unit.pM = 2.0;
  unit.dMdT = 0.1;
  unit.dM = 0.25;
  unit.Temperature = 35.0;
  unit.CurModule = 1;
  unit.Modules[1].ddM = 0.5;
  // (0.5 - 0.00005 * 2000) * 2 + 10 * 0.1 + 0.25 + 0.5 = 2.55
  EXPECT_NEAR(unit.LevelCorrection(true, 2000.0), 2.55, 1e-12);
  EXPECT_NEAR(unit.LevelCorrection(false, 2000.0), std::pow(10.0, 0.51), 1e-12);

  unit.Modules[1].Ph_mW = 10.0;
  unit.Modules[1].swP_5dBx2 = 10.0;
  EXPECT_DOUBLE_EQ(unit.GetPhotodiodePower(), 1.0);
  unit.LowPower = 1;
  EXPECT_DOUBLE_EQ(unit.GetPhotodiodePower(), 10.0);
  unit.CurModule = 7;  // outside the records
  EXPECT_DOUBLE_EQ(unit.GetPhotodiodePower(), 0.0);

  EXPECT_EQ(unit.Kind(), 0);
  unit.ID = "SM-EL/1.31";
  EXPECT_EQ(unit.Kind(), 7);
}

}  // namespace
