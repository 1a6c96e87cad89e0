// The set-up windows' rules without windows: tables of cases.
#include <gtest/gtest.h>

#include <memory>

#include "core/config/TIni.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/windows/PortRules.h"
#include "instrument/windows/SetupRules.h"
#include "SetupFixture.h"
#include "tests/support/SysfsFixture.h"
#include "tests/support/TempDir.h"

using namespace setup_rules;

namespace {

// A table from the fixture model file (ranges 1, 5, 20, 60 km).
std::unique_ptr<TArrayParameters> FixtureTable(const TTempDir& dir, const char* text = instwin_test::kModelFile) {
  std::string path = dir.File("model.ini");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return std::make_unique<TArrayParameters>(500, path.c_str());
}

TEST(SetupRules, RangeIndexForLength) {
  TTempDir dir;
  auto t = FixtureTable(dir);
  struct Case { double km; int index; } cases[] = {
      {0.5, 0}, {1, 0}, {4.99, 0}, {5, 1}, {19, 1}, {20, 2}, {59, 2}, {60, 3}, {1000, 3}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(RangeIndexForLength(*t, c.km), c.index) << c.km;
  struct Count { double km; int n; } counts[] = {{0.5, 0}, {1, 1}, {20, 3}, {65535, 4}};
  for (const Count& c : counts) EXPECT_EQ(RangeCountWithin(*t, c.km), c.n) << c.km;
}

TEST(SetupRules, FixSection) {
  struct Case {
    double l1, l2, label;
    int which;
    double l1After, l2After;
    bool l2Reset, l1Reset;
  } cases[] = {
      {-1, 3, 5, 0, 0, 3, false, false},     // L1 below 0 shows 0
      {1, 9, 5, 0, 1, 5, false, false},      // L2 beyond the range: the range end
      {4, 2, 5, 0, 4, 5, true, false},       // L1 >= L2: L2 at the range end
      {5, 5, 5, 0, 0, 5, true, true},        // both at the end: L1 back to 0 too
      {4, 2, 5, 1, 0, 2, false, true},       // L1 typed: L2 is kept, L1 gives way
      {4, 2, 5, 2, 4, 5, true, false},       // L2 typed: L1 is kept, L2 gives way
  };
  for (const Case& c : cases) {
    double l1 = c.l1, l2 = c.l2;
    TSectionFix fix = FixSection(l1, l2, c.label, c.which);
    EXPECT_DOUBLE_EQ(l1, c.l1After) << c.l1 << " " << c.l2 << " which " << c.which;
    EXPECT_DOUBLE_EQ(l2, c.l2After) << c.l1 << " " << c.l2 << " which " << c.which;
    EXPECT_EQ(fix.l2Reset, c.l2Reset);
    EXPECT_EQ(fix.l1Reset, c.l1Reset);
  }
}

TEST(SetupRules, SectionGridHasBothEnds) {
  TTempDir dir;
  auto t = FixtureTable(dir);
  t->SetCurLmax(1);  // 5 km in 5 steps
  std::vector<double> grid = SectionGrid(*t);
  ASSERT_EQ(grid.size(), 6u);
  EXPECT_DOUBLE_EQ(grid.front(), 0);
  EXPECT_DOUBLE_EQ(grid[1], 1);
  EXPECT_DOUBLE_EQ(grid.back(), 5);
}

TEST(SetupRules, ListedCyclesFollowRangeAndSection) {
  TTempDir dir;
  auto t = FixtureTable(dir);
  struct Case { int range; double l1, l2; std::vector<int> listed; } cases[] = {
      {0, 0, 1, {0, 1}},    // 10000 ns: the two short cycles; the third needs 100000
      {1, 0, 5, {0, 1}},    // 50000 ns: still within cycle 0's 60000
      {2, 0, 20, {1, 2}},   // 200000 ns: beyond cycle 0, within 1; cycle 2 from 100000
      {3, 0, 60, {2}},
  };
  for (const Case& c : cases) {
    t->SetCurLmax(c.range);
    t->L1 = c.l1;
    t->L2 = c.l2;
    EXPECT_EQ(ListedCycles(*t), c.listed) << "range " << c.range;
  }
  // The 5 % allowance with section offsets: a cycle just too short is listed when the
  // section leaves enough room at both ends.
  TCiklEntry& e = t->Cikl[0];
  t->SetCurLmax(1);  // V = 50000
  e.Lmax = 49000;
  e.OffsBeg = 2000;
  e.OffsEnd = 2000;
  t->L1 = 0;
  t->L2 = 5;
  EXPECT_EQ(ListedCycles(*t).front(), 1) << "no room: B1 = 0 and V - B2 = 0";
  t->L1 = 0.2;  // B1 = 2000
  t->L2 = 4.8;  // V - B2 = 2000
  EXPECT_EQ(ListedCycles(*t).front(), 0) << "49000 - 2500 + 2000 + 2000 >= 50000";
}

TEST(SetupRules, PulsesAndIndex) {
  TTempDir dir;
  auto t = FixtureTable(dir);
  TUnitOTDR unit;
  instwin_test::MakeUnit(unit, "SM", {60});
  t->SetCurLmax(1);
  EXPECT_EQ(UsablePulses(*t, unit), 3);  // 10, 100, 1000 <= 1.05 x 1000; 50000 / 10 = 5000
  unit.Modules[0].Qmin = 200;            // 50000 / 200 = 250: 10 and 100
  EXPECT_EQ(UsablePulses(*t, unit), 2);
  unit.Modules[0].Tmax = 5;              // none within 1.05 x 5
  EXPECT_EQ(UsablePulses(*t, unit), 0);
  struct Case { int current, n, shown; } cases[] = {{1, 3, 1}, {3, 3, 2}, {7, 2, 1}, {-1, 3, 0}, {2, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(PulseIndexFor(c.current, c.n), c.shown) << c.current << "/" << c.n;
}

TEST(SetupRules, Estimates) {
  struct Time { bool answered; int module; long t; double d; int nMax; int n; } times[] = {
      {true, 7, 30, 1.0, 8, 7},      // the module's answer
      {true, 0, 30, 1.0, 8, 1},      // held to at least 1
      {true, 5000, 30, 1.0, 8, 8},   // and at most N max
      {false, 0, 30, 4.0, 64, 8},    // own: 30 / 4 + 0.5 = 8
      {false, 0, 1, 4.0, 64, 1},     // own, below one block: 1
      {false, 0, 30, 0.0, 64, 64},   // no block time: never a division by 0
  };
  for (const Time& c : times) EXPECT_EQ(AveragesForTime(c.answered, c.module, c.t, c.d, c.nMax), c.n) << c.t;
  EXPECT_EQ(EstimateMs(true, 1234, 5.0, 3), 1234);
  EXPECT_EQ(EstimateMs(false, 0, 0.5, 3), 1500);
  EXPECT_EQ(EstimateMs(false, 0, 0.0, 3), 0);
  struct Text { long s; const char* text; } texts[] = {{0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3600, "60:00"}};
  for (const Text& c : texts) {
    EXPECT_EQ(MinSec(c.s), c.text);
    EXPECT_EQ(MinSecSeconds(c.text), c.s);
  }
  EXPECT_EQ(MinSecSeconds("LIVE"), 0);
}

TEST(SetupRules, TimeListLimit) {
  TTempDir dir;
  auto t = FixtureTable(dir);
  // N max 8: limit 8 x D + 8.
  struct Case { double d; std::vector<int> times; } cases[] = {
      {0, {5}}, {1, {5, 15}}, {3, {5, 15, 30}}, {30, {5, 15, 30, 180}}};
  for (const Case& c : cases) EXPECT_EQ(TimeList(*t, c.d), c.times) << c.d;
}

// Three wavelengths of longest ranges 60, 60 and 5 km.
struct ThreeTables {
  ThreeTables() {
    for (int i = 0; i < 3; ++i) {
      owned.push_back(FixtureTable(dir));
      tables.push_back(owned.back().get());
    }
    instwin_test::MakeUnit(unit, "SM/1.31/1.55/1.625", {60, 60, 5});
  }
  TTempDir dir;
  std::vector<std::unique_ptr<TArrayParameters>> owned;
  TTables tables;
  TUnitOTDR unit;
};

TEST(SetupRules, FirstEnabledAndCount) {
  ThreeTables w;
  EXPECT_EQ(FirstEnabledWavelength(w.tables, -1), 0);
  EXPECT_EQ(EnabledCount(w.tables), 0);
  w.tables[1]->WLFlag = 1;
  w.tables[2]->WLFlag = 1;
  EXPECT_EQ(FirstEnabledWavelength(w.tables, -1), 1);
  EXPECT_EQ(FirstEnabledWavelength(w.tables, 1), 2);
  EXPECT_EQ(EnabledCount(w.tables), 2);
}

TEST(SetupRules, CopyCommonParametersCutsTheRange) {
  ThreeTables w;
  TArrayParameters& from = *w.tables[0];
  for (auto* t : w.tables) t->WLFlag = 1;
  w.tables[1]->WLFlag = 0;  // a disabled wavelength takes nothing
  from.SetCurLmax(3);  // 60 km
  from.L1 = 2;
  from.L2 = 50;
  from.SetCurCikl(2);
  from.ScaleAVR = 77;
  from.AvrCount = 4;
  from.NAVRifTime = 9;
  from.SetCurPulse(3);
  from.SetGroupIndex(1.5);
  std::vector<int> changed = CopyCommonParameters(w.tables, w.unit, 0);
  EXPECT_EQ(changed, std::vector<int>{2});
  TArrayParameters& t = *w.tables[2];
  EXPECT_EQ(t.CurLmax, 1) << "60 km cut to the longest range within 5 km";
  EXPECT_DOUBLE_EQ(t.L1, 2) << "the section start is taken";
  EXPECT_DOUBLE_EQ(t.L2, 5) << "the section end stays inside the cut range";
  EXPECT_EQ(t.CurCikl, 2);
  EXPECT_EQ(t.ScaleAVR, 77);
  EXPECT_EQ(t.AvrCount, 4);
  EXPECT_EQ(t.NAVRifTime, 9);
  EXPECT_NE(t.CurPulse, 3) << "the pulse is per wavelength";
  EXPECT_NE(t.GI, from.GI) << "the group index is per wavelength";
  EXPECT_NE(w.tables[1]->CurLmax, 3);
}

// The section taken with the common parameters, on a wavelength whose range is cut to 5 km
// and on one whose range stays 60 km.
TEST(SetupRules, CopiedSectionStaysInsideTheRange) {
  struct Case {
    double l1, l2;          // the section of the first wavelength
    double cutL1, cutL2;    // on the 5 km module
  } cases[] = {
      {2, 50, 2, 5},   // the end beyond the cut range comes back to its end
      {10, 50, 0, 5},  // a start beyond it too: the whole range
      {1, 4, 1, 4},    // inside: as it was
      {0, 60, 0, 5},
  };
  for (const Case& c : cases) {
    ThreeTables w;
    for (auto* t : w.tables) t->WLFlag = 1;
    w.tables[0]->SetCurLmax(3);  // 60 km
    w.tables[0]->L1 = c.l1;
    w.tables[0]->L2 = c.l2;
    CopyCommonParameters(w.tables, w.unit, 0);
    EXPECT_DOUBLE_EQ(w.tables[1]->L1, c.l1) << c.l2;
    EXPECT_DOUBLE_EQ(w.tables[1]->L2, c.l2) << "60 km module: the section as it was";
    EXPECT_DOUBLE_EQ(w.tables[2]->L1, c.cutL1) << c.l1 << ".." << c.l2;
    EXPECT_DOUBLE_EQ(w.tables[2]->L2, c.cutL2) << c.l1 << ".." << c.l2;
    // "Apply to All" cuts the same way.
    ThreeTables a;
    a.tables[0]->SetCurLmax(3);
    a.tables[0]->L1 = c.l1;
    a.tables[0]->L2 = c.l2;
    ApplyAllToAll(a.tables, a.unit, 0);
    EXPECT_DOUBLE_EQ(a.tables[2]->L1, c.cutL1) << "apply to all " << c.l1 << ".." << c.l2;
    EXPECT_DOUBLE_EQ(a.tables[2]->L2, c.cutL2) << "apply to all " << c.l1 << ".." << c.l2;
  }
}

TEST(SetupRules, ApplyAllToAllReachesDisabledKeepsGiAndBc) {
  ThreeTables w;
  TArrayParameters& from = *w.tables[1];
  from.SetCurLmax(3);
  from.SetCurPulse(2);
  from.TimeFlag = 1;
  from.SetGroupIndex(1.5);
  from.SetBC(-50);
  from.WLFlag = 1;
  from.flAuto = 1;
  from.SetTimeA("01:00");
  w.tables[0]->SetBC(-70);
  ApplyAllToAll(w.tables, w.unit, 1);
  for (int j : {0, 2}) {
    TArrayParameters& t = *w.tables[j];
    EXPECT_EQ(t.CurPulse, 2) << j;
    EXPECT_EQ(t.TimeFlag, 1) << j;
    EXPECT_EQ(t.WLFlag, 0) << j;
    EXPECT_EQ(t.flAuto, 0) << j;
    EXPECT_STREQ(t.TimeA, "00:00") << j;
    EXPECT_NE(t.GI, from.GI) << j;
  }
  EXPECT_EQ(w.tables[0]->CurLmax, 3);
  EXPECT_EQ(w.tables[2]->CurLmax, 1) << "cut to the module's 5 km";
  EXPECT_NEAR(w.tables[0]->GetBC(), -70, 0.001);
}

TEST(SetupRules, ShortSectionAndItsText) {
  ThreeTables w;
  for (auto* t : w.tables) {
    t->L1 = 0;
    t->L2 = 5;
  }
  EXPECT_EQ(FirstShortSection(w.tables), -1);
  w.tables[2]->L1 = 4.95;  // a disabled one counts too
  EXPECT_EQ(FirstShortSection(w.tables), 2);
  const char* builtIn = "Too small distance between L1 and L2.";
  struct Case { const char* language; std::string shown; } cases[] = {
      {"", builtIn},
      {"Sections shorter than %d m are refused.", "Sections shorter than 100 m are refused."},
      {"Section too short: %s", "Section too short: %s"},   // would read a text: shown as is
      {"%d %d", "%d %d"},                                   // two arguments: shown as is
      {"%n", "%n"},                                         // a write: shown as is
      {"at 100%", "at 100%"},                               // a lone '%': shown as is
      {"100%% short", "100% short"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatShortSection(c.language, builtIn, 100), c.shown) << c.language;
}

TEST(PortRules, SerialDevicesAndNames) {
  TTempDir dir;
  std::string root = dir.File("sys");
  EXPECT_TRUE(port_rules::SerialDevicesPresent(root).empty()) << "no sysfs tree: no devices, no failure";
  MakeSysfsPlainTtys(root);
  MakeSysfsBridge(root, "ttyUSB0", "XKM ZD-5-6", "123");
  EXPECT_EQ(port_rules::SerialDevicesPresent(root), (std::vector<std::string>{"ttyS0", "ttyUSB0"}));
  struct Case { const char* name; bool serial; } cases[] = {
      {"ttyS0", true}, {"ttyUSB3", true}, {"/dev/ttyACM0", true}, {"COM1", false},
      {"192.168.1.5", false}, {"", false}, {"tty", false}, {"tty/../x", false}, {"/dev/", false}};
  for (const Case& c : cases) EXPECT_EQ(port_rules::NamesSerialDevice(c.name), c.serial) << c.name;
}

}  // namespace
