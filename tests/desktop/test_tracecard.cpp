// The tracecard launcher as a user meets it on a managed desktop: run as a program on this X server,
// its window answered with keys typed through the X server, then its exit code and the file it left.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/tracecard/ModuleFolder.h"
#include "tests/tracecard/TracecardFixtures.h"

namespace {

using tracecard_test::ModuleFolder;

class TracecardDesktopTest : public testing::Test {
protected:
  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
  }
  // The launcher from the test's program folder, on this X server.
  void Start(const QStringList& arguments) {
    program.start(QString::fromStdString(folder.Launcher()), arguments);
    ASSERT_TRUE(program.waitForStarted(10000));
  }
  // Runs xdotool; its output without the line end.
  static QString Xdo(const QStringList& args) {
    QProcess xdo;
    xdo.start("xdotool", args);
    if (!xdo.waitForFinished(10000)) {
      xdo.kill();
      xdo.waitForFinished();
      return QString();
    }
    return QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
  }
  // Waits until a shown window whose caption contains `caption` is the one the window manager made
  // active (the test activates nothing itself); false when none was within 15 s.
  static bool WaitUntilActive(const QString& caption) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
      const QStringList shown = Xdo({"search", "--onlyvisible", "--name", QRegularExpression::escape(caption)})
                                    .split('\n', Qt::SkipEmptyParts);
      if (!shown.isEmpty() && shown.contains(Xdo({"getactivewindow"}))) {
        QTest::qWait(300);  // the window has its focus widget
        return true;
      }
      QTest::qWait(100);
    }
    return false;
  }
  // Key presses as X key names, in order, to the window that has the focus.
  static void Keys(const QStringList& names) { Xdo(QStringList{"key", "--delay", "60"} + names); }
  static void Type(const QString& text) { Xdo({"type", "--delay", "40", text}); }
  // The screen as it is, written into the test's own folder.
  QImage Grab(const std::string& name) {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(image.save(QString::fromStdString(folder.File(name)), "PNG"));
    return image;
  }
  // The launcher's exit code once it has ended (-1 when it did not end within 20 s).
  int ExitCode() {
    if (!program.waitForFinished(20000)) return -1;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  ModuleFolder folder{true};
  QProcess program;
};

// The supplier page's serial numbers on a trace of the instrument family whose module serial number
// may be edited: the module's serial number typed, then the mainframe id typed too, OK by Enter.
// The typed serial number is written; the mainframe id is shown only and stays as it was.
TEST_F(TracecardDesktopTest, ATypedModuleSerialIsKeptWhenTheMainframeIdIsTypedToo) {
  const std::string path = folder.File("a.sor");
  TSorData trace;
  tracecard_test::FillFixture(trace);
  trace.SupParams->MFID = "ZD-5-2 ";
  trace.SupParams->OTDR = "SN77";
  trace.SupParams->OMSN = "OLD1";
  ASSERT_EQ(trace.SaveToFile(path.c_str(), "wb"), 0);

  Start({QString::fromStdString(path), "/e"});
  ASSERT_TRUE(WaitUntilActive("Information - [a.sor]"));
  // The supplier page, then Tab from the page tabs through supplier name, mainframe id, mainframe
  // serial number and module id to the module's serial number; each edit's text is selected as
  // Tab enters it, so typing replaces it.
  Keys({"ctrl+Tab", "Tab", "Tab", "Tab", "Tab", "Tab"});
  Type("NEW9");
  Keys({"shift+Tab", "shift+Tab", "shift+Tab"});
  Type("MFIDX");
  Grab("typed.png");
  Keys({"Return"});
  ASSERT_EQ(ExitCode(), 0);

  TSorData back;
  TSorFile in(path.c_str(), "rb");
  back.Read(in);
  ASSERT_EQ(in.error, 0);
  EXPECT_STREQ(back.SupParams->OMSN.c_str(), "NEW9");
  EXPECT_STREQ(back.SupParams->MFID.c_str(), "ZD-5-2 ");
  EXPECT_STREQ(back.SupParams->OTDR.c_str(), "SN77");
}

// A file that is not a trace, a file that is not there, and a trace whose OK cannot write it (the
// disk full as far as the launcher can tell): the box says so, is closed with Enter, and the
// launcher ends with a failure, not as after a dialog that was simply closed.
TEST_F(TracecardDesktopTest, AFileThatCannotBeReadOrWrittenEndsWithAFailure) {
  std::ofstream(folder.File("notasor.sor")) << "This is a text file, not a trace.\n";
  tracecard_test::WriteFixtureFile(folder.File("full.sor"));
  const auto before = tracecard_test::ReadBytes(folder.File("full.sor"));
  struct Case {
    const char* file;
    bool edit;  // the dialog comes first, and OK is pressed in it
  };
  for (const Case& c : {Case{"notasor.sor", false}, Case{"missing.sor", false}, Case{"full.sor", true}}) {
    SCOPED_TRACE(c.file);
    const QString path = QString::fromStdString(folder.File(c.file));
    if (c.edit) {
      TFileSizeLimit full(512);  // the launcher inherits it: a write beyond fails
      Start({path, "/e"});
    } else {
      Start({path});
    }
    if (c.edit) {
      ASSERT_TRUE(WaitUntilActive(QString("Information - [%1]").arg(c.file)));
      Keys({"Return"});
    }
    ASSERT_TRUE(WaitUntilActive(path)) << "no box";  // captioned with the file's path
    Grab(std::string(c.file) + "-box.png");
    Keys({"Return"});
    EXPECT_EQ(ExitCode(), 2);
  }
  EXPECT_EQ(tracecard_test::ReadBytes(folder.File("full.sor")), before);
}

// Cancel after the dialog was shown is no failure.
TEST_F(TracecardDesktopTest, CancelEndsWithoutAFailure) {
  tracecard_test::WriteFixtureFile(folder.File("a.sor"));
  Start({QString::fromStdString(folder.File("a.sor")), "/e"});
  ASSERT_TRUE(WaitUntilActive("Information - [a.sor]"));
  Keys({"Escape"});
  EXPECT_EQ(ExitCode(), 0);
}

}  // namespace
