// The launcher as a real program, offscreen, from a program folder of its own: the exit codes,
// the library it needs beside it, and a clean end when it is asked to end with a window open.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/tracecard/ModuleFolder.h"
#include "tests/tracecard/TracecardFixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

using namespace tracecard_test;

namespace {

void Start(QProcess& program, const std::string& launcher, const QStringList& arguments) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(env);
  program.start(QString::fromStdString(launcher), arguments);
  ASSERT_TRUE(program.waitForStarted(10000));
}

// True once the program holds SIGTERM back (from then on a SIGTERM waits for its watcher).
bool WaitUntilTermIsHeld(qint64 pid) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 10000) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) != 0) continue;
      unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      if (mask & (1ull << (SIGTERM - 1))) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(Launcher, AShortNameEndsAtOnceWithoutAWindow) {
  ModuleFolder folder(true);
  for (QStringList arguments : {QStringList{"a.b"}, QStringList{}, QStringList{"", "/e"}}) {
    QProcess program;
    Start(program, folder.Launcher(), arguments);
    ASSERT_TRUE(program.waitForFinished(20000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }
  // The library was loaded and unloaded: the clipboard file is there.
  EXPECT_TRUE(std::filesystem::exists(folder.File("quorvex._sv")));
}

TEST(Launcher, WithoutTheLibraryItDoesNotStart) {
  ModuleFolder folder(true, false);
  WriteFixtureFile(folder.File("a.sor"));
  QProcess program;
  Start(program, folder.Launcher(), {QString::fromStdString(folder.File("a.sor"))});
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_NE(program.readAllStandardError().toStdString().find("tracecardlib.so"), std::string::npos);
}

// Asked to end while the dialog is open on a fixture: the dialog is cancelled, the file keeps
// its bytes, the library unloads normally (the clipboard file is written) and the exit code
// says which signal ended it.
TEST(Launcher, AskedToEndWhileTheDialogIsOpen) {
  ModuleFolder folder(true);
  const std::string path = folder.File("a.sor");
  WriteFixtureFile(path);
  const auto before = ReadBytes(path);
  for (const char* file : {"a.sor", "missing.sor"}) {  // the dialog, then box 3101
    std::filesystem::remove(folder.File("quorvex._sv"));
    QProcess program;
    Start(program, folder.Launcher(),
          {QString::fromStdString(folder.File(file)), "/c", "Span 7", "/e"});
    ASSERT_TRUE(WaitUntilTermIsHeld(program.processId())) << file;
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000)) << file;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << file;
    EXPECT_EQ(program.exitCode(), 128 + SIGTERM) << file;
    EXPECT_TRUE(std::filesystem::exists(folder.File("quorvex._sv"))) << file;
  }
  EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
