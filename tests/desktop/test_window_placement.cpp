// The main window's stored placement on a managed desktop: its left and top are where the window
// manager's frame goes, so that the shipped placement (0, 0) keeps the title bar on the screen,
// and a placement stored at the close comes back unchanged at the next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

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

}  // namespace
