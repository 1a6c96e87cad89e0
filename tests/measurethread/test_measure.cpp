// The measurement thread against the scripted measurement module and a real trace window:
// the view requests of a pass, the displays, the end of a pass in its variants (stop, quick
// stop, step error, probe passes of the automatic set-up and their fallback), a series of
// runs, the stop commands while the thread waits in a hand-over or the module keeps
// throwing, and the end of an unattended run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <QTimer>
#include <QThread>

#include <filesystem>

#include "MeasureFixture.h"
#include "core/sor/TSorFile.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "ui/TPrompter.h"

using namespace measure_test;

class Measure : public MeasureFixture {};

namespace {
bool Exists(const std::string& path) { return std::filesystem::exists(path); }
}  // namespace

TEST_F(Measure, NormalPassShowsDataAndFinishesThePass) {
  // Thresholds of the instrument's current optical module.
  const TString section = otdr->OwnUnit->GetCurrentModuleName();
  WriteFile("ThresH.ini", "[" + std::string(section.c_str()) +
                              "]\r\nTHLoss=0.3\r\nTHRef=-55\r\nTHEnd=5\r\ndBkm=0.35\r\n");
  measure.SetText("steps", "3:0,3:0,3:0,7:0");
  measure.Set("data.live", 1);
  measure.Set("data.target", 4000);
  measure.Set("data.nav", 2000);
  TMeasure* run = Start(0, false, 1);
  ASSERT_TRUE(Finish(run));

  // The first step asks for the whole trace, every later one for the window's view.
  EXPECT_EQ(measure.Text("step.modes"), "2,3,3,3");
  EXPECT_EQ(measure.Get("step.in"), 3);
  EXPECT_EQ(run->PassCount, 1);
  EXPECT_EQ(run->Displays, 3);
  EXPECT_EQ(ident.Text("led"), "10");
  // The window trace is the instrument's data, drawn, and the view covers it.
  EXPECT_EQ(Entry(0).DataPts->TNDP, otdr->Trace->DataPts->TNDP);
  EXPECT_GT(Entry(0).DataPts->TNDP, 1000);
  EXPECT_EQ(window->Traces->GetTrace(0)->Hidden, 0);
  // The request of the later steps: the plot's visible X range in two-way nanoseconds.
  const double left = 0.2 * otdr->Trace->DistanceToTime(window->TrcBox->GetXBorderMin() * 0.0001);
  const double right = 0.2 * otdr->Trace->DistanceToTime(window->TrcBox->GetXBorderMax() * 0.0001);
  EXPECT_NEAR(measure.Get("view.start") / 1000.0, left, 0.002);
  EXPECT_NEAR(measure.Get("view.end") / 1000.0, right, 0.002);
  EXPECT_GT(right, 40000.0);  // 5 km and more: some 50 us of two-way time
  // Status bar: an averaged run towards a target count; hidden again at the end.
  EXPECT_EQ(host->bar.Max, 4000);
  EXPECT_EQ(host->bar.clrForeground, TColor(0x800000));
  EXPECT_EQ(host->bar.Position, 2000);  // NAV / NASF
  EXPECT_FALSE(host->bar.isVisible());
  EXPECT_FALSE(host->picture.isVisible());
  // End of the pass: thresholds, analysis (find events), files, power monitor, series, beeps.
  EXPECT_EQ(Entry(0).FxdParams->LT, 300);
  EXPECT_EQ(Entry(0).FxdParams->RT, 55000);
  EXPECT_EQ(Entry(0).FxdParams->ET, 5000);
  EXPECT_EQ(Entry(0).XKMParams->CT, 350);
  EXPECT_EQ(AutoCodes(), std::vector<int>{2});
  EXPECT_EQ(Entry(0).live.state, 0);
  EXPECT_EQ(host->calls, (std::vector<std::string>{"StartPowerMeter", "NextSeries", "Beep 0", "Beep 0", "Beep 2000"}));
  EXPECT_EQ(host->Measuring, 0);
  EXPECT_TRUE(window->MeasureDone);
  // "meas.sor" reads back through the trace library; "damp.txt" holds the dump.
  ASSERT_TRUE(Exists(Path("meas.sor")));
  TSorData back;
  {
    TSorFile file(Path("meas.sor").c_str(), "rb");
    back.Read(file);
    EXPECT_EQ(file.error, 0);
  }
  EXPECT_EQ(back.DataPts->TNDP, Entry(0).DataPts->TNDP);
  EXPECT_EQ(back.FxdParams->LT, 300);
  EXPECT_FALSE(otdr_test::ReadText(Path("damp.txt")).empty());
}

