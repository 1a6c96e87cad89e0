// A trace measured from end to end, the program's way: the simulated ZTQ behind a
// pseudo-terminal, portscout.so identifying it over the serial transport, the model's files
// named by Model.ini, ztqprobe.so attached (through a start-up text and two busy answers)
// and measuring with a parameter set made from the model's tables, the trace saved as SOR
// and read back by the trace library.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "core/config/TIni.h"
#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TParametersMF.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "sim/FibreModel.h"
#include "sim/MemoryPort.h"
#include "sim/PtyInstrument.h"
#include "sim/ZtqDevice.h"
#include "tests/support/IdentModuleHost.h"
#include "tests/support/MeasureModuleHost.h"
#include "tests/support/QnEndToEnd.h"
#include "tests/support/TempDir.h"

using namespace qn_end_to_end;

namespace {

const std::string kFixtures = std::string(QV_TEST_DATA) + "/ztq";

// The instrument restarting: its start-up text follows the next link check.
void Restart(TZtqDevice& device) {
  device.Greeting.assign(500, 0);
  for (std::size_t i = 0; i < device.Greeting.size(); ++i) device.Greeting[i] = static_cast<std::uint8_t>('!' + i % 90);
  device.BusyReplies = 2;
  device.OnReset();
}

}  // namespace

TEST(ZtqEndToEnd, TraceMeasuredOverASerialLineReproducesTheFibre) {
  TTempDir dir;
  TZtqDevice device;
  DescribeFibre(device);
  PtyInstrument instrument;
  ASSERT_TRUE(instrument.Open()) << "no pseudo-terminals here";
  instrument.ServeDevice(&device);

  IdentModuleHost ident;
  ASSERT_TRUE(ident.Load(QV_BIN_DIR, "portscout.so")) << ident.Error();
  ASSERT_EQ(ident.Connect(instrument.SlavePath().c_str(), 115200, 300), 0);
  TXKMDevInfo info;
  ASSERT_EQ(ident.GetDevInfo(&info), 0);
  EXPECT_EQ(info.DevType, 730);

  const TModelFiles files = ModelFilesFor(kFixtures, info.DevType, dir.Path().string());
  EXPECT_EQ(files.module, "ztqprobe.so");
  std::strncpy(info.MeasFile, files.measFile.c_str(), sizeof info.MeasFile - 1);

  MeasureModuleHost host;
  host.RequireDeviceList = false;
  host.ModelFile = files.modelFile.c_str();
  ASSERT_TRUE(host.Load(QV_BIN_DIR, files.module)) << host.Error();
  TSorData trace;
  Restart(device);
  MeasureModuleHost::Pass pass = MeasureOnce(host, ident.Port(), info, files, trace);
  ASSERT_EQ(pass.initResult, 0);
  ASSERT_EQ(pass.result, 0);
  ASSERT_FALSE(pass.states.empty());
  EXPECT_EQ(pass.states.back(), 7);
  EXPECT_STREQ(host.Name->c_str(), "ZTQ Sim");
  // The start-up text was taken by the drain, INFO asked three times, and no CALC sent.
  std::string words;
  for (const auto& c : device.Commands) words += c.word + " ";
  EXPECT_EQ(words.rfind("INFO INFO INFO SETP MEAS DATA", 0), 0u) << words;
  EXPECT_EQ(words.find("CALC"), std::string::npos);

  const std::string path = dir.File("meas.sor");
  ASSERT_EQ(trace.SaveToFile(path.c_str(), "wb"), 0);
  TSorData back;
  TSorFile in(path.c_str(), "rb");
  ASSERT_NO_THROW(back.Read(in));
  ASSERT_EQ(in.error, 0);

  // 5 km at 25 ns a point (2000 points), two chunks of the file's 4096 sweeps.
  const int points = device.Points();
  ASSERT_EQ(points, 2000);
  EXPECT_EQ(back.DataPts->TNDP, points);
  EXPECT_EQ(back.FxdParams->NAV, 2 * 4096);
  EXPECT_EQ(back.FxdParams->DS[0], 25 * 50000);
  EXPECT_EQ(back.FxdParams->GI, 147500);
  EXPECT_EQ(back.GenParams->NW, 1310);
  EXPECT_EQ(back.FxdParams->BC, 790);
  EXPECT_EQ(back.FxdParams->LT, 100);
  EXPECT_EQ(back.FxdParams->ET, 4000);
  EXPECT_EQ(back.XKMParams->CT, 400);
  EXPECT_STREQ(back.SupParams->OTDR.c_str(), "ZTQ-0077");

  // The fibre: backscatter slope, the splice and the end where the model puts them.
  ExpectTheFibre(back, device, points);

  // The same run on the in-memory port gives the same points.
  TZtqDevice twin;
  DescribeFibre(twin);
  TMemoryPort memory(twin);
  memory.SetParams("memory", 115200, 300);
  ASSERT_EQ(memory.Open(), 0);
  TSorData again;
  ASSERT_EQ(MeasureOnce(host, &memory, info, files, again).result, 0);
  ASSERT_EQ(again.DataPts->TNDP, points);
  EXPECT_EQ(again.DataPts->Group(0)->values, back.DataPts->Group(0)->values);
}

TEST(ZtqEndToEnd, SilentOrBrokenInstrumentEndsInATimeOut) {
  struct Case {
    const char* what;
    void (*arm)(TZtqDevice&);
    int expected;
  } cases[] = {
      {"no INFO answer", [](TZtqDevice& d) { d.InfoFault = TSimFault::Silent(); }, 4},
      {"INFO text stops before its end", [](TZtqDevice& d) { d.InfoFault = TSimFault::Short(40); }, 1},
      {"always busy", [](TZtqDevice& d) { d.BusyReplies = 100; }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZtqDevice device;
    c.arm(device);
    PtyInstrument instrument;
    ASSERT_TRUE(instrument.Open()) << "no pseudo-terminals here";
    instrument.ServeDevice(&device);
    IdentModuleHost ident;
    ASSERT_TRUE(ident.Load(QV_BIN_DIR, "portscout.so")) << ident.Error();
    ASSERT_EQ(ident.Connect(instrument.SlavePath().c_str(), 115200, 200), 0);
    TXKMDevInfo info;
    ASSERT_EQ(ident.GetDevInfo(&info), 0);
    MeasureModuleHost host;
    host.RequireDeviceList = false;
    ASSERT_TRUE(host.Load(QV_BIN_DIR, "ztqprobe.so")) << host.Error();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(host.Attach(ident.Port(), &info), c.expected);
    // The reset's pause and a few read time-outs, not a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
    host.Unload();
    ident.Unload();
    instrument.Close();
  }
}
