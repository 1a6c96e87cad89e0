#pragma once
// The real main window on a program folder of the test's own, with one real trace of the
// corpus open in a trace window and the event strip shown; keys are pressed where the
// platform delivers them (the active window), mouse clicks on the widget under the pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../support/SorCorpus.h"
#include "../support/TempDir.h"
#include "app/main/sd_Main.h"
#include "ui/TPrompter.h"
#include "view/TMarkersBox.h"
#include "view/TTrcBox.h"
#include "view/TTrcEventBar.h"
#include "view/child/sd_Child.h"
#include "view/events/sd_EvTbl.h"

namespace main_trace_test {

// A trace with a launch, non-reflective events (gains among them), a reflective event and a
// reflective end, spread along 4 km.
inline const char* const kTraceFile = "JamesHarrison_otdrs__example4-exfo-ftb4ftbx730c-mfdgainer-1310nm.sor";

class MainTraceFixture : public testing::Test {
protected:
  void SetUp() override {
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=missing.so\n";
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nCheckDevice=0\nConfirmExit=0\nRemindSave=0\nMaximizeNew=1\nShowEventBar=1\n";
  }
  void TearDown() override { window.reset(); }

  // The main window shown and active, with the trace open; false when the corpus is absent.
  bool Open() {
    const std::filesystem::path file = std::filesystem::path(QV_SOR_CORPUS) / kTraceFile;
    if (!std::filesystem::exists(file)) return false;
    window = std::make_unique<TfrmMain>(dir.Path().string());
    window->resize(1200, 820);
    window->show();
    window->FormActivate();
    window->OpenFile(QString::fromStdString(file.string()));
    QApplication::processEvents();
    child = window->ActiveTraceWindow();
    if (!child) return false;
    window->UpdateActions();  // what the idle updater does
    ActivateMain();
    child->TrcBox->Repaint();
    return true;
  }
  // What a click on the main window does to it under a window manager: it becomes active.
  void ActivateMain() {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == window.get(); }));
  }
  // A tool window counts as active with its owner: this waits until it is the active window.
  void ActivateTable() {
    window->FEventsTable->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == window->FEventsTable; }));
  }
  // A key as the platform delivers it: to the active window.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* active = QApplication::activeWindow();
    ASSERT_NE(active, nullptr);
    ASSERT_NE(active->windowHandle(), nullptr);
    QTest::keyClick(active->windowHandle(), key, modifiers);
  }
  TTrcEventBar& Bar() const { return *child->TrcBox->EventBar; }
  TMarkersBox& Plot() const { return *child->TrcBox->MarkersBox; }
  int32_t MarkerAt(int n) const { return Plot().GetMarker(n)->GetPosition(); }

  TTempDir dir;
  TRecordingPrompter prompter;  // the missing analysis module's box is recorded, not shown
  std::unique_ptr<TfrmMain> window;
  TfrmChild* child = nullptr;
};

}  // namespace main_trace_test
