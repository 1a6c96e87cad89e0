#pragma once
// Helpers of the settings tests: whole-file reads and writes,
// a captured program log, and a locale whose decimal separator is a comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/system/TLogFile.h"
#include "tests/support/TempDir.h"

namespace settings_test {

inline std::string DataPath(const char* name) { return std::string(QV_TEST_DATA) + "/settings/" + name; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Points g_Log at a log file in a temporary folder for the object's life.
class CapturedLog {
public:
  CapturedLog() : file(dir.File("test.log")), log(file.c_str()) {
    saved = g_Log;
    g_Log = &log;
  }
  ~CapturedLog() { g_Log = saved; }
  // The entries written so far, without the run's header.
  std::string Entries() const {
    std::string all = ReadFile(file);
    size_t pos = 0;
    for (int rules = 0; rules < 2 && pos != std::string::npos; ++rules) {
      pos = all.find("-----\n", pos);
      if (pos != std::string::npos) pos += 6;
    }
    return pos == std::string::npos ? all : all.substr(pos);
  }

private:
  TTempDir dir;
  std::string file;
  TLogFile log;
  TLogFile* saved;
};

// Switches the whole process to a German locale (decimal comma) for the object's life.
// When the system lacks one, it is generated with localedef into the build folder; when
// that cannot be done either, active() is false and the test should skip.
class CommaLocale {
public:
  CommaLocale() {
    if (Try()) return;
    std::string folder = std::string(QV_BIN_DIR) + "/../test-locale";
    std::string name = folder + "/de_DE.UTF-8";
    if (!std::filesystem::exists(name + "/LC_NUMERIC")) {
      // Built aside and renamed, so parallel tests never see half a locale.
      std::string part = name + ".part" + std::to_string(::getpid());
      std::filesystem::create_directories(folder);
      std::string command = "localedef -i de_DE -f UTF-8 '" + part + "' >/dev/null 2>&1";
      if (std::system(command.c_str()) == 0) {
        std::error_code ec;
        std::filesystem::rename(part, name, ec);
        if (ec) std::filesystem::remove_all(part, ec);
      }
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    if (!Try()) ::unsetenv("LOCPATH");
  }
  ~CommaLocale() {
    std::setlocale(LC_ALL, "C");
  }
  bool active() const { return on; }

private:
  bool Try() {
    on = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (on) {
      char probe[16];
      std::snprintf(probe, sizeof probe, "%.1f", 1.5);
      on = std::string(probe) == "1,5";
    }
    return on;
  }
  bool on = false;
};

}  // namespace settings_test
