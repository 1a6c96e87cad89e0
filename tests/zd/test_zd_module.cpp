// zdprobe.so as the program loads it: its exports and nothing else, the attach and the
// services the program asks, further devices through the _MD_ exports, and a whole
// averaged measurement over a pseudo-terminal against the simulated ZD core.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "core/text/TString.h"
#include "instrument/TParametersMF.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "core/sor/TSorData.h"
#include "modules/ident/portscout/TCom.h"
#include "sim/MemoryPort.h"
#include "sim/PtyInstrument.h"
#include "sim/ZdDevice.h"
#include "tests/support/ElfSymbols.h"
#include "tests/support/MeasureModuleHost.h"
#include "tests/support/TempDir.h"
#include "tests/zd/ZdRig.h"

namespace {

// Drives the built library only through the calls a host can make. Apart from the export check,
// which reads the library's symbol table, a test gives a simulated device its text and unit
// memory, puts a port in front of it, builds the device record and attaches. Replies then travel
// from the simulator through the port into the module and come back as return codes, names and the
// unit. The simulator must be described before the attach, and further devices are addressed by
// handle.
const char* const kModule = "zdprobe.so";

// Sets both things the tests vary, so a test that wants a different unit memory must replace it
// after this call, or the good image would overwrite it.
void Describe(TZdDevice& sim, const std::string& text = "MFID=ZD-700\r\nSN=XKM\r\nTS=1\r\n") {
  sim.SetDeviceText(text);
  sim.UnitMemory = TZdDevice::UnitImage(UnitText("SMD/ZD"));
}

TEST(ZdProbe, ExportsExactlyTheEntryPoints) {
  std::string error;
  std::set<std::string> names = DefinedDynamicSymbols(std::string(QV_ZDPROBE_DIR) + "/" + kModule, &error);
  std::set<std::string> expected = {"_DllInit", "_ServiceFunction", "_InitDevice", "_InitMeasure", "_MeasStep",
                                    "_MeasFull", "_GetModuleVersion", "_MD_AddDevice", "_MD_DeleteDevice",
                                    "_MD_ServiceFunction", "_MD_InitDevice", "_MD_InitMeasure", "_MD_MeasFull",
                                    "_MD_MeasStep"};
  // Comparing whole sets fails on a missing name as well as on an extra one, so a helper that
  // leaks out of the library is caught too.
  EXPECT_EQ(names, expected) << error;
}

TEST(ZdProbe, AttachAnswersTheProgramsServices) {
  TTempDir dir;
  std::string model = dir.File("zd.ini");
  {
    std::ofstream out(model);
    out << "[Model]\r\nNumOvl=3\r\nlsT=7\r\n";
  }
  MeasureModuleHost host;
  ASSERT_TRUE(host.Load(QV_ZDPROBE_DIR, kModule)) << host.Error();
  host.ModelFile = model;
  TZdDevice sim;
  Describe(sim);
  TMemoryPort port(sim);
  port.Open();
  TXKMDevInfo info = RecordOf(sim);
  ASSERT_EQ(host.Attach(&port, &info), 0);
  ASSERT_NE(host.Unit, nullptr);
  EXPECT_STREQ(host.Unit->ID.c_str(), "SMD/ZD");
  ASSERT_NE(host.Name, nullptr);
  EXPECT_STREQ(host.Name->c_str(), "ZD-700");
  ASSERT_NE(host.Serial, nullptr);
  EXPECT_STREQ(host.Serial->c_str(), "1234");
  // No bad checksum seen: service 11 answers the count less one of a set never applied.
  EXPECT_EQ(host.ServiceFunction(11, nullptr, nullptr), -1);
  // A code the device does not know.
  EXPECT_EQ(host.ServiceFunction(13, nullptr, nullptr), 0);
}

TEST(ZdProbe, BrokenUnitMemoryIsError23ThroughTheExports) {
  MeasureModuleHost host;
  ASSERT_TRUE(host.Load(QV_ZDPROBE_DIR, kModule)) << host.Error();
  TZdDevice sim;
  Describe(sim);
  sim.UnitMemory = TZdDevice::UnitImage(UnitText("SMD/ZD"), TZdDevice::kBadCrc);
  TMemoryPort port(sim);
  port.Open();
  TXKMDevInfo info = RecordOf(sim);
  EXPECT_EQ(host.Attach(&port, &info), 23);
  // The attach reports the error but still leaves a unit behind, under a fallback ID instead of
  // the stored SMD/ZD.
  ASSERT_NE(host.Unit, nullptr);
  EXPECT_STREQ(host.Unit->ID.c_str(), "SMD/1.31/1.55");
}

TEST(ZdProbe, FurtherDevicesAreTheirOwn) {
  MeasureModuleHost host;
  ASSERT_TRUE(host.Load(QV_ZDPROBE_DIR, kModule)) << host.Error();
  TZdDevice simA, simB;
  Describe(simA, "MFID=ZD-A\r\nTS=1\r\n");
  Describe(simB, "MFID=ZD-B\r\nTS=1\r\n");
  simB.DevType = 650;
  TMemoryPort portA(simA), portB(simB);
  portA.Open();
  portB.Open();
  void* a = host.MDAddDevice();
  void* b = host.MDAddDevice();
  TXKMDevInfo infoA = RecordOf(simA), infoB = RecordOf(simB);
  // Both devices are attached before either is asked for its name: state shared between them would
  // make the first one answer ZD-B.
  ASSERT_EQ(host.MDInitDevice(a, &portA, &infoA), 0);
  ASSERT_EQ(host.MDInitDevice(b, &portB, &infoB), 0);
  TString* name = nullptr;
  ASSERT_EQ(host.MDServiceFunction(a, 1, nullptr, &name), 1);
  EXPECT_STREQ(name->c_str(), "ZD-A");
  ASSERT_EQ(host.MDServiceFunction(b, 1, nullptr, &name), 1);
  EXPECT_STREQ(name->c_str(), "ZD-B");
  host.MDDeleteDevice(a);
  // A deleted handle gives -1, unlike a served request, which gives 1.
  EXPECT_EQ(host.MDServiceFunction(a, 1, nullptr, &name), -1);
  host.MDDeleteDevice(b);
}

// The program's whole order over a serial line: attach, the parameter file, _InitMeasure
// and the steps of one averaged pass until done.
TEST(ZdProbe, AveragedPassOverAPseudoTerminal) {
  TZdDevice sim;
  Describe(sim);
  sim.ChunkMs = 20;
  PtyInstrument link;
  link.ServeDevice(&sim);
  if (!link.Open()) GTEST_SKIP() << "no pseudo-terminals here";
  TCom com;
  com.SetParams(link.SlavePath().c_str(), 115200, 300);
  ASSERT_EQ(com.Open(), TPort::kOpen);

  TTempDir dir;
  MeasureModuleHost host;
  ASSERT_TRUE(host.Load(QV_ZDPROBE_DIR, kModule)) << host.Error();
  TXKMDevInfo info = RecordOf(sim);
  std::string meas = dir.File("meas.ini");
  // The path goes into the record before the attach, while the fresh directory holds no such file
  // yet; the same record is passed to the measurement later.
  std::strncpy(info.MeasFile, meas.c_str(), sizeof info.MeasFile - 1);
  ASSERT_EQ(host.Attach(&com, &info), 0);
  ASSERT_NE(host.Unit, nullptr);
  EXPECT_STREQ(host.Unit->ID.c_str(), "SMD/ZD");

  TParametersMF set;
  set.Model = sim.DevType;
  set.Unit = "SMD/ZD";
  set.LmaxNs = 100000;
  set.L1 = 0;
  set.L2 = 100000;
  set.Serial = 1;
  set.Takt = 2;
  set.Sum = 1;
  set.PulseNs = 100;
  set.ScaleAVR = 63;
  // Two averages of 63 sweeps each, 126 in all, which the simulator should see as two chunk
  // starts.
  set.AVR = 2;
  TSorData trace;
  TRangeView view;
  auto pass = host.Measure(set, info, &trace, &view, true, {}, 50);
  EXPECT_EQ(pass.initResult, 0);
  EXPECT_EQ(pass.result, 0);
  // Stops the test here if no state was recorded, since back() on an empty container is undefined.
  ASSERT_FALSE(pass.states.empty());
  EXPECT_EQ(pass.states.back(), 7);
  int progress = 0;
  EXPECT_EQ(host.ServiceFunction(5, &progress, nullptr), 1);
  EXPECT_EQ(progress, 100);
  int chunks = 0;
  // The link is still serving the simulator, so the count is copied out through the link's own
  // access call; the cast holds because a TZdDevice was handed to it above.
  link.WithDevice([&](TSimDevice& d) { chunks = static_cast<int>(static_cast<TZdDevice&>(d).ChunkStarts.size()); });
  EXPECT_EQ(chunks, 2);
  com.Close();
  link.Close();
}

}  // namespace
