// "Save working folder" in the real main window: the folder of a file chosen in the open or
// the save dialog becomes the working folder, the close stores it as WorkDir, and the next
// start works there. The commands are reached with the keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/TempDir.h"
#include "../support/TypeText.h"
#include "MainWindowStart.h"
#include "app/files/TQtOpenDialog.h"
#include "app/main/sd_Main.h"
#include "core/config/TIni.h"
#include "ui/TPrompter.h"
#include "view/TOpenPreviewDialog.h"
#include "view/child/sd_Child.h"

namespace {

namespace fs = std::filesystem;

class WorkFolderTest : public testing::Test {
protected:
  void SetUp() override {
    before = QDir::currentPath();
    for (const fs::path& folder : {start, elsewhere, saved}) fs::create_directories(folder);
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n";
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nRemindSave=0\nConfirmExit=0\nMaximizeNew=1\n"
                                               "CheckDevice=0\nSaveAsEx=0\nKeepWorkDir=1\nWorkDir="
                                            << start.string() << "\n";
    fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    fs::copy_file(fs::path(QV_BIN_DIR) / "sample-1550.sor", elsewhere / "a.sor");
  }
  // The process's working folder belongs to the test program: it gets its own back.
  void TearDown() override { QDir::setCurrent(before); }

  std::unique_ptr<TfrmMain> Start() { return StartMainWindow(dir.Path().string(), QSize(1200, 800)); }
  static QWidget* Focus(QWidget& fallback) {
    return QApplication::focusWidget() ? QApplication::focusWidget() : &fallback;
  }
  // Ctrl+O; the open dialog chooses file, or is cancelled when file is empty.
  static void PressOpen(TfrmMain& window, const fs::path& file) {
    const QString path = QString::fromStdString(file.string());
    window.OpenDialog()->executeDialog = [path](TOpenPreviewDialog& dialog) {
      if (path.isEmpty()) return false;
      dialog.selectFile(path);
      return true;
    };
    QTest::keyClick(Focus(window), Qt::Key_O, Qt::ControlModifier);
    QApplication::processEvents();
  }
  std::string StoredWorkDir() const {
    TIni ini(dir.File("trc_user.ini").c_str());
    ini.Load();
    return ini.ReadString("preferences", "WorkDir", "<none>").c_str();
  }
  static std::string Current() { return QDir(QDir::currentPath()).canonicalPath().toStdString(); }
  static std::string Canonical(const fs::path& folder) { return fs::canonical(folder).string(); }

  TTempDir dir;
  TRecordingPrompter prompter;
  QString before;
  const fs::path start = dir.Path() / "start";
  const fs::path elsewhere = dir.Path() / "elsewhere";
  const fs::path saved = dir.Path() / "saved";
};

// A file opened from another folder: that folder is the working folder, and the close keeps
// it. A cancelled open dialog changes nothing.
TEST_F(WorkFolderTest, TheFolderOfAnOpenedFileIsKeptAsWorkDir) {
  auto window = Start();
  EXPECT_EQ(Current(), Canonical(start));  // the kept folder of the last run
  PressOpen(*window, fs::path());
  EXPECT_EQ(window->TraceWindowCount(), 0);
  EXPECT_EQ(Current(), Canonical(start));
  PressOpen(*window, elsewhere / "a.sor");
  ASSERT_EQ(window->TraceWindowCount(), 1);
  EXPECT_EQ(Current(), Canonical(elsewhere));
  ASSERT_TRUE(window->close());
  window.reset();
  EXPECT_EQ(fs::path(StoredWorkDir()), fs::canonical(elsewhere));

  // The next start works in that folder.
  QDir::setCurrent(before);
  auto next = Start();
  EXPECT_EQ(Current(), Canonical(elsewhere));
  EXPECT_TRUE(prompter.requests.empty());
}

// File > Save As: the file name typed into the save dialog (with a folder of its own) and
// Enter. The trace is written there, and that folder becomes the working folder and WorkDir.
TEST_F(WorkFolderTest, TheFolderOfAFileSavedAsIsKeptAsWorkDir) {
  auto window = Start();
  PressOpen(*window, elsewhere / "a.sor");
  ASSERT_EQ(window->TraceWindowCount(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Action("actFileSaveAs")->isEnabled(); }, 2000));

  const fs::path target = saved / "copy.sor";
  int shown = 0;
  QStringList others;  // any other window met on the way (a question of the dialog)
  QTimer answer;
  // The key presses are posted, not sent here: the dialog's own reply may open a window of
  // its own, which this timer must still see.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    auto* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!dialog || !edit || ++shown > 1) {
      if (!dialog) others << modal->metaObject()->className() + QString(": ") + modal->windowTitle();
      if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();  // stuck: give up, the checks fail
      return;
    }
    QTimer::singleShot(0, edit, [edit, &target] {
      edit->setFocus();
      edit->selectAll();
      TypeText(edit, QString::fromStdString(target.string()));
      QTest::keyClick(edit, Qt::Key_Return);
    });
  });
  answer.start(20);
  QMenu* file = window->Menu("mnFile");
  ASSERT_NE(file, nullptr);
  file->popup(window->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  QTest::keyClick(file, Qt::Key_A);  // Save &As...
  answer.stop();
  QApplication::processEvents();

  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(others.isEmpty()) << others.join("; ").toStdString();
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(Current(), Canonical(saved));
  ASSERT_TRUE(window->close());
  window.reset();
  EXPECT_EQ(fs::path(StoredWorkDir()), fs::canonical(saved));
  EXPECT_TRUE(prompter.requests.empty());
}

}  // namespace
