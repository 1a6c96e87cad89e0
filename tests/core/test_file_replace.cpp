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
#include "tests/support/OtherUser.h"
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

// A full disk during the write of a settings file: the old file keeps its content and its
// mode (a read-only file stays read-only), and nothing is left beside it.
TEST(FileReplace, AFullDiskLeavesTheFileAndItsModeAsTheyWere) {
  TTempDir dir;
  const std::string path = dir.File("kept.ini");
  Write(path, "old");
  for (mode_t mode : {0444, 0400, 0640}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    {
      TFileSizeLimit full(1000);
      errno = 0;
      EXPECT_EQ(ReplaceFileWith(path.c_str(), std::string(5000, 'x').data(), 5000, TFileReplaceAccess::ClearReadOnly),
                frWriteFailed)
          << mode;
      EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_EQ(FilesIn(dir), 1);
  }
  // A successful settings replace gives the new file the old mode with read and write for
  // the owner.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(ReplaceFileWith(path.c_str(), "new", 3, TFileReplaceAccess::ClearReadOnly), frOk);
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_EQ(Read(path), "new");
}

// Refusals for want of permission answer frDenied, whatever step of a settings save meets
// them; other failures do not. The old file stays whole and no temporary file is left. A
// refused temporary file is refused the write in place too (the file itself is not writable).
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
    SetFileReplaceFault([&](TFileReplaceStep s, const char*) {
      return s == c.step || (c.step == TFileReplaceStep::Create && s == TFileReplaceStep::Rewrite) ? c.error : 0;
    });
    errno = 0;
    const TFileReplaceResult result = ReplaceFileWith(path.c_str(), "new", 3, TFileReplaceAccess::ClearReadOnly);
    const int error = errno;
    SetFileReplaceFault(nullptr);
    EXPECT_EQ(result, c.result) << int(c.step) << " " << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(FilesIn(dir), 1);
  }
  // The settings save answers 4 for an existing file refused, 1 for a new file the folder
  // refuses: that file cannot be created.
  TTempDir dir;
  {
    TInjectedFault fault(TFileReplaceStep::Create, EACCES);
    TIni ini(dir.File("new.ini").c_str());
    EXPECT_EQ(ini.Save(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.ini")));
  }
  Write(dir.File("old.ini"), "old");
  TInjectedFault fault(TFileReplaceStep::Permission, EACCES);
  TIni ini(dir.File("old.ini").c_str());
  EXPECT_EQ(ini.Save(), 4);
  EXPECT_EQ(Read(dir.File("old.ini")), "old");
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

// A document is written only when the system lets the user write it: a file of the user's own
// without write permission, or another's file the user may only read, is refused and stays
// as it was, content and mode; a file the user may write is replaced and keeps its mode.
// Settings files are the exception: the user's own read-only file is replaced and becomes
// writable for its owner. Run as a user who is not root, against the system's own checks.
TEST(FileReplace, ADocumentTheUserMayNotWriteStaysAsItWas) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool own;  // owned by the user the save runs as; else root's
    mode_t mode;
    TFileReplaceAccess access;
    TFileReplaceResult result;
    mode_t after;
  };
  const TFileReplaceAccess doc = TFileReplaceAccess::AsUser, settings = TFileReplaceAccess::ClearReadOnly;
  const Case cases[] = {
      {"own, read-only", true, 0444, doc, frDenied, 0444},
      {"own, read for the owner only", true, 0400, doc, frDenied, 0400},
      {"own, write for the group only", true, 0464, doc, frDenied, 0464},
      {"another's, readable", false, 0644, doc, frDenied, 0644},
      {"another's, read-only", false, 0444, doc, frDenied, 0444},
      {"own, writable", true, 0640, doc, frOk, 0640},
      {"another's, writable for all", false, 0666, doc, frOk, 0666},
      {"own settings, read-only", true, 0444, settings, frOk, 0644},
      {"another's settings, read-only", false, 0444, settings, frDenied, 0444},
      // Another user's settings file is never taken over, even where its mode and the folder
      // would let the user write it: only its owner may change its mode.
      {"another's settings, readable", false, 0644, settings, frDenied, 0644},
      {"another's settings, writable for all", false, 0666, settings, frDenied, 0666},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.own && !root) continue;  // only root can hand a file to another owner
    TTempDir dir;
    other_user::GiveFolder(dir.Path());
    const std::string path = dir.File("trace.sor");
    Write(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.own) {
      ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
    }
    const int answer = other_user::Run([&] {
      errno = 0;
      const TFileReplaceResult r = ReplaceFileWith(path.c_str(), "new", 3, c.access);
      if (r == frDenied && errno != EACCES && errno != EPERM) return 100 + errno;
      return static_cast<int>(r);
    });
    EXPECT_EQ(answer, c.result);
    EXPECT_EQ(Read(path), c.result == frOk ? "new" : "old");
    EXPECT_EQ(ModeOf(path), c.after);
    EXPECT_EQ(FilesIn(dir), 1);  // no temporary file left
    ++run;
  }
  EXPECT_GE(run, 4);
}

