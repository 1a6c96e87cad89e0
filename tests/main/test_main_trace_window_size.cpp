// The size of the trace windows in the real main window: a new window opens at its own client
// size whatever the area did before (tiled windows, a small area), and the cascade gives every
// window that size back. Files are opened and the window menu is used with the keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/TempDir.h"
#include "MainWindowStart.h"
#include "app/files/TQtOpenDialog.h"
#include "app/main/sd_Main.h"
#include "ui/TPrompter.h"
#include "trace/TTrc.h"
#include "view/TOpenPreviewDialog.h"
#include "view/TTrcBox.h"
#include "view/child/sd_Child.h"

namespace {

namespace fs = std::filesystem;

const QSize kClient(671, 456);

class TraceWindowSizeTest : public testing::Test {
protected:
  void SetUp() override {
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n";
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nRemindSave=0\nConfirmExit=0\nMaximizeNew=0\nCheckDevice=0\nKeepWorkDir=0\n";
    fs::copy_file(fs::path(QV_BIN_DIR) / "sample-1550.sor", dir.Path() / "a.sor");
  }
  std::unique_ptr<TfrmMain> Start(QSize size) { return StartMainWindow(dir.Path().string(), size); }
  // Ctrl+O with the open dialog answering a.sor.
  void PressOpen(TfrmMain& window) {
    const QString path = QString::fromStdString(dir.File("a.sor"));
    window.OpenDialog()->executeDialog = [path](TOpenPreviewDialog& dialog) {
      dialog.selectFile(path);
      return true;
    };
    const int before = window.TraceWindowCount();
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(focus, Qt::Key_O, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(window.TraceWindowCount(), before + 1);
  }
  // The window menu opened and one of its entries chosen by its underlined letter.
  void WindowMenu(TfrmMain& window, Qt::Key key) {
    QMenu* menu = window.Menu("mnWindow");
    ASSERT_NE(menu, nullptr);
    menu->popup(window.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::keyClick(menu, key);
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
  }
  // The sub-window of the window opened last (the area lists them in opening order).
  static QMdiSubWindow* Newest(TfrmMain& window) { return window.mdiArea->subWindowList().back(); }
  static QSize ClientOf(const QMdiSubWindow* sub) { return sub->widget()->size(); }
  static bool Inside(const TfrmMain& window, const QMdiSubWindow* sub) {
    return window.mdiArea->viewport()->rect().contains(sub->geometry());
  }

  TTempDir dir;
  TRecordingPrompter prompter;
};

// After Window > Tile the area has no room of its own size left: a window opened then still
// comes up at its client size, not at the small size of its layout.
TEST_F(TraceWindowSizeTest, AWindowOpenedAfterTileHasItsOwnClientSize) {
  auto window = Start(QSize(1600, 1100));
  for (int i = 0; i < 2; ++i) {
    PressOpen(*window);
    EXPECT_EQ(ClientOf(Newest(*window)), kClient) << i;
    EXPECT_TRUE(Inside(*window, Newest(*window))) << i;
  }
  WindowMenu(*window, Qt::Key_T);
  // Tiled: the two windows share the area side by side, each its full height.
  const QSize area = window->mdiArea->viewport()->size();
  for (QMdiSubWindow* sub : window->mdiArea->subWindowList()) {
    EXPECT_EQ(sub->height(), area.height());
    EXPECT_GE(sub->width(), area.width() / 2 - 1);
  }
  PressOpen(*window);
  QMdiSubWindow* opened = Newest(*window);
  EXPECT_EQ(ClientOf(opened), kClient);
  EXPECT_TRUE(Inside(*window, opened));
  EXPECT_FALSE(opened->isMaximized());
  // The plot takes the room the client gives it, and the trace is drawn across it.
  auto* child = qobject_cast<TfrmChild*>(opened->widget());
  ASSERT_NE(child, nullptr);
  EXPECT_GT(child->TrcBox->height(), kClient.height() / 2);
  EXPECT_EQ(window->mdiArea->activeSubWindow(), opened);
  QApplication::processEvents();
  const QImage shot = window->grab().toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(dir.File("tile_then_open.png"))));
  const QRect plot(child->TrcBox->mapTo(window.get(), QPoint(0, 0)), child->TrcBox->size());
  ASSERT_TRUE(shot.rect().contains(plot));
  const int32_t bgr = child->Traces->GetActive()->Color;
  const QRgb colour = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF) & 0xFFFFFF;
  int columns = 0;
  for (int x = plot.left(); x <= plot.right(); ++x) {
    bool found = false;
    for (int y = plot.top(); y <= plot.bottom() && !found; ++y) found = (shot.pixel(x, y) & 0xFFFFFF) == colour;
    columns += found;
  }
  EXPECT_GT(columns, plot.width() * 3 / 4);  // the trace runs along the whole plot
}

// Window > Cascade after Tile: every trace window gets its client size back, each one step
// below and right of the one before.
TEST_F(TraceWindowSizeTest, CascadeGivesEveryWindowItsClientSize) {
  auto window = Start(QSize(1600, 1100));
  for (int i = 0; i < 3; ++i) PressOpen(*window);
  WindowMenu(*window, Qt::Key_T);
  for (QMdiSubWindow* sub : window->mdiArea->subWindowList()) ASSERT_NE(ClientOf(sub), kClient);
  WindowMenu(*window, Qt::Key_C);
  const QList<QMdiSubWindow*> subs = window->mdiArea->subWindowList();
  ASSERT_EQ(subs.size(), 3);
  for (int i = 0; i < subs.size(); ++i) {
    EXPECT_EQ(ClientOf(subs[i]), kClient) << i;
    EXPECT_TRUE(Inside(*window, subs[i])) << i;
  }
  // Cascaded, not piled: no two windows share a corner.
  for (int i = 0; i < subs.size(); ++i)
    for (int j = i + 1; j < subs.size(); ++j) EXPECT_NE(subs[i]->pos(), subs[j]->pos()) << i << " " << j;
}

// An area smaller than the client size: the new window is held inside it (its frame never
// runs past the area's edges), at no less than its minimum size.
TEST_F(TraceWindowSizeTest, ASmallAreaHoldsTheNewWindowInside) {
  auto window = Start(QSize(760, 520));
  PressOpen(*window);
  QMdiSubWindow* opened = Newest(*window);
  // The area as it is with the trace tool bars shown.
  const QSize area = window->mdiArea->viewport()->size();
  ASSERT_LT(area.width(), kClient.width());
  ASSERT_LT(area.height(), kClient.height());
  EXPECT_TRUE(Inside(*window, opened)) << opened->geometry().width() << "x" << opened->geometry().height();
  EXPECT_EQ(opened->size(), area);
  EXPECT_GE(ClientOf(opened).width(), 150);
  EXPECT_GE(ClientOf(opened).height(), 150);
}

// With "Maximize new window" the first window fills the area.
TEST_F(TraceWindowSizeTest, MaximizeNewStillMaximisesTheFirstWindow) {
  std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nRemindSave=0\nConfirmExit=0\nMaximizeNew=1\nCheckDevice=0\n";
  auto window = Start(QSize(1600, 1100));
  PressOpen(*window);
  QMdiSubWindow* opened = Newest(*window);
  EXPECT_TRUE(opened->isMaximized());
  EXPECT_EQ(opened->size(), window->mdiArea->viewport()->size());
}

}  // namespace
