// The live-fibre power monitor: each reading on the window thread (the warning window, the
// fibre-free flag, the value fields), and the thread against the scripted module: it only
// sleeps while a measurement runs, reads at once when the measurement ends, ends when the
// power service stops answering, and stores a calibrated zero level.
#include <gtest/gtest.h>

#include <QEvent>

#include "MeasureFixture.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/measure/sd_PowerM.h"
#include "instrument/measure/sd_PowerMeasThread.h"

using namespace measure_test;

namespace {
// Counts the window's show events.
struct TShowCounter : QObject {
  int shows = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) ++shows;
    return false;
  }
};
}  // namespace

// Readings handed to the window thread, without a thread: rows of one unit each.
class PowerReading : public otdr_test::OtdrFolder {
public:
  void SetUp() override {
    OtdrFolder::SetUp();
    otdr = std::make_unique<TOTDR>(Folder(), modules.get());
    otdr->OwnUnit->ALV = -40;
    otdr->OwnUnit->kPW = 10;
    otdr->OwnUnit->TW = 0;
    host.device = otdr.get();
    host.folder = Folder();
  }
  // The instrument object goes before the module manager it was given.
  void TearDown() override {
    otdr.reset();
    OtdrFolder::TearDown();
  }
  std::unique_ptr<TPowerMeasure> Monitor() { return std::make_unique<TPowerMeasure>(window, host); }
  void Show(TPowerMeasure& pm, int32_t reading, int32_t index) {
    pm.Reading = reading;
    pm.Index = index;
    pm.ShowReading();
  }
  std::unique_ptr<TOTDR> otdr;
  TTestHost host;
  TfrmPowerMeas window;
};

