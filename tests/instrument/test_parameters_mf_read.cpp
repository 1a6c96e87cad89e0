// Reading the measurement parameter file back on the module's side: every key the program
// writes reads back equal, the derived defaults, the point multiplier and the refresh points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/TIni.h"
#include "instrument/TParametersMF.h"
#include "tests/support/TempDir.h"



namespace {

// Every field of the file set to a value that differs from its default and from each other.
void FillDistinct(TParametersMF& p) {
  p.Model = 60001;
  p.Unit = "SMD/1.31/1.55";
  p.Name = "long haul";
  p.GI = 1.4682;
  p.BC = -79.5;
  p.Lmax = 120;
  p.LmaxNs = 1174560;  // the file holds six significant digits
  p.L1 = -12.5;
  p.L2 = 1100000;
  p.dL = 2.5;
  p.Takt = -3;
  p.Sum = 16.25;
  p.Serial = 4;
  p.Pulse = 1000;
  p.PulseNs = 987.5;
  p.NumLaser = 2;
  p.WL = 1550;
  p.flTime = 7;
  p.AVR = 40000;
  p.ScaleAVR = 65000;
  p.TimeS = 180;
  p.FastMs = 500;
  p.Options = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 3, 2, 4, 1};
}

void ExpectSameFile(const TParametersMF& a, const TParametersMF& b) {
  EXPECT_EQ(a.Model, b.Model);
  EXPECT_STREQ(a.Unit.c_str(), b.Unit.c_str());
  EXPECT_STREQ(a.Name.c_str(), b.Name.c_str());
  EXPECT_DOUBLE_EQ(a.GI, b.GI);
  EXPECT_DOUBLE_EQ(a.BC, b.BC);
  EXPECT_DOUBLE_EQ(a.Lmax, b.Lmax);
  EXPECT_DOUBLE_EQ(a.LmaxNs, b.LmaxNs);
  EXPECT_DOUBLE_EQ(a.L1, b.L1);
  EXPECT_DOUBLE_EQ(a.L2, b.L2);
  EXPECT_DOUBLE_EQ(a.dL, b.dL);
  EXPECT_EQ(a.Takt, b.Takt);
  EXPECT_DOUBLE_EQ(a.Sum, b.Sum);
  EXPECT_EQ(a.Serial, b.Serial);
  EXPECT_DOUBLE_EQ(a.Pulse, b.Pulse);
  EXPECT_DOUBLE_EQ(a.PulseNs, b.PulseNs);
  EXPECT_EQ(a.NumLaser, b.NumLaser);
  EXPECT_EQ(a.WL, b.WL);
  EXPECT_EQ(a.flTime, b.flTime);
  EXPECT_EQ(a.AVR, b.AVR);
  EXPECT_EQ(a.ScaleAVR, b.ScaleAVR);
  EXPECT_EQ(a.TimeS, b.TimeS);
  EXPECT_EQ(a.FastMs, b.FastMs);
  EXPECT_EQ(0, std::memcmp(&a.Options, &b.Options, sizeof a.Options));
}

void ParseMeas(const std::string& text, TParametersMF& p) {
  TIni ini("");
  ini.ParseText(text.c_str());
  p.ReadSection(ini, "");
}

}  // namespace

TEST(ParametersMFRead, EveryKeyTheWriterWritesReadsBackEqual) {
  TTempDir dir;
  TParametersMF written;
  FillDistinct(written);
  std::string path = dir.File("meas.ini");
  ASSERT_EQ(written.WriteFile(path.c_str()), 0);

  TParametersMF read;
  read.dL = written.dL;  // the program does not write dL: the reader keeps what it holds
  ASSERT_EQ(read.ReadFile(path.c_str()), 0);
  ExpectSameFile(written, read);
  EXPECT_EQ(read.PointMul, 1u << 4);  // hPoints 4
}

TEST(ParametersMFRead, MissingFileLeavesTheSetAndSaysSo) {
  TTempDir dir;
  TParametersMF p;
  FillDistinct(p);
  TParametersMF before;
  FillDistinct(before);
  EXPECT_NE(p.ReadFile(dir.File("absent.ini").c_str()), 0);
  EXPECT_NE(p.ReadFile(nullptr), 0);
  ExpectSameFile(before, p);
}

