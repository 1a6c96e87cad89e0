// The main window with trace windows: files opened from the command line, the plot drawn in
// the trace's colour, and the close sequence across every window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/SorCorpus.h"
#include "../support/TempDir.h"
#include "app/files/TQtOpenDialog.h"
#include "app/main/TOverviewBox.h"
#include "app/main/sd_Main.h"
#include "ui/TPrompter.h"
#include "view/TOpenPreviewDialog.h"
#include "view/TTrcBox.h"
#include "trace/TTrc.h"
#include "trace/TrcCalc.h"
#include "view/child/sd_Child.h"

namespace {

namespace fs = std::filesystem;

// Runs the main window against a temporary folder holding its settings and the analysis module,
// with real SOR traces from the corpus. The fixture picks two loadable traces, and Start passes
// them through the command line, so a test begins with two trace windows, one of them active. The
// tests follow those windows through activation, drawing and closing, or build a bare main window
// to try the open command and a broken file. Prompts go to a recording prompter, which supplies
// the scripted answers and shows whether a question was asked. Tests that need the corpus skip
// when it gives fewer than two traces.
class OpenTracesTest : public testing::Test {
protected:
  void SetUp() override {
    // The ini names automat.so and the copy below puts it in the same folder; both must be in
    // place before the window's first activation, which opens the command line's traces only with
    // that module.
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n";
    // RemindSave is 1 here because the close tests count the questions asked about modified
    // windows.
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nRemindSave=1\nConfirmExit=0\nMaximizeNew=0\nCheckDevice=0\n";
    fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    // Two corpus traces with points, and their point counts as the SOR reader sees them.
    for (const fs::path& file : sor_corpus::Files()) {
      TSorData data;
      // Files that do not load, or load without points, are passed over, so a point count in the
      // tests is never zero.
      if (!sor_corpus::Load(file, data) || PointsHeld(&data) <= 0) continue;
      files.push_back(file);
      points.push_back(PointsHeld(&data));
      if (files.size() == 2) break;
    }
  }
  // The main window of the program started with both traces on its command line.
  std::unique_ptr<TfrmMain> Start() {
    auto window = std::make_unique<TfrmMain>(dir.Path().string());
    // One path is given bare and the other in quotes. Both must open, and the quotes must not
    // reach the file name or the title.
    window->SetCommandLine({files[0].string(), "\"" + files[1].string() + "\""});
    window->resize(1000, 700);
    window->show();
    // Called directly, so the opening of the traces does not wait for the window system to report
    // an activation.
    window->FormActivate();
    QApplication::processEvents();
    return window;
  }

  TTempDir dir;
  TRecordingPrompter prompter;
  // Parallel lists: points[i] is the count for files[i], so both are filled together.
  std::vector<fs::path> files;
  std::vector<int32_t> points;
};

TEST_F(OpenTracesTest, CommandLineTracesOpenInTwoTraceWindows) {
  if (files.size() < 2) GTEST_SKIP() << "no SOR corpus";
  auto window = Start();
  EXPECT_TRUE(prompter.requests.empty());
  ASSERT_EQ(window->TraceWindowCount(), 2);
  const std::vector<TfrmChild*> children = window->TraceWindows();
  ASSERT_EQ(children.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const QString name = QString::fromStdString(files[i].filename().string());
    EXPECT_EQ(children[i]->windowTitle(), name);
    // Both lists are expected in command line order, so index i means the same trace in each.
    EXPECT_EQ(window->mdiArea->subWindowList()[static_cast<int>(i)]->windowTitle(), name);
    ASSERT_EQ(children[i]->Traces->GetCount(), 1);
    const TTrc* trc = children[i]->Traces->GetTrace(0);
    EXPECT_EQ(QString::fromLocal8Bit(trc->FileName.c_str()), QString::fromStdString(files[i].string()));
    EXPECT_EQ(PointsHeld(trc->Data), points[i]);
  }
  // The trace menus and the side panel are on; the active window fills the trace list.
  EXPECT_TRUE(window->Menu("mnMode")->menuAction()->isVisible());
  EXPECT_FALSE(window->panLeft->isHidden());
  TfrmChild* active = window->ActiveTraceWindow();
  ASSERT_NE(active, nullptr);
  EXPECT_TRUE(window->IsActive(active));
  ASSERT_EQ(window->lbxTrcList->count(), 1);
  EXPECT_EQ(window->lbxTrcList->item(0)->text(), active->windowTitle());
  EXPECT_FALSE(window->lblL1Value->text().isEmpty());

  // Activating the other window deactivates the first and makes it the one behind.
  TfrmChild* other = children[0] == active ? children[1] : children[0];
  // The child sits directly inside its QMdiSubWindow. Were another widget put between them, the
  // cast would give null and no window would be activated.
  window->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(other->parentWidget()));
  QApplication::processEvents();
  EXPECT_EQ(window->ActiveTraceWindow(), other);
  EXPECT_TRUE(window->IsActive(other));
  EXPECT_FALSE(window->IsActive(active));
  EXPECT_EQ(window->PreviousChild(other), active);
  EXPECT_EQ(window->lbxTrcList->item(0)->text(), other->windowTitle());
}