// Root may write any file, as the system lets it: the document is replaced and keeps its
// mode, read-only included (the settings save adds the owner's write bit).
TEST(FileReplace, ADocumentKeepsItsModeWhenReplaced) {
  for (mode_t mode : {0640, 0604, 0600, 0444}) {
    if (mode == 0444 && ::geteuid() != 0) continue;  // only root may write it
    TTempDir dir;
    const std::string path = dir.File("trace.sor");
    Write(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(ReplaceFileWith(path.c_str(), "new", 3, TFileReplaceAccess::AsUser), frOk) << mode;
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(ModeOf(path), mode);
  }
}

// The refusal answers injected at the permission step of a document: the file and its mode
// stay, errno says why; a failure of the check that is no refusal answers frCannotCreate. A
// file that does not exist yet is not asked about.
TEST(FileReplace, InjectedRefusalsOfADocument) {
  struct Case {
    int error;
    TFileReplaceResult result;
  };
  for (const Case& c : {Case{EACCES, frDenied}, Case{EROFS, frDenied}, Case{EPERM, frDenied}, Case{EIO, frCannotCreate}}) {
    TTempDir dir;
    const std::string path = dir.File("trace.sor");
    Write(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    TInjectedFault fault(TFileReplaceStep::Permission, c.error);
    errno = 0;
    EXPECT_EQ(ReplaceFileWith(path.c_str(), "new", 3, TFileReplaceAccess::AsUser), c.result) << c.error;
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(ModeOf(path), 0644u);
    EXPECT_EQ(FilesIn(dir), 1);
    // The settings save asks about every existing file, one writable for its owner as well;
    // a failure that is no refusal lets it go on.
    EXPECT_EQ(ReplaceFileWith(path.c_str(), "ini", 3, TFileReplaceAccess::ClearReadOnly),
              c.result == frDenied ? frDenied : frOk)
        << c.error;
    EXPECT_EQ(Read(path), c.result == frDenied ? "old" : "ini");
    // A new file is not asked about.
    EXPECT_EQ(ReplaceFileWith(dir.File("new.sor").c_str(), "new", 3, TFileReplaceAccess::AsUser), frOk);
  }
}

// The name the next replace tries first is the one it really takes, in the folder of the
// file a link names; a name already taken is passed over for the next.
TEST(FileReplace, TheTemporaryNameIsKnownBeforehand) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  const std::string target = dir.File("real/trace.sor"), link = dir.File("link.sor");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  Write(target, "old");
  const std::string first = FileReplaceTempName(link.c_str());
  EXPECT_EQ(std::filesystem::path(first).parent_path(), dir.Path() / "real");
  EXPECT_EQ(first, FileReplaceTempName(target.c_str()));
  // Taken by a fault at the write step the name is seen, and the file is gone afterwards.
  std::string seen, second;
  SetFileReplaceFault([&](TFileReplaceStep step, const char*) {
    if (step == TFileReplaceStep::Write) {
      for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "real"))
        if (e.path().filename() != "trace.sor" && e.path() != second) seen = e.path().string();
      return EIO;
    }
    return 0;
  });
  EXPECT_EQ(ReplaceFileWith(link.c_str(), "new", 3), frWriteFailed);
  EXPECT_EQ(seen, first);
  // A name taken by someone else is passed over.
  second = FileReplaceTempName(link.c_str());
  EXPECT_NE(second, first);
  Write(second, "someone's");
  seen.clear();
  EXPECT_EQ(ReplaceFileWith(link.c_str(), "new", 3), frWriteFailed);
  SetFileReplaceFault(nullptr);
  EXPECT_NE(seen, second);
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(Read(second), "someone's");
}

// The settings save of another user's file, in a folder the user may write: answered 4, and
// the file stays as it was, its content, mode and owner.
TEST(FileReplace, AnotherUsersSettingsFileIsNotTakenOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another owner";
  TTempDir dir;
  other_user::GiveFolder(dir.Path());
  const std::string path = dir.File("quorvex.ini");
  Write(path, "[s]\r\nk=old\r\n\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const int answer = other_user::Run([&] {
    TIni ini(path.c_str());
    if (ini.Load()) return 100;
    ini.WriteString("s", "k", "new");
    return ini.Save();
  });
  EXPECT_EQ(answer, 4);
  EXPECT_EQ(Read(path), "[s]\r\nk=old\r\n\r\n");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(FilesIn(dir), 1);
}

