// What the trace window shows around a save and a new window, used with keys through the X server:
// while a refused Save As's error box is up the caption still names the file the window holds (it
// takes the new name only once that is written), and File > New empties the overview strip instead
// of leaving the previous window's trace on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "DesktopTraceFixture.h"
#include "app/main/TOverviewBox.h"
#include "core/system/TFileReplace.h"

namespace {

namespace fs = std::filesystem;
using desktop_test::DesktopTraceFixture;

class TraceWindowStateTest : public DesktopTraceFixture {
protected:
  void SetUp() override {
    DesktopTraceFixture::SetUp();
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nCheckDevice=0\nConfirmExit=0\nRemindSave=0\n"
                                               "MaximizeNew=1\nShowEventBar=1\nSaveAsEx=0\nKeepWorkDir=0\n";
  }
  void TearDown() override {
    SetFileReplaceFault(nullptr);
    DesktopTraceFixture::TearDown();
  }

  // File > Save As by its keys; once the window manager made the save dialog active, `typed` is
  // typed over the name it offers, then Enter. False when the dialog never came up.
  bool SaveAsTyped(const QString& typed) {
    bool typing = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      if (typing || !dialog || !dialog->isActiveWindow() || !edit || edit->window() != dialog) return;
      typing = true;
      // Posted: the keys end the dialog, which this timer must not be inside of.
      QTimer::singleShot(0, dialog, [typed] {
        Keys({"ctrl+a", "BackSpace"});
        Type(typed);
        Keys({"Return"});
      });
    });
    poll.start(20);
    Keys({"alt+f", "a"});  // File, Save As...
    EXPECT_TRUE(QTest::qWaitFor([&] { return typing && !QApplication::activeModalWidget(); }, 10000));
    poll.stop();
    Settle();
    return typing;
  }

  // The overview strip as the screen shows it, written into the test's folder.
  QImage Strip(const std::string& name) {
    const QImage image = window->OverviewBox->grab().toImage();
    EXPECT_TRUE(image.save(QString::fromStdString(dir.File(name)), "PNG"));
    return image;
  }
  // Pixels of the strip in another colour than its background (white).
  static int Inked(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
};

TEST_F(TraceWindowStateTest, ARefusedSaveAsLeavesTheCaptionUntilASaveSucceeds) {
  if (!Open()) GTEST_SKIP() << "the SOR corpus is absent";
  ASSERT_EQ(child->windowTitle(), "trace.sor");
  prompter.requests.clear();  // the missing analysis module's box at the start
  fs::create_directories(dir.Path() / "locked");
  // A folder the user may not write in: no file can be made there.
  SetFileReplaceFault([](TFileReplaceStep, const char* path) {
    return fs::path(path).parent_path().filename() == "locked" ? EACCES : 0;
  });
  QString captionAtBox;
  prompter.onAsk = [&](const TPromptRequest&) { captionAtBox = child->windowTitle(); };

  ASSERT_TRUE(SaveAsTyped("locked/copy.sor")) << "the save dialog never had the focus";
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "Error writing file.");
  EXPECT_EQ(captionAtBox.toStdString(), "trace.sor") << "the caption named the refused file while its box was up";
  EXPECT_EQ(child->windowTitle().toStdString(), "trace.sor");
  EXPECT_FALSE(fs::exists(dir.Path() / "locked" / "copy.sor"));

  // Saved where it may be: the caption takes the new name.
  SetFileReplaceFault(nullptr);
  prompter.requests.clear();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Active() == window.get(); }, 3000));
  ASSERT_TRUE(SaveAsTyped("copy.sor"));
  for (const TPromptRequest& r : prompter.requests) ADD_FAILURE() << r.caption.toStdString() << ": " << r.text.toStdString();
  EXPECT_TRUE(fs::exists(dir.Path() / "copy.sor"));
  EXPECT_EQ(child->windowTitle().toStdString(), "copy.sor");
}

TEST_F(TraceWindowStateTest, FileNewShowsAnEmptyOverviewStrip) {
  if (!Open()) GTEST_SKIP() << "the SOR corpus is absent";
  EXPECT_GT(Inked(Strip("trace.png")), 200) << "the strip does not show the open trace";
  TfrmChild* first = child;

  Keys({"alt+f", "w"});  // File, New
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->ActiveTraceWindow() && window->ActiveTraceWindow() != first; }, 3000));
  Settle();
  const QImage strip = Strip("new.png");
  EXPECT_EQ(Inked(strip), 0) << "the new window's strip still shows the trace before";
}

}  // namespace
