// What qnprobe.so makes of the instrument's self-description (the INFO reply): a table of
// replies, each given to a freshly loaded module, checked through services 1 and 3.
#include <string>

#include "tests/qn4/Qn4TestSupport.h"

using namespace qn4test;

namespace {

struct InfoCase {
  const char* what;
  std::string info;
  const char* id;
  const char* mfid;
  const char* omsn;
  int modules;
  int nw0, aw0, nw1, aw1;
  double dt0;
  int tmax0, lmax0;
};

}  // namespace

TEST_F(Qn4Memory, InformationTable) {
  const std::string longName(300, 'A');
  const std::string cutName = longName.substr(0, 250);
  const InfoCase cases[] = {
      // The unit as the module makes it: SMD/1.31/1.55, 1310 and 1550 nm, module defaults.
      {"no AWL0: module 0 keeps its wavelengths", "OMID=SMD/1310/1550\r\nAWL1=1549\r\n", "SMD/1310/1550", "", "", 2,
       1310, 13100, 1550, 15490, 300, 20000, 500},
      {"4 characters: nothing but the unit's own section", "ABCD", "SMD/1.31/1.55", "", "?", 2, 1310, 13100, 1550,
       15500, 300, 20000, 500},
      {"5 characters: the texts are read (empty)", "ABCDE", "", "", "", 2, 1310, 13100, 1550, 15500, 300, 20000, 500},
      {"one number in the unit ID", "OMID=SMD/1310\r\nAWL0=1311\r\nAWL1=1549\r\n", "SMD/1310", "", "", 2, 1310, 13110,
       1550, 15490, 300, 20000, 500},
      {"nominal wavelengths from the ID", "OMID=SMD/1305/1560\r\nAWL0=1311\r\nAWL1=1549\r\nOTDR=X7\r\nMFID=M\r\n",
       "SMD/1305/1560", "M", "X7", 2, 1305, 13110, 1560, 15490, 300, 20000, 500},
      {"calibration values as read", "OMID=SMD/1310/1550\r\nDT0=12.5\r\nTPM0=3000\r\nLMM0=60\r\n", "SMD/1310/1550", "",
       "", 2, 1310, 13100, 1550, 15500, 12.5, 3000, 60},
      {"numbers that are not numbers", "OMID=SMD/1310/1550\r\nAWL0=x\r\nDT0=\r\nLMM0=99999999999\r\nTPM0= 70\r\n",
       "SMD/1310/1550", "", "", 2, 1310, 13100, 1550, 15500, 300, 70, 500},
      {"a one-module unit: module 1 keys are left alone",
       "OMID=SM/1625\r\nAWL0=1625\r\nAWL1=1550\r\nDT1=5\r\nLMM1=7\r\n[Unit]\r\nTL=1\r\n", "SM/1625", "", "", 1, 1625,
       16250, 0, 0, 0, 10000, 500},
      {"a unit without modules", "OMID=SMD/1310/1550\r\nAWL0=1312\r\n[Unit]\r\nSN=x\r\n", "SMD/1310/1550", "", "", 0,
       0, 0, 0, 0, 0, 0, 0},
      {"longer than the reply: cut at 255 bytes", "MFID=" + longName, "", cutName.c_str(), "", 2, 1310,
       13100, 1550, 15500, 300, 20000, 500},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh device each time; the blocks the last one hung on the trace go first, while
    // their code is still loaded.
    trace.FreeBlocks();
    trace.InitBlocks();
    ASSERT_TRUE(host.Load(QV_BIN_DIR, kModule)) << host.Error();
    TQn4Device fresh;
    fresh.InfoText = c.info;
    TMemoryPort memory(fresh);
    memory.SetParams("memory", 115200, 300);
    ASSERT_EQ(memory.Open(), 0);
    ASSERT_EQ(host.Attach(&memory, &info), 0);
    ASSERT_NE(host.Unit, nullptr);
    const TUnitOTDR& unit = *host.Unit;
    EXPECT_STREQ(unit.ID.c_str(), c.id);
    EXPECT_STREQ(host.Name->c_str(), c.mfid);
    EXPECT_STREQ(host.Serial->c_str(), "");
    EXPECT_STREQ(unit.OMSN.c_str(), c.omsn);
    ASSERT_EQ(unit.TL, c.modules);
    if (c.modules >= 1) {
      EXPECT_EQ(unit.Modules[0].NW, c.nw0);
      EXPECT_EQ(unit.Modules[0].AW, c.aw0);
      EXPECT_DOUBLE_EQ(unit.Modules[0].dT_mx10, c.dt0);
      EXPECT_EQ(unit.Modules[0].Tmax, c.tmax0);
      EXPECT_EQ(unit.Modules[0].Lmax, c.lmax0);
    }
    if (c.modules >= 2) {
      EXPECT_EQ(unit.Modules[1].NW, c.nw1);
      EXPECT_EQ(unit.Modules[1].AW, c.aw1);
    }
    // Whatever the description, a measurement runs on it without harm.
    FillSet(set, 2);
    set.Unit = c.id;
    set.AVR = 1;
    view.Mode = TRangeView::kWindow;
    view.ViewStart = 1000;
    view.ViewEnd = 20000;
    MeasureModuleHost::Pass pass = host.Measure(set, info, &trace, &view, true);
    EXPECT_EQ(pass.initResult, 0);
    EXPECT_EQ(pass.result, 0);
    EXPECT_EQ(trace.DataPts->TNDP, 2000);
  }
}