TEST_F(OpenTracesTest, OpenCommandPreviewsThroughTheFileLayerAndOpensTheChoice) {
  if (files.size() < 2) GTEST_SKIP() << "no SOR corpus";
  TfrmMain window(dir.Path().string());
  const QString path = QString::fromStdString(files[0].string());
  bool previewed = false;
  int drawn = 0;
  window.OpenDialog()->executeDialog = [&](TOpenPreviewDialog& dialog) {
    // The paint box gets a size of its own before the selection, because this function replaces
    // the running of the dialog.
    dialog.GetPaintBox()->resize(155, 98);
    dialog.DoSelectionChange(path);
    previewed = dialog.FileExistsFlag && dialog.GetFileDescription().contains("Tp=");
    const QImage& image = dialog.GetPaintBox()->Image();
    const QRgb background = dialog.GetPaintBox()->palette().color(QPalette::Base).rgb();
    // Counts the pixels that differ from the background. Of 155 x 98 = 15190 pixels more than 100
    // must differ, so an empty preview fails.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) drawn += image.pixel(x, y) != background;
    dialog.selectFile(path);
    return true;
  };
  window.Action("actFileOpen")->trigger();
  EXPECT_TRUE(previewed);
  EXPECT_GT(drawn, 100);
  ASSERT_EQ(window.TraceWindowCount(), 1);
  EXPECT_EQ(window.TraceWindows()[0]->windowTitle(), QString::fromStdString(files[0].filename().string()));
  // A cancelled dialog opens nothing.
  window.OpenDialog()->executeDialog = [](TOpenPreviewDialog&) { return false; };
  window.Action("actFileOpen")->trigger();
  EXPECT_EQ(window.TraceWindowCount(), 1);
}

// The start makes no file dialog (a third of a start's time went into them); the open
// command makes its dialog when it first runs, and keeps it.
TEST_F(OpenTracesTest, FileDialogsAreMadeWhenFirstUsed) {
  TfrmMain window(dir.Path().string());
  EXPECT_TRUE(window.findChildren<QFileDialog*>().isEmpty());
  int runs = 0;
  // The comma expression counts the run and then returns false, so each run is a cancel and opens
  // nothing.
  window.OpenDialog()->executeDialog = [&runs](TOpenPreviewDialog&) { return ++runs, false; };
  window.Action("actFileOpen")->trigger();
  window.Action("actFileOpen")->trigger();
  EXPECT_EQ(runs, 2);
  // Two runs leave one dialog: the second run reuses the first one's.
  EXPECT_EQ(window.findChildren<QFileDialog*>().size(), 1);
}

TEST_F(OpenTracesTest, UnreadableFileIsReportedAndOpensNoWindow) {
  auto window = std::make_unique<TfrmMain>(dir.Path().string());
  std::ofstream(dir.File("broken.sor")) << "not a trace";
  // Goes straight to OpenFile, without a dialog or a corpus trace, so this test has no skip.
  window->OpenFile(QString::fromStdString(dir.File("broken.sor")));
  EXPECT_EQ(window->TraceWindowCount(), 0);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_FALSE(window->Menu("mnMode")->menuAction()->isVisible());
}

