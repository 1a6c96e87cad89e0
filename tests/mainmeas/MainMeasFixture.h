#pragma once
// The main window on a fixture program folder with the scripted identification and
// measurement modules: connected, offscreen, with a recording prompter and a hard time limit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main/sd_Main.h"
#include "app/modules/TModules.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/measure/sd_Meas.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/sd_Conn.h"
#include "tests/measurethread/Deadline.h"
#include "tests/support/MainMeasureIdle.h"
#include "tests/otdr/OtdrFixture.h"
#include "ui/THandOver.h"
#include "view/child/sd_Child.h"

namespace mainmeas_test {

// Answers the modal windows the main window opens, as a person would: every 20 ms the active
// modal window (if any) is handed to answer, which may press one of its buttons. The class
// names of the windows seen are kept in order (each once per opening).
class TModalAnswer {
public:
  explicit TModalAnswer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal != last_) seen.push_back(modal->metaObject()->className());
      last_ = modal;
      if (modal) answer_(modal);
    });
    timer_.start();
  }
  std::vector<std::string> seen;

private:
  std::function<void(QWidget*)> answer_;
  QTimer timer_;
  QWidget* last_ = nullptr;
};

// Closes a connection window once it shows the outcome (success or failure).
inline void CloseConnectionWhenDecided(QWidget* modal) {
  auto* conn = qobject_cast<TfrmConnection*>(modal);
  if (conn && (!conn->imgOK->isHidden() || !conn->imgError->isHidden())) conn->btnCancel->click();
}

class MainMeasFixture : public otdr_test::OtdrFolder {
public:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    limit = std::make_unique<TDeadline>(90, std::string(info->test_suite_name()) + "." + info->name());
    OtdrFolder::SetUp();
    InstallDefaults();
    WriteFile("trc_user.ini",
              "[preferences]\nCheckDevice=0\nConfirmExit=0\nRemindSave=0\nDoBeep=0\nDoAuto=0\nMaximizeNew=0\n");
    measure.Set("data.km", 5);
  }
  void TearDown() override {
    window.reset();  // its close stops every instrument activity and frees the instrument
    OtdrFolder::TearDown();
    limit.reset();
  }

  // The device parameter file of model 500 for the unit: one section per wavelength.
  void WriteDeviceFile(const std::string& unitId, const std::vector<std::string>& lasers, const std::string& extra = "") {
    std::string text = "[MAIN]\r\nLaserCount=" + std::to_string(lasers.size()) + "\r\nOMID=" + unitId + "\r\n";
    for (size_t i = 0; i < lasers.size(); ++i) text += "LaserName" + std::to_string(i + 1) + "=" + lasers[i] + "\r\n";
    for (const std::string& laser : lasers) text += "[" + laser + "]\r\nIniLm=2\r\nIniTP=2\r\n" + extra;
    WriteFile("device500.ini", text);
  }

  // The main window shown, connected to the scripted instrument.
  void Open(bool connect = true) {
    window = std::make_unique<TfrmMain>(Folder());
    window->resize(1000, 700);
    window->show();
    if (connect) {
      TModalAnswer answer(CloseConnectionWhenDecided);
      ASSERT_EQ(window->ConnectDevice(), 1);
    }
    window->UpdateActions();  // what the idle updater does
  }
  QAction* Act(const char* name) { return window->Action(name); }
  // The Enter key as a person presses it: on the focused widget of the active main window.
  void PressEnter() {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.get(), Qt::Key_Return);
  }
  // Serves the window thread until ready (at most 30 s).
  static bool ServeUntil(const std::function<bool()>& ready) { return main_measure::ServeUntil(ready, 30); }
  // The measurement has ended and nothing follows (series over).
  bool Idle() { return main_measure::Idle(*window); }
  bool WaitIdle() { return ServeUntil([this] { return Idle(); }) && ServeUntil([this] { return Idle(); }); }

  std::unique_ptr<TDeadline> limit;
  std::unique_ptr<TfrmMain> window;
};

}  // namespace mainmeas_test