TEST(ParametersMFRead, AbsentKeysKeepTheCurrentValues) {
  TIni ini("");
  ini.ParseText("[other]\r\nModel=5\r\n");
  TParametersMF p;
  FillDistinct(p);
  p.ReadSection(ini, "");  // no [MEAS]: only the derived defaults apply
  TParametersMF expected;
  FillDistinct(expected);
  expected.LmaxNs = expected.Lmax * 10000 * expected.GI * 2 / 3;
  expected.L2 = expected.LmaxNs;
  expected.PulseNs = expected.Pulse;
  ExpectSameFile(expected, p);
}

TEST(ParametersMFRead, DerivedDefaultsFollowTheValuesJustRead) {
  struct Case {
    const char* text;
    double lmaxNs, l2, pulseNs;
  } cases[] = {
      // No L2: L2 is Lmax(nS), whatever L2 the set held before.
      {"[MEAS]\nLmax(nS)=5000\nPulse=30\n", 5000, 5000, 30},
      // No Lmax(nS): Lmax x 10000 x GI x 2/3 of the Lmax and GI just read.
      {"[MEAS]\nLmax=3\nGI=1.5\nL2=100\nPulse(nS)=12\n", 30000, 100, 12},
      {"[MEAS]\nLmax=3\nGI=1.5\n", 30000, 30000, 0},
  };
  for (const Case& c : cases) {
    TIni ini("");
    ini.ParseText(c.text);
    TParametersMF p;
    p.L2 = 777;
    p.ReadSection(ini, "");
    EXPECT_DOUBLE_EQ(p.LmaxNs, c.lmaxNs) << c.text;
    EXPECT_DOUBLE_EQ(p.L2, c.l2) << c.text;
    EXPECT_DOUBLE_EQ(p.PulseNs, c.pulseNs) << c.text;
  }
}

TEST(ParametersMFRead, PointMultiplierIsComputedInSixteenBits) {
  struct Case {
    int hPoints;
    unsigned mul;
  } cases[] = {{0, 1}, {1, 2}, {15, 32768}, {16, 0}, {31, 0}, {32, 1}, {33, 2}};
  for (const Case& c : cases) {
    TParametersMF p;
    ParseMeas("[MEAS]\nhPoints=" + std::to_string(c.hPoints) + "\n", p);
    EXPECT_EQ(p.PointMul, c.mul) << c.hPoints;
  }
}

TEST(ParametersMFRead, IntegersAreKeptInTheirFieldWidth) {
  TParametersMF p;
  ParseMeas("[MEAS]\nModel=65537\nAVR=-1\nTakt=40000\n", p);
  EXPECT_EQ(p.Model, 1);
  EXPECT_EQ(p.AVR, 65535);
  EXPECT_EQ(p.Takt, static_cast<std::int16_t>(40000));
}

// Broken lines and values: nothing crashes, unreadable numbers keep the default.
TEST(ParametersMFRead, BrokenTextReadsWithoutHarm) {
  const char* texts[] = {"", "[MEAS", "[MEAS]\nGI=abc\nLmax=\nAVR==\n", "[MEAS]\n=1\n\n\n;x\nModel", "\r\n[MEAS]\r",
                         "[MEAS]\nLmax=1e400\nGI=nan\n"};
  for (const char* t : texts) {
    TParametersMF p;
    ParseMeas(t, p);
    EXPECT_EQ(p.AVR, 0) << t;
    EXPECT_EQ(p.Model, 0) << t;
  }
}

TEST(ParametersMFRead, RefreshPointsForScaleTen) {
  TParametersMF p;
  p.ScaleAVR = 10;
  std::vector<int> points;
  for (int n = 0; n <= 800; ++n)
    if (p.IsRefreshCount(n)) points.push_back(n);
  std::vector<int> expected = {10,  20,  30,  40,  60,  80,  100, 120, 140, 160, 190, 220, 250,
                               280, 320, 360, 400, 440, 480, 520, 560, 600, 640, 680, 720, 760, 800};
  EXPECT_EQ(points, expected);
}

TEST(ParametersMFRead, NoRefreshPointWithoutScale) {
  TParametersMF p;  // as after a parameter file that could not be read
  for (int n = -1; n <= 1000; ++n) EXPECT_FALSE(p.IsRefreshCount(n)) << n;
}

TEST(ParametersMFRead, RefreshStepIndexCountsTableEntries) {
  TParametersMF p;
  p.AVR = 19;
  struct Case {
    int count, index;
  } cases[] = {{0, 0}, {1, 1}, {5, 4}, {6, 5}, {64, 23}, {1000, 23}, {-1, 11}};
  for (const Case& c : cases) EXPECT_EQ(p.RefreshStepIndex(c.count), c.index) << c.count;
}
