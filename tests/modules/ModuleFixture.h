#pragma once
// A fixture program folder for the plug-in manager: the stand-in modules (and automat.so)
// copied in under the names the test gives them, a quorvex.ini of the test's own, and the
// program's log on a file there (every level on), so that tests read what was logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/system/TLogFile.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"

namespace modules_test {

class ModuleFolder : public ::testing::Test {
protected:
  void SetUp() override {
    log = std::make_unique<TLogFile>(folder.File("quorvex.log").c_str());
    log->SetLevel(7);
    g_Log = log.get();
  }
  void TearDown() override { g_Log = nullptr; }

  // Copies a stand-in module (fake_auto, ...) or automat into the folder as `as`.
  void Install(const std::string& module, const std::string& as) {
    std::string from = module == "automat" ? std::string(QV_BIN_DIR) + "/automat.so"
                                           : std::string(QV_FAKE_MODULES) + "/" + module + ".so";
    std::filesystem::copy_file(from, folder.File(as), std::filesystem::copy_options::overwrite_existing);
  }
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(folder.File(name), std::ios::binary) << text;
  }
  std::string Folder() const { return folder.Path().string(); }
  std::string Path(const std::string& name) const { return folder.File(name); }

  // Everything logged so far.
  std::string Logged() const {
    std::ifstream in(folder.File("quorvex.log"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // How often a text stands in the log.
  int CountLogged(const std::string& what) const {
    std::string text = Logged();
    int n = 0;
    for (std::string::size_type at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  TTempDir folder;
  std::unique_ptr<TLogFile> log;
  TRecordingPrompter prompter;
};

}  // namespace modules_test
