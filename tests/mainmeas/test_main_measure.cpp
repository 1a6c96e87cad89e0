// The main window's measurement commands end to end against the scripted measurement module:
// connection, the enabling and proxy-button table, averaged and fast measurements, the
// switch from fast to averaged, stop and quick stop, and series over the wavelengths.
#include <QImage>
#include <QLabel>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "MainMeasFixture.h"
#include "core/sor/TSorBlockFixedParameters.h"
#include "core/sor/TSorBlockGeneralParameters.h"
#include "core/sor/TSorBlockXKMParameters.h"
#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "ui/TColor.h"
#include "view/TMarkersBox.h"
#include "view/TTrcBox.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"

using namespace mainmeas_test;
namespace fs = std::filesystem;

namespace {

// A SOR file read back; false when it cannot be read.
bool ReadSor(const std::string& path, TSorData& data) {
  if (!fs::exists(path)) return false;
  TSorFile file(path.c_str(), "rb");
  try {
    data.Read(file);
  } catch (...) {
    return false;
  }
  return file.error == 0;
}

}  // namespace

class MainMeasureTest : public MainMeasFixture {};

TEST_F(MainMeasureTest, WithoutAnInstrumentTheStartsAreDisabledAndThePanelButtonDoesNothing) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open(false);
  window->UpdateActions();
  EXPECT_FALSE(Act("actMeasAverStart")->isEnabled());
  EXPECT_FALSE(Act("actMeasFastStart")->isEnabled());
  EXPECT_FALSE(Act("actMeasProxy1")->isEnabled());
  EXPECT_FALSE(Act("actMeasStop")->isEnabled());
  const long before = measure.Get("initmeasure.calls");
  QAction start("actStart");
  start.setObjectName("actStart");
  start.setData(1015);
  window->MeasProxy(&start);
  Act("actMeasProxy1")->trigger();
  EXPECT_EQ(measure.Get("initmeasure.calls"), before);
  EXPECT_EQ(window->TraceWindowCount(), 0);
  window->UpdateDevicePanel(0);
  EXPECT_EQ(window->SText[1]->text(), "\nNo device");
  EXPECT_EQ(window->SText[8]->text(), "No device");
}

// A language chosen while an instrument is connected relabels the device panel at once.
TEST_F(MainMeasureTest, TheDevicePanelTakesANewLanguageAtOnce) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open();
  ASSERT_TRUE(window->SText[1]->text().startsWith("Wavelength, nm:")) << window->SText[1]->text().toStdString();
  WriteFile("test.lng", "[Texts]\n31001=Welle\n2012=nm2\n31002=Bereich\n");
  window->FPreferences.LanguageFile = "test";
  window->ApplyLanguage();
  EXPECT_TRUE(window->SText[1]->text().startsWith("Welle, nm2:")) << window->SText[1]->text().toStdString();
  EXPECT_TRUE(window->SText[2]->text().startsWith("Bereich, ")) << window->SText[2]->text().toStdString();
}

TEST_F(MainMeasureTest, AnAveragedMeasurementFillsANewWindowAndIsSavedWithTheFibresLength) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  measure.SetText("steps", "3:0,3:0");
  Open();
  window->UpdateActions();
  EXPECT_TRUE(Act("actMeasAverStart")->isEnabled());
  EXPECT_TRUE(Act("actMeasFastStart")->isEnabled());
  fs::remove(Path("meas.sor"));
  Act("actMeasProxy1")->trigger();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(measure.Get("initmeasure.averaged"), 1);
  ASSERT_EQ(window->TraceWindowCount(), 1);
  TfrmChild* child = window->MeasWindow();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->windowTitle(), "meas01.sor");
  TSorData saved;
  ASSERT_TRUE(ReadSor(Path("meas.sor"), saved));
  // The scripted fibre ends at 5 km; the trace reaches beyond it.
  EXPECT_GT(saved.DataPts->TNDP, 100);
  EXPECT_GT(saved.GetEndDistance(), 5.0);
  // Slope of the fibre between 1 and 4 km: 0.2 dB/km.
  const double slope = (saved.GetLevelAtDistance(1.0, 1) - saved.GetLevelAtDistance(4.0, 1)) / 3.0;
  EXPECT_NEAR(slope, 0.2, 0.05);
  // The next measurement takes the next name and a window of its own.
  measure.SetText("steps", "3:0");
  Act("actMeasProxy1")->trigger();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(window->TraceWindowCount(), 2);
  EXPECT_EQ(window->MeasWindow()->windowTitle(), "meas02.sor");
}

