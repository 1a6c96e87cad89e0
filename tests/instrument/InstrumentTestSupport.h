#pragma once
// Helpers of the instrument tests: fixture files, whole-file reads and writes, and golden
// files (QV_WRITE_GOLDEN=1 in the environment rewrites them from the current output, to be
// read over by hand before they are committed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace instrument_test {

inline std::string DataPath(const std::string& name) { return std::string(QV_TEST_DATA) + "/instrument/" + name; }

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The text of the file at `path` equals the golden file `name`.
inline void ExpectGolden(const std::string& path, const std::string& name) {
  std::string actual = ReadText(path);
  const char* write = std::getenv("QV_WRITE_GOLDEN");
  if (write && std::string(write) == "1") {
    WriteText(DataPath(name), actual);
    return;
  }
  EXPECT_EQ(actual, ReadText(DataPath(name))) << "golden file " << name;
}

}  // namespace instrument_test
