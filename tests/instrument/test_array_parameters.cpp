// The measurement parameter tables: built-in sets, the model parameter file,
// selections, the device parameter file, and the limits that keep every index inside its
// table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "InstrumentTestSupport.h"
#include "core/config/TIni.h"
#include "instrument/TArrayParameters.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

using namespace instrument_test;

namespace {

// A table of a model with only its built-in tables (the model file does not exist).
struct Builtin {
  // The path cannot be loaded, so the table starts from its built-in sets alone, with Flags null
  // and FileResult already 1. A test that wants to see FileResult change has to set it to 0 first.
  explicit Builtin(int model) : t(model, "/nonexistent/model.ini") {}
  TArrayParameters t;
};

// Joins the labels of the first NLmax ranges into one string, so a single comparison checks the
// count, the order and the values. Labels are cut to whole numbers; a fractional one would lose
// its fraction here.
std::string Ranges(const TArrayParameters& t) {
  std::string s;
  for (int i = 0; i < t.NLmax; ++i) s += (i ? " " : "") + std::to_string(static_cast<int>(t.Lmax[i].Label));
  return s;
}

}  // namespace

// The edge cases of the tables, one row each.
TEST(ArrayParameters, EdgeCases) {
  // Declared before the rows because their lambdas capture it by reference, and it must outlive
  // the loop that runs them.
  TTempDir dir;
  struct Row {
    const char* name;
    std::function<void()> check;
  };
  // Each row builds its own table, so the rows do not depend on their order. Those that need files
  // share one folder and therefore use different file names.
  std::vector<Row> rows = {
      {"model 599 uses set C",
       [] {
         Builtin b(599);
         EXPECT_EQ(Ranges(b.t), "2 5 10 20 40 90 120 180 240");
         EXPECT_EQ(b.t.NPulse, 7);
         EXPECT_EQ(b.t.Pulse[0].Value, 15);
         EXPECT_EQ(b.t.NCikl, 6);
         EXPECT_EQ(b.t.NAVR, 9);
       }},
      {"model 500 and 598 use set A",
       [] {
         // 598 is the direct neighbour of 599, which has set C, so a comparison that is off by one
         // model shows up here.
         for (int model : {500, 598}) {
           Builtin b(model);
           EXPECT_EQ(Ranges(b.t), "2 5 10 20 40 90 180") << model;
           EXPECT_EQ(b.t.NAVR, 11) << model;
           EXPECT_EQ(b.t.NCikl, 3) << model;
           EXPECT_EQ(b.t.CurCikl, 1) << model;
           EXPECT_EQ(b.t.Pulse[3].Value, 990) << model;
         }
       }},
      {"model 600 uses set B",
       [] {
         Builtin b(600);
         EXPECT_EQ(Ranges(b.t), "2 5 10 30 60 90 120 180 240");
         EXPECT_EQ(b.t.Pulse[0].Value, 20);
         EXPECT_EQ(b.t.NCikl, 5);
         EXPECT_EQ(b.t.CurCikl, 2);
       }},
      {"a model file without [Flags] still gives an empty extra section",
       [&] {
         std::string path = dir.File("noflags.ini");
         // A model file that loads gives a Flags section even when it holds none. That differs
         // from a file that does not load, where Flags is null, so code that uses Flags must
         // handle both null and empty.
         WriteText(path, "[Model]\r\nNomTakt=20\r\n");
         TArrayParameters t(500, path.c_str());
         ASSERT_NE(t.Flags, nullptr);
         EXPECT_EQ(t.Flags->KeyCount(), 0);
         EXPECT_EQ(t.FileResult, 0);
         EXPECT_EQ(t.NomTakt, 20);
       }},
      {"ReadDeviceFile: n beyond LaserCount wraps to LaserName1 (1), n=2 of 3 reads LaserName2 (-1), "
       "another OMID reads the section given (1)",
       [&] {
         std::string path = dir.File("lasers.ini");
         // Each section has its own IniLm (A 1, B 2, C 4, X 5), so CurLmax tells which one was
         // read. None of them is 3, the built-in starting index, which would look the same as
         // nothing read.
         WriteText(path,
                   "[MAIN]\r\nOMID=SMD/1.31/1.55\r\nLaserCount=3\r\nLaserName1=A\r\nLaserName2=B\r\n"
                   "LaserName3=C\r\n[A]\r\nIniLm=1\r\n[B]\r\nIniLm=2\r\n[C]\r\nIniLm=4\r\n[X]\r\nIniLm=5\r\n");
         Builtin b(500);
         TString s = "X";
         // The unit matches the OMID line, so the name comes from the file and replaces the X
         // passed in. With LaserCount 3, n=7 is out of range and falls back to LaserName1, section
         // A.
         EXPECT_EQ(b.t.ReadDeviceFile(path.c_str(), "SMD", s, 7), 1);
         EXPECT_EQ(s, "A");
         EXPECT_EQ(b.t.CurLmax, 1);
         EXPECT_EQ(b.t.LaserCount, 3);
         // -1 is a successful read too: section B was taken and CurLmax moved to 2. A caller has
         // to test for 0 to detect failure, not for a negative answer.
         EXPECT_EQ(b.t.ReadDeviceFile(path.c_str(), "SMD", s, 2), -1);
         EXPECT_EQ(s, "B");
         EXPECT_EQ(b.t.CurLmax, 2);
         // The calls above left B in the string, so it is set again. The unit MMD does not match
         // the OMID line, and then the string passed in is itself the section to read.
         s = "X";
         EXPECT_EQ(b.t.ReadDeviceFile(path.c_str(), "MMD", s, 2), 1);
         EXPECT_EQ(s, "X");
         EXPECT_EQ(b.t.CurLmax, 5);
         EXPECT_EQ(b.t.ReadDeviceFile(dir.File("absent.ini").c_str(), "SMD", s, 1), 0);
         EXPECT_EQ(b.t.CurLmax, 5);  // nothing changed
       }},
      {"ReadDeviceFile of a file written for one module (plain LaserName, no count) reads that module "
       "for every n; without any LaserName key the section given stays",
       [&] {
         std::string single = dir.File("single.ini");
         WriteText(single, "[MAIN]\r\nOMID=SMD/1.31/1.55\r\nLaserName=B\r\n[A]\r\nIniLm=1\r\n[B]\r\nIniLm=2\r\n");
         std::string bare = dir.File("bare.ini");
         WriteText(bare, "[MAIN]\r\nOMID=SMD/1.31/1.55\r\n[A]\r\nIniLm=1\r\n[B]\r\nIniLm=2\r\n");
         // Local to this lambda, where it hides the outer Row. The path is a pointer to one of the
         // two strings above, which outlive the loop.
         struct Row {
           const std::string* path;
           int n;
           const char* section;
           int lmax;
         };
         for (const Row& r : {Row{&single, 1, "B", 2}, Row{&single, 2, "B", 2}, Row{&single, 0, "B", 2},
                              Row{&bare, 1, "A", 1}}) {
           // A new table for each case, so CurLmax cannot carry over from the one before. The
           // section starts as A: reading B proves that the file's plain LaserName won, and
           // staying at A proves that the argument was kept.
           Builtin b(500);
           TString s = "A";
           EXPECT_EQ(b.t.ReadDeviceFile(r.path->c_str(), "SMD", s, r.n), 1) << *r.path << " n=" << r.n;
           EXPECT_EQ(std::string(s.c_str()), r.section) << *r.path << " n=" << r.n;
           EXPECT_EQ(b.t.CurLmax, r.lmax) << *r.path << " n=" << r.n;
         }
       }},
      {"SelectRange(35) on set A picks 40 km; SelectRange(30) the earlier 20 km",
       [] {
         Builtin b(500);
         // The nearest label wins: 35 is 5 away from 40 and 15 away from 20. The second argument 1
         // also resets the window to the whole range, L1 to 0 and L2 to 40.
         b.t.SelectRange(35, 1);
         EXPECT_EQ(b.t.GetRangeLabel(), 40);
         EXPECT_EQ(b.t.L1, 0);
         EXPECT_EQ(b.t.L2, 40);
         // 30 is 10 away from both 20 and 40, and on a tie the earlier entry stays. With 0 as the
         // second argument L1 and L2 are left alone, so L2 can end up beyond the new range.
         b.t.SelectRange(30, 0);
         EXPECT_EQ(b.t.GetRangeLabel(), 20);
         EXPECT_EQ(b.t.L2, 40);  // no reset
       }},
      {"SelectAverages(100) on set A picks index 0, SelectAverages(128) index 7",
       [] {
         Builtin b(500);
         // Unlike the range, the number of averages needs an exact match: 100 is not in the table,
         // so the choice falls to the first entry, not to the close 128.
         b.t.SelectAverages(100);
         EXPECT_EQ(b.t.CurAVR, 0);
         EXPECT_EQ(b.t.AvrCount, 1);
         b.t.SelectAverages(128);
         EXPECT_EQ(b.t.CurAVR, 7);
         EXPECT_EQ(b.t.AvrCount, 128);
       }},
      {"DefaultScaleAVR 4096: 90 km with Serial 4 gives 511, 40 km gives 4096",
       [] {
         Builtin b(500);
         b.t.SelectRange(90, 1);
         b.t.CurCikl = 2;  // Serial 4
         ASSERT_EQ(b.t.GetSerial(), 4);
         // On the long range the configured 4096 is halved, divided by Serial and lowered by one:
         // 4096 / 2 / 4 - 1 = 511. At 40 km it is used as it stands.
         EXPECT_EQ(b.t.DefaultScaleAVR(), 511);
         b.t.SelectRange(40, 1);
         EXPECT_EQ(b.t.DefaultScaleAVR(), 4096);
       }},
      {"TimeA longer than 127 characters is cut",
       [&] {
         std::string longText(300, '7');
         Builtin b(500);
         b.t.SetTimeA(longText.c_str());
         EXPECT_EQ(std::string(b.t.TimeA), longText.substr(0, 127));
         std::string path = dir.File("timea.ini");
         WriteText(path, "[S]\r\nTimeA=" + longText + "\r\n");
         // Puts a short text back first, so that the cut one checked below can only have come from
         // the file. Both ways in, the setter and the section reader, must hold the same limit of
         // 127 characters.
         b.t.SetTimeA("00:00");
         EXPECT_EQ(b.t.ReadSection(path.c_str(), "S"), 1);
         EXPECT_EQ(std::string(b.t.TimeA), longText.substr(0, 127));
       }},
  };
  // The trace adds the row's name to any failure message. An ASSERT that fails inside a row leaves
  // only that row's lambda, so the remaining rows still run.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.check();
  }
}

