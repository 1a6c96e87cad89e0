#pragma once
// A program folder of the test's own: the built tracecardlib.so (and the launcher, when
// asked) copied into a temporary folder, so that quorvex._sv, quorvex.log and trc_user.ini
// are that folder's and no test touches the build's program folder.
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace tracecard_test {

class ModuleFolder {
public:
  explicit ModuleFolder(bool withLauncher = false, bool withLibrary = true) {
    namespace fs = std::filesystem;
    if (withLibrary) fs::copy_file(std::string(QV_BIN_DIR) + "/tracecardlib.so", Library());
    if (withLauncher) fs::copy_file(std::string(QV_BIN_DIR) + "/tracecard", Launcher());
  }
  std::string Library() const { return dir.File("tracecardlib.so"); }
  std::string Launcher() const { return dir.File("tracecard"); }
  std::string File(const std::string& name) const { return dir.File(name); }

  TTempDir dir;
};

}  // namespace tracecard_test
