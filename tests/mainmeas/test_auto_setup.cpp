// The automatic measurement set-up's decisions on probe traces, with an injected analysis
// that places the probe's key events, and the full set-up from the main window against the
// scripted instrument with the program's analysis module.
#include <filesystem>
#include <fstream>
#include <vector>

#include "MainMeasFixture.h"
#include "core/config/TIni.h"
#include "core/sor/TSorFile.h"
#include <cmath>
#include "core/sor/TSorBlockFixedParameters.h"
#include "core/sor/TSorBlockGeneralParameters.h"
#include "core/sor/TSorBlockKeyEvents.h"
#include "core/sor/TSorBlockXKMParameters.h"
#include "core/sor/TSorData.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TXKMDevInfo.h"
#include "instrument/measure/sd_Progress.h"
#include "plugin/TAutoData.h"
#include "sim/FibreModel.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// What the injected analysis puts into the probe: events after the start event.
struct TProbeEvent {
  const char* code;
  double km;
  double attenuation;  // dB/km before the event
};
std::vector<TProbeEvent>& ProbeEvents() {
  static std::vector<TProbeEvent> events;
  return events;
}
int AnalysisCalls = 0;

int PlaceEvents(unsigned char code, short*, TAutoData* request) {
  if (code != 2 || !request || !request->trace) return 0;
  ++AnalysisCalls;
  TSorData& t = *request->trace;
  t.KeyEvents->events.Clear();
  auto add = [&](const char* c, double km, double att) {
    auto* e = new TSorBlockKeyEvents1E;
    e->EC = c;
    e->EPT = static_cast<int32_t>(t.DistanceToTime(km));
    e->SetAttenuation(att);
    t.KeyEvents->events.Add(e);
  };
  add("0F9999", 0, 0);
  for (const TProbeEvent& e : ProbeEvents()) add(e.code, e.km, e.attenuation);
  t.KeyEvents->TNKE = static_cast<int16_t>(t.KeyEvents->events.Count());
  return 1;
}

// A probe of a fibre of the given length: the levels past its end lie below bottom + 1 dB.
std::unique_ptr<TSorData> Probe(double km, double pulse = 100) {
  auto t = std::make_unique<TSorData>();
  TFibreDescription d;
  d.length = km;
  d.pulseWidth = pulse;
  d.noise = false;
  d.rangeKm = km < 5 ? 60 : km * 2 + 10;
  BuildFibreTrace(d, *t);
  t->SetBottomLevel(t->GetLevelAtDistance(km + 2, 1) - 0.2);
  return t;
}

// The nearest range of model 500's tables.
double TableRange(double km) {
  TArrayParameters table(500, "");
  table.SelectRange(km, 1);
  return table.GetRangeLabel();
}

}  // namespace

class AutoSetupTest : public ::testing::Test {
protected:
  void SetUp() override {
    modules = std::make_unique<TModules>(dir.Path().string() + "/");
    g_Modules = modules.get();
    modules->Dll()->FAutoService = &PlaceEvents;
    ProbeEvents().clear();
    AnalysisCalls = 0;
    std::ofstream(dir.File("auto500.ini")) << "[MEAS]\r\nLmax=40\r\nPulse=300\r\nAVR=4\r\n[MEAS1]\r\nLmax=120\r\nPulse=3000\r\n"
                                              "AVR=16\r\n[MEAS2]\r\nLmax=240\r\nPulse=10000\r\nAVR=32\r\n";
    device = std::make_unique<TOTDR>(dir.Path().string(), modules.get());
    device->ModelFile = dir.File("none.ini").c_str();
    device->AutoMeasFile = dir.File("auto500.ini").c_str();
    std::snprintf(device->DevInfo->MeasFile, sizeof device->DevInfo->MeasFile, "%s", dir.File("meas500.ini").c_str());
    UseUnit("SM/1.31/1.55", 1310, 1550);
  }
  void TearDown() override {
    g_Modules = nullptr;
    device.reset();
    modules.reset();
  }
  void UseUnit(const char* id, int wl1, int wl2) {
    delete device->OwnUnit;
    device->OwnUnit = new TUnitOTDR(id, wl1, wl2);
  }
  std::string Meas() { return otdr_test::ReadText(dir.File("meas500.ini")); }
  double MeasLmax() {
    TIni ini(dir.File("meas500.ini").c_str());
    if (ini.Load()) return -1;
    const TIniSection* s = ini.FindSection("MEAS");
    const TIniKey* k = s ? s->FindKey("Lmax") : nullptr;
    return k ? std::atof(k->Value().c_str()) : -1;
  }