TEST(ArrayParameters, BuiltinDefaults) {
  Builtin b(500);
  const TArrayParameters& t = b.t;
  EXPECT_EQ(t.CurLmax, 3);
  EXPECT_EQ(t.GetRangeLabel(), 20);
  // Range values are times in ns, at 10000 ns for each km of the label: 20 km is 200000.
  EXPECT_EQ(t.GetRangeValue(), 200000);
  EXPECT_EQ(t.CurPulse, 1);
  EXPECT_EQ(t.CurAVR, 2);
  EXPECT_EQ(t.AvrCount, 4);
  EXPECT_EQ(t.CurTime, 2);
  EXPECT_EQ(t.Time[t.CurTime], 30);
  EXPECT_EQ(t.FTime[t.CurFTime], 1000);
  EXPECT_EQ(t.ScaleAVR, 4096);
  // GI and BC are scaled integers: the group index times 100000, and the backscatter level times
  // 1000 without its sign. The getters undo the scaling, and GetBC puts the minus back: 80000
  // reads as -80.
  EXPECT_EQ(t.GI, 146800);
  EXPECT_EQ(t.BC, 80000);
  EXPECT_DOUBLE_EQ(t.GetGroupIndex(), 1.468);
  EXPECT_DOUBLE_EQ(t.GetBC(), -80);
  EXPECT_EQ(t.Flags, nullptr);
  EXPECT_EQ(t.FileResult, 1);  // the model file did not load
  EXPECT_EQ(t.NomTakt, 0);
  EXPECT_STREQ(t.TimeA, "00:00");
  // 20 km x Serial 2 x 4096 sweeps x 4 blocks.
  EXPECT_DOUBLE_EQ(t.GetSweepTime(), 200000 * 1e-9 * 2);
  EXPECT_DOUBLE_EQ(t.GetAverageTime(), 200000 * 1e-9 * 2 * 4096 * 4);
}

