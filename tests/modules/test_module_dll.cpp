// The module loader: modules by file name from the program folder, the box and log line of
// a module that does not load, full paths and names with folders, the number
// format after a load, the entry points of the instrument's modules, and module code that
// stays mapped while the program still holds objects it made.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <thread>

#include "plugin/TModuleDll.h"
#include "instrument/TPort.h"
#include "tests/modules/ModuleFixture.h"

namespace modules_test {
namespace {

using ModuleDllTest = ModuleFolder;

TEST_F(ModuleDllTest, LoadsByFileNameFromTheProgramFolderAndLogsPathAndVersion) {
  Install("fake_auto", "analysis.so");
  TModuleDll dll(Folder());
  ASSERT_EQ(dll.LoadAutoModule("analysis.so"), 1);
  EXPECT_NE(dll.FAutoService, nullptr);
  EXPECT_TRUE(prompter.requests.empty());
  std::string path = Path("analysis.so");
  EXPECT_NE(Logged().find("M M\t module loaded: " + path + "\n"), std::string::npos) << Logged();
  EXPECT_NE(Logged().find("M M\t module version: fake-auto 2.1\n"), std::string::npos);
  // _DllInit handed the module the program's log.
  EXPECT_NE(Logged().find("fake auto: log received"), std::string::npos);
}

TEST_F(ModuleDllTest, NeverLooksInTheCurrentFolder) {
  // The module lies in the current folder only: the program folder has none.
  TTempDir other;
  std::filesystem::copy_file(std::string(QV_FAKE_MODULES) + "/fake_auto.so", other.File("analysis.so"));
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(other.Path());
  TModuleDll dll(Folder());
  int loaded = dll.LoadAutoModule("analysis.so");
  std::filesystem::current_path(before);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(dll.FAutoService, nullptr);
}

TEST_F(ModuleDllTest, MissingModuleShowsText3204CaptionedWithThePathAndLogsIt) {
  TModuleDll dll(Folder());
  EXPECT_EQ(dll.LoadInfoModule("absent.so"), 0);
  EXPECT_EQ(dll.FInfoModule, nullptr);
  EXPECT_EQ(dll.FInfoService, nullptr);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, QString("Can't load file.\nSome features are disabled."));
  EXPECT_EQ(prompter.requests[0].caption, QString::fromStdString(Path("absent.so")));
  EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Error);
  EXPECT_NE(Logged().find("M E\t error loading module: " + Path("absent.so") + "\n"), std::string::npos) << Logged();
}

TEST_F(ModuleDllTest, AFileThatIsNoLibraryFailsLikeAMissingOne) {
  WriteFile("broken.so", "not a library");
  TModuleDll dll(Folder());
  EXPECT_EQ(dll.LoadAutoModule("broken.so"), 0);
  EXPECT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(CountLogged("error loading module: " + Path("broken.so")), 1);
}

// The settings file is the user's own: a full path loads from where it points, any other
// name (with folders or "..") is taken inside the program folder.
TEST_F(ModuleDllTest, AFullPathLoadsUnchangedAndOtherNamesFromTheProgramFolder) {
  Install("fake_auto", "analysis.so");
  TTempDir elsewhere;
  std::filesystem::copy_file(std::string(QV_FAKE_MODULES) + "/fake_auto.so", elsewhere.File("other.so"));
  std::filesystem::create_directory(folder.Path() / "sub");
  std::filesystem::copy_file(std::string(QV_FAKE_MODULES) + "/fake_auto.so", folder.Path() / "sub" / "nested.so");
  const std::string up = "../" + folder.Path().filename().string() + "/analysis.so";
  const struct {
    std::string name;
    std::string path;  // what is loaded ("module loaded:") or named in the box
    bool loads;
  } cases[] = {
      {elsewhere.File("other.so"), elsewhere.File("other.so"), true},
      {up, Path(up), true},
      {"sub/nested.so", Path("sub/nested.so"), true},
      {"c:analysis.so", Path("c:analysis.so"), false},  // a drive-like name is a file name here
      {"/nowhere/analysis.so", "/nowhere/analysis.so", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TModuleDll dll(Folder());
    prompter.requests.clear();
    EXPECT_EQ(dll.LoadAutoModule(c.name.c_str()), c.loads ? 1 : 0);
    EXPECT_EQ(dll.FAutoService != nullptr, c.loads);
    if (c.loads) {
      EXPECT_TRUE(prompter.requests.empty());
      EXPECT_EQ(CountLogged("module loaded: " + c.path + "\n"), 1) << Logged();
    } else {
      ASSERT_EQ(prompter.requests.size(), 1u);
      EXPECT_EQ(prompter.requests[0].caption, QString::fromStdString(c.path));
    }
  }
  EXPECT_EQ(CountLogged("refused"), 0);
}

TEST_F(ModuleDllTest, TheConnectionThreadLoadsTheInstrumentModules) {
  Install("fake_ident", "link.so");
  TModuleDll dll(Folder());
  TDeviceEntries device;
  int loaded = -1, missing = -1;
  std::thread connection([&] {
    loaded = dll.LoadIdentModule("link.so", device);
    missing = dll.LoadMeasureModule("absent.so", device);
  });
  connection.join();
  EXPECT_EQ(loaded, 1);
  EXPECT_NE(device.Connect, nullptr);
  EXPECT_EQ(missing, 0);
  ASSERT_EQ(prompter.requests.size(), 1u);  // asked from that thread
  EXPECT_EQ(prompter.requests[0].caption, QString::fromStdString(Path("absent.so")));
}

TEST_F(ModuleDllTest, NumberFormatIsTheCLocaleAfterEveryLoad) {
  Install("fake_auto", "analysis.so");
  TModuleDll dll(Folder());
  for (const char* name : {"analysis.so", "absent.so"}) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
    dll.LoadAutoModule(name);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << name;
  }
}

