// Window > Tile and Window > Cascade with many trace windows open, on a managed desktop: the windows
// are arranged inside the main window's area as it is (the area scrolls to what does not fit); the
// main window keeps its size and stays on the screen, and the size it stores at its close is that
// size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "app/main/sd_Main.h"
#include "core/config/TIni.h"
#include "ui/TPrompter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTraces = 47;

class WindowArrangeTest : public testing::Test {
protected:
  void SetUp() override {
    // The first activation opens the command line's traces only with the analysis module.
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n";
    fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nRemindSave=0\nConfirmExit=0\nMaximizeNew=0\nCheckDevice=0\nKeepWorkDir=0\n"
           "KeepPosSize=1\nWPS=0,100,100,1000,700\n";
    fs::create_directories(dir.Path() / "traces");
    for (int i = 0; i < kTraces; ++i) {
      const fs::path trace = dir.Path() / "traces" / ("t" + std::to_string(i) + ".sor");
      fs::copy_file(fs::path(QV_BIN_DIR) / "sample-1550.sor", trace);
      traces.push_back(trace.string());
    }
  }

  // The main window at the placement it stored (a size the screen holds), opening every trace
  // from its command line at its first activation, as a start with the files as arguments does.
  std::unique_ptr<TfrmMain> Start() {
    auto window = std::make_unique<TfrmMain>(dir.Path().string());
    window->SetCommandLine(traces);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->FormActivate();
    QApplication::processEvents();
    return window;
  }
  // The window menu opened and one of its entries chosen by its underlined letter.
  static void WindowMenu(TfrmMain& window, Qt::Key key) {
    QMenu* menu = window.Menu("mnWindow");
    ASSERT_NE(menu, nullptr);
    menu->popup(window.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::keyClick(menu, key);
    QApplication::processEvents();
  }
  static std::string Text(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }
  // The window manager settles a resize asynchronously: give it the time to do one.
  static void Settle() {
    QTest::qWait(400);
    QApplication::processEvents();
  }
  // The main window as the screen shows it: its frame on the screen, its size and its status bar.
  void ExpectOnScreenAtItsSize(TfrmMain& window, const QString& grabName) {
    const QRect screen = window.screen()->geometry();
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " at "
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    EXPECT_EQ(Text(window.size()), Text(size));
    QStatusBar* status = window.statusBar();
    const QRect bar(status->mapToGlobal(QPoint(0, 0)), status->size());
    EXPECT_TRUE(screen.contains(bar)) << "status bar at y " << bar.top();
    // The screen as the user sees it, frames of the window manager included.
    const QImage shot = window.screen()->grabWindow(0).toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString(dir.File(grabName.toStdString()))));
    EXPECT_EQ(shot.size(), screen.size());
    // The status bar's pixels are the screen's at its place: it is shown, not off the screen.
    const QImage own = status->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage there = shot.copy(bar).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(own.size(), there.size());
    if (own.size() == there.size()) {
      int same = 0;
      for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) same += own.pixel(x, y) == there.pixel(x, y);
      EXPECT_GT(same, own.width() * own.height() * 9 / 10);
    }
  }
  // Every trace window has a place of its own: no two share their geometry.
  static void ExpectArranged(TfrmMain& window) {
    const QList<QMdiSubWindow*> subs = window.mdiArea->subWindowList();
    ASSERT_EQ(subs.size(), kTraces);
    for (int i = 0; i < subs.size(); ++i)
      for (int j = i + 1; j < subs.size(); ++j)
        ASSERT_NE(subs[i]->geometry(), subs[j]->geometry()) << i << " " << j;
  }
  std::vector<int> StoredPlacement() const {
    TIni ini(dir.File("trc_user.ini").c_str());
    ini.Load();
    std::vector<int> values;
    const std::string text = ini.ReadString("preferences", "WPS", "").c_str();
    size_t start = 0;
    while (start <= text.size()) {
      const size_t end = text.find(',', start);
      values.push_back(std::atoi(text.substr(start, end - start).c_str()));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return values;
  }

  TTempDir dir;
  TRecordingPrompter prompter;
  std::vector<std::string> traces;
  QSize size;
};

TEST_F(WindowArrangeTest, TileAndCascadeOfManyWindowsKeepTheMainWindowOnTheScreenAtItsSize) {
  auto window = Start();
  ASSERT_EQ(window->TraceWindowCount(), kTraces);
  Settle();
  size = window->size();
  ASSERT_EQ(Text(size), "1000x700");
  ASSERT_TRUE(window->screen()->geometry().contains(window->frameGeometry()))
      << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " at "
      << window->frameGeometry().x() << "," << window->frameGeometry().y();

  WindowMenu(*window, Qt::Key_T);
  Settle();
  ExpectOnScreenAtItsSize(*window, "tiled.png");
  ExpectArranged(*window);
  // The tiles do not fit the area: it scrolls to them.
  QMdiArea* area = window->mdiArea;
  const QRect tiles = area->viewport()->childrenRect();
  EXPECT_TRUE(tiles.width() > area->viewport()->width() || tiles.height() > area->viewport()->height());
  EXPECT_TRUE(area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible());
  for (QMdiSubWindow* sub : area->subWindowList()) {
    EXPECT_GE(sub->width(), sub->minimumSizeHint().width());
    EXPECT_GE(sub->height(), sub->minimumSizeHint().height());
  }

  WindowMenu(*window, Qt::Key_C);
  Settle();
  ExpectOnScreenAtItsSize(*window, "cascaded.png");
  ExpectArranged(*window);

  ASSERT_TRUE(window->close());
  window.reset();
  const std::vector<int> placement = StoredPlacement();
  ASSERT_EQ(placement.size(), 5u);
  EXPECT_EQ(placement[0], 0);  // not maximized
  EXPECT_EQ(placement[3], size.width());
  EXPECT_EQ(placement[4], size.height());
}

}  // namespace
