// The plug-in manager's calls: the analysis module (answers, a missing module, a module
// that throws), the information module on a copy of the document, and objects made by the
// real analysis module that outlive the manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/modules/TModules.h"
#include "core/sor/TSorData.h"
#include "platform/DesktopIntegration.h"
#include "plugin/TAutoData.h"
#include "tests/automat/AutomatHost.h"
#include "tests/modules/ModuleFixture.h"
#include "trace/TTrc.h"

namespace modules_test {
namespace {

using ModulesTest = ModuleFolder;

TEST_F(ModulesTest, CallAutoPassesCodeValueAndRequestAndReturnsTheAnswer) {
  Install("fake_auto", "analysis.so");
  TModules modules(Folder());
  ASSERT_EQ(modules.Dll()->LoadAutoModule("analysis.so"), 1);
  TSorData trace;
  TAutoData request;
  // The request only points at the trace, so what the module writes is read back from trace
  // itself.
  request.trace = &trace;
  EXPECT_EQ(modules.CallAuto(2, &request, 0), 1);
  EXPECT_EQ(trace.SupParams->SR, "fake analysed");
  // The value travels by address, as the short the module reads.
  EXPECT_EQ(modules.CallAuto(5, &request, -1), 999);
  // The fake answers code 5 with the value plus 1000: -1 gives 999 and 6 gives 1006. Below, 261
  // keeps 5 as its low byte, so value 0 gives 1000.
  EXPECT_EQ(modules.CallAuto(5, &request, 6), 1006);
  // Only the low byte of the code reaches the module.
  EXPECT_EQ(modules.CallAuto(256 + 5, &request, 0), 1000);
  EXPECT_EQ(modules.CallAuto(9, &request, 0), 0);
}

TEST_F(ModulesTest, CallAutoAnswersZeroWithoutAnAnalysisModule) {
  TModules modules(Folder());
  EXPECT_EQ(modules.Dll()->LoadAutoModule(""), 0);  // the settings name none
  TSorData trace;
  TAutoData request;
  request.trace = &trace;
  EXPECT_EQ(modules.CallAuto(2, &request, 0), 0);
  EXPECT_EQ(modules.CallAuto(5, &request, -1), 0);
}

TEST_F(ModulesTest, AnExceptionFromTheAnalysisGivesZeroAndTheLogLine) {
  Install("fake_auto", "analysis.so");
  TModules modules(Folder());
  ASSERT_EQ(modules.Dll()->LoadAutoModule("analysis.so"), 1);
  TSorData trace;
  TAutoData request;
  request.trace = &trace;
  EXPECT_EQ(modules.CallAuto(66, &request, 0), 0);  // a library exception
  EXPECT_EQ(modules.CallAuto(67, &request, 0), 0);  // anything else thrown
  EXPECT_EQ(CountLogged("M E\t error doing auto. \n"), 2) << Logged();
  EXPECT_TRUE(prompter.requests.empty());
  // The manager goes on working.
  EXPECT_EQ(modules.CallAuto(2, &request, 0), 1);
}

// Fills the fields whose fate the tests check and returns the address of its argument, which stays
// the caller's. NW is not set, so the 1310 expected later is what a new document starts with.
TTrc* Document(TTrc& trc) {
  trc.FileName = "/data/line4.sor";
  trc.Data->GenParams->CID = "old cable";
  trc.Data->GenParams->CMT = "old comment";
  trc.Data->SupParams->OMID = "SM-1550";
  trc.Data->SupParams->OMSN = "old serial";
  return &trc;
}

// The fake overwrites eight values in its copy. Five come back: CID, FID, OP, CMT and OMSN. OMID,
// NW and FileName must keep what the document had.
TEST_F(ModulesTest, CallInfoTakesBackOnlyTheIdentificationFieldsOfAnEditedCopy) {
  Install("fake_info", "info.so");
  TModules modules(Folder());
  ASSERT_EQ(modules.Dll()->LoadInfoModule("info.so"), 1);
  TTrc trc;
  EXPECT_EQ(modules.CallInfo(Document(trc), 0), 1);
  EXPECT_EQ(trc.Data->GenParams->CID, "cable 7");
  EXPECT_EQ(trc.Data->GenParams->FID, "fibre 12");
  EXPECT_EQ(trc.Data->GenParams->OP, "operator");
  EXPECT_EQ(trc.Data->GenParams->CMT, "edited");
  EXPECT_EQ(trc.Data->SupParams->OMSN, "OM-42");
  // Everything else the dialog changed stays in the copy.
  EXPECT_EQ(trc.Data->SupParams->OMID, "SM-1550");
  EXPECT_EQ(trc.Data->GenParams->NW, 1310);
  EXPECT_EQ(trc.FileName, "/data/line4.sor");
}

TEST_F(ModulesTest, CallInfoReadOnlyOrWithoutModuleLeavesTheDocumentAlone) {
  Install("fake_info", "info.so");
  TTrc trc;
  Document(trc);
  {
    TModules modules(Folder());
    ASSERT_EQ(modules.Dll()->LoadInfoModule("info.so"), 1);
    // The fake edits its copy for code 2 just as for code 1 and differs only in the answer, so the
    // unchanged fields below show that the copy back depends on that answer.
    EXPECT_EQ(modules.CallInfo(&trc, 1), 0);  // the module answers 0 to a read-only call
  }
  {
    TModules modules(Folder());
    EXPECT_EQ(modules.CallInfo(&trc, 0), 0);
  }
  EXPECT_EQ(trc.Data->GenParams->CID, "old cable");
  EXPECT_EQ(trc.Data->SupParams->OMSN, "old serial");
}

TEST_F(ModulesTest, AnExceptionFromTheInformationModuleGivesZeroAndTheLogLine) {
  Install("fake_info", "info.so");
  TModules modules(Folder());
  ASSERT_EQ(modules.Dll()->LoadInfoModule("info.so"), 1);
  // The file name is what makes the fake throw; it does so before it edits any field.
  TTrc trc("throw");
  trc.Data->GenParams->CID = "old cable";
  EXPECT_EQ(modules.CallInfo(&trc, 0), 0);
  EXPECT_EQ(CountLogged("M E\t error doing info. \n"), 1) << Logged();
  EXPECT_EQ(trc.Data->GenParams->CID, "old cable");
}

TEST_F(ModulesTest, KeyEventsMadeByTheRealAnalysisOutliveTheManager) {
  Install("automat", "automat.so");
  // Declared outside the inner scope so that it outlives the manager and still holds the module's
  // events when the module is released.
  std::unique_ptr<TSorData> trace = automat_test::FibreTrace(automat_test::StandardLink());
  {
    TModules modules(Folder());
    ASSERT_EQ(modules.Dll()->LoadAutoModule("automat.so"), 1);
    TAutoData request;
    request.trace = trace.get();
    EXPECT_EQ(modules.CallAuto(2, &request, 0), 1);
  }  // the analysis module is released here
  EXPECT_GE(trace->KeyEvents->events.Count(), 2);
  // This needs the module's code to be still mapped, because the destructors of objects made by
  // the module may lie in it.
  trace.reset();  // frees the events the module made
}

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
    // tells a variable set to nothing from one not set at all.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST_F(ModulesTest, FileTypesAreRegisteredForTheProgramInItsFolder) {
  TTempDir data;
  // Set before the registration so that it writes under the temporary folder and not into the
  // user's own data. Locals die in reverse order, so the variable is restored before the folder
  // goes.
  ScopedEnv env("XDG_DATA_HOME", data.Path().string());
  TModules modules(Folder());
  modules.RegisterFileTypes(0, 0);
  std::ifstream entry(data.File("applications/quorvex.desktop"));
  std::ostringstream text;
  text << entry.rdbuf();
  // %f is where the desktop puts the opened file. A missing entry file leaves the text empty and
  // fails here too.
  EXPECT_NE(text.str().find("Exec=" + DesktopExecArgument(Path("quorvex")) + " %f\n"), std::string::npos) << text.str();
  std::ifstream info(data.File("applications/tracecard.desktop"));
  std::ostringstream infoText;
  infoText << info.rdbuf();
  EXPECT_NE(infoText.str().find("Exec=" + DesktopExecArgument(Path("tracecard")) + " %f\n"), std::string::npos) << infoText.str();
  EXPECT_EQ(CountLogged("error registering extensions."), 0);
}

TEST_F(ModulesTest, AFailedRegistrationIsLogged) {
  TTempDir data;
  // A plain file stands where a data directory is needed, so no applications folder can be created
  // under it.
  std::ofstream(data.File("not-a-folder")) << "x";
  ScopedEnv env("XDG_DATA_HOME", data.File("not-a-folder"));
  TModules modules(Folder());
  modules.RegisterFileTypes(0, 0);
  EXPECT_EQ(CountLogged("M E\t error registering extensions."), 1) << Logged();
  EXPECT_TRUE(prompter.requests.empty());
}

TEST_F(ModulesTest, TheDesktopShortcutIsNamedAfterTheProgram) {
  TTempDir home;
  ScopedEnv h("HOME", home.Path().string());
  // Points the desktop's folder settings at a directory the test never creates, so the shortcut is
  // expected in Desktop under the temporary HOME.
  ScopedEnv c("XDG_CONFIG_HOME", home.File("config"));
  TModules modules(Folder());
  EXPECT_EQ(modules.CreateDesktopShortcut("", "", ""), 0);
  std::ifstream link(home.File("Desktop/quorvex.desktop"));
  std::ostringstream text;
  text << link.rdbuf();
  EXPECT_NE(text.str().find("Name=quorvex\n"), std::string::npos) << text.str();
  // The line break right after the path shows that neither %f nor other arguments were added.
  EXPECT_NE(text.str().find("Exec=" + DesktopExecArgument(Path("quorvex")) + "\n"), std::string::npos);
  EXPECT_NE(text.str().find("Path=" + Folder() + "/\n"), std::string::npos);

  EXPECT_EQ(modules.CreateDesktopShortcut(home.File("elsewhere.desktop"), "Traces", "-n ttyUSB0"), 0);
  std::ifstream other(home.File("elsewhere.desktop"));
  std::ostringstream otherText;
  otherText << other.rdbuf();
  EXPECT_NE(otherText.str().find("Name=Traces\n"), std::string::npos);
  // The leading space and the line break show the arguments set off from what precedes them and
  // ending their line.
  EXPECT_NE(otherText.str().find(" -n ttyUSB0\n"), std::string::npos);
}

}  // namespace
}  // namespace modules_test