// The request of a step follows the user's zoom between the steps.
TEST_F(Measure, TheViewRequestFollowsTheZoomBetweenSteps) {
  measure.SetText("steps", "3:0,3:0,3:0,7:0");
  measure.Set("step.hold", 1);
  measure.Set("step.release", 1);
  TMeasure* run = Start();
  // Step 2 waits in the module: its request is made; the user zooms before step 3.
  ASSERT_TRUE(ServeUntil([&] { return measure.Get("step.calls") >= 2; }));
  window->TrcBox->SetXBorderMin(10000);  // 1 km
  window->TrcBox->SetXBorderMax(20000);  // 2 km
  measure.Set("step.release", 100);
  ASSERT_TRUE(Finish(run));
  EXPECT_NEAR(measure.Get("view.start") / 1000.0, 0.2 * otdr->Trace->DistanceToTime(1.0), 0.002);
  EXPECT_NEAR(measure.Get("view.end") / 1000.0, 0.2 * otdr->Trace->DistanceToTime(2.0), 0.002);
}

// New data without averages or without points is not shown and is no display.
TEST_F(Measure, NewDataWithoutAveragesOrPointsShowsNothing) {
  struct Row {
    const char* name;
    long nav, km;
  } rows[] = {{"NAV 0", 0, 5}, {"no points", 1000, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    measure.SetText("steps", "3:0,3:0,7:0");
    measure.SetText("step.modes", "");
    measure.Set("data.nav", row.nav);
    measure.Set("data.km", row.km);
    host->calls.clear();
    TMeasure* run = Start();
    ASSERT_TRUE(Finish(run));
    EXPECT_EQ(run->Displays, 0);
    EXPECT_EQ(measure.Text("step.modes"), "2,2,2");
    EXPECT_EQ(Entry(0).DataPts->TNDP, 0);
    EXPECT_TRUE(host->Called("StartPowerMeter"));  // the pass still ends normally
  }
}

// Stop: the module is handed 5 and the pass ends with the full end-of-pass processing.
// Quick stop: handed 6; thresholds and version only, nothing else.
TEST_F(Measure, StopAndQuickStop) {
  struct Row {
    uint8_t request;
    int handed;
    bool full;
  } rows[] = {{1, 5, true}, {3, 6, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    std::filesystem::remove(Path("meas.sor"));
    std::filesystem::remove(Path("damp.txt"));
    AutoCodes().clear();
    host->calls.clear();
    ident.SetText("led", "");
    thresholds->THLoss = 0.25;
    Entry(0).FxdParams->LT = 0;
    measure.SetText("steps", "7:0");
    otdr->StopRequest = row.request;
    TMeasure* run = Start();
    ASSERT_TRUE(Finish(run));
    EXPECT_EQ(measure.Get("step.in"), row.handed);
    EXPECT_EQ(run->LastState, row.handed);
    EXPECT_EQ(otdr->StopRequest, 0);
    EXPECT_EQ(Entry(0).FxdParams->LT, 250);  // thresholds in every case
    EXPECT_EQ(ident.Text("led"), "10");
    EXPECT_EQ(Exists(Path("meas.sor")), row.full);
    EXPECT_EQ(Exists(Path("damp.txt")), row.full);
    EXPECT_EQ(AutoCodes().size(), row.full ? 1u : 0u);
    EXPECT_EQ(host->Called("StartPowerMeter"), row.full);
    EXPECT_EQ(host->Called("NextSeries"), row.full);
    EXPECT_EQ(host->Called("Beep 2000"), row.full);
    EXPECT_FALSE(host->bar.isVisible());
  }
}

// A step error: the window thread shows "Code: n" (the worker waits for the box), then the
// pass ends as usual with the partial trace.
TEST_F(Measure, AStepErrorIsShownByTheWindowThread) {
  QThread* boxThread = nullptr;
  prompter.onAsk = [&](const TPromptRequest&) { boxThread = QThread::currentThread(); };
  measure.SetText("steps", "3:0,3:13");
  TMeasure* run = Start();
  ASSERT_TRUE(Finish(run));
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "Code: 13");
  EXPECT_EQ(prompter.requests[0].caption, "Error!");
  EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Error);
  EXPECT_EQ(boxThread, QCoreApplication::instance()->thread());
  EXPECT_EQ(measure.Get("step.calls"), 2);
  EXPECT_TRUE(Exists(Path("meas.sor")));
  EXPECT_EQ(AutoCodes(), std::vector<int>{5});
}