// A file the user may write, in a folder the user may not write into (no temporary file can
// be made beside it), is written over where it stands: documents and settings alike, a
// read-only settings file of the user's own after it got read and write for its owner. A file
// the user may not write, or a new file, is still refused. Run as a user who is not root.
TEST(FileReplace, AWritableFileInALockedFolderIsRewrittenInPlace) {
  struct Case {
    const char* what;
    bool exists;
    mode_t mode;
    TFileReplaceAccess access;
    TFileReplaceResult result;
    mode_t after;
  };
  const TFileReplaceAccess doc = TFileReplaceAccess::AsUser, settings = TFileReplaceAccess::ClearReadOnly;
  const Case cases[] = {
      {"document, writable", true, 0644, doc, frOk, 0644},
      {"document, writable for the owner only", true, 0600, doc, frOk, 0600},
      {"settings, writable", true, 0640, settings, frOk, 0640},
      {"settings, read-only", true, 0444, settings, frOk, 0644},
      {"document, read-only", true, 0444, doc, frDenied, 0444},
      {"new document", false, 0, doc, frDenied, 0},
      {"new settings", false, 0, settings, frDenied, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    other_user::GiveFolder(dir.Path());
    other_user::TLockedFolder locked(dir.Path());
    const std::string path = locked.File("trace.sor");
    // Longer than the new content: what is left of the old one goes.
    if (c.exists) {
      Write(path, "old content");
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
    }
    locked.Lock();
    const int answer = other_user::Run([&] {
      errno = 0;
      const TFileReplaceResult r = ReplaceFileWith(path.c_str(), "new", 3, c.access);
      if (r == frDenied && errno != EACCES && errno != EPERM) return 100 + errno;
      return static_cast<int>(r);
    });
    EXPECT_EQ(answer, c.result);
    if (c.exists) {
      EXPECT_EQ(Read(path), c.result == frOk ? "new" : "old content");
      EXPECT_EQ(ModeOf(path), c.after);
      struct stat st{};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, other_user::ChildUid());
    }
    EXPECT_EQ(locked.Count(), c.exists ? 1 : 0);
  }
}

// A write in place that fails on the way (here the disk is full) is reported as a failed
// write, never as success.
TEST(FileReplace, AFailedWriteInPlaceIsReported) {
  TTempDir dir;
  other_user::GiveFolder(dir.Path());
  other_user::TLockedFolder locked(dir.Path());
  const std::string path = locked.File("quorvex.ini");
  Write(path, std::string(3000, 'o'));
  ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
  locked.Lock();
  for (TFileReplaceAccess access : {TFileReplaceAccess::AsUser, TFileReplaceAccess::ClearReadOnly}) {
    const int answer = other_user::Run([&] {
      TFileSizeLimit full(1000);
      errno = 0;
      const TFileReplaceResult r = ReplaceFileWith(path.c_str(), std::string(5000, 'x').data(), 5000, access);
      if (r == frWriteFailed && errno != EFBIG) return 100 + errno;
      return static_cast<int>(r);
    });
    EXPECT_EQ(answer, frWriteFailed) << int(access);
  }
  EXPECT_EQ(locked.Count(), 1);
}

// The same, injected: a refused temporary file makes the replace write the file itself, whose
// opening, write and flush are steps of their own; a refusal of the file itself answers
// frDenied and leaves it as it was.
TEST(FileReplace, InjectedRefusalsOfTheWriteInPlace) {
  struct Case {
    TFileReplaceStep step;  // refused besides the temporary file
    int error;
    TFileReplaceResult result;
  };
  const Case cases[] = {
      {TFileReplaceStep::Rename, 0, frOk},  // nothing else refused
      {TFileReplaceStep::Rewrite, EACCES, frDenied},
      {TFileReplaceStep::Rewrite, EROFS, frDenied},
      {TFileReplaceStep::Write, ENOSPC, frWriteFailed},
      {TFileReplaceStep::Sync, EIO, frWriteFailed},
  };
  for (const Case& c : cases) {
    for (TFileReplaceAccess access : {TFileReplaceAccess::AsUser, TFileReplaceAccess::ClearReadOnly}) {
      TTempDir dir;
      const std::string path = dir.File("trace.sor");
      Write(path, "old content");
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      SetFileReplaceFault([&](TFileReplaceStep step, const char*) {
        return step == TFileReplaceStep::Create ? EACCES : step == c.step ? c.error : 0;
      });
      errno = 0;
      EXPECT_EQ(ReplaceFileWith(path.c_str(), "new", 3, access), c.result) << int(c.step) << " " << c.error;
      const int error = errno;
      SetFileReplaceFault(nullptr);
      if (c.result != frOk) {
        EXPECT_EQ(error, c.error);
      }
      if (c.result == frOk) {
        EXPECT_EQ(Read(path), "new");
      }
      if (c.result == frDenied) {
        EXPECT_EQ(Read(path), "old content");
      }
      EXPECT_EQ(ModeOf(path), 0640u);
      EXPECT_EQ(FilesIn(dir), 1);
    }
  }
}