TEST_F(PowerReading, SingleDisplayRows) {
  struct Row {
    const char* name;
    int tw;
    double k;
    int fibreFree;
    int32_t reading;
    int fibreFreeAfter;
    bool visible;
    const char* text;
  } rows[] = {
      {"at the alarm level: no light", 0, 0, 1, -40000, 1, false, "-40.0"},
      {"just above: light", 0, 0, 1, -39999, 0, true, "-40.0"},
      {"light gone", 0, 0, 0, -45000, 1, false, "-45.0"},
      {"corrected by K", 1, 0.5, 1, -20000, 0, true, "-19.5"},
      {"over the range", 1, 0.5, 1, 10000, 0, true, ">10.5"},
      {"just under the range mark", 1, 0.5, 1, 9899, 0, true, "10.4"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    otdr->OwnUnit->TW = static_cast<int16_t>(r.tw);
    otdr->OwnUnit->PhD[0].K = r.k;
    auto pm = Monitor();
    EXPECT_EQ(window.TwoWavelengths, 0);  // one entry or none: the single display
    window.hide();
    if (r.fibreFree == 0) window.show();
    window.stxtPowerSM->clear();
    host.FibreFree = r.fibreFree;
    Show(*pm, r.reading, 0);
    EXPECT_EQ(host.FibreFree, r.fibreFreeAfter);
    EXPECT_EQ(window.isVisible(), r.visible);
    EXPECT_EQ(window.stxtPowerSM->text(), r.text);
    if (r.visible) {
      EXPECT_TRUE(window.lblMeasStop1->isVisible());
    }
  }
}

TEST_F(PowerReading, AReadingOfZeroChangesNothing) {
  auto pm = Monitor();
  window.stxtPowerSM->setText("old");
  for (int flag : {0, 1}) {
    host.FibreFree = flag;
    Show(*pm, 0, 0);
    EXPECT_EQ(host.FibreFree, flag);
    EXPECT_EQ(window.stxtPowerSM->text(), "old");
  }
}

TEST_F(PowerReading, TwoReadingsWithLightShowTheWindowOnce) {
  auto pm = Monitor();
  TShowCounter counter;
  window.installEventFilter(&counter);
  Show(*pm, -10000, 0);
  EXPECT_EQ(host.FibreFree, 0);
  Show(*pm, -9000, 0);
  EXPECT_EQ(counter.shows, 1);
  EXPECT_EQ(host.FibreFree, 0);
  window.removeEventFilter(&counter);
}

TEST_F(PowerReading, TwoWavelengthsAndLinearLevel) {
  otdr->OwnUnit->TW = 2;
  otdr->OwnUnit->PhD[0] = {1310, 0.3};
  otdr->OwnUnit->PhD[1] = {1550, -0.2};
  auto pm = Monitor();
  EXPECT_EQ(window.TwoWavelengths, 1);
  EXPECT_EQ(window.lblWL0->text(), "1310nm");
  EXPECT_EQ(window.lblWL1->text(), "1550nm");
  Show(*pm, -50000, 0);
  Show(*pm, -50000, 1);
  EXPECT_EQ(window.stxtPowerMM0->text(), "-49.7");
  EXPECT_EQ(window.stxtPowerMM1->text(), "-50.2");
  EXPECT_EQ(host.FibreFree, 1);
  Show(*pm, 123456, -1);  // linear: uncorrected, the flag untouched
  EXPECT_EQ(window.stxtPowerLin->text(), "123.5");
  EXPECT_EQ(host.FibreFree, 1);
}

TEST_F(PowerReading, ZeroLevelFromThresholdsWhenTheModuleHasAUnit) {
  TUnitOTDR moduleUnit("SM/1.55", 1550);
  moduleUnit.oPW = 5;
  otdr->ModuleUnit = &moduleUnit;
  otdr->OwnUnit->OMSN = "77";
  WriteFile("ThresH.ini", "[Power]\r\noPW_77=-123.9\r\n");
  auto pm = Monitor();
  EXPECT_EQ(pm->ZeroKey, "oPW_77");
  EXPECT_EQ(moduleUnit.oPW, -123);
  WriteFile("ThresH.ini", "[Power]\r\nother=1\r\n");
  auto kept = Monitor();
  EXPECT_EQ(moduleUnit.oPW, -123);  // no key: the present level stays
  otdr->ModuleUnit = nullptr;
}

// The monitor thread against the scripted module.
class PowerMonitor : public MeasureFixture {
public:
  TfrmPowerMeas window;
};

TEST_F(PowerMonitor, SleepsWhileMeasuringAndReadsAtOnceAfterwards) {
  measure.Set("svc14", 1);
  measure.Set("svc14.value", -20000);
  otdr->OwnUnit->ALV = -40;
  host->Measuring = 1;
  TPowerMeasure* pm = StartPowerMeasure(window, *host);
  ASSERT_NE(pm, nullptr);
  const long probes = measure.Get("svc14.calls");  // the start's own question
  THandOver::ServeFor(std::chrono::milliseconds(300));
  EXPECT_EQ(measure.Get("svc14.calls"), probes);
  EXPECT_TRUE(window.stxtPowerSM->text().isEmpty());
  host->Measuring = 0;
  EXPECT_TRUE(ServeUntil([&] { return !window.stxtPowerSM->text().isEmpty(); }));
  EXPECT_EQ(window.stxtPowerSM->text(), "-20.0");
  EXPECT_EQ(host->FibreFree, 0);  // light on the fibre
  EXPECT_TRUE(window.isVisible());
  StopPowerMeasure(pm);
  EXPECT_EQ(pm, nullptr);
}

TEST_F(PowerMonitor, EndsWhenThePowerServiceStopsAnswering) {
  measure.Set("svc14", 1);
  measure.Set("svc14.value", -60000);
  TPowerMeasure* pm = StartPowerMeasure(window, *host);
  ASSERT_NE(pm, nullptr);
  ASSERT_TRUE(ServeUntil([&] { return measure.Get("svc14.calls") > 3; }));
  measure.Set("svc14", 0);
  EXPECT_TRUE(THandOver::ServeWait(pm, std::chrono::seconds(20)));
  EXPECT_TRUE(pm->Ended());
  StopPowerMeasure(pm);
  // Without an answer no monitor starts.
  EXPECT_EQ(StartPowerMeasure(window, *host), nullptr);
}

TEST_F(PowerMonitor, CalibrationStoresTheZeroLevel) {
  WriteFile("ThresH.ini", "[SM1550]\r\nTHLoss=0.2\r\n");
  measure.Set("svc14", 1);
  measure.Set("svc14.value", 1234567);
  TPowerMeasure* pm = StartPowerMeasure(window, *host);
  ASSERT_NE(pm, nullptr);
  window.show();  // the indicator page, not the linear display
  window.btnZeroLevelClick();
  EXPECT_TRUE(window.panSubFormCalibration->isVisibleTo(&window));
  window.btnDoCalibrZeroClick();
  ASSERT_TRUE(ServeUntil([&] { return window.CalibrationRequest == 0; }));
  StopPowerMeasure(pm);
  ASSERT_NE(otdr->ModuleUnit, nullptr);
  EXPECT_EQ(otdr->ModuleUnit->oPW, 1234);
  const std::string key = "oPW_" + std::string(otdr->OwnUnit->OMSN.c_str());
  EXPECT_EQ(otdr_test::ReadText(Path("ThresH.ini")), "[SM1550]\r\nTHLoss=0.2\r\n\r\n[Power]\r\n" + key + "=1234\r\n\r\n");
  // Back on the indicator page, out of linear mode.
  EXPECT_FALSE(window.panSubFormCalibration->isVisibleTo(&window));
  EXPECT_EQ(window.LinearMode, 0);
}

// The monitor's readings and a set-up window's estimates (services 8 and 15, window thread)
// never run in the module at the same time: the instrument object's lock keeps them apart.
TEST_F(PowerMonitor, ReadingsNeverOverlapEstimates) {
  measure.Set("svc14", 1);
  measure.Set("svc14.value", -60000);
  measure.Set("svc8", 1);
  measure.Set("svc15", 1);
  measure.Set("svc.sleepus", 200);
  TPowerMeasure* pm = StartPowerMeasure(window, *host);
  ASSERT_NE(pm, nullptr);
  ASSERT_TRUE(ServeUntil([&] { return measure.Get("svc14.calls") > 2; }));
  const long before = measure.Get("svc14.calls");
  for (int i = 0; i < 200; ++i) {
    int value = 60;
    EXPECT_EQ(otdr->ServiceFunction(i % 2 ? 8 : 15, &value, nullptr), 1);
    THandOver::ServeFor(std::chrono::milliseconds(1));  // the monitor's readings go on meanwhile
  }
  EXPECT_GT(measure.Get("svc14.calls"), before);  // both ran in this time
  EXPECT_EQ(measure.Get("overlap"), 0);
  StopPowerMeasure(pm);
}