// A step that throws is dropped and the next step goes on.
TEST_F(Measure, AThrowingStepIsDropped) {
  measure.SetText("steps", "3:0,T,3:0,7:0");
  TMeasure* run = Start();
  ASSERT_TRUE(Finish(run));
  EXPECT_EQ(measure.Get("step.calls"), 4);
  EXPECT_EQ(run->Displays, 2);
  EXPECT_TRUE(prompter.requests.empty());
}

// Probe passes of the automatic set-up: never drawn, view mode 255, the progress window's
// bar raised; plausible probes lead to the set-up's steps and then one counted pass.
TEST_F(Measure, PlausibleProbesThenOneMeasuringPass) {
  host->setupLevels = {1, 1};
  host->setupSteps = {1, 0};
  measure.SetText("steps", "3:0,7:0,3:0,7:0,3:0,3:0,7:0");
  const long initBefore = measure.Get("initmeasure.calls");
  TMeasure* run = Start(0, true);
  ASSERT_TRUE(Finish(run));
  EXPECT_EQ(measure.Text("step.modes"), "-1,-1,-1,-1,2,3,3");
  EXPECT_EQ(run->PassCount, 1);
  EXPECT_EQ(measure.Get("initmeasure.calls") - initBefore, 2);
  EXPECT_EQ(host->calls, (std::vector<std::string>{"CheckSetupLevel", "AutoSetup 0 trace", "CheckSetupLevel",
                                                   "AutoSetup 0 trace", "StartPowerMeter", "NextSeries", "Beep 0",
                                                   "Beep 0", "Beep 2000"}));
  EXPECT_EQ(window->Traces->GetTrace(0)->Hidden, 0);  // the measured trace is drawn
  EXPECT_EQ(host->progress.ProgressBar->value(), 10);
  EXPECT_EQ(host->progress.Warning, 0);
  EXPECT_FALSE(host->progress.isVisible());
}

// An implausible first probe: fixed parameters, one measuring pass, then the warning for 4 s.
TEST_F(Measure, AnImplausibleProbeFallsBackAndWarns) {
  host->setupLevels = {0};
  measure.SetText("steps", "3:0,7:0,3:0,7:0");
  host->progress.ProgressBar->setValue(2);
  TMeasure* run = Start(0, true);
  // During the probe the trace is hidden and the bar goes up by 2.
  ASSERT_TRUE(Finish(run));
  EXPECT_EQ(measure.Text("step.modes"), "-1,-1,2,3");
  EXPECT_EQ(host->calls[0], "CheckSetupLevel");
  EXPECT_EQ(host->calls[1], "AutoSetup 6 none");
  EXPECT_TRUE(host->progress.isVisible());
  EXPECT_EQ(host->progress.windowTitle(), "W A R N I N G !");
  EXPECT_EQ(host->progress.lblBadConnection->text(), "Bad connection of fiber");
  EXPECT_TRUE(host->progress.CloseTimer->isActive());
  EXPECT_EQ(host->progress.Warning, 0);
  host->progress.CloseTimerTimer();
  EXPECT_FALSE(host->progress.isVisible());
}

