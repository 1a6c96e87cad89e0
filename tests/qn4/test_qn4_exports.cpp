// qnprobe.so's export table and services, through the module loaded by name.
#include <set>

#include "tests/qn4/Qn4TestSupport.h"
#include "tests/support/ElfSymbols.h"

using namespace qn4test;

TEST(Qn4Module, ExportsExactlyThePlainEntryPoints) {
  std::string error;
  std::set<std::string> symbols = DefinedDynamicSymbols(std::string(QV_BIN_DIR) + "/" + kModule, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(symbols, (std::set<std::string>{"_DllInit", "_ServiceFunction", "_InitDevice", "_InitMeasure", "_MeasStep",
                                            "_MeasFull"}));
}

TEST_F(Qn4Memory, AttachReadsTheInstrumentsDescription) {
  ASSERT_EQ(Attach(), 0);
  // Reset, then INFO and nothing else.
  EXPECT_EQ(std::string(port.Written().begin(), port.Written().end()), "INFO");
  ASSERT_NE(host.Unit, nullptr);
  ASSERT_NE(host.Name, nullptr);
  ASSERT_NE(host.Serial, nullptr);
  EXPECT_STREQ(host.Name->c_str(), "QN-4 Sim");
  EXPECT_STREQ(host.Serial->c_str(), "");  // the OTDR text goes to the unit's serial
  const TUnitOTDR& unit = *host.Unit;
  EXPECT_STREQ(unit.ID.c_str(), "SMD/1310/1550");
  EXPECT_STREQ(unit.OMSN.c_str(), "QN4-0042");
  ASSERT_EQ(unit.TL, 2);
  EXPECT_EQ(unit.Modules[0].NW, 1310);
  EXPECT_EQ(unit.Modules[0].AW, 13120);
  EXPECT_EQ(unit.Modules[1].NW, 1550);
  EXPECT_EQ(unit.Modules[1].AW, 15510);
  EXPECT_EQ(unit.Modules[0].Tmax, 20000);
  EXPECT_EQ(unit.Modules[1].Lmax, 120);
  EXPECT_STREQ(unit.Modules[0].Code, "SM");  // from the module name "SMD1310"
}

TEST_F(Qn4Memory, ServiceCodesOfThisModuleOnly) {
  ASSERT_EQ(Attach(), 0);
  int value = 7;
  // Progress, the no-op and the assembly flag belong to other instruments.
  EXPECT_EQ(host.ServiceFunction(5, &value, nullptr), 0);
  EXPECT_EQ(host.ServiceFunction(9, &value, nullptr), 0);
  EXPECT_EQ(host.ServiceFunction(18, &value, nullptr), 0);
  EXPECT_EQ(host.ServiceFunction(0xFF, &value, nullptr), 0);
  EXPECT_EQ(value, 7);
  // Model file: kept, loaded and not used; a missing file, a null cell or record are harmless.
  TString missing(dir.File("absent.ini").c_str());
  TString* cell = &missing;
  EXPECT_EQ(host.ServiceFunction(17, &value, &cell), 1);
  cell = nullptr;
  EXPECT_EQ(host.ServiceFunction(17, &value, &cell), 1);
  EXPECT_EQ(host.ServiceFunction(17, &value, nullptr), 1);
  EXPECT_EQ(host.ServiceFunction(1, nullptr, nullptr), 1);
}

// Durations for a 10 km set (100000 ns), 4096 sweeps a chunk, one series, Takt 2, on a
// 115200 baud link; figures worked out by hand from the estimate's terms.
TEST_F(Qn4Memory, DurationEstimates) {
  ASSERT_EQ(Attach(), 0);
  TParametersMF s;
  s.LmaxNs = 100000;
  s.ScaleAVR = 4096;
  s.Serial = 1;
  s.Takt = 2;
  s.AVR = 8;
  s.L1 = 0;
  s.L2 = 100000;
  struct Case {
    const char* what;
    int vG, vA;
    int ms;
  } cases[] = {
      // f = 3.2768 s x (5 / 2 / 64 + 1); g = 6 x 500 + 3333; + 3 g / 11520
      {"plain", 0, 0, 5054},
      // f + 1024 sweeps, x (7 / 2 / 64 + 1); g + 500
      {"gain pass and averaging option", 1, 1, 5343},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.Options.vG = c.vG;
    s.Options.vA = c.vA;
    int value = -1;
    EXPECT_EQ(host.ServiceFunction(8, &value, &s), 1);
    EXPECT_EQ(value, c.ms);
  }
  s.Options.vG = 0;
  s.Options.vA = 0;
  // 60 s: a chunk takes a = 0.45056 s with the allowance, m = 133 chunks; their estimate
  // (58.25 s) leaves room for 3 more.
  int value = 60;
  EXPECT_EQ(host.ServiceFunction(15, &value, &s), 1);
  EXPECT_EQ(value, 136);
  // A set without a sweep time fits no chunks instead of dividing by zero.
  s.LmaxNs = 0;
  value = 60;
  EXPECT_EQ(host.ServiceFunction(15, &value, &s), 1);
  EXPECT_EQ(value, 0);
}
