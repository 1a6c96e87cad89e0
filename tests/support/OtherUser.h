#pragma once
// Runs a piece of a test as a user who is not root, so the system's own permission checks
// apply: in a forked child whose user and group ids are dropped to the unprivileged 65534
// ("nobody") when the test runs as root, kept as they are otherwise. The piece answers with
// a small number, which comes back as the child's exit status; it must not use the test
// framework's checks (they would be lost with the child). Whatever the child is to reach
// (a folder it may write into, files it owns) the caller prepares before.
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

namespace other_user {

constexpr uid_t kUid = 65534;
constexpr gid_t kGid = 65534;

// The ids the child runs with: nobody's under root, this process's own otherwise.
inline uid_t ChildUid() { return ::geteuid() == 0 ? kUid : ::geteuid(); }
inline gid_t ChildGid() { return ::geteuid() == 0 ? kGid : ::getegid(); }

// Answers of Run besides the piece's own.
constexpr int kNoFork = 250;      // the child could not be made
constexpr int kNoDrop = 251;      // the ids could not be dropped
constexpr int kStillRoot = 252;   // the child kept root's powers after the drop
constexpr int kAbnormal = 253;    // the child ended by a signal

inline int Run(const std::function<int()>& piece) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid < 0) return kNoFork;
  if (pid == 0) {
    if (::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kGid, kGid, kGid) != 0 || ::setresuid(kUid, kUid, kUid) != 0)
        ::_exit(kNoDrop);
      if (::setresuid(0, 0, 0) == 0) ::_exit(kStillRoot);
    }
    const int answer = piece();
    std::fflush(nullptr);
    ::_exit(answer);  // no destructors: the parent's temporary folders stay its own
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kAbnormal;
}

// Opens a folder to the child: its owner becomes the child's user, and every folder above it
// may be passed through.
inline void GiveFolder(const std::filesystem::path& folder) {
  (void)!::chown(folder.c_str(), ChildUid(), ChildGid());
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec |
                                           std::filesystem::perms::group_exec,
                               std::filesystem::perm_options::replace);
}

// A folder inside `parent` that the child may read and pass through but not write into: no
// new file, no rename. Its mode alone keeps the child out, whether the child is nobody (the
// folder is root's) or the folder's own owner. Files are put in before Lock; the folder is
// opened again when the object goes, so that it can be removed.
class TLockedFolder {
public:
  explicit TLockedFolder(const std::filesystem::path& parent) : path_(parent / "locked") {
    std::filesystem::create_directory(path_);
  }
  ~TLockedFolder() { std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add); }
  TLockedFolder(const TLockedFolder&) = delete;
  TLockedFolder& operator=(const TLockedFolder&) = delete;

  void Lock() {
    using std::filesystem::perms;
    std::filesystem::permissions(path_, perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                            perms::others_read | perms::others_exec,
                                 std::filesystem::perm_options::replace);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  int Count() const { return static_cast<int>(std::distance(std::filesystem::directory_iterator(path_), {})); }

private:
  std::filesystem::path path_;
};

}  // namespace other_user