TEST_F(MainMeasureTest, ProxyButtonsFollowTheStateTableAndEnterSwitchesAFastMeasurementToAveraged) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open();
  window->UpdateActions();
  // Idle: proxy 1 is the averaged start without a shortcut, proxy 2 the fast one on Enter.
  EXPECT_EQ(Act("actMeasProxy1")->text(), Act("actMeasAverStart")->text());
  EXPECT_EQ(Act("actMeasProxy2")->text(), Act("actMeasFastStart")->text());
  EXPECT_TRUE(Act("actMeasAverStart")->shortcut().isEmpty());
  EXPECT_EQ(Act("actMeasFastStart")->shortcut(), QKeySequence(Qt::Key_Return));
  // The proxies show the same command without its key: Enter has one action to run.
  EXPECT_TRUE(Act("actMeasProxy2")->shortcut().isEmpty());
  EXPECT_FALSE(window->FStatusImage->isVisible());

  // Three displays of live data, then the run waits at its fourth step.
  measure.SetText("steps", "3:0,3:0,3:0");
  measure.Set("data.live", 1);
  const long calls = measure.Get("step.calls");
  measure.Set("step.release", calls + 3);
  measure.Set("step.hold", 1);
  PressEnter();  // fast
  ASSERT_TRUE(ServeUntil([&] { return window->Measuring.load() == 1; }));
  ASSERT_TRUE(ServeUntil([&] { return measure.Get("step.calls") >= calls + 4; }));
  THandOver::ServeFor(std::chrono::milliseconds(100));
  // The look of the main window while the live measurement runs: the status bar shows its
  // picture beside the progress bar.
  window->UpdateActions();
  const QImage shot = window->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(Path("mainmeas_live.png"))));
  ASSERT_TRUE(window->FStatusImage->isVisible());
  const QRect picture(window->FStatusImage->mapTo(window.get(), QPoint(0, 0)), window->FStatusImage->size());
  ASSERT_TRUE(shot.rect().contains(picture));
  EXPECT_EQ(shot.pixel(picture.center()) & 0xFFFFFF, kStatusPictureColor);
  {
    // The live trace is drawn in its window.
    TfrmChild* live = window->MeasWindow();
    ASSERT_NE(live, nullptr);
    const QImage& plot = live->TrcBox->MarkersBox->Image();
    int traceColumns = 0;
    for (int x = 0; x < plot.width(); ++x)
      for (int y = 0; y < plot.height(); ++y)
        if (ColorFromRgb(plot.pixel(x, y)) == live->Traces->GetTrace(0)->Color) {
          ++traceColumns;
          break;
        }
    EXPECT_GT(traceColumns, plot.width() / 4);
  }
  measure.Set("step.endless", 1);
  measure.Set("step.hold", 0);
  measure.Set("step.release", 1000000);
  EXPECT_EQ(measure.Get("initmeasure.averaged"), 0);
  window->UpdateActions();
  EXPECT_EQ(Act("actMeasProxy1")->text(), Act("actMeasAverStart")->text());
  EXPECT_EQ(Act("actMeasProxy2")->text(), Act("actMeasStop")->text());
  EXPECT_EQ(Act("actMeasAverStart")->shortcut(), QKeySequence(Qt::Key_Return));
  EXPECT_TRUE(Act("actMeasFastStart")->shortcut().isEmpty());
  EXPECT_TRUE(Act("actMeasAverStart")->isEnabled());
  EXPECT_FALSE(Act("actMeasFastStart")->isEnabled());
  EXPECT_TRUE(Act("actMeasStop")->isEnabled());
  TfrmChild* fastWindow = window->MeasWindow();
  ASSERT_NE(fastWindow, nullptr);


  // Enter (now the averaged start) quick-stops the fast run and continues averaged in the
  // same window.
  PressEnter();
  ASSERT_TRUE(ServeUntil([&] { return window->Measuring.load() == 1; }));
  EXPECT_EQ(measure.Get("initmeasure.averaged"), 1);
  EXPECT_EQ(window->MeasWindow(), fastWindow);
  EXPECT_EQ(window->TraceWindowCount(), 1);
  EXPECT_EQ(fastWindow->Traces->GetCount(), 1);
  window->UpdateActions();
  EXPECT_EQ(Act("actMeasProxy1")->text(), Act("actMeasStop")->text());
  EXPECT_EQ(Act("actMeasProxy2")->text(), Act("actMeasFastStart")->text());
  EXPECT_FALSE(Act("actMeasAverStart")->isEnabled());

  // Proxy 1 now stops.
  Act("actMeasProxy1")->trigger();
  ASSERT_TRUE(WaitIdle());
  window->UpdateActions();
  EXPECT_FALSE(Act("actMeasStop")->isEnabled());
  EXPECT_EQ(Act("actMeasProxy1")->text(), Act("actMeasAverStart")->text());
}