  TTempDir dir;
  std::unique_ptr<TModules> modules;
  std::unique_ptr<TOTDR> device;
};

TEST_F(AutoSetupTest, TheFirstProbesEndChoosesRangeAveragesAndPulseByTheTable) {
  struct Case {
    double endKm;
    bool multimode;
    double range, pulse;
    int averages;
  } cases[] = {
      {1, false, 2, 30, 4},       // L 1.6
      {10, false, 20, 40, 4},     // L 16, L/2 8
      {10, true, 20, 100, 4},
      {5, true, 10, 100, 4},      // L/2 4: 30 ns, then 100 ns for a multimode unit
      {3, true, 5, 30, 4},        // L/2 2.4
      {20, false, 40, 40, 4},     // L 32, L/2 16: below 20
      {26, false, 80, 300, 8},    // L 41.6, L/2 20.8: up to 40
      {30, false, 80, 300, 8},    // L 48, L/2 24: up to 40
      {60, false, 120, 10000, 8}, // L 96, L/2 48
      {60, true, 80, 1000, 8},    // capped for a multimode unit
      {90, false, 160, 10000, 16},
      {110, false, 240, 10000, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.endKm << " km" << (c.multimode ? " MM" : " SM"));
    if (c.multimode)
      UseUnit("MM/0.85/1.30", 850, 1300);
    else
      UseUnit("SM/1.31/1.55", 1310, 1550);
    fs::remove(dir.File("meas500.ini"));
    ASSERT_EQ(modules->AutoSetup(device.get(), 1), 1);
    EXPECT_EQ(modules->FAutoRange, TableRange(40));  // the [MEAS] probe
    ProbeEvents() = {{"1E9999", c.endKm, 0.2}};
    auto probe = Probe(c.endKm);
    EXPECT_EQ(modules->AutoSetup(probe.get(), 0), 0);
    EXPECT_EQ(modules->FAutoRange, c.range);
    EXPECT_EQ(modules->FAutoPulse, c.pulse);
    EXPECT_EQ(modules->FAutoAverages, c.averages);
    EXPECT_EQ(modules->FAutoStep, 0);
    EXPECT_DOUBLE_EQ(MeasLmax(), TableRange(c.range));
    // The probe was analysed with the set-up's thresholds.
    EXPECT_DOUBLE_EQ(probe->XKMParams->GetCT(), 0.25);
  }
}

// A model file that averages by time: the set-up's choice is still a number of averages.
TEST_F(AutoSetupTest, TheChosenAveragesStayACountWhenTheModelAveragesByTime) {
  std::ofstream(dir.File("model500.ini")) << "[Average]\r\nIniFlag=1\r\n";
  device->ModelFile = dir.File("model500.ini").c_str();
  ASSERT_EQ(modules->AutoSetup(device.get(), 1), 1);
  ProbeEvents() = {{"1E9999", 60, 0.2}};
  auto probe = Probe(60);
  ASSERT_EQ(modules->AutoSetup(probe.get(), 0), 0);
  ASSERT_EQ(modules->FAutoAverages, 8);
  TIni ini(dir.File("meas500.ini").c_str());
  ASSERT_EQ(ini.Load(), 0);
  EXPECT_EQ(ini.ReadInteger("MEAS", "flTime", -1), 0) << Meas();
  TArrayParameters table(500, dir.File("model500.ini").c_str());
  table.TimeFlag = 0;
  table.SelectAverages(8);
  EXPECT_EQ(ini.ReadInteger("MEAS", "AVR", -1), table.AVR[table.CurAVR]) << Meas();
  // The fallback and a series pass apply the same way.
  ASSERT_EQ(modules->AutoSetup(device.get(), 6), 0);
  ini.Load();
  EXPECT_EQ(ini.ReadInteger("MEAS", "flTime", -1), 0) << Meas();
}

