#pragma once
// A fixture program folder for the file-format manager: the stand-in converter (and the real
// trc2sor.so and automat.so) copied in, a quorvex.ini of the test's own, the plug-in manager
// that owns the file-format manager, the log on a file there and a recording prompter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/files/TModuleFiles.h"
#include "app/modules/TModules.h"
#include "core/system/TLogFile.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"
#include "trace/TTrc.h"

namespace files_test {

// A dialog that answers as the test says.
class ScriptedDialog final : public TFileDialog {
public:
  bool Execute() override {
    ++runs;
    if (!choose) return false;
    FileName = chosenName;
    FilterIndex = chosenIndex;
    return true;
  }
  bool choose = true;
  std::string chosenName;
  int chosenIndex = 1;
  int runs = 0;
};

// The formats the tests configure: fk read and written by the stand-in, fl whose writes
// claim success without writing, fd whose writes are declined, fe whose writes answer an
// error, fm whose module is missing, ro readable only; trc through the real converter.
constexpr const char* kFormats =
    "[ext]\ncount=7\n"
    "act_01=fake_format.so|1| 2\next_01=fk|Fake traces\n"
    "act_02=fake_format.so|1| 3\next_02=fl|Lying traces\n"
    "act_03=fake_format.so|1| 4\next_03=fd|Declined traces\n"
    "act_04=fake_format.so|1| 5\next_04=fe|Failing traces\n"
    "act_05=missing.so|1| 2\next_05=fm|Missing traces\n"
    "act_06=fake_format.so|1\next_06=ro|Read-only traces|10002\n"
    "act_07=trc2sor.so|1| 2\next_07=trc|Older traces (.TRC)\n";

class ManagerFolder : public ::testing::Test {
protected:
  void SetUp() override {
    log = std::make_unique<TLogFile>(folder.File("quorvex.log").c_str());
    log->SetLevel(7);
    g_Log = log.get();
  }
  void TearDown() override {
    g_Modules = nullptr;
    modules.reset();
    g_Log = nullptr;
  }

  // The program folder with these settings, the modules and the file-format manager.
  TModuleFiles& Start(const std::string& settings) {
    std::ofstream(folder.File("quorvex.ini"), std::ios::binary) << settings;
    Install(std::string(QV_FAKE_MODULES) + "/fake_format.so");
    Install(std::string(QV_BIN_DIR) + "/trc2sor.so");
    Install(std::string(QV_BIN_DIR) + "/automat.so");
    modules = std::make_unique<TModules>(folder.Path().string());
    g_Modules = modules.get();
    modules->Files()->LoadFormats(&openDialog, &saveDialog);
    modules->Files()->BuildFilters();
    return *modules->Files();
  }
  void Install(const std::string& from) {
    std::filesystem::copy_file(from, folder.Path() / std::filesystem::path(from).filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::string Path(const std::string& name) const { return folder.File(name); }
  std::string ReadAll(const std::string& name) const {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  int CountLogged(const std::string& what) const {
    std::string text = ReadAll(folder.File("quorvex.log"));
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  TTempDir folder;
  std::unique_ptr<TLogFile> log;
  TRecordingPrompter prompter;
  ScriptedDialog openDialog;
  ScriptedDialog saveDialog;
  std::unique_ptr<TModules> modules;
};

}  // namespace files_test