namespace {

struct FileState {
  std::string bytes;
  uid_t uid;
  mode_t mode;
  ino_t inode;
  nlink_t links;
};

FileState StateOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {Read(path), st.st_uid, static_cast<mode_t>(st.st_mode & 07777), st.st_ino, st.st_nlink};
}

}  // namespace

// A document of another user that the user may write, saved by the user: in a sticky folder
// (as the system's temporary folder is, where no one may rename over another's file) and in
// the user's own folder, it is written over where it stands. It keeps its owner and mode, and
// no temporary file is left. Run as a user who is not root; root hands the file to itself.
TEST(FileReplace, AnotherUsersWritableDocumentIsWrittenWhereItStands) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another owner";
  for (const bool sticky : {true, false}) {
    SCOPED_TRACE(sticky ? "sticky folder" : "the user's own folder");
    TTempDir dir;
    if (sticky) {
      std::filesystem::permissions(dir.Path(), static_cast<std::filesystem::perms>(01777),
                                   std::filesystem::perm_options::replace);
    } else {
      other_user::GiveFolder(dir.Path());
    }
    const std::string path = dir.File("line.sor");
    Write(path, "old content");  // longer than the new: what is left of it goes
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const int answer = other_user::Run([&] {
      errno = 0;
      const TFileReplaceResult r = ReplaceFileWith(path.c_str(), "new", 3, TFileReplaceAccess::AsUser);
      return r == frOk ? 0 : 100 + errno;
    });
    EXPECT_EQ(answer, 0);
    const FileState after = StateOf(path);
    EXPECT_EQ(after.bytes, "new");
    EXPECT_EQ(after.uid, 0u);
    EXPECT_EQ(after.mode, 0666u);
    EXPECT_EQ(FilesIn(dir), 1);
  }
}

// A file with a second name (a hard link) is saved through both names: written over where it
// stands, the same file with the same links, owner and mode; the user's own file with one name
// is still replaced by a new file. Documents and settings alike; run as a user who is not root.
TEST(FileReplace, AFileWithASecondNameIsSavedThroughBoth) {
  for (TFileReplaceAccess access : {TFileReplaceAccess::AsUser, TFileReplaceAccess::ClearReadOnly}) {
    SCOPED_TRACE(int(access));
    TTempDir dir;
    other_user::GiveFolder(dir.Path());
    const std::string path = dir.File("line.sor"), other = dir.File("copy.sor"), single = dir.File("single.sor");
    for (const std::string& file : {path, single}) {
      Write(file, "old content");
      ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
      ASSERT_EQ(::chown(file.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
    }
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const FileState before = StateOf(path), singleBefore = StateOf(single);
    const int answer = other_user::Run([&] {
      if (ReplaceFileWith(path.c_str(), "new", 3, access) != frOk) return 100 + errno;
      if (ReplaceFileWith(single.c_str(), "new", 3, access) != frOk) return 200 + errno;
      return 0;
    });
    EXPECT_EQ(answer, 0);
    const FileState after = StateOf(path);
    EXPECT_EQ(after.bytes, "new");
    EXPECT_EQ(Read(other), "new");
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.links, 2u);
    EXPECT_EQ(after.uid, other_user::ChildUid());
    EXPECT_EQ(after.mode, 0640u);
    const FileState singleAfter = StateOf(single);
    EXPECT_EQ(singleAfter.bytes, "new");
    EXPECT_NE(singleAfter.inode, singleBefore.inode);  // a new file took its place
    EXPECT_EQ(singleAfter.mode, 0640u);
    EXPECT_EQ(FilesIn(dir), 3);
  }
}

// A new settings file in a folder the user may not write cannot be created: the settings save
// answers 1 (4 is kept for an existing file whose permissions may not be changed), and nothing
// is left in the folder. Run as a user who is not root, against the system's own checks.
TEST(FileReplace, ANewSettingsFileInAClosedFolderCannotBeCreated) {
  TTempDir dir;
  other_user::GiveFolder(dir.Path());
  other_user::TLockedFolder locked(dir.Path());
  locked.Lock();
  const std::string path = locked.File("trc_user.ini");
  const int answer = other_user::Run([&] {
    TIni ini(path.c_str());
    ini.WriteString("preferences", "WorkDir", "/home");
    return ini.Save();
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(locked.Count(), 0);
}