TEST_F(AutoSetupTest, WithoutAnEndTheSecondProbeDecidesOrItsSectionIsUsedUnchanged) {
  struct Case {
    const char* name;
    std::vector<TProbeEvent> second;  // events of the second probe; none: no end
    bool multimode;
    double range, pulse;
    int averages;
  } cases[] = {
      {"end at 30 km", {{"1E9999", 30, 0.2}}, false, 160, 3000, 32},   // L/2 24
      {"end at 100 km", {{"1E9999", 100, 0.2}}, false, 160, 10000, 32}, // L/2 80
      {"end at 210 km", {{"1E9999", 210, 0.2}}, false, 160, 20000, 32}, // L/2 168
      {"multimode", {{"1E9999", 100, 0.2}}, true, 80, 1000, 32},
      {"no end", {}, false, TableRange(240), 10000, 32},                // [MEAS2]
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.multimode)
      UseUnit("MM/0.85/1.30", 850, 1300);
    else
      UseUnit("SM/1.31/1.55", 1310, 1550);
    ASSERT_EQ(modules->AutoSetup(device.get(), 1), 1);
    // The first probe sees no end event and the trace is still above the noise at 30 km.
    ProbeEvents() = {{"0F9999", 20, 0.2}};
    auto first = Probe(45);
    EXPECT_EQ(modules->AutoSetup(first.get(), 0), 1);
    EXPECT_EQ(modules->FAutoStep, 1);
    EXPECT_EQ(modules->FAutoRange, TableRange(120));  // [MEAS1]
    EXPECT_DOUBLE_EQ(MeasLmax(), TableRange(120));
    ProbeEvents() = c.second;
    auto second = Probe(c.second.empty() ? 45 : c.second[0].km);
    EXPECT_EQ(modules->AutoSetup(second.get(), 0), 0);
    EXPECT_EQ(modules->FAutoStep, 0);
    EXPECT_EQ(modules->FAutoRange, c.range);
    EXPECT_EQ(modules->FAutoPulse, c.pulse);
    EXPECT_EQ(modules->FAutoAverages, c.averages);
    EXPECT_TRUE(fs::exists(dir.File("auto1.sor")));
  }
}

TEST_F(AutoSetupTest, ASingleModeEndOfTypeOIsAcceptedOnlyWhenTheTraceReachesTheNoiseBefore30Km) {
  struct Case {
    double km;
    const char* code;
    double attenuation;
    int result;  // 0 decided, 1 second probe
  } cases[] = {
      {10, "1O9999", 0.2, 0},   // the noise comes at 10 km: accepted, range 20
      {40, "1O9999", 0.2, 1},   // still light at 30 km: a second probe
      {40, "1E9999", 0.8, 1},   // too much attenuation for a single-mode fibre
      {40, "1E9999", 0.2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.km << " " << c.code << " " << c.attenuation);
    ASSERT_EQ(modules->AutoSetup(device.get(), 1), 1);
    ProbeEvents() = {{c.code, c.km, c.attenuation}};
    auto probe = Probe(c.km);
    EXPECT_EQ(modules->AutoSetup(probe.get(), 0), c.result);
    if (c.result == 0) { EXPECT_EQ(modules->FAutoRange, c.km == 10 ? 20 : 80); }
  }
  // A multimode unit keeps an 'O' end.
  UseUnit("MM/0.85/1.30", 850, 1300);
  ASSERT_EQ(modules->AutoSetup(device.get(), 1), 1);
  ProbeEvents() = {{"1O9999", 40, 0.2}};
  auto probe = Probe(40);
  EXPECT_EQ(modules->AutoSetup(probe.get(), 0), 0);
}

