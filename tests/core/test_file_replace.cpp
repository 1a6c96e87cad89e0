// Replacing a file whole: long names, failures that leave the old file as it was (its mode
// included), permission refusals that answer frDenied, and errno on failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/system/TFileReplace.h"
#include "core/config/TIni.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

int FilesIn(const TTempDir& dir) {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir.Path()), {}));
}

// Every step answers as given while the object lives.
class TInjectedFault {
public:
  TInjectedFault(TFileReplaceStep step, int error) {
    SetFileReplaceFault([step, error](TFileReplaceStep s, const char*) { return s == step ? error : 0; });
  }
  ~TInjectedFault() { SetFileReplaceFault(nullptr); }
};

}  // namespace

// Names as long as the folder accepts save, new and replaced: the temporary file beside them
// has a short name of its own.
TEST(FileReplace, NamesUpToTheLongestSave) {
  TTempDir dir;
  std::string cyrillic;
  for (int i = 0; i < 122; ++i) cyrillic += "\xD0\x96";  // 244 bytes
  std::vector<std::string> names = {cyrillic + ".sor", std::string(245 - 5, 'a') + ".xlsx"};
  for (size_t length = 246; length <= 255; ++length) names.push_back(std::string(length - 4, 'b') + ".ini");
  for (const std::string& name : names) {
    const std::string path = dir.File(name);
    ASSERT_EQ(ReplaceFileWith(path.c_str(), "one", 3), frOk) << name.size();
    ASSERT_EQ(ReplaceFileWith(path.c_str(), "second", 6), frOk) << name.size();
    EXPECT_EQ(Read(path), "second") << name.size();
  }
  EXPECT_EQ(FilesIn(dir), static_cast<int>(names.size()));  // no temporary file left
  // Through the settings save as well.
  TIni ini(dir.File(std::string(251, 'c') + ".ini").c_str());
  ini.WriteString("s", "k", "v");
  EXPECT_EQ(ini.Save(), 0);
}

// A full disk during the write: the old file keeps its content and its mode (a read-only
// file stays read-only), and nothing is left beside it.
TEST(FileReplace, AFullDiskLeavesTheFileAndItsModeAsTheyWere) {
  TTempDir dir;
  const std::string path = dir.File("kept.ini");
  Write(path, "old");
  for (mode_t mode : {0444, 0400, 0640}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    {
      TFileSizeLimit full(1000);
      errno = 0;
      EXPECT_EQ(ReplaceFileWith(path.c_str(), std::string(5000, 'x').data(), 5000), frWriteFailed) << mode;
      EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_EQ(FilesIn(dir), 1);
  }
  // A successful replace gives the new file the old mode with read and write for the owner.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(ReplaceFileWith(path.c_str(), "new", 3), frOk);
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_EQ(Read(path), "new");
}

// Refusals for want of permission answer frDenied, whatever step meets them; other failures
// do not. The old file stays whole and no temporary file is left.
TEST(FileReplace, PermissionRefusalsAnswerDenied) {
  struct Case {
    TFileReplaceStep step;
    int error;
    TFileReplaceResult result;
  };
  const Case cases[] = {
      {TFileReplaceStep::Create, EACCES, frDenied},       {TFileReplaceStep::Create, EPERM, frDenied},
      {TFileReplaceStep::Create, EROFS, frDenied},        {TFileReplaceStep::Rename, EACCES, frDenied},
      {TFileReplaceStep::Rename, EPERM, frDenied},        {TFileReplaceStep::Rename, EROFS, frDenied},
      {TFileReplaceStep::Permission, EPERM, frDenied},    {TFileReplaceStep::Create, ENOSPC, frCannotCreate},
      {TFileReplaceStep::Write, ENOSPC, frWriteFailed},   {TFileReplaceStep::Sync, EIO, frWriteFailed},
      {TFileReplaceStep::Rename, EXDEV, frWriteFailed},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    const std::string path = dir.File("quorvex.ini");
    Write(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);  // a permission change is needed
    TInjectedFault fault(c.step, c.error);
    errno = 0;
    EXPECT_EQ(ReplaceFileWith(path.c_str(), "new", 3), c.result) << int(c.step) << " " << c.error;
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(FilesIn(dir), 1);
  }
  // The settings save answers 4 for them.
  TTempDir dir;
  TInjectedFault fault(TFileReplaceStep::Create, EACCES);
  TIni ini(dir.File("new.ini").c_str());
  EXPECT_EQ(ini.Save(), 4);
}

// The reason of a failure is in errno, not a stale value of an earlier call.
TEST(FileReplace, AFolderIsRefusedAsAFolder) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("book.xlsx"));
  errno = EINVAL;
  EXPECT_EQ(ReplaceFileWith(dir.File("book.xlsx").c_str(), "x", 1), frCannotCreate);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("book.xlsx")));
  errno = 0;
  EXPECT_EQ(ReplaceFileWith(dir.File("no/such.ini").c_str(), "x", 1), frCannotCreate);
  EXPECT_EQ(errno, ENOENT);
}
