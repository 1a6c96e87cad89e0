#pragma once
// Helpers of the preferences tests: whole-file reads and writes, and a reporter that records
// what the settings writers report.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/UserSettings.h"

namespace prefs_test {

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

// Records every report while it lives; reports nothing afterwards.
struct RecordingReporter {
  struct Report {
    int32_t text, caption;
    std::string path;
  };
  std::vector<Report> reports;
  RecordingReporter() {
    SetSettingsReporter([this](int32_t text, int32_t caption, const char* path) { reports.push_back({text, caption, path}); });
  }
  ~RecordingReporter() { SetSettingsReporter(nullptr); }
};

}  // namespace prefs_test