TEST_F(ModuleDllTest, FailedReloadReleasesTheEarlierModuleAndLeavesNoStaleEntries) {
  Install("fake_ident", "link.so");
  TModuleDll dll(Folder());
  TDeviceEntries device;
  ASSERT_EQ(dll.LoadIdentModule("link.so", device), 1);
  EXPECT_NE(device.Connect, nullptr);
  EXPECT_NE(device.GetDevInfo, nullptr);
  EXPECT_EQ(device.InitDevice, nullptr);  // not its slots

  EXPECT_EQ(dll.LoadIdentModule("gone.so", device), 0);
  EXPECT_EQ(dll.FIdentModule, nullptr);
  EXPECT_EQ(device.Connect, nullptr);
  EXPECT_EQ(device.GetDevInfo, nullptr);
}

TEST_F(ModuleDllTest, MeasurementEntriesAreBoundByNameAndMissingOnesStayNull) {
  // The stand-in identification module has none of the measurement exports.
  Install("fake_ident", "meas.so");
  Install("fake_auto", "svc.so");
  TModuleDll dll(Folder());
  TDeviceEntries device;
  ASSERT_EQ(dll.LoadMeasureModule("meas.so", device), 1);
  EXPECT_EQ(device.InitDevice, nullptr);
  EXPECT_EQ(device.MeasStep, nullptr);
  EXPECT_EQ(device.ServiceFunction, nullptr);
  ASSERT_EQ(dll.LoadMeasureModule("svc.so", device), 1);
  EXPECT_NE(device.ServiceFunction, nullptr);
  EXPECT_EQ(device.InitMeasure, nullptr);
}

TEST_F(ModuleDllTest, APortMadeByAModuleIsFreedAfterTheModuleWasReleased) {
  Install("fake_ident", "link.so");
  TPort* port = nullptr;
  {
    TModuleDll dll(Folder());
    TDeviceEntries device;
    ASSERT_EQ(dll.LoadIdentModule("link.so", device), 1);
    ASSERT_EQ(device.Connect(&port, "ttyS0", 9600, 800), 0);
    ASSERT_NE(port, nullptr);
  }  // every module released
  // The port's virtual operations are the module's code: still there.
  EXPECT_EQ(port->Open(), 0);
  delete port;
}

TEST_F(ModuleDllTest, AReleasedModuleNoLongerWritesToTheLog) {
  Install("fake_auto", "analysis.so");
  TAutoServiceFn service = nullptr;
  {
    TModuleDll dll(Folder());
    ASSERT_EQ(dll.LoadAutoModule("analysis.so"), 1);
    service = dll.FAutoService;
    EXPECT_EQ(service(7, nullptr, nullptr), 1);
    EXPECT_EQ(CountLogged("fake auto: service 7"), 1);
  }
  // Code of the module that runs after its release (its unload, a late call) finds no log.
  EXPECT_EQ(service(7, nullptr, nullptr), 1);
  EXPECT_EQ(CountLogged("fake auto: service 7"), 1);
}

TEST_F(ModuleDllTest, AModuleInTwoSlotsKeepsItsLogUntilTheLastSlotIsReleased) {
  Install("fake_auto", "analysis.so");
  TModuleDll dll(Folder());
  ASSERT_EQ(dll.LoadAutoModule("analysis.so"), 1);
  TModuleSlot second;
  ASSERT_EQ(dll.LoadModule(second, "analysis.so", 1), 1);
  TModuleDll::ReleaseModule(second);
  EXPECT_EQ(dll.FAutoService(7, nullptr, nullptr), 1);
  EXPECT_EQ(CountLogged("fake auto: service 7"), 1);
}

}  // namespace
}  // namespace modules_test
