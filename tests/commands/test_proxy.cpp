// The main window's command actions reach the active trace window: triggering an action runs
// that window's command, the idle-time updater takes each action's state from it, a command
// that throws is abandoned without a message, and without a window every one is disabled.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <fstream>
#include <stdexcept>

#include "../support/TempDir.h"
#include "app/main/MainActions.h"
#include "app/main/sd_Main.h"
#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"
#include "tests/child/ChildFixture.h"
#include "ui/TPrompter.h"

namespace {

// A prompter whose boxes fail: the command that shows one is abandoned half-way.
class TThrowingPrompter final : public TPrompter {
public:
  TThrowingPrompter() : previous(&TPrompter::Current()) { TPrompter::Install(this); }
  ~TThrowingPrompter() override { TPrompter::Install(previous); }
  TPromptAnswer Ask(QWidget*, const TPromptRequest&) override {
    ++asked;
    throw std::runtime_error("box failed");
  }
  int asked = 0;
  TPrompter* previous;
};

class ProxyTest : public testing::Test {
protected:
  void SetUp() override {
    // The main window makes and frees the program-wide texts and units itself.
    savedStrings = g_StringResource;
    savedUnits = g_LenUnit;
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=0\n[modules]\nauto=missing.so\n";
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nMaximizeNew=1\nRemindSave=0\nConfirmExit=0\n";
    window = std::make_unique<TfrmMain>(dir.Path().string());
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    startBoxes = prompter.requests.size();  // the missing analysis module is reported
  }
  void TearDown() override {
    window.reset();
    g_StringResource = savedStrings;
    g_LenUnit = savedUnits;
  }
  TfrmChild* OpenWindow(const char* name) {
    TfrmChild* child = window->NewTraceWindow(name);
    child->AddTrace(child_test::StepTrace(name).release(), true);
    child->FitView(true);
    child->parentWidget()->show();
    window->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
    QApplication::processEvents();
    return child;
  }

  // As the idle-time updater does before the user reaches an action.
  void Trigger(const char* name) {
    window->UpdateActions();
    window->Action(name)->trigger();
  }

  TTempDir dir;
  TRecordingPrompter prompter;
  std::unique_ptr<TfrmMain> window;
  size_t startBoxes = 0;
  TStringResource* savedStrings = nullptr;
  TLenUnit* savedUnits = nullptr;
};

TEST_F(ProxyTest, WithoutATraceWindowEveryForwardedActionIsDisabledAndDoesNothing) {
  window->UpdateActions();
  for (const TMainActionDef& def : MainActionTable()) {
    if (def.kind != TActionKind::Proxy) continue;
    EXPECT_FALSE(window->Action(def.name)->isEnabled()) << def.name;
  }
  Trigger("actCmpTrcSelect");  // stays enabled, finds no window
  window->ChildActionProxyExecute(window->Action("actCmpTrcCopy"));
  EXPECT_EQ(window->FCopyBuffer->Empty, 1);
}

TEST_F(ProxyTest, TriggeredActionsRunTheActiveWindowsCommand) {
  OpenWindow("/data/first.sor");
  TfrmChild* second = OpenWindow("/data/second.sor");
  ASSERT_EQ(window->ActiveTraceWindow(), second);

  Trigger("actCmpTrcCopy");
  EXPECT_STREQ(window->FCopyBuffer->FileName.c_str(), "/data/second.sor");
  EXPECT_EQ(second->lblTrcBufferName->text(), "second.sor");

  Trigger("actModeS");
  EXPECT_EQ(second->TrcBox->GetRegime(), rgDamping);
  Trigger("actModeRI1");  // the hidden panel's twin of actModeR
  EXPECT_EQ(second->TrcBox->GetRegime(), rgReflection);

  Trigger("actCmpTrcPaste");
  ASSERT_EQ(second->Traces->GetCount(), 2);
  EXPECT_EQ(second->Traces->GetTrace(1)->Compared, 1);

  // The list selection picks the active trace.
  window->lbxTrcList->setCurrentRow(1);
  Trigger("actCmpTrcSelect");
  EXPECT_EQ(second->Traces->Active, 1);
  Trigger("actCmpTrcDelete");
  EXPECT_EQ(second->Traces->GetCount(), 1);
  EXPECT_EQ(prompter.requests.size(), startBoxes);
}

TEST_F(ProxyTest, TheUpdaterTakesEachActionsStateFromTheActiveWindow) {
  TfrmChild* child = OpenWindow("/data/first.sor");
  window->UpdateActions();
  EXPECT_TRUE(window->Action("actModeP")->isEnabled());
  EXPECT_TRUE(window->Action("actModeP")->isChecked());
  EXPECT_FALSE(window->Action("actModeD")->isChecked());
  EXPECT_TRUE(window->Action("actFileSave")->isEnabled());
  EXPECT_FALSE(window->Action("actCmpTrcDelete")->isEnabled());
  EXPECT_FALSE(window->Action("actCmpTrcPaste")->isEnabled());  // nothing copied yet
  EXPECT_FALSE(window->Action("actFileSaveEmf")->isEnabled());
  EXPECT_FALSE(window->Action("actMntSetup")->isEnabled());
  EXPECT_TRUE(window->Action("actModeAVR")->isEnabled());  // never updated

  Trigger("actCmpTrcCopy");
  window->UpdateActions();
  EXPECT_TRUE(window->Action("actCmpTrcPaste")->isEnabled());

  // While a measurement fills the trace only the rules of every state hold.
  child->Traces->GetTrace(0)->Data->live.state = 1;
  window->UpdateActions();
  EXPECT_FALSE(window->Action("actFileSave")->isEnabled());
  EXPECT_FALSE(window->Action("actModeFilter")->isEnabled());
  EXPECT_TRUE(window->Action("actModeP")->isEnabled());
  EXPECT_TRUE(window->Action("actCmpTrcPaste")->isEnabled());
  child->Traces->GetTrace(0)->Data->live.state = 0;

  // The last window closed: every forwarded action is off again.
  window->mdiArea->closeAllSubWindows();
  QApplication::processEvents();
  window->UpdateActions();
  EXPECT_FALSE(window->Action("actModeP")->isEnabled());
  EXPECT_FALSE(window->Action("actCmpTrcCopy")->isEnabled());
}

TEST_F(ProxyTest, ACommandThatThrowsIsAbandonedWithoutAMessage) {
  TfrmChild* child = OpenWindow("/data/first.sor");
  {
    TThrowingPrompter failing;
    EXPECT_NO_THROW(Trigger("actModeER"));
    EXPECT_NO_THROW(Trigger("actCorrectZOff"));
    EXPECT_EQ(failing.asked, 2);
  }
  // The mode flag was switched before the box; the trace correction after it never ran.
  EXPECT_EQ(window->FCorrectZero, 1);
  // The program goes on: the next command works.
  Trigger("actModeD");
  EXPECT_EQ(child->TrcBox->GetRegime(), rgApprox);
  EXPECT_EQ(prompter.requests.size(), startBoxes);
}

}  // namespace
