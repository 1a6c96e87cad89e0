// Mode > Trace Info in the real main window with the real information module (tracecardlib.so
// loaded from the program folder): the fields can be edited, OK marks the window changed, and
// Save writes what was typed. Every step is a key press.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/SorCorpus.h"
#include "../support/TempDir.h"
#include "app/main/sd_Main.h"
#include "core/sor/TSorData.h"
#include "trace/TTrc.h"
#include "ui/TPrompter.h"
#include "view/child/sd_Child.h"

namespace {

namespace fs = std::filesystem;

class TraceInfoTest : public testing::Test {
protected:
  void SetUp() override {
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=automat.so\ninfo=tracecardlib.so\n";
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nRemindSave=0\nConfirmExit=0\nMaximizeNew=1\nCheckDevice=0\nKeepWorkDir=0\n";
    for (const char* module : {"automat.so", "tracecardlib.so"})
      fs::copy_file(fs::path(QV_BIN_DIR) / module, dir.Path() / module);
    fs::copy_file(fs::path(QV_BIN_DIR) / "sample-1550.sor", dir.Path() / "route.sor");
  }
  std::unique_ptr<TfrmMain> Start() {
    auto window = std::make_unique<TfrmMain>(dir.Path().string());
    window->SetCommandLine({dir.File("route.sor")});
    window->resize(1200, 800);
    window->show();
    window->FormActivate();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The commands of a trace window come on with the window's idle update.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Action("actModeInfo")->isEnabled(); }, 2000));
    return window;
  }
  static QWidget* Focus(QWidget& fallback) {
    return QApplication::focusWidget() ? QApplication::focusWidget() : &fallback;
  }

  TTempDir dir;
  TRecordingPrompter prompter;
};

// What the user met in the information window.
struct TInfoVisit {
  int shown = 0;           // times the window was up
  bool cableEnabled = false;
  bool cableReadOnly = true;
  bool okEnabled = false;
  bool stuck = false;      // the window did not close on Enter and was cancelled
};

// Drives the information window once it is up: types text into the cable id edit (a click
// into it, the old text selected and replaced) and presses Enter, which the window's default
// button (OK) takes. A window that stays up after that is cancelled, so the test never hangs.
void AnswerInfoWindow(QTimer& timer, TInfoVisit& visit, const QString& text) {
  QObject::connect(&timer, &QTimer::timeout, [&visit, text] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != "frmTracecard") return;
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (visit.shown++ > 0) {
      visit.stuck = true;
      if (dialog) dialog->reject();
      return;
    }
    auto* cable = modal->findChild<QLineEdit*>("EditCID");
    auto* ok = modal->findChild<QPushButton*>("btnOk");
    if (!cable || !ok) {
      if (dialog) dialog->reject();
      return;
    }
    visit.cableEnabled = cable->isEnabled();
    visit.cableReadOnly = cable->isReadOnly();
    visit.okEnabled = ok->isEnabled();
    QTest::mouseClick(cable, Qt::LeftButton);
    QTest::keyClick(cable, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(cable, text);
    QTest::keyClick(cable, Qt::Key_Return);
  });
  timer.start(20);
}

TEST_F(TraceInfoTest, TheCableIdTypedInTraceInfoIsSaved) {
  auto window = Start();
  ASSERT_EQ(window->TraceWindowCount(), 1);
  TfrmChild* child = window->ActiveTraceWindow();
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->Modified);
  TTrc* trc = child->Traces->GetTrace(0);
  const std::string before = trc->Data->GenParams->CID.c_str();
  const QString typed = "CABLE-7731";
  ASSERT_NE(before, typed.toStdString());

  QTimer timer;
  TInfoVisit visit;
  AnswerInfoWindow(timer, visit, typed);
  QTest::keyClick(Focus(*window), Qt::Key_I);  // Mode > Trace Info
  timer.stop();
  QApplication::processEvents();

  EXPECT_EQ(visit.shown, 1);
  EXPECT_TRUE(visit.cableEnabled);
  EXPECT_FALSE(visit.cableReadOnly);
  EXPECT_TRUE(visit.okEnabled);
  EXPECT_FALSE(visit.stuck) << "Enter did not close the information window with OK";
  EXPECT_TRUE(child->Modified);
  EXPECT_EQ(std::string(trc->Data->GenParams->CID.c_str()), typed.toStdString());

  // Ctrl+S writes the trace where it was opened; the file read back holds the cable id.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Action("actFileSave")->isEnabled(); }, 2000));
  // The main window is active again once the information window is gone (the window system's
  // part, which the offscreen platform leaves out).
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(Focus(*window), Qt::Key_S, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_FALSE(child->Modified);
  TSorData saved;
  ASSERT_TRUE(sor_corpus::Load(dir.Path() / "route.sor", saved));
  EXPECT_EQ(std::string(saved.GenParams->CID.c_str()), typed.toStdString());
  EXPECT_TRUE(prompter.requests.empty());
}

// Cancel in the information window changes nothing: the window stays unmodified and the
// trace keeps its cable id.
TEST_F(TraceInfoTest, EscapeInTraceInfoChangesNothing) {
  auto window = Start();
  TfrmChild* child = window->ActiveTraceWindow();
  ASSERT_NE(child, nullptr);
  TTrc* trc = child->Traces->GetTrace(0);
  const std::string before = trc->Data->GenParams->CID.c_str();
  int shown = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != "frmTracecard") return;
    auto* cable = modal->findChild<QLineEdit*>("EditCID");
    if (++shown > 1 || !cable) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    QTest::mouseClick(cable, Qt::LeftButton);
    QTest::keyClicks(cable, "XYZ");
    QTest::keyClick(cable, Qt::Key_Escape);
  });
  timer.start(20);
  QTest::keyClick(Focus(*window), Qt::Key_I);
  timer.stop();
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(child->Modified);
  EXPECT_EQ(std::string(trc->Data->GenParams->CID.c_str()), before);
}

}  // namespace