// A product such as 1.4682 x 100000 can land just below the whole number in binary, and a plain
// cut would then store 146819. These values hold the setters to the exact integer and to dropping
// the sign of BC.
TEST(ArrayParameters, SettersOfGroupIndexAndBackscatter) {
  Builtin b(500);
  b.t.SetGroupIndex(1.4682);
  EXPECT_EQ(b.t.GI, 146820);
  b.t.SetGroupIndex(1.468);
  EXPECT_EQ(b.t.GI, 146800);
  b.t.SetBC(-81.5);
  EXPECT_EQ(b.t.BC, 81500);
  b.t.SetBC(-80);
  EXPECT_EQ(b.t.BC, 80000);
}

TEST(ArrayParameters, ModelFileReplacesTables) {
  TArrayParameters t(600, DataPath("model600.ini").c_str());
  EXPECT_EQ(t.FileResult, 0);
  EXPECT_EQ(t.NomTakt, 25);
  EXPECT_EQ(t.NLmax, 9);
  EXPECT_EQ(t.CurLmax, 3);
  EXPECT_EQ(t.Lmax[3].Diskret, 15);
  EXPECT_EQ(t.L2, 30);
  EXPECT_EQ(t.NCikl, 5);
  EXPECT_EQ(t.CurCikl, 2);
  EXPECT_EQ(t.Cikl[4].Serial, 8);
  EXPECT_EQ(t.Cikl[4].Sum, 2.5);
  EXPECT_EQ(t.NPulse, 7);
  EXPECT_EQ(t.NAVR, 9);
  EXPECT_EQ(t.NTime, 7);
  EXPECT_EQ(t.GI, 146820);
  EXPECT_EQ(t.BC, 81500);
  ASSERT_NE(t.Flags, nullptr);
  EXPECT_EQ(t.Flags->KeyCount(), 5);
  EXPECT_EQ(t.GetFlag("vG", 7), 1);
  // The second argument does not stand in for a key missing from a section that exists: the answer
  // is 0, not 7.
  EXPECT_EQ(t.GetFlag("absent", 7), 0);
  EXPECT_TRUE(t.HasFlag("hPoints"));
  // SetFlag refuses a key that the model file did not supply and answers -1; for a present key it
  // answers 1 here.
  EXPECT_EQ(t.SetFlag("absent", 1), -1);
  EXPECT_EQ(t.SetFlag("lowG", 1), 1);
  EXPECT_EQ(t.GetFlag("lowG", 0), 1);
  // Takt x NomTakt / Serial: 2 x 25 / 8 = 6.25 for the last cycle.
  EXPECT_DOUBLE_EQ(t.EffectiveClock(4), 2 * 25.0 / 8);
  // The points are divided by the range's Diskret and multiplied by its Label: 3 / 15 x 30 = 6 km.
  EXPECT_DOUBLE_EQ(t.PointsToDistance(3, 3), 3.0 / 15 * 30);
}

