#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main/TStartArguments.h"
#include "app/main/TUnattendedPrompter.h"

namespace {

using E = TStartEffect;

struct Case {
  std::vector<std::string> tokens;
  std::vector<E> effects;
  std::string portName, portSpeed, sValue, title;
  int portNameArg, portSpeedArg, autoRun;
};

TEST(StartArguments, RuleTable) {
  const Case cases[] = {
      // "-n" last: armed, nothing changes
      {{"-n"}, {E::None}, "", "20000", "", "", 1, 0, 0},
      {{"-n", "ttyUSB0"}, {E::None, E::PortName}, "ttyUSB0", "20000", "", "", 2, 0, 0},
      // the armed -n is served first; -p stays armed
      {{"-n", "-p", "4001"}, {E::None, E::None, E::PortName}, "4001", "20000", "", "", 2, 1, 0},
      {{"-p", "9000"}, {E::None, E::PortSpeed}, "", "9000", "", "", 0, 2, 0},
      // upper-case option words and lower-case /auto
      {{"-N", "dev", "/auto"}, {E::None, E::PortName, E::AutoRun}, "dev", "20000", "", "", 2, 0, 1},
      {{"-h", "Lab"}, {E::None, E::Title}, "", "20000", "", "Lab", 0, 0, 0},
      {{"-s", "word"}, {E::None, E::SValue}, "", "20000", "word", "", 0, 0, 0},
      // a value is taken once per arming; re-arming takes the next
      {{"-n", "a", "b.sor", "-n", "c"}, {E::None, E::PortName, E::OpenFile, E::None, E::PortName}, "c", "20000",
       "", "", 2, 0, 0},
      // an empty token leaves the option armed and opens nothing
      {{"-h", "", "x"}, {E::None, E::None, E::Title}, "", "20000", "", "x", 0, 0, 0},
      {{"/AUTO", "trace.sor"}, {E::AutoRun, E::OpenFile}, "", "20000", "", "", 0, 0, 1},
      // an option word is never a value
      {{"-h", "-n", "x"}, {E::None, E::None, E::PortName}, "x", "20000", "", "", 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.tokens));
    TStartArguments args;
    std::vector<E> effects;
    for (const std::string& token : c.tokens) effects.push_back(args.Take(token));
    EXPECT_EQ(effects, c.effects);
    EXPECT_EQ(args.FPortName, c.portName);
    EXPECT_EQ(args.FPortSpeed, c.portSpeed);
    EXPECT_EQ(args.FSValue, c.sValue);
    EXPECT_EQ(args.FTitle, c.title);
    EXPECT_EQ(args.FPortNameArg, c.portNameArg);
    EXPECT_EQ(args.FPortSpeedArg, c.portSpeedArg);
    EXPECT_EQ(args.FAutoRun, c.autoRun);
  }
}

TEST(UnattendedPrompter, NeverWaitsAndTakesTheSafeAnswer) {
  EXPECT_EQ(TUnattendedPrompter::AnswerFor(TPromptButtons::Ok), TPromptAnswer::Ok);
  EXPECT_EQ(TUnattendedPrompter::AnswerFor(TPromptButtons::OkCancel), TPromptAnswer::Cancel);
  EXPECT_EQ(TUnattendedPrompter::AnswerFor(TPromptButtons::YesNo), TPromptAnswer::No);
  EXPECT_EQ(TUnattendedPrompter::AnswerFor(TPromptButtons::YesNoCancel), TPromptAnswer::Cancel);
  EXPECT_EQ(TUnattendedPrompter::AnswerFor(TPromptButtons::YesNoToAllCancel), TPromptAnswer::Cancel);
}

// "/AUTO" is the switch only where the command line's rules take it as one: as the value of
// an armed option it is that option's value.
TEST(UnattendedPrompter, AutoIsASwitchOnlyOnItsOwn) {
  const struct {
    std::vector<std::string> tokens;
    bool unattended;
  } cases[] = {
      {{"a.sor", "/Auto"}, true},
      {{"/AUTO"}, true},
      {{"a.sor", "-h", "AUTO"}, false},
      {{"-h", "/AUTO"}, false},                 // the window title "OTDR /AUTO"
      {{"-n", "/auto"}, false},                 // a port name
      {{"-n", "-p", "/AUTO"}, false},           // the armed "-n" takes it first
      {{"-h", "/AUTO", "/AUTO"}, true},         // the second one is the switch
      {{"-s", "", "/AUTO"}, false},             // an empty token leaves "-s" armed
      {{"-h", "title", "/AUTO"}, true},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& t : c.tokens) line += "[" + t + "]";
    EXPECT_EQ(IsUnattendedRun(c.tokens), c.unattended) << line;
  }
}

}  // namespace

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// The real program on an unattended run: no instrument can be found here, so the run
// fails, and it says so by its exit code instead of waiting on a box.
TEST(UnattendedRun, ProgramEndsWithAFailureCodeWhenTheMeasurementFails) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(env);
  program.start(QString(QV_BIN_DIR) + "/quorvex", {"/AUTO"});
  ASSERT_TRUE(program.waitForStarted(10000));
  ASSERT_TRUE(program.waitForFinished(20000)) << "the unattended run did not end";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
}

}  // namespace
