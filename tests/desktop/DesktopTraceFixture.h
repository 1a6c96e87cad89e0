#pragma once
// The real main window on a program folder of the test's own, shown on the managed desktop
// with one real trace of the corpus open and the event strip shown. The window manager alone
// decides which window is active: the tests click and type as a user does, through the X
// server's test extension (xdotool), so that a click activates the window the window manager
// activates and keys go to the window that has the X focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../support/TempDir.h"
#include "DesktopInput.h"
#include "app/main/sd_Main.h"
#include "ui/TPrompter.h"
#include "view/TMarkersBox.h"
#include "view/TTrcBox.h"
#include "view/TTrcEventBar.h"
#include "view/child/sd_Child.h"
#include "view/events/sd_EvTbl.h"

namespace desktop_test {

// A trace with a launch, non-reflective events, a reflective event and a reflective end,
// spread along 4 km.
inline const char* const kTraceFile = "JamesHarrison_otdrs__example4-exfo-ftb4ftbx730c-mfdgainer-1310nm.sor";

class DesktopTraceFixture : public testing::Test {
protected:
  void SetUp() override {
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=missing.so\n";
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nCheckDevice=0\nConfirmExit=0\nRemindSave=0\nMaximizeNew=1\nShowEventBar=1\n";
  }
  void TearDown() override {
    window.reset();
    QApplication::processEvents();
  }

  // The main window shown as the program shows it, made active by the window manager, with
  // a copy of the trace open; false when the corpus is absent.
  bool Open() {
    const std::filesystem::path source = std::filesystem::path(QV_SOR_CORPUS) / kTraceFile;
    if (!std::filesystem::exists(source)) return false;
    const std::filesystem::path file = dir.Path() / "trace.sor";
    std::filesystem::copy_file(source, file);
    window = std::make_unique<TfrmMain>(dir.Path().string());
    window->resize(1200, 820);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get())) << "the window manager did not activate the main window";
    // The first activation has run (it is queued by the first show).
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->FFirstActivation == 0; }));
    window->OpenFile(QString::fromStdString(file.string()));
    QApplication::processEvents();
    child = window->ActiveTraceWindow();
    if (!child) return false;
    window->UpdateActions();  // what the idle updater does
    child->TrcBox->Repaint();
    Settle();
    return true;
  }

  static void Settle() { desktop_test::SettleInput(); }
  static void Xdo(const QStringList& args) { desktop_test::Xdo(args); }
  // A left click with the pointer at `at` of `widget`.
  static void Click(QWidget* widget, QPoint at) {
    const QPoint screen = widget->mapToGlobal(at);
    Xdo({"mousemove", QString::number(screen.x()), QString::number(screen.y()), "click", "1"});
  }
  // Key presses as X key names (Left, Down, t, Return, ctrl+s), in order.
  static void Keys(const QStringList& names) { Xdo(QStringList{"key", "--delay", "30"} + names); }
  static void Type(const QString& text) { Xdo({"type", "--delay", "30", text}); }

  // What the screen shows, written as a PNG into the test's own folder.
  QImage GrabScreen(const std::string& name) {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(image.save(QString::fromStdString(dir.File(name)), "PNG"));
    return image;
  }

  TTrcEventBar& Bar() const { return *child->TrcBox->EventBar; }
  TMarkersBox& Plot() const { return *child->TrcBox->MarkersBox; }
  TfrmEventsTable& Table() const { return *window->FEventsTable; }
  int32_t MarkerAt(int n) const { return Plot().GetMarker(n)->GetPosition(); }
  // The active window as the window manager left it.
  static QWidget* Active() { return QApplication::activeWindow(); }

  TTempDir dir;
  TRecordingPrompter prompter;  // the missing analysis module's box is recorded, not shown
  std::unique_ptr<TfrmMain> window;
  TfrmChild* child = nullptr;
};

}  // namespace desktop_test
