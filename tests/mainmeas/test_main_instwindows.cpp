// The instrument windows as the main window opens them: the connection window decides the
// connected state, the port window opens from its command, the set-up window of the model
// family opens from both set-up commands and from a start whose parameters do not fit, and an
// unattended run connects without any window.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

#include "MainMeasFixture.h"
#include "instrument/windows/sd_Port.h"
#include "instrument/windows/sd_SetQN.h"
#include "instrument/windows/sd_SetV1.h"

using namespace mainmeas_test;

namespace {

using Names = std::vector<std::string>;

// Presses the given button of a set-up window of either family ("ok" or "cancel").
void AnswerSetup(QWidget* modal, const std::string& button) {
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  if (auto* qn = qobject_cast<TfrmMeasSetupQN*>(modal)) {
    ok = qn->btnOk;
    cancel = qn->btnCancel;
  } else if (auto* vel = qobject_cast<TfrmMeasSetupVel*>(modal)) {
    ok = vel->btnOk;
    cancel = vel->btnCancel;
  }
  if (ok) (button == "ok" ? ok : cancel)->click();
  // A set-up window that stays open after OK (a check refused it) is cancelled next time.
  if (ok && button == "ok" && modal->isVisible()) cancel->click();
}

// Answers every window: connection windows once decided, set-up windows with button, others
// (the port window) with Cancel.
std::function<void(QWidget*)> AnswerAll(const std::string& button) {
  return [button](QWidget* modal) {
    CloseConnectionWhenDecided(modal);
    AnswerSetup(modal, button);
    if (auto* port = qobject_cast<TfrmPort*>(modal)) port->btnCancel->click();
  };
}

}  // namespace

class MainInstWindowsTest : public MainMeasFixture {};

TEST_F(MainInstWindowsTest, TheConnectionWindowsAnswerDecidesTheConnectedState) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open(false);
  {
    // Closed before the window saw the outcome: not connected, and the port is given up.
    TModalAnswer answer([](QWidget* modal) {
      if (auto* conn = qobject_cast<TfrmConnection*>(modal)) conn->btnCancel->click();
    });
    EXPECT_EQ(window->ConnectDevice(), 0);
    EXPECT_EQ(answer.seen, Names{"TfrmConnection"});
  }
  EXPECT_EQ(window->FDeviceConnected, 0);
  EXPECT_EQ(window->Parameters(), nullptr);
  window->UpdateActions();
  EXPECT_FALSE(Act("actMeasAverStart")->isEnabled());
  {
    // Closed after it showed the success: connected, with the tables and the status text. The
    // port the cancelled attempt held was freed, or this one could not open it.
    TModalAnswer answer(CloseConnectionWhenDecided);
    EXPECT_EQ(window->ConnectDevice(), 1);
    EXPECT_EQ(answer.seen, Names{"TfrmConnection"});
  }
  EXPECT_EQ(window->FDeviceConnected, 1);
  EXPECT_NE(window->Parameters(), nullptr);
  EXPECT_FALSE(window->lblStatusText->text().isEmpty());
  window->UpdateActions();
  EXPECT_TRUE(Act("actMeasAverStart")->isEnabled());
}

TEST_F(MainInstWindowsTest, AnUnattendedRunConnectsWithoutAWindow) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open(false);
  window->FArgs.FAutoRun = 1;
  // Any window that opened would be closed at once and show up in seen.
  TModalAnswer answer([](QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(2);
  });
  EXPECT_EQ(window->ConnectDevice(), 1);
  EXPECT_EQ(window->FDeviceConnected, 1);
  EXPECT_TRUE(answer.seen.empty());
}

TEST_F(MainInstWindowsTest, ThePortCommandOpensThePortWindow) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open();
  TModalAnswer answer(AnswerAll("cancel"));
  Act("actSetupPort")->trigger();
  EXPECT_EQ(answer.seen, Names{"TfrmPort"});
  EXPECT_EQ(window->FDeviceConnected, 1);  // a cancelled port window leaves the connection
}

struct SetupCase {
  int model;
  const char* action;
  const char* button;
  const char* expectedWindow;
  bool panelRefreshed;
};

class MainInstWindowsSetupTest : public MainMeasFixture, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(MainInstWindowsSetupTest, TheSetupCommandOpensTheWindowOfTheModelFamily) {
  const SetupCase& c = GetParam();
  WriteFile("Model.ini", ModelIni(c.model));
  ident.Set("devtype", c.model);
  // One wavelength, selected for measuring (OK refuses a set-up without one).
  WriteDeviceFile("SM/1.55", {"SM/1.55"}, "WLFlag=1\r\n");
  if (c.model != 500)
    std::filesystem::copy_file(Path("device500.ini"), Path("device" + std::to_string(c.model) + ".ini"));
  Open();
  ASSERT_EQ(window->DeviceObject()->Model, c.model);
  // The panel's last text is written again only by a refresh.
  window->SText[8]->setText("unchanged");
  TModalAnswer answer(AnswerAll(c.button));
  Act(c.action)->trigger();
  EXPECT_EQ(answer.seen, Names{c.expectedWindow});
  if (c.panelRefreshed)
    EXPECT_NE(window->SText[8]->text(), "unchanged");
  else
    EXPECT_EQ(window->SText[8]->text(), "unchanged");
}

INSTANTIATE_TEST_SUITE_P(Families, MainInstWindowsSetupTest,
                         ::testing::Values(SetupCase{500, "actMeasSetup", "cancel", "TfrmMeasSetupVel", false},
                                           SetupCase{500, "actSetup", "ok", "TfrmMeasSetupVel", true},
                                           SetupCase{300, "actMeasSetup", "ok", "TfrmMeasSetupVel", true},
                                           SetupCase{200, "actMeasSetup", "ok", "TfrmMeasSetupQN", true},
                                           SetupCase{200, "actSetup", "cancel", "TfrmMeasSetupQN", false}));

TEST_F(MainInstWindowsTest, TheSetupCommandConnectsFirstOnlyWhenNoConnectionWasTried) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open(false);
  window->FConnectionTried = 1;
  {
    TModalAnswer answer(AnswerAll("cancel"));
    Act("actMeasSetup")->trigger();
    EXPECT_EQ(window->FDeviceConnected, 0);
    for (const std::string& name : answer.seen) EXPECT_NE(name, "TfrmConnection");
  }
  window->FConnectionTried = 0;
  {
    TModalAnswer answer(AnswerAll("cancel"));
    Act("actMeasSetup")->trigger();
    EXPECT_EQ(answer.seen, (Names{"TfrmConnection", "TfrmMeasSetupVel"}));
    EXPECT_EQ(window->FDeviceConnected, 1);
  }
}

TEST_F(MainInstWindowsTest, AStartWhoseParametersDoNotFitOpensTheSetupWindow) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open();
  measure.Set("initmeasure.result", 11);
  TModalAnswer answer(AnswerAll("cancel"));
  Act("actMeasAverStart")->trigger();
  EXPECT_EQ(answer.seen, Names{"TfrmMeasSetupVel"});
  EXPECT_EQ(window->TraceWindowCount(), 0);
  EXPECT_TRUE(WaitIdle());
}