TEST_F(MainMeasureTest, AQuickStopEndsThePassWithoutSavingAndStartsNoFurtherPass) {
  TUnitOTDR unit("SM/1.31/1.55", 1310, 1550);
  measure.SetText("unit.id", "SM/1.31/1.55");
  measure.Set("unit.wl1", 1310);
  measure.Set("unit.wl2", 1550);
  WriteDeviceFile("SM/1.31/1.55", {unit.GetModuleName(0).c_str(), unit.GetModuleName(1).c_str()});
  Open();
  measure.Set("step.endless", 1);
  fs::remove(Path("meas.sor"));
  const long before = measure.Get("initmeasure.calls");
  Act("actMeasProxy1")->trigger();
  ASSERT_TRUE(ServeUntil([&] { return window->Measuring.load() == 1; }));
  window->MeasStopQuick();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(measure.Get("initmeasure.calls"), before + 1);  // no second wavelength
  EXPECT_EQ(window->FSeriesIndex, 0);
  EXPECT_FALSE(fs::exists(Path("meas.sor")));
  // A quick stop while idle does nothing.
  window->MeasStopQuick();
  EXPECT_EQ(window->Measuring.load(), 0);
}

TEST_F(MainMeasureTest, OneStartMeasuresEveryWavelengthIntoOneWindowNamedAfterTheWavelengths) {
  TUnitOTDR unit("SM/1.31/1.55", 1310, 1550);
  measure.SetText("unit.id", "SM/1.31/1.55");
  measure.Set("unit.wl1", 1310);
  measure.Set("unit.wl2", 1550);
  const std::string a = unit.GetModuleName(0).c_str(), b = unit.GetModuleName(1).c_str();
  WriteDeviceFile("SM/1.31/1.55", {a, b, a});
  measure.SetText("steps", "3:0,7:0,3:0,7:0,3:0,7:0");
  Open();
  const long before = measure.Get("initmeasure.calls");
  Act("actMeasProxy1")->trigger();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(measure.Get("initmeasure.calls"), before + 3);
  ASSERT_EQ(window->TraceWindowCount(), 1);
  TfrmChild* child = window->MeasWindow();
  ASSERT_EQ(child->Traces->GetCount(), 3);
  EXPECT_EQ(window->FSeriesIndex, 0);
  EXPECT_EQ(window->FSeriesStop, 0);
  for (int i = 0; i < 3; ++i) {
    TTrc* trc = child->Traces->GetTrace(i);
    const std::string name = trc->FileName.c_str();
    // The scripted module measures every wavelength at 1550 nm: equal names are numbered.
    const std::string base = "meas01_" + std::to_string(trc->Data->GenParams->NW);
    EXPECT_EQ(name.substr(0, base.size()), base) << name;
    EXPECT_GT(trc->Data->DataPts->TNDP, 100) << i;
  }
  // Wavelength 1 is selected again for the next start.
  ASSERT_NE(window->DeviceObject()->ModuleUnit, nullptr);
  EXPECT_EQ(std::string(window->DeviceObject()->ModuleUnit->GetCurrentModuleName().c_str()), a);
}