TEST(ArrayParameters, SelectCiklWalksTheFittingEntries) {
  TArrayParameters t(600, DataPath("model600.ini").c_str());
  // The second argument, when not 0, selects the range first, and L2 follows it. The first
  // argument counts only among the cycles long enough for that range; it is not an index into the
  // table.
  t.SelectCikl(0, 240);  // only the last entry reaches 2400000 ns
  EXPECT_EQ(t.CurCikl, 4);
  EXPECT_EQ(t.L2, 240);
  t.SelectCikl(0, 30);  // 300000 ns: entry 0 (150000) does not fit, entries 1 to 4 do
  EXPECT_EQ(t.CurCikl, 1);
  // 0 keeps the 30 km range. The fitting entries are 1 to 4, so n=1 means the second of them,
  // index 2.
  t.SelectCikl(1, 0);
  EXPECT_EQ(t.CurCikl, 2);
  t.SelectCikl(99, 0);  // a large n: the last fitting entry
  EXPECT_EQ(t.CurCikl, 4);
  t.L1 = 5;  // an allowance at the start: min(50000, OffsBeg) counts for the entry
  // The 0 matters: a reset would put L1 back to 0, and the allowance under test would be gone.
  t.SelectRange(60, 0);  // 600000 ns
  t.SelectCikl(0, 0);
  EXPECT_EQ(t.CurCikl, 2);  // 610000 fits; 310000 + 50000 does not
}