TEST_F(Qn4Memory, ClockFromTheDescription) {
  struct Case {
    const char* takt;
    int rangeUnits;  // range / 4 clocks in the SETP request
  } cases[] = {{"TAKT=25\r\n", 500}, {"TAKT=0\r\n", 1000}, {"TAKT=-3\r\n", 1000}, {"TAKT=fast\r\n", 1000}, {"", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.takt);
    // A fresh device each time; the blocks the last one hung on the trace go first, while
    // their code is still loaded.
    trace.FreeBlocks();
    trace.InitBlocks();
    ASSERT_TRUE(host.Load(QV_BIN_DIR, kModule)) << host.Error();
    TQn4Device fresh;
    fresh.InfoText = std::string("OMID=SMD/1310/1550\r\n") + c.takt;
    TMemoryPort memory(fresh);
    memory.SetParams("memory", 115200, 300);
    ASSERT_EQ(memory.Open(), 0);
    ASSERT_EQ(host.Attach(&memory, &info), 0);
    set.AVR = 1;
    EXPECT_EQ(host.Measure(set, info, &trace, nullptr, true).result, 0);
    ASSERT_GE(fresh.Commands.size(), 2u);
    const auto& setp = fresh.Commands[1].args;
    EXPECT_EQ((setp[2] << 8) | setp[3], c.rangeUnits);
  }
}

TEST_F(Qn4Memory, CalibrationDelayMovesTheZoomWindow) {
  // 50 ns of delay on the module the instrument measures with (wavelength byte 1): a view
  // from 25000 ns starts two points later. A one-module unit has no module 1: no delay.
  struct Case {
    const char* info;
    int e1;
  } cases[] = {
      {"OMID=SMD/1310/1550\r\nDT0=0\r\nDT1=50\r\n", 1001},
      {"OMID=SMD/1310/1550\r\nDT0=50\r\nDT1=0\r\n", 999},
      {"OMID=SM/1310\r\nDT1=50\r\n[Unit]\r\nTL=1\r\n", 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    // A fresh device each time; the blocks the last one hung on the trace go first, while
    // their code is still loaded.
    trace.FreeBlocks();
    trace.InitBlocks();
    ASSERT_TRUE(host.Load(QV_BIN_DIR, kModule)) << host.Error();
    TQn4Device fresh;
    fresh.InfoText = c.info;
    TMemoryPort memory(fresh);
    memory.SetParams("memory", 115200, 300);
    ASSERT_EQ(memory.Open(), 0);
    ASSERT_EQ(host.Attach(&memory, &info), 0);
    FillSet(set, 2);
    set.Unit = host.Unit->ID;
    set.AVR = 2;
    view.Mode = TRangeView::kWindow;
    view.ViewStart = 25000;
    view.ViewEnd = 30000;
    view.PointCount = 500;
    ASSERT_EQ(host.Measure(set, info, &trace, &view, true, {}, 3).result, 0);
    std::vector<DataRequest> requests = DataRequests(fresh);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].start, c.e1);
  }
}