TEST_F(MainMeasureTest, AStopDuringTheSecondPassEndsTheSeriesAfterItAndSelectsWavelengthOne) {
  TUnitOTDR unit("SM/1.31/1.55", 1310, 1550);
  measure.SetText("unit.id", "SM/1.31/1.55");
  measure.Set("unit.wl1", 1310);
  measure.Set("unit.wl2", 1550);
  const std::string a = unit.GetModuleName(0).c_str(), b = unit.GetModuleName(1).c_str();
  WriteDeviceFile("SM/1.31/1.55", {a, b, a});
  Open();
  // Pass 1: data, then the end; pass 2 waits at its first step, then runs until stopped.
  measure.SetText("steps", "3:0,7:0");
  measure.Set("step.release", measure.Get("step.calls") + 2);
  measure.Set("step.hold", 1);
  const long calls = measure.Get("step.calls");
  const long before = measure.Get("initmeasure.calls");
  Act("actMeasProxy1")->trigger();
  ASSERT_TRUE(ServeUntil([&] { return measure.Get("step.calls") >= calls + 3 && window->FSeriesIndex == 1; }));
  measure.Set("step.endless", 1);
  measure.Set("step.hold", 0);
  measure.Set("step.release", 1000000);
  window->MeasStop();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(measure.Get("initmeasure.calls"), before + 2);
  EXPECT_EQ(window->MeasWindow()->Traces->GetCount(), 2);
  EXPECT_EQ(window->FSeriesIndex, 0);
  EXPECT_EQ(window->FSeriesStop, 0);
  EXPECT_EQ(std::string(window->DeviceObject()->ModuleUnit->GetCurrentModuleName().c_str()), a);
}

// Each pass of a series is finished with the thresholds of its own wavelength: the program's
// copy of the unit follows the device file's wavelengths, and so do the measurement module's
// unit and the parameter file the module reads. The unit measures at 1310 and 1550 nm; the
// device file lists some of its wavelengths.
struct WavelengthCase {
  std::vector<std::string> lasers;  // the device file's wavelengths, in order
  const char* modules;              // the unit's module measured at each pass
};
void PrintTo(const WavelengthCase& c, std::ostream* out) {
  for (size_t i = 0; i < c.lasers.size(); ++i) *out << (i ? "," : "") << c.lasers[i];
}

class MainMeasureWavelengthTest : public MainMeasFixture, public ::testing::WithParamInterface<WavelengthCase> {};

TEST_P(MainMeasureWavelengthTest, EachPassTakesTheThresholdsOfItsOwnWavelength) {
  const WavelengthCase& c = GetParam();
  // Four different values per section show a mix-up of any threshold.
  struct Thresholds {
    int32_t lt, rt, et, ct;
  };
  const std::map<std::string, Thresholds> expected = {{"SM1.31", {110, 41000, 1100, 210}},
                                                      {"SM1.55", {330, 63000, 3300, 430}}};
  WriteFile("ThresH.ini",
            "[SM1.31]\r\nTHLoss=0.11\r\nTHRef=-41\r\nTHEnd=1.1\r\ndBkm=0.21\r\n"
            "[SM1.55]\r\nTHLoss=0.33\r\nTHRef=-63\r\nTHEnd=3.3\r\ndBkm=0.43\r\n");
  measure.SetText("unit.id", "SM/1.31/1.55");
  measure.Set("unit.wl1", 1310);
  measure.Set("unit.wl2", 1550);
  WriteDeviceFile("SM/1.31/1.55", c.lasers);
  std::string steps;
  for (size_t i = 0; i < c.lasers.size(); ++i) steps += std::string(i ? "," : "") + "3:0,7:0";
  measure.SetText("steps", steps);
  Open();
  measure.SetText("initmeasure.modules", "");
  measure.SetText("initmeasure.lasers", "");
  Act("actMeasProxy1")->trigger();
  ASSERT_TRUE(WaitIdle());
  TfrmChild* child = window->MeasWindow();
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->Traces->GetCount(), static_cast<int>(c.lasers.size()));
  for (size_t i = 0; i < c.lasers.size(); ++i) {
    SCOPED_TRACE(c.lasers[i]);
    const Thresholds& want = expected.at(c.lasers[i]);
    const TSorData& data = *child->Traces->GetTrace(static_cast<int>(i))->Data;
    EXPECT_EQ(data.FxdParams->LT, want.lt);
    EXPECT_EQ(data.FxdParams->RT, want.rt);
    EXPECT_EQ(data.FxdParams->ET, want.et);
    EXPECT_EQ(data.XKMParams->CT, want.ct);
  }
  // The module measured each pass at that wavelength, whether it goes by its unit or by the
  // parameter file.
  EXPECT_EQ(measure.Text("initmeasure.modules"), c.modules);
  EXPECT_EQ(measure.Text("initmeasure.lasers"), c.modules);
  // After the series both units are on the device file's first wavelength again.
  const TOTDR* device = window->DeviceObject();
  EXPECT_EQ(std::string(device->OwnUnit->GetCurrentModuleName().c_str()), c.lasers[0]);
  EXPECT_EQ(std::string(device->ModuleUnit->GetCurrentModuleName().c_str()), c.lasers[0]);
}

