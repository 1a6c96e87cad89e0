// The main window's stored placement on a managed desktop: its left and top are where the window
// manager's frame goes, so that the shipped placement (0, 0) keeps the title bar on the screen,
// and a placement stored at the close comes back unchanged at the next start, also when a box
// came up before the window was shown (a language file that cannot be read).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "../support/TempDir.h"
#include "app/main/sd_Main.h"
#include "core/config/TIni.h"
#include "ui/TPrompter.h"

namespace {

struct PlacementCase {
  const char* name;
  const char* stored;  // WPS as trc_user.ini holds it
  int left, top, width, height;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class WindowPlacementTest : public testing::TestWithParam<PlacementCase> {
protected:
  void SetUp() override {
    // The first activation, where the placement is restored, runs with the analysis module.
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n";
    std::filesystem::copy_file(std::filesystem::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nRemindSave=0\nConfirmExit=0\nCheckDevice=0\nKeepWorkDir=0\nKeepPosSize=1\nWPS="
        << GetParam().stored << "\n";
  }
  std::unique_ptr<TfrmMain> Start() {
    auto window = std::make_unique<TfrmMain>(dir.Path().string());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->FormActivate();
    // The window manager frames the window after it is mapped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().height() > window->height(); }));
    QTest::qWait(200);
    QApplication::processEvents();
    return window;
  }
  std::string StoredPlacement() const {
    TIni ini(dir.File("trc_user.ini").c_str());
    ini.Load();
    return ini.ReadString("preferences", "WPS", "").c_str();
  }

  TTempDir dir;
  TRecordingPrompter prompter;
};

TEST_P(WindowPlacementTest, TheFrameIsWhereThePlacementSaysAndTheCloseStoresItAgain) {
  const PlacementCase& c = GetParam();
  auto window = Start();
  const QRect frame = window->frameGeometry();
  EXPECT_EQ(frame.topLeft(), QPoint(c.left, c.top)) << "frame at " << frame.x() << "," << frame.y();
  EXPECT_EQ(window->size(), QSize(c.width, c.height));
  EXPECT_TRUE(window->screen()->geometry().contains(frame))
      << frame.width() << "x" << frame.height() << " at " << frame.x() << "," << frame.y();
  ASSERT_TRUE(window->close());
  window.reset();
  EXPECT_EQ(StoredPlacement(), std::string("0, ") + std::to_string(c.left) + ", " + std::to_string(c.top) + ", " +
                                   std::to_string(c.width) + ", " + std::to_string(c.height));
}

INSTANTIATE_TEST_SUITE_P(Placements, WindowPlacementTest,
                         testing::Values(PlacementCase{"Shipped", "0, 0, 0, 640, 480", 0, 0, 640, 480},
                                         PlacementCase{"Moved", "0, 120, 90, 900, 600", 120, 90, 900, 600}),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// Starts with a language file that is not there: the program's box says so before the main
// window shows. The user answers it with Enter and ends each start with File > Exit.
class StartBoxPlacementTest : public testing::Test {
protected:
  void SetUp() override {
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n";
    std::filesystem::copy_file(std::filesystem::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
  }
  void Settings(const char* language) {
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nRemindSave=0\nConfirmExit=0\nCheckDevice=0\nKeepWorkDir=0\nKeepPosSize=1\n"
           "LanguageFile="
        << language << "\nWPS=0, 100, 100, 800, 600\n";
  }
  static void Xdo(const QStringList& args) {
    QProcess xdo;
    xdo.start("xdotool", args);
    ASSERT_TRUE(xdo.waitForFinished(5000)) << "xdotool did not finish";
    ASSERT_EQ(xdo.exitCode(), 0) << xdo.readAllStandardError().toStdString();
  }
  // The main window made and shown as the program starts it; the texts of the boxes that came up
  // on the way, each answered with Enter once the window manager made it the active window.
  std::unique_ptr<TfrmMain> Start(QStringList& boxes) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isActiveWindow() || box->property("answered").toBool()) return;
      box->setProperty("answered", true);
      boxes << box->text();
      Xdo({"key", "Return"});
    });
    poll.start(50);
    auto window = std::make_unique<TfrmMain>(dir.Path().string());
    poll.stop();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->FFirstActivation == 0; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().height() > window->height(); }));
    QTest::qWait(200);
    return window;
  }
  // File > Exit by its keys.
  void Exit(std::unique_ptr<TfrmMain>& window) {
    Xdo({"key", "--delay", "50", "alt+f", "x"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << "File > Exit left the window";
    window.reset();
    QApplication::processEvents();
  }
  std::string StoredPlacement() const {
    TIni ini(dir.File("trc_user.ini").c_str());
    ini.Load();
    return ini.ReadString("preferences", "WPS", "").c_str();
  }

  TTempDir dir;
};

TEST_F(StartBoxPlacementTest, StartsThatShowTheLanguageBoxKeepThePlacementAndTheFont) {
  // The look without a language file, to compare with.
  Settings("");
  QStringList boxes;
  auto window = Start(boxes);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
  const QString family = QFontInfo(window->font()).family();
  Exit(window);

  Settings("nosuch");
  for (int start = 1; start <= 3; ++start) {
    boxes.clear();
    window = Start(boxes);
    ASSERT_EQ(boxes.size(), 1) << "start " << start << ": " << boxes.join("; ").toStdString();
    EXPECT_EQ(boxes[0].toStdString(), "Error loading resource file");
    const QRect frame = window->frameGeometry();
    EXPECT_EQ(frame.topLeft(), QPoint(100, 100)) << "start " << start << ": frame at " << frame.x() << "," << frame.y();
    EXPECT_EQ(window->size(), QSize(800, 600)) << "start " << start;
    EXPECT_EQ(QFontInfo(window->font()).family().toStdString(), family.toStdString()) << "start " << start;
    Exit(window);
    EXPECT_EQ(StoredPlacement(), "0, 100, 100, 800, 600") << "after start " << start;
  }
}

}  // namespace