TEST_F(AutoSetupTest, FallbackForgetAndSeriesReapply) {
  // Forget: a later series pass leaves the FMEAS file untouched.
  EXPECT_EQ(modules->AutoSetup(device.get(), 5), 0);
  EXPECT_EQ(modules->FAutoRange, -1);
  fs::remove(dir.File("meas500.ini"));
  modules->FAutoDevice = device.get();
  EXPECT_EQ(modules->AutoSetup(device.get(), 3), 0);
  EXPECT_FALSE(fs::exists(dir.File("meas500.ini")));
  // Fall back: fixed parameters written.
  EXPECT_EQ(modules->AutoSetup(static_cast<TSorData*>(nullptr), 6), 0);
  EXPECT_EQ(modules->FAutoRange, 5);
  EXPECT_EQ(modules->FAutoPulse, 90);
  EXPECT_EQ(modules->FAutoAverages, 1);
  EXPECT_EQ(modules->FAutoCikl, 9999);
  EXPECT_DOUBLE_EQ(MeasLmax(), TableRange(5));
  // A series pass re-applies the choice and marks the acquisition trace.
  fs::remove(dir.File("meas500.ini"));
  EXPECT_EQ(modules->AutoSetup(device.get(), 3), 0);
  EXPECT_DOUBLE_EQ(MeasLmax(), TableRange(5));
  EXPECT_NE(device->Trace->XKMParams->flags & (1u << 11), 0u);
  // Other modes do nothing.
  EXPECT_EQ(modules->AutoSetup(device.get(), 4), 0);
  // Without a recorded instrument a probe decides nothing.
  modules->FAutoDevice = nullptr;
  auto probe = Probe(10);
  ProbeEvents() = {{"1E9999", 10, 0.2}};
  EXPECT_EQ(modules->AutoSetup(probe.get(), 0), 0);
  EXPECT_EQ(AnalysisCalls, 0);
}

// The set-up goes by the program's own copy of the unit, the one whose module the main window
// selects for each wavelength, also when the measurement module's unit object says otherwise.
TEST_F(AutoSetupTest, TheParametersAreFilledForTheOwnUnitsCurrentModule) {
  auto probe = Probe(10, 300);
  const double actual = probe->GetLevelAtDistance(0.15, 1);
  const double base = 5 * std::log10(0.3) - 0.5;  // expected level without calibration
  // The module's object: on the other wavelength, with a calibration that would put the
  // probe 1 dB below its expected level; the own unit's puts it 2 dB above.
  TUnitOTDR moduleUnit("SM/1.31/1.55", 1310, 1550);
  device->ModuleUnit = &moduleUnit;
  for (int i = 0; i < 2; ++i) {
    moduleUnit.Modules[i].P1 = base - actual - 1.0;
    device->OwnUnit->Modules[i].P1 = base - actual + 2.0;
  }
  moduleUnit.CurModule = 0;
  device->OwnUnit->SelectModule("SM1.55");
  auto laser = [this] {
    TIni ini(dir.File("meas500.ini").c_str());
    const TIniSection* s = ini.Load() == 0 ? ini.FindSection("MEAS") : nullptr;
    const TIniKey* k = s ? s->FindKey("NumLaser") : nullptr;
    return k ? std::atoi(k->Value().c_str()) : -1;
  };
  // A series pass re-applies the choice for the selected wavelength.
  modules->FAutoDevice = device.get();
  modules->FAutoRange = 10;
  modules->FAutoPulse = 100;
  modules->FAutoAverages = 4;
  EXPECT_EQ(modules->AutoSetup(device.get(), 3), 0);
  EXPECT_EQ(laser(), 1);
  // A probe that found its end: the chosen parameters for that wavelength, too.
  device->OwnUnit->SelectModule("SM1.31");
  modules->AutoSetup(device.get(), 1);
  moduleUnit.CurModule = 1;
  ProbeEvents() = {{"1E9999", 10, 0.2}};
  EXPECT_EQ(modules->CheckSetupLevel(probe.get()), 1);  // the own unit's calibration
  EXPECT_EQ(modules->AutoSetup(probe.get(), 0), 0);
  EXPECT_EQ(laser(), 0);
}