// The result is a count of usable pulses, so it serves as an exclusive bound, not as an index. Two
// limits apply, the width asked for and the range in ns over the divisor: for 2 km and 10, 20000 /
// 10 = 2000 ns lets 30, 90, 330 and 990 through, which gives 4.
TEST(ArrayParameters, PulseLimit) {
  Builtin b(500);  // pulses 30 90 330 990 3020 9990
  EXPECT_EQ(b.t.PulseLimit(1000, 1, 0), 4);   // up to 1050 ns
  EXPECT_EQ(b.t.PulseLimit(100000, 1, 0), 6);
  b.t.SelectRange(2, 1);  // 20000 ns
  EXPECT_EQ(b.t.PulseLimit(100000, 10, 0), 4);  // at most 2000 ns
  EXPECT_EQ(b.t.PulseLimit(100000, 100, 0), 2);  // at most 200 ns
  EXPECT_EQ(b.t.PulseLimit(100000, 10, 1), 6);  // the last range: 180000 ns
  EXPECT_EQ(b.t.PulseLimit(100000, 0, 0), 6);   // no divisor, no range limit
}

TEST(ArrayParameters, CopyChoices) {
  TArrayParameters from(600, DataPath("model600.ini").c_str());
  TArrayParameters to(600, DataPath("model600.ini").c_str());
  from.SelectRange(240, 1);
  from.SelectCikl(0, 0);
  from.SelectPulse(3000);
  from.TimeFlag = 1;
  from.flFast = 1;
  from.SetCurTime(5);
  from.SelectAverages(64);
  from.ScaleAVR = 99;
  from.NAVRifTime = 12;
  from.SetCurFTime(3);
  from.SetFlag("HW_Filter", 0);
  // These last three are changed in the source only to show that CopyChoices leaves them out: the
  // target must keep its own GI, WLFlag and flAuto.
  from.SetGroupIndex(1.5);
  from.WLFlag = 1;
  from.flAuto = 1;
  to.CopyChoices(from);
  EXPECT_EQ(to.CurLmax, 8);
  EXPECT_EQ(to.L2, 240);
  EXPECT_EQ(to.CurCikl, 4);
  EXPECT_EQ(to.CurPulse, 5);
  EXPECT_EQ(to.TimeFlag, 1);
  EXPECT_EQ(to.flFast, 1);
  EXPECT_EQ(to.CurTime, 5);
  EXPECT_EQ(to.CurAVR, 6);
  EXPECT_EQ(to.AvrCount, 64);
  EXPECT_EQ(to.ScaleAVR, 99);
  EXPECT_EQ(to.NAVRifTime, 12);
  EXPECT_EQ(to.CurFTime, 3);
  EXPECT_EQ(to.GetFlag("HW_Filter", 1), 0);
  EXPECT_FALSE(to.HasFlag("HW_Filter2"));  // only present keys are set
  EXPECT_EQ(to.GI, 146820);  // not copied
  EXPECT_EQ(to.WLFlag, 0);
  EXPECT_EQ(to.flAuto, 0);
}

TEST(ArrayParameters, AutomaticSetupSection) {
  TTempDir dir;
  std::string path = dir.File("auto.ini");
  WriteText(path, "[MEAS2]\r\nLmax=100\r\nRes=0\r\nPulse=300\r\nAVR=16\r\n");
  TArrayParameters t(600, DataPath("model600.ini").c_str());
  // The suffix is added to MEAS, so "2" reads [MEAS2].
  EXPECT_EQ(t.ReadMeasSection(path.c_str(), "2"), 1);
  EXPECT_EQ(t.GetRangeLabel(), 90);  // 10 km away, 120 is 20
  EXPECT_EQ(t.L2, 90);
  // 90 km needs 900000 ns. Cycle 2 reaches about 610000 and cycle 4 has Serial 8, so Serial 4
  // means cycle 3, the first that fits.
  EXPECT_EQ(t.GetSerial(), 4);
  EXPECT_EQ(t.Pulse[t.CurPulse].Label, 300);
  EXPECT_EQ(t.AvrCount, 16);
  EXPECT_EQ(t.ScaleAVR, 4096 / 2 / 4 - 1);  // SAVR absent: the default for the range
  EXPECT_EQ(t.GetFlag("HW_Filter", 9), 1);
  EXPECT_EQ(t.GetFlag("lowG", 9), 1);
  EXPECT_TRUE(t.HasFlag("lowPower"));
  EXPECT_EQ(t.ReadMeasSection(dir.File("absent.ini").c_str(), ""), 0);
}

