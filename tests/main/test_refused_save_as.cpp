// File > Save As into a place the system refuses to let the user write, in the real main window:
// the write-error box shows, and the window stays as it was: its caption, its trace's file name
// and format revision are the ones before, and the next Ctrl+S writes the original file. The
// refusal is injected, so the test means the same when it runs as root.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/FileBytes.h"
#include "../support/SorCorpus.h"
#include "../support/TempDir.h"
#include "../support/TypeText.h"
#include "app/main/sd_Main.h"
#include "core/system/TFileReplace.h"
#include "trace/TTrc.h"
#include "ui/TPrompter.h"
#include "view/child/sd_Child.h"

namespace {

namespace fs = std::filesystem;

class RefusedSaveAsTest : public testing::Test {
protected:
  void SetUp() override {
    // The first activation opens the command line's traces only with the analysis module.
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n";
    fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nCheckDevice=0\nRemindSave=0\nConfirmExit=0\nMaximizeNew=1\nSaveAsEx=0\n";
    fs::create_directories(dir.Path() / "traces");
    fs::create_directories(dir.Path() / "locked");
    fs::copy_file(fs::path(QV_BIN_DIR) / "sample-1550.sor", trace);
  }
  void TearDown() override { SetFileReplaceFault(nullptr); }

  // File > Save As from the menu with its key; the name typed into the save dialog, then Enter.
  // Answers how many save dialogs came up.
  int SaveAsTyped(TfrmMain& window, const fs::path& target) {
    int shown = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
      if (!edit || shown > 0) return;
      ++shown;
      QTimer::singleShot(0, edit, [edit, target] {
        edit->setFocus();
        edit->selectAll();
        TypeText(edit, QString::fromStdString(target.string()));
        QTest::keyClick(edit, Qt::Key_Return);
      });
    });
    answer.start(20);
    QMenu* file = window.Menu("mnFile");
    EXPECT_NE(file, nullptr);
    if (!file) return 0;
    file->popup(window.mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(file));
    QTest::keyClick(file, Qt::Key_A);  // Save &As...
    answer.stop();
    QApplication::processEvents();
    return shown;
  }

  TTempDir dir;
  const fs::path trace = dir.Path() / "traces" / "line.sor";
  TRecordingPrompter prompter;
};

TEST_F(RefusedSaveAsTest, ARefusedSaveAsKeepsCaptionNameAndRevisionAndCtrlSWritesTheOriginal) {
  TfrmMain main(dir.Path().string());
  main.SetCommandLine({trace.string()});
  main.resize(1000, 700);
  main.show();
  main.activateWindow();
  main.FormActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  QApplication::processEvents();
  TfrmChild* child = main.ActiveTraceWindow();
  ASSERT_NE(child, nullptr);
  TTrc* trc = child->Traces->GetTrace(0);
  ASSERT_NE(trc, nullptr);
  trc->Data->revision = 110;  // the older format: the save dialog's first filter is the new one
  trc->Data->GenParams->CMT = "changed";
  child->Modified = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.Action("actFileSaveAs")->isEnabled(); }, 5000));
  const std::string caption = child->windowTitle().toStdString();
  ASSERT_EQ(caption, "line.sor");
  const std::string before = FileBytes(trace);

  const fs::path refused = dir.Path() / "locked" / "copy.sor";
  // A folder the user may not write in: no file can be made there.
  SetFileReplaceFault([&](TFileReplaceStep, const char* path) {
    return fs::path(path).parent_path().filename() == "locked" ? EACCES : 0;
  });
  EXPECT_EQ(SaveAsTyped(main, refused), 1);
  SetFileReplaceFault(nullptr);

  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "Error writing file.");
  EXPECT_EQ(prompter.requests[0].caption.toStdString(), refused.string());
  EXPECT_FALSE(fs::exists(refused));
  // The window is as it was: it names the file it shows, in the format it had.
  EXPECT_EQ(child->windowTitle().toStdString(), caption);
  EXPECT_EQ(std::string(trc->FileName.c_str()), trace.string());
  EXPECT_EQ(trc->Data->revision, 110);
  EXPECT_TRUE(child->Modified);
  EXPECT_EQ(FileBytes(trace), before);

  // Ctrl+S saves the trace where it came from (keeping its format: the question is answered No).
  prompter.requests.clear();
  // Offscreen, nothing hands the activation back once the modal dialog is gone (a window manager
  // does): the main window takes it as it would there.
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.Action("actFileSave")->isEnabled(); }, 5000));
  QTest::keyClick(main.windowHandle(), Qt::Key_S, Qt::ControlModifier);
  QApplication::processEvents();
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Question);  // only the format question
  EXPECT_FALSE(child->Modified);
  EXPECT_FALSE(fs::exists(refused));
  TSorData saved;
  ASSERT_TRUE(sor_corpus::Load(trace, saved));
  EXPECT_EQ(std::string(saved.GenParams->CMT.c_str()), "changed");
  EXPECT_EQ(saved.revision, 110);
}

}  // namespace