TEST_F(AutoSetupTest, TheLevelCheckRejectsA300NsProbeFarBelowItsCalibration) {
  modules->AutoSetup(device.get(), 1);
  auto probe = Probe(10, 300);
  const double actual = probe->GetLevelAtDistance(0.15, 1);
  const double base = 5 * std::log10(0.3) - 0.5;  // expected level without calibration
  struct Case {
    double below;
    int result;
  } cases[] = {{1.0, 0}, {0.8, 1}, {-2.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.below);
    // Calibration of the 1550 nm module so that the probe lies `below` dB under the expected.
    device->OwnUnit->Modules[1].P1 = base - actual - c.below;
    modules->FAutoAverages = 4;
    EXPECT_EQ(modules->CheckSetupLevel(probe.get()), c.result);
    EXPECT_EQ(modules->FAutoAverages, c.result ? 4 : -5);
  }
  // Any other pulse is not tested.
  device->OwnUnit->Modules[1].P1 = 100;
  auto other = Probe(10, 100);
  EXPECT_EQ(modules->CheckSetupLevel(other.get()), 1);
  EXPECT_EQ(modules->CheckSetupLevel(nullptr), 1);
}

TEST_F(AutoSetupTest, ProbeTracesGoToATemporaryFolderWhenTheProgramFolderCannotBeWritten) {
  modules->programFolder = dir.File("missing/");
  EXPECT_NE(modules->ProbeFolder(), modules->programFolder);
  modules->programFolder = dir.Path().string() + "/";
  EXPECT_EQ(modules->ProbeFolder(), modules->programFolder);
  modules->AutoSetup(device.get(), 1);
  ProbeEvents() = {{"1E9999", 10, 0.2}};
  auto probe = Probe(10);
  modules->AutoSetup(probe.get(), 0);
  TSorData back;
  TSorFile in(dir.File("auto0.sor").c_str(), "rb");
  back.Read(in);
  EXPECT_EQ(in.error, 0);
  EXPECT_EQ(back.KeyEvents->events.Count(), 2);
}

class MainAutoSetupTest : public mainmeas_test::MainMeasFixture {};

// The program's analysis module finds the end of the scripted 5 km fibre in the probe: L is
// 8 km, so the range is 10 km with 4 averages and 30 ns pulses.
TEST_F(MainAutoSetupTest, AnAutomaticStartProbesTheFibreAndChoosesTheRangeForItsLength) {
  if (!fs::exists(fs::path(QV_BIN_DIR) / "automat.so")) GTEST_SKIP() << "no analysis module built";
  fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", Path("automat.so"));
  WriteFile("quorvex.ini", QuorvexIni() + "[modules]\r\nauto=automat.so\r\n");
  WriteFile("auto500.ini", "[MEAS]\r\nLmax=40\r\nPulse=300\r\nAVR=4\r\n[MEAS1]\r\nLmax=120\r\nPulse=3000\r\nAVR=16\r\n"
                           "[MEAS2]\r\nLmax=240\r\nPulse=10000\r\nAVR=32\r\n");
  WriteDeviceFile("SM/1.55", {"SM/1.55"}, "flAuto=1\r\n");
  measure.SetText("steps", "3:0,7:0,3:0,7:0");
  Open();
  ASSERT_NE(window->Parameters(), nullptr);
  ASSERT_EQ(window->Parameters()->flAuto, 1);
  Act("actMeasProxy1")->trigger();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(g_Modules->FAutoRange, 10);
  EXPECT_EQ(g_Modules->FAutoAverages, 4);
  EXPECT_EQ(g_Modules->FAutoPulse, 30);
  EXPECT_TRUE(fs::exists(Path("auto0.sor")));
  TIni ini(window->DeviceObject()->DevInfo->MeasFile);
  ASSERT_EQ(ini.Load(), 0);
  const TIniKey* lmax = ini.FindSection("MEAS") ? ini.FindSection("MEAS")->FindKey("Lmax") : nullptr;
  ASSERT_NE(lmax, nullptr);
  EXPECT_DOUBLE_EQ(std::atof(lmax->Value().c_str()), TableRange(10));
  EXPECT_EQ(window->TraceWindowCount(), 1);
  EXPECT_FALSE(window->Progress()->isVisible());
}