// Sound behaviour: indexes and counts from files never reach past a table's end.
TEST(ArrayParameters, IndexesFromFilesStayInsideTheirTables) {
  TTempDir dir;
  std::string path = dir.File("model.ini");
  // Each table gets a starting index outside its bounds, together with a count that is small,
  // zero, negative or too large. A bad count keeps the built-in table, and the index is then held
  // to whichever table is in force.
  WriteText(path,
            "[Lmax]\r\nIniLm=99\r\nNLm=2\r\nLabel0=1\r\nLabel1=2\r\n"
            "[Cikl]\r\nIniCM=-4\r\nNCM=0\r\n"
            "[Pulse]\r\nIniTP=40000\r\nNTP=40000\r\n"
            "[Average]\r\nIniAVR=12\r\nNAVR=3\r\nIniTime=9\r\nNTime=-1\r\n");
  TArrayParameters t(500, path.c_str());
  EXPECT_EQ(t.NLmax, 2);
  EXPECT_EQ(t.CurLmax, 1);
  EXPECT_EQ(t.L2, 2);          // Lend defaults to the clamped entry's Label
  EXPECT_EQ(t.NCikl, 3);       // count 0: set A's built-in cycles stay
  EXPECT_EQ(t.CurCikl, 0);
  EXPECT_EQ(t.NPulse, 6);      // count above 32767: built-in pulses
  EXPECT_EQ(t.CurPulse, 5);
  EXPECT_EQ(t.NAVR, 3);
  EXPECT_EQ(t.CurAVR, 2);
  // The file shortens the table to 3 entries but gives no values, so the built-in 1, 2, 4 remain,
  // and the held index 2 means 4 averages.
  EXPECT_EQ(t.AvrCount, 4);
  EXPECT_EQ(t.NTime, 7);       // count -1: built-in times
  EXPECT_EQ(t.CurTime, 6);
  // The default range index (3) lies beyond the file's two entries: held inside.
  EXPECT_EQ(t.DefLmax, 1);
  // The default indexes need the same limit as the current ones: the reset copies them back, and
  // an unheld 3 would point past the two ranges.
  t.ResetToDefaults();
  EXPECT_EQ(t.CurLmax, 1);
  EXPECT_EQ(t.GetRangeLabel(), 2);
  EXPECT_EQ(t.CurAVR, 2);

  std::string device = dir.File("device.ini");
  // The device file is checked against the tables as the model file left them, so IniLm=50 is held
  // at 1. IniTime=65535 must end at the last entry; taken as a signed 16-bit number it would be -1
  // and end at 0.
  WriteText(device, "[S]\r\nIniLm=50\r\nIniCM=7\r\nIniTP=-3\r\nIniAVR=300\r\nIniTime=65535\r\nFTime=4\r\n");
  EXPECT_EQ(t.ReadSection(device.c_str(), "S"), 1);
  EXPECT_EQ(t.CurLmax, 1);
  EXPECT_EQ(t.CurCikl, 2);
  EXPECT_EQ(t.CurPulse, 0);
  EXPECT_EQ(t.CurAVR, 2);
  EXPECT_EQ(t.CurTime, 6);
  EXPECT_EQ(t.CurFTime, 3);
}

// Sound behaviour: a Serial of 0 or less reads as 1; DefaultScaleAVR is at least 1.
TEST(ArrayParameters, SerialAndScaleAvrHaveFloors) {
  TTempDir dir;
  std::string path = dir.File("model.ini");
  // Serial and Diskret are divisors, in EffectiveClock and DefaultScaleAVR and in
  // PointsToDistance, so a 0 from the file must not reach the table.
  WriteText(path,
            "[Model]\r\nNomTakt=30\r\n[Lmax]\r\nNLm=1\r\nLabel0=180\r\nValue0=1800000\r\nDiskret0=0\r\n"
            "[Cikl]\r\nNCM=2\r\nSerial0=0\r\nTakt0=2\r\nSerial1=-5\r\n[Average]\r\nScaleAVR=2\r\n");
  TArrayParameters t(500, path.c_str());
  EXPECT_EQ(t.Cikl[0].Serial, 1);
  EXPECT_EQ(t.Cikl[1].Serial, 1);
  EXPECT_DOUBLE_EQ(t.EffectiveClock(0), 60);
  EXPECT_EQ(t.Lmax[0].Diskret, 1);
  EXPECT_DOUBLE_EQ(t.PointsToDistance(1, 0), 180);
  // (2 / 2) / 1 - 1 = 0 would wrap to 65535 in 16 bits.
  EXPECT_EQ(t.DefaultScaleAVR(), 1);
  // The other path: 1000 ns is a short range, where the configured number is used without the
  // division. With 0 configured, the floor of 1 still has to apply.
  t.ScaleAVRConf = 0;
  t.Lmax[0].Value = 1000;
  EXPECT_EQ(t.DefaultScaleAVR(), 1);
}

