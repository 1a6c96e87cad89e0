// Saving a trace over a file the system refuses to let the user write, in the real main
// window: Ctrl+S shows the write-error box captioned with the file's name, the file stays as
// it was and the window stays modified. The refusal (a protected file, a read-only file
// system) is injected, so the test means the same when it runs as root.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/SorCorpus.h"
#include "../support/FileBytes.h"
#include "../support/TempDir.h"
#include "app/main/sd_Main.h"
#include "core/system/TFileReplace.h"
#include "trace/TTrc.h"
#include "ui/TPrompter.h"
#include "view/child/sd_Child.h"

namespace {

namespace fs = std::filesystem;

class ProtectedTraceSaveTest : public testing::Test {
protected:
  void SetUp() override {
    // The first activation opens the command line's traces only with the analysis module.
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n";
    fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nCheckDevice=0\nRemindSave=0\nConfirmExit=0\nMaximizeNew=1\n";
    fs::create_directories(dir.Path() / "traces");
    fs::copy_file(fs::path(QV_BIN_DIR) / "sample-1550.sor", trace);
  }
  void TearDown() override { SetFileReplaceFault(nullptr); }

  // The main window shown and active with the trace opened from its command line; its trace
  // window, or null.
  TfrmChild* Start(TfrmMain& window) {
    window.SetCommandLine({trace.string()});
    window.resize(1000, 700);
    window.show();
    window.activateWindow();
    window.FormActivate();
    if (!QTest::qWaitForWindowActive(&window)) return nullptr;
    QApplication::processEvents();
    return window.ActiveTraceWindow();
  }

  // Ctrl+S as the window system delivers it, to the active main window.
  void PressCtrlS(TfrmMain& window) {
    QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
  }

  TTempDir dir;
  const fs::path trace = dir.Path() / "traces" / "line.sor";
  TRecordingPrompter prompter;
};

TEST_F(ProtectedTraceSaveTest, CtrlSOverARefusedFileShowsTheWriteErrorAndKeepsTheFile) {
  TfrmMain window(dir.Path().string());
  TfrmChild* child = Start(window);
  ASSERT_NE(child, nullptr);
  TTrc* trc = child->Traces->GetTrace(0);
  ASSERT_NE(trc, nullptr);
  trc->Data->revision = 200;  // no question about the file's format
  trc->Data->GenParams->CMT = "changed";
  child->Modified = true;
  // The commands follow the open window on the main window's idle update.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Action("actFileSave")->isEnabled(); }, 5000));
  const std::string before = FileBytes(trace);
  prompter.requests.clear();

  for (int error : {EACCES, EROFS}) {
    SCOPED_TRACE(error);
    prompter.requests.clear();
    SetFileReplaceFault([&](TFileReplaceStep step, const char* path) {
      return step == TFileReplaceStep::Permission && fs::path(path).filename() == "line.sor" ? error : 0;
    });
    PressCtrlS(window);
    SetFileReplaceFault(nullptr);
    ASSERT_EQ(prompter.requests.size(), 1u);
    EXPECT_EQ(prompter.requests[0].text, "Error writing file.");
    EXPECT_EQ(prompter.requests[0].caption.toStdString(), trace.string());
    EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Error);
    EXPECT_EQ(FileBytes(trace), before);
    EXPECT_TRUE(child->Modified);
    EXPECT_EQ(std::string(trc->FileName.c_str()), trace.string());  // nothing saved beside it
    EXPECT_EQ(std::distance(fs::directory_iterator(trace.parent_path()), {}), 1);
  }

  // Once the file may be written, the same key saves it.
  prompter.requests.clear();
  PressCtrlS(window);
  EXPECT_TRUE(prompter.requests.empty());
  EXPECT_FALSE(child->Modified);
  TSorData saved;
  ASSERT_TRUE(sor_corpus::Load(trace, saved));
  EXPECT_EQ(std::string(saved.GenParams->CMT.c_str()), "changed");
}

}  // namespace

namespace {

// A trace saved in the older format goes through the converter module, which cannot be told
// about the refusal: the program refuses the protected file itself, shows the write error and
// writes no SOR file beside it either.
TEST_F(ProtectedTraceSaveTest, AProtectedOlderFormatFileIsRefusedWithoutASorFileBesideIt) {
  std::ofstream(dir.File("quorvex.ini"))
      << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n[ext]\ncount=1\nact_01=trc2sor.so|1|2\n"
         "ext_01=trc|Older traces (*.trc)\n";
  fs::copy_file(fs::path(QV_BIN_DIR) / "trc2sor.so", dir.Path() / "trc2sor.so");
  TfrmMain window(dir.Path().string());
  TfrmChild* child = Start(window);
  ASSERT_NE(child, nullptr);
  TTrc* trc = child->Traces->GetTrace(0);
  ASSERT_NE(trc, nullptr);
  const fs::path older = trace.parent_path() / "line.trc";
  trc->FileName = older.string().c_str();
  trc->Data->revision = 200;
  child->Modified = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Action("actFileSave")->isEnabled(); }, 5000));

  // Written once through the converter while it may be.
  PressCtrlS(window);
  ASSERT_TRUE(prompter.requests.empty());
  ASSERT_TRUE(fs::exists(older));
  const std::string before = FileBytes(older);

  child->Modified = true;
  prompter.requests.clear();
  SetFileReplaceFault([&](TFileReplaceStep step, const char* path) {
    return step == TFileReplaceStep::Permission && fs::path(path).filename() == "line.trc" ? EACCES : 0;
  });
  PressCtrlS(window);
  SetFileReplaceFault(nullptr);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "Error writing file.");
  EXPECT_EQ(prompter.requests[0].caption.toStdString(), older.string());
  EXPECT_EQ(FileBytes(older), before);
  EXPECT_TRUE(child->Modified);
  EXPECT_FALSE(fs::exists(older.string() + ".sor"));
  EXPECT_EQ(std::string(trc->FileName.c_str()), older.string());
}

}  // namespace
