#pragma once
// A fresh folder of the test's own under the system temporary folder, removed with
// everything in it when the object goes. Two test runs at once never share a file name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class TTempDir {
public:
  TTempDir() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "qv-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    if (path_.empty()) ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` inside the folder, as text.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};
