// Saving a trace over a file the user protected: the save answers that the file did not
// open and the file stays as it was, for a user who is not root (the system's own checks) and
// for root through an injected refusal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "core/system/TFileReplace.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OtherUser.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// A trace told apart by its cable id.
void Named(TSorData& t, const char* cable) {
  t.GenParams->CID = cable;
  auto group = std::make_unique<TSorBlockDataPoints1SF>();
  group->TPS = 20;
  group->values.assign(20, 1000);
  t.DataPts->AddGroup(std::move(group));
  t.DataPts->TSF = 1;
  t.DataPts->TNDP = 20;
  t.FxdParams->SetPulseCount(1);
  t.FxdParams->DS[0] = 200000;
  t.FxdParams->NPPW[0] = 20;
}

std::string CableOf(const std::string& path) {
  TSorData t;
  TSorFile in(path.c_str(), "rb");
  t.Read(in);
  return in.error ? "<unread>" : t.GenParams->CID.c_str();
}

}  // namespace

TEST(ProtectedTraceSave, AFileTheUserMayNotWriteIsNotReplaced) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool own;  // owned by the user the save runs as; else root's
    mode_t mode;
    int result;
  };
  const Case cases[] = {
      {"own, read-only", true, 0444, TSorFile::ErrOpen},
      {"another's, readable", false, 0644, TSorFile::ErrOpen},
      {"own, writable", true, 0644, TSorFile::ErrNone},
      {"another's, writable for all", false, 0666, TSorFile::ErrNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.own && !root) continue;  // only root can hand a file to another owner
    TTempDir dir;
    other_user::GiveFolder(dir.Path());
    const std::string path = dir.File("kept.sor");
    TSorData old;
    Named(old, "old cable");
    ASSERT_EQ(old.SaveToFile(path.c_str(), "wb"), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.own) {
      ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
    }
    const std::string before = FileBytes(path);
    const int answer = other_user::Run([&] {
      TSorData t;
      Named(t, "new cable");
      return t.SaveToFile(path.c_str(), "wb");
    });
    EXPECT_EQ(answer, c.result);
    if (c.result == TSorFile::ErrNone) {
      EXPECT_EQ(CableOf(path), "new cable");
    } else {
      EXPECT_EQ(FileBytes(path), before);
    }
    EXPECT_EQ(ModeOf(path), c.mode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  }
}

// A read-only file system or a protected file as the system answers them, injected: the save
// answers 1 and the file is as it was.
TEST(ProtectedTraceSave, AnInjectedRefusalKeepsTheFile) {
  for (int error : {EACCES, EROFS}) {
    TTempDir dir;
    const std::string path = dir.File("kept.sor");
    TSorData old;
    Named(old, "old cable");
    ASSERT_EQ(old.SaveToFile(path.c_str(), "wb"), 0);
    const std::string before = FileBytes(path);
    const mode_t mode = ModeOf(path);
    SetFileReplaceFault([&](TFileReplaceStep step, const char* file) {
      return step == TFileReplaceStep::Permission && std::filesystem::path(file).filename() == "kept.sor" ? error : 0;
    });
    TSorData t;
    Named(t, "new cable");
    EXPECT_EQ(t.SaveToFile(path.c_str(), "wb"), TSorFile::ErrOpen) << error;
    EXPECT_EQ(t.SaveToFile(dir.File("other.sor").c_str(), "wb"), TSorFile::ErrNone);  // a new file is written
    SetFileReplaceFault(nullptr);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(ModeOf(path), mode);
    EXPECT_EQ(CableOf(dir.File("other.sor")), "new cable");
  }
}

// A trace the user may write, in a folder the user may not write into, is saved over where it
// stands; a save that fails on the way (a full disk) answers that a write failed.
TEST(ProtectedTraceSave, AWritableTraceInALockedFolderIsSaved) {
  TTempDir dir;
  other_user::GiveFolder(dir.Path());
  other_user::TLockedFolder locked(dir.Path());
  const std::string path = locked.File("kept.sor");
  TSorData old;
  Named(old, "old cable");
  ASSERT_EQ(old.SaveToFile(path.c_str(), "wb"), 0);
  ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  locked.Lock();
  EXPECT_EQ(other_user::Run([&] {
              TSorData t;
              Named(t, "new cable");
              return t.SaveToFile(path.c_str(), "wb");
            }),
            TSorFile::ErrNone);
  EXPECT_EQ(CableOf(path), "new cable");
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_EQ(locked.Count(), 1);

  EXPECT_EQ(other_user::Run([&] {
              TFileSizeLimit full(100);
              TSorData t;
              Named(t, "third cable");
              return t.SaveToFile(path.c_str(), "wb");
            }),
            TSorFile::ErrWrite);
  EXPECT_EQ(locked.Count(), 1);
}

// Another user's trace the user may write, saved by the user: in a sticky folder (the system's
// temporary folder is one: no one may rename over another's file there) and in the user's own
// folder. The save answers 0, and the file is the same file: its owner, mode and second name
// (a hard link, which then shows the new trace too) stay. Run as a user who is not root; only
// root can hand the file to another owner, so the 65534 pass skips.
TEST(ProtectedTraceSave, AnotherUsersWritableTraceIsSavedWhereItStands) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another owner";
  struct Case {
    const char* what;
    bool sticky;  // a folder open to all with the sticky bit; else the saving user's own
  };
  for (const Case c : {Case{"sticky folder", true}, Case{"the user's own folder", false}}) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    if (c.sticky) {
      std::filesystem::permissions(dir.Path(), static_cast<std::filesystem::perms>(01777),
                                   std::filesystem::perm_options::replace);
    } else {
      other_user::GiveFolder(dir.Path());
    }
    const std::string path = dir.File("kept.sor"), second = dir.File("second name.sor");
    TSorData old;
    Named(old, "old cable");
    ASSERT_EQ(old.SaveToFile(path.c_str(), "wb"), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    struct stat before{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int answer = other_user::Run([&] {
      TSorData t;
      Named(t, "new cable");
      return t.SaveToFile(path.c_str(), "wb");
    });
    EXPECT_EQ(answer, TSorFile::ErrNone);
    EXPECT_EQ(CableOf(path), "new cable");
    EXPECT_EQ(CableOf(second), "new cable");
    struct stat after{};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(ModeOf(path), 0666u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
  }
}

// The user's own trace with a second name (a hard link): both names show the saved trace.
// Run as a user who is not root, in the user's own folder.
TEST(ProtectedTraceSave, AnOwnTraceWithASecondNameKeepsIt) {
  TTempDir dir;
  other_user::GiveFolder(dir.Path());
  const std::string path = dir.File("kept.sor"), second = dir.File("second.sor");
  TSorData old;
  Named(old, "old cable");
  ASSERT_EQ(old.SaveToFile(path.c_str(), "wb"), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
  ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
  EXPECT_EQ(other_user::Run([&] {
              TSorData t;
              Named(t, "new cable");
              return t.SaveToFile(path.c_str(), "wb");
            }),
            TSorFile::ErrNone);
  EXPECT_EQ(CableOf(path), "new cable");
  EXPECT_EQ(CableOf(second), "new cable");
  EXPECT_EQ(ModeOf(second), 0640u);
}
