#pragma once
// The real main window on the managed desktop, connected to the simulated QN-4 behind a
// pseudo-terminal: portscout.so identifies it over the serial transport and qnprobe.so
// measures it, as the program does with an instrument on a serial port. The user's clicks
// and keys go through the X server (xdotool) to the window the window manager activated.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "DesktopInput.h"
#include "app/main/sd_Main.h"
#include "core/config/TIni.h"
#include "instrument/measure/sd_Meas.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/sd_Conn.h"
#include "sim/PtyInstrument.h"
#include "tests/support/MainMeasureIdle.h"
#include "sim/Qn4Device.h"
#include "tests/measurethread/Deadline.h"
#include "ui/THandOver.h"
#include "ui/TPrompter.h"

namespace desktop_test {

class DesktopInstrumentFixture : public testing::Test {
protected:
  void SetUp() override {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    limit = std::make_unique<TDeadline>(150, std::string(info->test_suite_name()) + "." + info->name());
    // Each chunk of sweeps takes its time, so that a pass lasts long enough to be stopped.
    device.ChunkPeriodMs = 700;
    ASSERT_TRUE(pty.Open()) << "no pseudo-terminals here";
    pty.ServeDevice(&device);
    const std::string bin = QV_BIN_DIR;
    std::ofstream(dir.File("quorvex.ini"))
        << "[common]\nloglevel=7\n[modules]\nauto=" << bin << "/automat.so\n"
        << "[hardware]\nport_type=com\nport_name=" << pty.SlavePath() << "\nport_speed=115200\nserialNZd56=00000\n"
        << "[port]\ncom=" << bin << "/portscout.so\n";
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nCheckDevice=0\nConfirmExit=0\nRemindSave=0\nDoBeep=0\nDoAuto=0\nMaximizeNew=0\n";
    const std::filesystem::path model = std::filesystem::path(QV_TEST_DATA) / "qn4" / "qn4model.ini";
    std::filesystem::copy_file(model, dir.Path() / "qn4model.ini");
  }
  void TearDown() override {
    window.reset();  // its close stops every instrument activity and frees the instrument
    QApplication::processEvents();
    pty.Close();
    limit.reset();
  }

  // The instrument reports itself as `model`; Model.ini names the QN-4 driver and its files for it.
  void UseModel(int model) {
    pty.WithDevice([model](TSimDevice& d) { static_cast<TQn4Device&>(d).DevType = static_cast<std::uint16_t>(model); });
    const std::string m = std::to_string(model);
    std::ofstream(dir.File("Model.ini"), std::ios::binary)
        << "[ACTUAL]\r\nMODEL=" << m << "\r\n[" << m << "]\r\nFDLL=" << QV_BIN_DIR
        << "/qnprobe.so\r\nFILE=qn4model.ini\r\nFINILAS=qn4dev.ini\r\nFMEAS=qn4meas.ini\r\nFTYP=\r\nCLASS=4\r\n";
  }
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(dir.File(name), std::ios::binary | std::ios::trunc) << text;
  }

  // The main window shown and activated by the window manager, then connected (the
  // connection window is closed once it shows the outcome).
  void Open() {
    window = std::make_unique<TfrmMain>(dir.Path().string() + "/");
    window->resize(1100, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << "the window manager did not activate the main window";
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->FFirstActivation == 0; }));
    Connect();
    window->UpdateActions();  // what the idle updater does
    Settle();
  }
  void Connect() {
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [] {
      auto* conn = qobject_cast<TfrmConnection*>(QApplication::activeModalWidget());
      if (conn && (!conn->imgOK->isHidden() || !conn->imgError->isHidden())) conn->btnCancel->click();
    });
    answer.start();
    ASSERT_EQ(window->ConnectDevice(), 1);
  }

  static void Settle() { SettleInput(); }
  static void Keys(const QStringList& names) { XKeys(names); }
  void ClickToolButton(const char* action) { desktop_test::ClickToolButton(*window, action); }
  // Run: the averaged start of the tool bar.
  void ClickRun() { ClickToolButton("actMeasProxy1"); }

  // Serves the window thread until ready (at most 60 s).
  static bool ServeUntil(const std::function<bool()>& ready) { return main_measure::ServeUntil(ready, 60); }
  bool Idle() { return main_measure::Idle(*window); }
  // The measurement and any series after it have ended.
  bool WaitIdle() {
    if (!ServeUntil([this] { return Idle(); })) return false;
    THandOver::ServeFor(std::chrono::milliseconds(300));  // a next pass of a series starts here
    return ServeUntil([this] { return Idle(); });
  }

  // The wavelength byte of each SETP the instrument received from command `from` on.
  std::vector<int> SetUpWavelengths(std::size_t from = 0) {
    std::vector<int> out;
    pty.WithDevice([&](TSimDevice& d) {
      const auto& commands = static_cast<TQn4Device&>(d).Commands;
      for (std::size_t i = from; i < commands.size(); ++i)
        if (commands[i].word == "SETP" && !commands[i].args.empty()) out.push_back(commands[i].args[0]);
    });
    return out;
  }
  std::size_t CommandCount() {
    std::size_t n = 0;
    pty.WithDevice([&](TSimDevice& d) { n = static_cast<TQn4Device&>(d).Commands.size(); });
    return n;
  }
  // A key of [MEAS] in the measurement parameter file.
  int MeasFileValue(const char* key) {
    TIni ini(dir.File("qn4meas.ini").c_str());
    if (ini.Load()) return -1;
    return ini.ReadInteger("MEAS", key, -1);
  }

  std::unique_ptr<TDeadline> limit;
  TTempDir dir;
  TQn4Device device;
  PtyInstrument pty;
  TRecordingPrompter prompter;
  std::unique_ptr<TfrmMain> window;
};

}  // namespace desktop_test
