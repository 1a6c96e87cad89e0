#pragma once
// A connected instrument object over the scripted modules, a real trace window over the
// trace-window tests' fake main window, and a stand-in for the main window's side of a
// measurement (the automatic set-up, the series step, the stop commands' flags, the
// unattended exit, the spreadsheet copy). Every test runs under a hard time limit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Deadline.h"
#include "app/modules/TModules.h"
#include "core/sor/TSorData.h"
#include "core/config/TTH.h"
#include "instrument/measure/TMeasureHost.h"
#include "instrument/measure/sd_Meas.h"
#include "instrument/measure/sd_Progress.h"
#include "plugin/TAutoData.h"
#include "tests/child/FakeMain.h"
#include "tests/otdr/OtdrFixture.h"
#include "view/TQProgressBar.h"

namespace measure_test {

// The analysis module's service as the program calls it: records the codes (window thread).
inline std::vector<int>& AutoCodes() {
  static std::vector<int> codes;
  return codes;
}
inline int RecordAuto(unsigned char code, short*, TAutoData* request) {
  AutoCodes().push_back(code);
  return request && request->trace ? 1 : 0;
}

// What the spreadsheet copy was given, on which thread.
struct TExported {
  std::string target;
  std::string sr;
  int32_t points = 0;
  bool onWindowThread = false;
};

class TTestHost : public TMeasureHost {
public:
  TOTDR* device = nullptr;
  std::string folder;
  TQProgressBar bar;
  QLabel picture;
  TfrmProgress progress;
  bool autoRun = false, excel = false, zero = false;
  std::vector<int> setupLevels;  // answers of CheckSetupLevel, front first; then 1
  std::vector<int> setupSteps;   // answers of AutoSetup(trace, 0), front first; then 0
  std::vector<std::string> calls;  // window thread only
  std::function<int()> nextSeries;  // default: no further run
  std::function<void()> releaseDevice, unloadModules;
  std::mutex exportLock;
  std::vector<TExported> exports;

  TOTDR* Device() override { return device; }
  std::string ProgramFolder() const override { return folder; }
  TQProgressBar* StatusProgress() override { return &bar; }
  QWidget* StatusPicture() override { return &picture; }
  TfrmProgress* Progress() override { return &progress; }
  bool AutoRun() const override { return autoRun; }
  bool ExcelExport() const override { return excel; }
  bool CorrectZero() const override { return zero; }
  int CheckSetupLevel(TSorData*) override {
    calls.push_back("CheckSetupLevel");
    return Take(setupLevels, 1);
  }
  int AutoSetup(TSorData* trace, int mode) override {
    calls.push_back("AutoSetup " + std::to_string(mode) + (trace ? " trace" : " none"));
    return mode == 0 ? Take(setupSteps, 0) : 0;
  }
  // As the main window: the analysis of the program's module manager, when one is set up.
  int Analyse(int code, TAutoData* request) override { return g_Modules ? g_Modules->CallAuto(code, request, 0) : 0; }
  void StartPowerMeter() override { calls.push_back("StartPowerMeter"); }
  int NextSeriesMeasurement() override {
    calls.push_back("NextSeries");
    return nextSeries ? nextSeries() : 0;
  }
  void ReleaseDevice() override {
    calls.push_back("ReleaseDevice");
    if (releaseDevice) releaseDevice();
  }
  void UnloadModules() override {
    calls.push_back("UnloadModules");
    if (unloadModules) unloadModules();
  }
  void TerminateApplication() override { calls.push_back("Terminate"); }
  void ExportTraceToExcel(const TSorData& trace, const std::string& target) override {
    TExported e;
    e.target = target;
    e.sr = trace.SupParams->SR.c_str();
    e.points = trace.DataPts->TNDP;
    e.onWindowThread = QThread::currentThread() == QApplication::instance()->thread();
    std::lock_guard<std::mutex> hold(exportLock);
    exports.push_back(e);
  }
  void Beep(int hz, int) override { calls.push_back("Beep " + std::to_string(hz)); }

  bool Called(const std::string& name) const {
    for (const std::string& c : calls)
      if (c == name) return true;
    return false;
  }

private:
  static int Take(std::vector<int>& answers, int otherwise) {
    if (answers.empty()) return otherwise;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

class MeasureFixture : public otdr_test::OtdrFolder {
public:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    limit = std::make_unique<TDeadline>(90, std::string(info->test_suite_name()) + "." + info->name());
    OtdrFolder::SetUp();
    InstallDefaults();
    otdr = std::make_unique<TOTDR>(Folder(), modules.get());
    ASSERT_EQ(Run(*otdr), 1);
    ASSERT_TRUE(otdr->InitMeasure());
    thresholds = std::make_unique<TTH>(Path("ThresH.ini").c_str());
    otdr->Thresholds = thresholds.get();
    host = std::make_unique<TTestHost>();
    host->device = otdr.get();
    host->folder = Folder();
    window = std::make_unique<TfrmChild>(fakeMain);
    window->resize(700, 450);
    window->show();
    for (int i = 0; i < 3; ++i) window->AddTrace(new TTrc, false);
    AutoCodes().clear();
    modules->Dll()->FAutoService = &RecordAuto;
    measure.Set("data.km", 5);
  }
  void TearDown() override {
    runs.clear();
    window.reset();
    host.reset();
    otdr.reset();
    OtdrFolder::TearDown();
    limit.reset();
  }

  // A run into the window, started: a counted pass unless autoSetup.
  TMeasure* Start(int seriesIndex = 0, bool autoSetup = false, int analysis = 0) {
    auto run = std::make_unique<TMeasure>(*host, window.get());
    run->SeriesIndex = seriesIndex;
    run->AutoSetupPass = autoSetup;
    run->Analysis = analysis;
    run->start();
    runs.push_back(std::move(run));
    return runs.back().get();
  }
  static bool Finish(TMeasure* run) { return THandOver::ServeWait(run, std::chrono::seconds(30)); }
  // Serves hand-overs until ready answers true (at most 20 s).
  static bool ServeUntil(const std::function<bool()>& ready) {
    for (int i = 0; i < 4000; ++i) {
      if (ready()) return true;
      THandOver::ServeFor(std::chrono::milliseconds(5));
    }
    return ready();
  }
  TSorData& Entry(int n) { return *window->Traces->GetTrace(n)->Data; }

  std::unique_ptr<TDeadline> limit;
  std::unique_ptr<TOTDR> otdr;
  std::unique_ptr<TTH> thresholds;
  std::unique_ptr<TTestHost> host;
  child_test::TFakeMain fakeMain;
  std::unique_ptr<TfrmChild> window;
  std::vector<std::unique_ptr<TMeasure>> runs;
};

}  // namespace measure_test