TEST_F(OpenTracesTest, GrabShowsTheTraceInItsColourOnThePlot) {
  if (files.size() < 2) GTEST_SKIP() << "no SOR corpus";
  auto window = Start();
  TfrmChild* active = window->ActiveTraceWindow();
  ASSERT_NE(active, nullptr);
  // Maximized, the active window covers the other one, whose plot could otherwise add pixels to
  // the counts.
  active->parentWidget()->showMaximized();
  QApplication::processEvents();
  const QImage shot = window->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(dir.File("main_window_traces.png"))));

  // Color keeps red in its lowest byte, the reverse of QRgb: 0x4080FF becomes red 255, green 128,
  // blue 64.
  const int32_t bgr = active->Traces->GetActive()->Color;
  const QRgb colour = qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  // The plot's rectangle in the grab.
  const QRect plot(active->TrcBox->mapTo(window.get(), QPoint(0, 0)), active->TrcBox->size());
  ASSERT_TRUE(shot.rect().contains(plot));
  // The overview strip shows the active trace in its colour too.
  const QRect strip(window->OverviewBox->mapTo(window.get(), QPoint(0, 0)), window->OverviewBox->size());
  // And the trace list its colour square.
  QWidget* listArea = window->lbxTrcList->viewport();
  const QRect list(listArea->mapTo(window.get(), QPoint(0, 0)), listArea->size());
  int inPlot = 0, inStrip = 0, inList = 0, outside = 0;
  // A pixel of exactly the trace's colour, alpha ignored, counts for the first rectangle that
  // holds it: plot, strip, list, else outside.
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
        ++(plot.contains(x, y) ? inPlot : strip.contains(x, y) ? inStrip : list.contains(x, y) ? inList : outside);
  EXPECT_GT(inStrip, strip.width() / 2);
  // 11 * 12 = 132 pixels, the least the colour square must fill.
  EXPECT_GE(inList, 11 * 12);
  EXPECT_GT(inPlot, 100) << "trace colour " << std::hex << colour;
  EXPECT_EQ(outside, 0);
}

TEST_F(OpenTracesTest, ClosingWithUnmodifiedWindowsAsksNothing) {
  if (files.size() < 2) GTEST_SKIP() << "no SOR corpus";
  auto window = Start();
  prompter.requests.clear();
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(prompter.requests.empty());
  EXPECT_EQ(window->TraceWindowCount(), 0);
}

TEST_F(OpenTracesTest, ModifiedWindowsAreAllAskedBeforeAnyCloses) {
  if (files.size() < 2) GTEST_SKIP() << "no SOR corpus";
  auto window = Start();
  for (TfrmChild* child : window->TraceWindows()) child->Modified = true;
  prompter.requests.clear();
  // Cancel at the second question: both windows stay.
  prompter.answers = {TPromptAnswer::No, TPromptAnswer::Cancel};
  // The first window was answered No, yet it stays too: closing starts only after the last
  // question is answered.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(prompter.requests.size(), 2u);
  EXPECT_EQ(window->TraceWindowCount(), 2);
  // No to both: every window closes, each asked once.
  prompter.requests.clear();
  // The cancelled close left both windows modified, so both are asked again and two fresh answers
  // are needed.
  prompter.answers = {TPromptAnswer::No, TPromptAnswer::No};
  EXPECT_TRUE(window->close());
  EXPECT_EQ(prompter.requests.size(), 2u);
  EXPECT_EQ(window->TraceWindowCount(), 0);
  EXPECT_FALSE(window->Menu("mnMode")->menuAction()->isVisible());
}

TEST_F(OpenTracesTest, ClosingOneWindowLeavesTheOther) {
  if (files.size() < 2) GTEST_SKIP() << "no SOR corpus";
  auto window = Start();
  QMdiSubWindow* first = window->mdiArea->subWindowList()[0];
  first->close();
  QApplication::processEvents();
  ASSERT_EQ(window->TraceWindowCount(), 1);
  EXPECT_TRUE(window->Menu("mnMode")->menuAction()->isVisible());
  // The list is fetched again: index 0 is now the remaining window, and the pointer to the closed
  // one is not used any more.
  window->mdiArea->subWindowList()[0]->close();
  QApplication::processEvents();
  EXPECT_EQ(window->TraceWindowCount(), 0);
  EXPECT_FALSE(window->Menu("mnMode")->menuAction()->isVisible());
  // The side panel and the trace menus go only with the last trace window.
  EXPECT_TRUE(window->panLeft->isHidden());
}

}  // namespace
