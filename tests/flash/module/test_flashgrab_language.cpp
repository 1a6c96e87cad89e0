// The module's language: the preferences and the language file of its own folder. The module
// is copied into a folder of the test's, so that its program folder holds the test's files.
#include <QLabel>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/system/TLogFile.h"
#include "instrument/TXKMDevInfo.h"
#include "sim/HandheldFlash.h"
#include "sim/MemoryPort.h"
#include "tests/flash/FlashFixture.h"
#include "tests/flash/module/FlashHost.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"

namespace {

namespace fs = std::filesystem;

class FlashgrabLanguage : public ::testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(std::string(QV_BIN_DIR) + "/flashgrab.so", folder.File("flashgrab.so"));
  }
  bool Load() {
    if (!library.Open(folder.File("flashgrab.so"), true)) return false;
    DllInit = reinterpret_cast<FlashHost::DllInitFn>(library.Symbol("_DllInit"));
    host.Service = reinterpret_cast<FlashHost::ServiceFn>(library.Symbol("_ServiceFunction"));
    return DllInit && host.Service;
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(folder.File(name)) << text; }
  std::string Log() {
    std::ifstream in(folder.File("test.log"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TTempDir folder;
  DynamicLibrary library;
  FlashHost::DllInitFn DllInit = nullptr;
  FlashHost host;
  TRecordingPrompter prompter;
};

TEST_F(FlashgrabLanguage, TheLanguageFileReplacesTheBuiltInTexts) {
  Write("trc_user.ini", "[preferences]\nDistanceUnit=km\nLanguageFile=test\n");
  // A format whose conversions differ from the built-in one is not used.
  Write("test.lng", "charset=1251\n41000=Handheld traces\n41003=Stored:\n41008=Found %s\n");
  ASSERT_TRUE(Load()) << library.Error();
  THandheldFlash device(300);
  THandheldFlash::Record r;
  device.AddRecordValues(0, r, RampValues(16000, true));
  TMemoryPort port(device);
  ASSERT_EQ(port.Open(), 0);
  TXKMDevInfo info;
  info.DevType = 300;
  TUtilModuleArgs request{&port, &info, nullptr};
  QString title, files, status;
  int charset = 0;
  host.Run(&request, [&](QDialog& d) {
    charset = FlashHost::Child<QComboBox>(d, "cbxSaveAsVer")->property("charset").toInt();
    title = d.windowTitle();
    files = FlashHost::Child<QLabel>(d, "lblFiles")->text();
    status = FlashHost::Status(d);
  });
  EXPECT_EQ(title.toStdString(), "Handheld traces");
  EXPECT_EQ(files.toStdString(), "Stored:");
  EXPECT_EQ(status.toStdString(), "Total: 1 files");
  EXPECT_EQ(charset, 204);  // the revision list takes the language's character set
}

TEST_F(FlashgrabLanguage, AMissingLanguageFileIsLoggedAndEnglishStays) {
  Write("trc_user.ini", "[preferences]\nLanguageFile=missing\n");
  ASSERT_TRUE(Load()) << library.Error();
  TLogFile log(folder.File("test.log").c_str());
  DllInit(&log);
  TUtilModuleArgs none;
  EXPECT_EQ(host.Run(&none), 0);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text.toStdString(), "Device is not initialised or function is not supported.");
  DllInit(nullptr);
  const std::string text = Log();
  EXPECT_NE(text.find("Error loading resource file:"), std::string::npos) << text;
  EXPECT_NE(text.find("missing.lng"), std::string::npos) << text;
}

// Language files lie in the program folder: a name that leads out of it loads nothing, though
// the file it names is there; the log says so and the English texts stay.
TEST_F(FlashgrabLanguage, ALanguageNameThatLeavesTheProgramFolderIsRefused) {
  const std::string outside = folder.Path().filename().string() + "-outside";
  const fs::path planted = folder.Path().parent_path() / (outside + ".lng");
  std::ofstream(planted) << "charset=1251\n41021=Kein Gerat\n";
  Write("trc_user.ini", "[preferences]\nLanguageFile=../" + outside + "\n");
  ASSERT_TRUE(Load()) << library.Error();
  TLogFile log(folder.File("test.log").c_str());
  DllInit(&log);
  TUtilModuleArgs none;
  EXPECT_EQ(host.Run(&none), 0);
  DllInit(nullptr);
  fs::remove(planted);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text.toStdString(), "Device is not initialised or function is not supported.");
  const std::string text = Log();
  EXPECT_NE(text.find("Error loading resource file: ../" + outside), std::string::npos) << text;
}

}  // namespace