// The probe's display raises the progress window's bar by 2 and hides the trace.
TEST_F(Measure, AProbeDisplayIsHiddenAndAdvancesTheBar) {
  host->setupLevels = {1};
  host->setupSteps = {1};  // the set-up goes on: the run stops after the probe via a quick stop
  measure.SetText("steps", "3:0,3:0,7:0");
  host->progress.ProgressBar->setValue(2);
  measure.Set("step.hold", 1);
  measure.Set("step.release", 2);
  TMeasure* run = Start(0, true);
  ASSERT_TRUE(ServeUntil([&] { return measure.Get("step.calls") >= 3; }));
  EXPECT_EQ(host->progress.ProgressBar->value(), 6);
  EXPECT_EQ(window->Traces->GetTrace(0)->Hidden, 1);
  EXPECT_EQ(run->Displays, 0);
  // The set-up continues with the next probe; end it with the measuring pass.
  host->setupSteps = {0};
  measure.Set("step.hold", 0);
  measure.Set("step.release", 1000);
  ASSERT_TRUE(Finish(run));
  EXPECT_EQ(run->PassCount, 1);
}

// A series: the end of a pass starts the next run while the finishing thread waits in its
// hand-over; both runs end, each spreadsheet copy is the thread's own, and the replaced run
// is freed once it has ended.
TEST_F(Measure, ASeriesStartsTheNextRunFromTheEndOfAPass) {
  host->excel = true;
  measure.SetText("steps", "3:0,7:0,3:0,7:0");
  QPointer<TMeasure> last;
  TMeasure* second = nullptr;
  host->nextSeries = [&]() -> int {
    if (second) return 0;
    second = new TMeasure(*host, window.get());
    second->SeriesIndex = 1;
    second->AutoSetupPass = 0;
    second->start();
    ReplaceMeasurement(last, second);
    // The series renames its first trace meanwhile; the finishing run has its own copy.
    Entry(0).SupParams->SR = "renamed";
    return 1;
  };
  auto* first = new TMeasure(*host, window.get());
  first->AutoSetupPass = 0;
  ReplaceMeasurement(last, first);
  QPointer<TMeasure> firstAlive(first);
  first->start();
  ASSERT_TRUE(Finish(first));
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(Finish(second));
  EXPECT_EQ(last.data(), second);
  EXPECT_GT(Entry(0).DataPts->TNDP, 0);
  EXPECT_GT(Entry(1).DataPts->TNDP, 0);
  {
    std::lock_guard<std::mutex> hold(host->exportLock);
    ASSERT_EQ(host->exports.size(), 2u);
    for (const TExported& e : host->exports) {
      EXPECT_EQ(e.target, Path("meas.xls"));
      EXPECT_FALSE(e.onWindowThread);
      EXPECT_GT(e.points, 0);
    }
    // The first run exported the trace as it was at its end, the second after the rename.
    EXPECT_NE(host->exports[0].sr, "renamed");
    EXPECT_EQ(host->exports[1].sr, "renamed");
  }
  // The replaced run goes once it has ended; the last one is the main window's to keep.
  for (int i = 0; i < 200 && firstAlive; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(firstAlive.isNull());
  delete second;
}

// The stop command while the thread sits in a hand-over that nobody has served yet returns,
// and the module is handed the stop.
TEST_F(Measure, StopWhileTheThreadWaitsInAHandOver) {
  measure.Set("step.endless", 1);
  TMeasure* run = Start();
  // Wait, without serving, until the worker is inside its first hand-over.
  for (int i = 0; i < 4000 && THandOver::Pending() == 0; ++i) QThread::msleep(5);
  ASSERT_GT(THandOver::Pending(), 0);
  StopMeasurement(otdr.get(), run, 1);
  EXPECT_TRUE(run->Ended());
  EXPECT_EQ(measure.Get("step.in"), 5);
  EXPECT_EQ(run->LastState, 5);
  EXPECT_TRUE(host->Called("StartPowerMeter"));
}

// A module whose every step throws: the stop commands still end the pass and return.
TEST_F(Measure, StopDuringAnAlwaysThrowingModuleReturns) {
  struct Row {
    uint8_t request;
    int last;
    bool files;
  } rows[] = {{1, 5, true}, {3, 6, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    std::filesystem::remove(Path("meas.sor"));
    measure.Set("step.throwall", 1);
    measure.Set("step.calls", 0);
    TMeasure* run = Start();
    ASSERT_TRUE(ServeUntil([&] { return measure.Get("step.calls") > 20; }));
    StopMeasurement(otdr.get(), run, row.request);
    EXPECT_TRUE(run->Ended());
    EXPECT_EQ(run->LastState, row.last);
    EXPECT_EQ(Exists(Path("meas.sor")), row.files);
    EXPECT_EQ(host->Measuring, 0);
    EXPECT_TRUE(window->MeasureDone);
  }
}

// The end of an unattended run: files first, then the instrument object (its port is code of
// the identification module) before the modules are unloaded; no module code runs after.
TEST_F(Measure, TheUnattendedExitReleasesTheInstrumentBeforeTheModules) {
  host->autoRun = true;
  host->excel = true;
  measure.SetText("steps", "3:0,7:0");
  long stepsAtUnload = -1, svcAtUnload = -1;
  bool portGoneFirst = false;
  host->releaseDevice = [&] {
    host->device = nullptr;
    otdr.reset();
  };
  host->unloadModules = [&] {
    portGoneFirst = ident.Get("ports.deleted") == 1;
    stepsAtUnload = measure.Get("step.calls");
    svcAtUnload = measure.Get("svc14.calls");
    g_Modules = nullptr;
    modules.reset();
  };
  TMeasure* run = Start();
  ASSERT_TRUE(Finish(run));
  EXPECT_TRUE(Exists(Path("meas.sor")));
  EXPECT_TRUE(Exists(Path("damp.txt")));
  EXPECT_TRUE(portGoneFirst);
  EXPECT_EQ(host->calls, (std::vector<std::string>{"ReleaseDevice", "UnloadModules", "Terminate"}));
  EXPECT_EQ(measure.Get("step.calls"), stepsAtUnload);
  EXPECT_EQ(measure.Get("svc14.calls"), svcAtUnload);
  EXPECT_EQ(run->Device, nullptr);
  std::lock_guard<std::mutex> hold(host->exportLock);
  EXPECT_EQ(host->exports.size(), 1u);  // the spreadsheet copy is the thread's own
}

// A restart keeps the view: the first display moves the value rectangle, not the borders.
TEST_F(Measure, ARestartKeepsTheView) {
  measure.SetText("steps", "3:0,7:0");
  TMeasure* first = Start();
  ASSERT_TRUE(Finish(first));
  window->TrcBox->SetXBorderMin(10000);
  window->TrcBox->SetXBorderMax(20000);
  measure.SetText("steps", "3:0,7:0");
  auto run = std::make_unique<TMeasure>(*host, window.get());
  run->AutoSetupPass = 0;
  run->Restart = 1;
  run->start();
  ASSERT_TRUE(Finish(run.get()));
  EXPECT_EQ(window->TrcBox->GetXBorderMin(), 10000);
  EXPECT_EQ(window->TrcBox->GetXBorderMax(), 20000);
}

// The first display of a run with zoom take-over shows the region and markers of the
// window that was active before.
TEST_F(Measure, TheFirstDisplayTakesOverTheOtherWindowsZoom) {
  child_test::TFakeMain otherMain;
  TfrmChild other(otherMain);
  other.resize(700, 450);
  other.show();
  other.AddTrace(new TTrc, false);
  measure.SetText("steps", "3:0,7:0");
  auto first = std::make_unique<TMeasure>(*host, &other);
  first->AutoSetupPass = 0;
  first->start();
  ASSERT_TRUE(Finish(first.get()));
  other.TrcBox->SetXBorderMin(10000);
  other.TrcBox->SetXBorderMax(20000);
  other.TrcBox->MarkersBox->GetMarker(0)->SetPosition(12000);
  other.TrcBox->MarkersBox->GetMarker(1)->SetPosition(15000);

  measure.SetText("steps", "3:0,7:0");
  auto run = std::make_unique<TMeasure>(*host, window.get());
  run->AutoSetupPass = 0;
  run->ZoomTakeover = 1;
  run->OtherPlot = other.TrcBox;
  run->start();
  ASSERT_TRUE(Finish(run.get()));
  EXPECT_EQ(window->TrcBox->GetXBorderMin(), 10000);
  EXPECT_EQ(window->TrcBox->GetXBorderMax(), 20000);
  EXPECT_EQ(window->TrcBox->MarkersBox->GetMarker(0)->GetPosition(), 12000);
  EXPECT_EQ(window->TrcBox->MarkersBox->GetMarker(1)->GetPosition(), 15000);
  EXPECT_EQ(window->TrcBox->GetRegime(), other.TrcBox->GetRegime());
}