INSTANTIATE_TEST_SUITE_P(Series, MainMeasureWavelengthTest,
                         ::testing::Values(WavelengthCase{{"SM1.31", "SM1.55"}, "0,1"},
                                           WavelengthCase{{"SM1.55"}, "1"},  // the unit's second only
                                           WavelengthCase{{"SM1.55", "SM1.31"}, "1,0"}));

TEST_F(MainMeasureTest, TheDevicePanelListsEachWavelengthAndEndsOnAnUnreadableDeviceFile) {
  TUnitOTDR unit("SM/1.31/1.55", 1310, 1550);
  measure.SetText("unit.id", "SM/1.31/1.55");
  measure.Set("unit.wl1", 1310);
  measure.Set("unit.wl2", 1550);
  WriteDeviceFile("SM/1.31/1.55", {unit.GetModuleName(0).c_str(), unit.GetModuleName(1).c_str()});
  Open();
  window->UpdateDevicePanel(0);
  EXPECT_TRUE(window->SText[1]->text().endsWith("1310 1550")) << window->SText[1]->text().toStdString();
  EXPECT_EQ(window->SText[8]->text(), "Manual measurement");
  EXPECT_EQ(window->DeviceObject()->ModuleUnit->CurModule, 0);  // wavelength 1 again
  // An automatic device file shows "Auto" instead of the values.
  WriteDeviceFile("SM/1.31/1.55", {unit.GetModuleName(0).c_str(), unit.GetModuleName(1).c_str()}, "flAuto=1\r\n");
  window->UpdateDevicePanel(0);
  EXPECT_EQ(window->SText[8]->text(), "Auto measurement");
  EXPECT_TRUE(window->SText[4]->text().endsWith("Auto"));
  // A device file that cannot be read ends the walk at once.
  fs::remove(Path("device500.ini"));
  fs::create_directory(Path("device500.ini"));
  window->UpdateDevicePanel(0);
  EXPECT_EQ(window->SText[1]->text().count(' '), 1) << window->SText[1]->text().toStdString();
}

TEST(MeasName, OnlyAFormatWithOneIntegerConversionIsUsed) {
  struct Case {
    const char* format;
    int counter;
    const char* name;
  } cases[] = {
      {"meas%02d.sor", 1, "meas01.sor"},
      {"trace_%d.sor", 12, "trace_12.sor"},
      {"100%% %03i.sor", 7, "100% 007.sor"},
      {"meas.sor", 3, "meas03.sor"},          // no conversion
      {"%d_%d.sor", 3, "meas03.sor"},          // two
      {"%s.sor", 3, "meas03.sor"},             // not an integer
      {"%n.sor", 3, "meas03.sor"},             // writes to memory
      {"%08.3f.sor", 3, "meas03.sor"},         // not an integer
      {"", 4, "meas04.sor"},
  };
  for (const Case& c : cases) EXPECT_EQ(TfrmMain::MeasName(c.format, c.counter), c.name) << c.format;
}

TEST_F(MainMeasureTest, ClosingTheProgramDuringAMeasurementEndsItFirst) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open();
  measure.Set("step.endless", 1);
  Act("actMeasProxy2")->trigger();
  ASSERT_TRUE(ServeUntil([&] { return window->Measuring.load() == 1; }));
  window.reset();  // the close quick-stops the pass and frees the instrument
  EXPECT_EQ(measure.Get("step.in") == 5 || measure.Get("step.in") == 6, true);
}

TEST_F(MainMeasureTest, TheTransmitFaultCommandShowsTheInstrumentsErrorCount) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  measure.Set("svc11", 7);
  for (const bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "no instrument");
    Open(connected);
    TfrmChild* child = window->NewTraceWindow("a.sor");
    ASSERT_NE(child, nullptr);
    prompter.requests.clear();
    QAction find("actModeER");
    find.setData(423);
    child->ExecuteCommand(&find);
    ASSERT_EQ(prompter.requests.size(), 1u);
    EXPECT_EQ(prompter.requests[0].text, connected ? "       7" : "       0");
    EXPECT_EQ(prompter.requests[0].caption, "Find transmit fault");
    window.reset();
  }
}
