#pragma once
// The real SOR files beside the project (../shared/sor-corpus), for the suites that run over
// every one of them. Absent in a user's fresh clone: the list is then empty and those tests skip.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/sor/TSorData.h"

namespace sor_corpus {

// The .sor files of the corpus folder, sorted; empty when the folder is absent.
inline std::vector<std::filesystem::path> Files() {
  std::vector<std::filesystem::path> files;
  std::filesystem::path dir(QV_SOR_CORPUS);
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return files;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".sor") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Reads one file as the program does: true when it loaded without an exception or an error.
inline bool Load(const std::filesystem::path& path, TSorData& trace) {
  TSorFile in(path.c_str(), "rb");
  try {
    trace.Read(in);
  } catch (...) {
    return false;
  }
  return in.error == 0;
}

}  // namespace sor_corpus
