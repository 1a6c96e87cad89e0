#pragma once
// A private folder for a fuzz target's files, made once per run and removed when the fuzzer
// ends. Files a target writes go in the system's temporary folder (TMPDIR).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class TFuzzScratch {
public:
  explicit TFuzzScratch(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("qv-fuzz-") + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
  }
  ~TFuzzScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  TFuzzScratch(const TFuzzScratch&) = delete;
  TFuzzScratch& operator=(const TFuzzScratch&) = delete;

  std::string File(const char* name) const { return folder + "/" + name; }

  std::string folder;
};

inline bool FuzzWriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool whole = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && whole;
}