// The device parameter file, written and read back: the golden text and the same choices.
TEST(ArrayParameters, DeviceFileRoundTrip) {
  TTempDir dir;
  TArrayParameters t(600, DataPath("model600.ini").c_str());
  // The choices differ from the defaults wherever possible, so a key that is lost in writing or
  // reading shows as a difference. L1 is set before SelectCikl because the start allowance counts
  // when the cycle is chosen.
  t.SelectRange(120, 1);
  t.L1 = 2.5;
  t.L2 = 100;
  t.SelectCikl(0, 0);
  t.SelectPulse(300);
  t.TimeFlag = 1;
  t.SetCurTime(4);
  t.SelectAverages(32);
  t.ScaleAVR = 511;
  t.SetCurFTime(1);
  t.SetGroupIndex(1.4675);
  t.SetBC(-79.25);
  t.SetTimeA("03:00");
  t.WLFlag = 1;
  t.flAuto = 0;
  t.flFast = 1;
  t.NAVRifTime = 12;
  t.SetFlag("vG", 0);
  std::string path = dir.File("device.ini");
  ASSERT_EQ(t.WriteDeviceFile(path.c_str(), "SMD/1.31/1.55", "SMD1.55"), 0);
  EXPECT_EQ(t.FileResult, 0);
  ExpectGolden(path, "device_roundtrip.ini");

  // A new table on the same model file: the device file holds choices, which mean the same only
  // against the same tables.
  TArrayParameters back(600, DataPath("model600.ini").c_str());
  TString section;
  ASSERT_EQ(back.ReadDeviceFileByUnit(path.c_str(), "SMD/1.31/1.55", section), 1);
  EXPECT_EQ(section, "SMD1.55");
  EXPECT_EQ(back.CurLmax, t.CurLmax);
  EXPECT_EQ(back.L1, 2.5);
  EXPECT_EQ(back.L2, 100);
  EXPECT_EQ(back.CurCikl, t.CurCikl);
  EXPECT_EQ(back.CurPulse, t.CurPulse);
  EXPECT_EQ(back.TimeFlag, 1);
  EXPECT_EQ(back.CurTime, 4);
  EXPECT_EQ(back.CurAVR, t.CurAVR);
  EXPECT_EQ(back.ScaleAVR, 511);
  EXPECT_EQ(back.CurFTime, 1);
  EXPECT_EQ(back.GI, t.GI);
  EXPECT_EQ(back.BC, t.BC);
  EXPECT_STREQ(back.TimeA, "03:00");
  EXPECT_EQ(back.WLFlag, 1);
  EXPECT_EQ(back.flFast, 1);
  EXPECT_EQ(back.NAVRifTime, 12);
  EXPECT_EQ(back.GetFlag("vG", 9), 0);

  // Writing what was read must give the same bytes, which also covers keys that have no check of
  // their own above.
  std::string again = dir.File("again.ini");
  ASSERT_EQ(back.WriteDeviceFile(again.c_str(), "SMD/1.31/1.55", "SMD1.55"), 0);
  EXPECT_EQ(ReadText(again), ReadText(path));

  // A series: the n-th wavelength, other sections kept.
  ASSERT_EQ(t.WriteDeviceFileN(path.c_str(), "SMD/1.31/1.55", "SMD1.31", 2), 0);
  TIni ini(path.c_str());
  ASSERT_FALSE(ini.Load());
  // The name goes under the key numbered n, and LaserCount becomes 2. The plain LaserName of the
  // first write stays, and both sections stand side by side.
  EXPECT_EQ(ini.ReadString("MAIN", "LaserName2", ""), "SMD1.31");
  EXPECT_EQ(ini.ReadInteger("MAIN", "LaserCount", 0), 2);
  EXPECT_EQ(ini.ReadString("MAIN", "LaserName", ""), "SMD1.55");
  EXPECT_NE(ini.FindSection("SMD1.55"), nullptr);
  EXPECT_NE(ini.FindSection("SMD1.31"), nullptr);
}

