// ztqprobe.so's export table, its attach and its services, through the module loaded by
// name against the simulated ZTQ on the in-memory port.
#include <algorithm>
#include <set>

#include "tests/support/ElfSymbols.h"
#include "tests/ztq/ZtqTestSupport.h"

using namespace ztqtest;

TEST(ZtqModule, ExportsExactlyThePlainEntryPoints) {
  std::string error;
  std::set<std::string> symbols = DefinedDynamicSymbols(std::string(QV_BIN_DIR) + "/" + kModule, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(symbols, (std::set<std::string>{"_DllInit", "_ServiceFunction", "_InitDevice", "_InitMeasure", "_MeasStep",
                                            "_MeasFull"}));
}

TEST_F(ZtqMemory, AttachChecksTheLinkDrainsGreetsAndReadsTheDescription) {
  device.Greeting.assign(500, 'g');
  device.BusyReplies = 2;
  ASSERT_EQ(Attach(), 0);
  // Link check, the hello byte after the start-up text, INFO three times (two busy answers).
  const std::vector<std::uint8_t>& w = port.Written();
  EXPECT_EQ(std::string(w.begin(), w.end()), std::string("\x80\x01") + "INFOINFOINFO");
  EXPECT_EQ(port.Pending(), 0u);
  ASSERT_NE(host.Unit, nullptr);
  EXPECT_STREQ(host.Name->c_str(), "ZTQ Sim");
  // This instrument keeps its serial text: service 2 hands it out.
  EXPECT_STREQ(host.Serial->c_str(), "ZTQ-0077");
  const TUnitOTDR& unit = *host.Unit;
  EXPECT_STREQ(unit.ID.c_str(), "SMD/1310/1550");
  EXPECT_STREQ(unit.OMSN.c_str(), "ZTQ-0077");
  ASSERT_EQ(unit.TL, 2);
  // Nominal wavelengths from the actual ones, to the nearest 10 nm.
  EXPECT_EQ(unit.Modules[0].AW, 13120);
  EXPECT_EQ(unit.Modules[0].NW, 1310);
  EXPECT_EQ(unit.Modules[1].AW, 15510);
  EXPECT_EQ(unit.Modules[1].NW, 1550);
}

TEST_F(ZtqMemory, AttachFailures) {
  struct Case {
    const char* what;
    int greeting;       // start-up bytes
    int busy;           // busy INFO answers
    bool silentInfo;
    bool silentPing;
    int portError;
    int expected;
  } cases[] = {
      {"a long start-up text is fine", 10000, 0, false, false, 0, 0},
      {"more than 10000 bytes pending", 10001, 0, false, false, 0, 4},
      {"busy five times, then the text", 0, 5, false, false, 0, 0},
      {"busy six times", 0, 6, false, false, 0, 4},
      {"no INFO answer", 0, 0, true, false, 0, 4},
      {"no answer to the link check", 0, 0, false, true, 0, 1},
      {"port not open", 0, 0, false, false, TPort::kOpenFailed, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZtqDevice d;
    d.Greeting.assign(static_cast<std::size_t>(c.greeting), 'x');
    d.GreetingPieceBytes = 1000;
    d.BusyReplies = c.busy;
    if (c.silentInfo) d.InfoFault = TSimFault::Silent();
    if (c.silentPing) d.SetFault(TIdentDevice::kPing, TSimFault::Silent());
    TMemoryPort p(d);
    p.SetParams("memory", 115200, 300);
    if (c.portError) p.OpenResult = c.portError;
    p.Open();
    EXPECT_EQ(host.Attach(&p, &info), c.expected);
    // Nothing but the hello byte and INFO went out after the drain.
    if (c.expected == 4 && c.greeting > 10000) { EXPECT_EQ(std::count(p.Written().begin(), p.Written().end(), 'I'), 0); }
    if (c.busy == 6) { EXPECT_EQ(d.Commands.size(), 6u); }
  }
}

TEST_F(ZtqMemory, ServicesAsATable) {
  ASSERT_EQ(Attach(), 0);
  TString* text = nullptr;
  TUnitOTDR* unit = nullptr;
  TString missing(dir.File("absent.ini").c_str());
  TString* cell = &missing;
  int value = 7;
  struct Case {
    const char* what;
    unsigned char code;
    int* value;
    void* record;
    int result;
  } cases[] = {
      {"name text", 1, nullptr, &text, 1},
      {"serial text", 2, nullptr, &text, 1},
      {"unit", 3, nullptr, &unit, 1},
      {"model file, missing", 17, &value, &cell, 1},
      {"model file, no record", 17, &value, nullptr, 1},
      {"progress is another instrument's", 5, &value, nullptr, 0},
      {"no-op is another instrument's", 9, &value, nullptr, 0},
      {"assembly flag is another instrument's", 18, &value, nullptr, 0},
      {"code -1", 0xFF, &value, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host.ServiceFunction(c.code, c.value, c.record), c.result);
    if (c.code == 1) { EXPECT_STREQ(text->c_str(), "ZTQ Sim"); }
    if (c.code == 2) { EXPECT_STREQ(text->c_str(), "ZTQ-0077"); }
  }
  EXPECT_EQ(unit, host.Unit);
  EXPECT_EQ(value, 7);
}

// Durations as the QN-4 module works them out (same estimate), for a 10 km set.
TEST_F(ZtqMemory, DurationEstimates) {
  ASSERT_EQ(Attach(), 0);
  TParametersMF s;
  s.LmaxNs = 100000;
  s.ScaleAVR = 4096;
  s.Serial = 1;
  s.Takt = 2;
  s.AVR = 8;
  s.L1 = 0;
  s.L2 = 100000;
  int value = -1;
  EXPECT_EQ(host.ServiceFunction(8, &value, &s), 1);
  // f = 3.2768 s x (5 / 2 / 64 + 1); g = 6 x 500 + 3333; + 3 g / 11520
  EXPECT_EQ(value, 5054);
  value = 60;
  EXPECT_EQ(host.ServiceFunction(15, &value, &s), 1);
  EXPECT_EQ(value, 136);
}