TEST(ArrayParameters, FlFastIsWrittenOnlyWhenAveragingByTime) {
  TTempDir dir;
  Builtin b(500);
  b.t.flFast = 1;
  b.t.TimeFlag = 0;
  TIni ini("");
  b.t.WriteChoices(ini, "S");
  // The key is written when averaging by count too, but as 0 although flFast is 1. The default of
  // -1 tells a written 0 from a missing key.
  EXPECT_EQ(ini.ReadInteger("S", "flFast", -1), 0);
  b.t.TimeFlag = 1;
  b.t.WriteChoices(ini, "S");
  EXPECT_EQ(ini.ReadInteger("S", "flFast", -1), 1);
}

TEST(ArrayParameters, SaveFailureIsTheFileResult) {
  TTempDir dir;
  Builtin b(500);
  std::string path = dir.File("missing-folder/device.ini");
  EXPECT_EQ(b.t.WriteDeviceFile(path.c_str(), "U", "S"), 1);
  EXPECT_EQ(b.t.FileResult, 1);
}

// A device file that is there but cannot be read keeps every unit's choices: neither writer
// replaces it with one section.
TEST(ArrayParameters, AnUnreadableDeviceFileIsNeverOverwritten) {
  TTempDir dir;
  Builtin b(500);
  const std::string path = dir.File("device.ini");
  // The filler alone is as long as the size limit, so with the header the text is over it and the
  // load is refused although the file exists.
  const std::string text = "[MAIN]\r\nOMID=other\r\n" + std::string(TIni::kMaxFileSize, ';');
  std::ofstream(path, std::ios::binary) << text;
  // The table starts with FileResult 1 from its absent model file, so it is cleared before each
  // writer to prove that the writer sets it.
  b.t.FileResult = 0;
  EXPECT_EQ(b.t.WriteDeviceFile(path.c_str(), "U", "S"), 1);
  EXPECT_EQ(b.t.FileResult, 1);
  b.t.FileResult = 0;
  EXPECT_EQ(b.t.WriteDeviceFileN(path.c_str(), "U", "S", 2), 1);
  EXPECT_EQ(b.t.FileResult, 1);
  // The size is enough to compare: a file rewritten with a single section would be far shorter
  // than the limit.
  EXPECT_EQ(std::filesystem::file_size(path), text.size());
}

// A device file the user may not read is not the user's to write either: both writers answer 4
// (no permission), as the thresholds file's writer does, and leave it as it was. Run as a user
// who is not root.
TEST(ArrayParameters, AnUnreadableDeviceFileAnswersNoPermission) {
  TTempDir dir;
  other_user::GiveFolder(dir.Path());
  const std::string path = dir.File("device.ini");
  const std::string text = "[MAIN]\r\nOMID=other\r\n";
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
  // With no mode bits even the owner is denied reading. Root is not bound by them, which is why
  // the writers run under the other user.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const std::function<int(TArrayParameters&)> writers[] = {
      [&](TArrayParameters& t) { return t.WriteDeviceFile(path.c_str(), "U", "S"); },
      [&](TArrayParameters& t) { return t.WriteDeviceFileN(path.c_str(), "U", "S", 2); },
  };
  // Both writers go through the same checks; each gets a table made inside the callback, so
  // nothing carries over from one to the next.
  for (const auto& write : writers) {
    // The answer and the file result, as one number.
    EXPECT_EQ(other_user::Run([&] {
                Builtin b(500);
                b.t.FileResult = 0;
                // Two results in one integer: 10 x 4 + 4 = 44. An answer of 4 with a FileResult of
                // 1 would give 41, so a mismatch shows which of the two is off.
                return 10 * write(b.t) + b.t.FileResult;
              }),
              44);
    // Opened for the comparison and closed again below, so that the second writer meets the same
    // unreadable file as the first.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(ReadText(path), text);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  }
}
