#include "core/system/TFileReplace.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFileReplaceFault& Fault() {
  static TFileReplaceFault fault;
  return fault;
}

// The injected errno of a step, or 0 when the step is to run.
int Injected(TFileReplaceStep step, const std::string& path) {
  const TFileReplaceFault& fault = Fault();
  return fault ? fault(step, path.c_str()) : 0;
}

bool Refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

bool WriteAll(int fd, const char* bytes, size_t n, const std::string& path) {
  if (int e = Injected(TFileReplaceStep::Write, path)) {
    errno = e;
    return false;
  }
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(fd, bytes + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) errno = ENOSPC;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// The folder part of a path, with its final '/' ("" for a bare name).
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::atomic<unsigned> g_TempCounter{0};

// A short name of this process's own in the folder: the target's name may already be as long
// as a name can be.
std::string TempName(const std::string& folder, unsigned counter) {
  return folder + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter);
}

// The file a path names: through links, when it exists.
std::string Resolved(const char* path) {
  std::string target = path ? path : "";
  if (target.empty()) return target;
  if (char* real = ::realpath(target.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  return target;
}

// Why the system would not let this process write the existing file target (its mode, owner
// and group against the effective ids, a read-only file system), or 0.
int WriteRefusal(const std::string& target) {
  int e = Injected(TFileReplaceStep::Permission, target);
  if (!e && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) e = errno;
  return e;
}

// The file itself is written over, where a new file cannot or must not take its place:
// opened for writing (the system's own check of its mode and owner), written from the start,
// cut to the new length and flushed. Not atomic: a failure on the way leaves the file part
// old, part new, and is answered frWriteFailed. A settings file gets its new mode (read and
// write for the owner) before it is opened, and back its old one when it is then refused.
// refused is the errno that sent the save here (the folder's refusal of the temporary file),
// answered when the mode cannot be set; 0 answers the mode change's own.
TFileReplaceResult RewriteInPlace(const std::string& target, const char* bytes, size_t n, mode_t oldMode,
                                  mode_t newMode, int refused) {
  if (int e = Injected(TFileReplaceStep::Rewrite, target)) {
    errno = e;
    return Refused(e) ? frDenied : frCannotCreate;
  }
  if (newMode != oldMode && ::chmod(target.c_str(), newMode) != 0) {
    if (refused) errno = refused;
    return Refused(errno) ? frDenied : frCannotCreate;
  }
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    const int e = errno;
    if (newMode != oldMode) ::chmod(target.c_str(), oldMode);
    errno = e;
    return Refused(e) ? frDenied : frCannotCreate;
  }
  bool ok = WriteAll(fd, bytes, n, target);
  int error = ok ? 0 : errno;
  if (ok && ::ftruncate(fd, static_cast<off_t>(n)) != 0) error = errno;
  if (!error) {
    if (int e = Injected(TFileReplaceStep::Sync, target)) error = e;
    else if (::fsync(fd) != 0) error = errno;
  }
  if (::close(fd) != 0 && !error) error = errno;
  if (!error) return frOk;
  errno = error;
  return frWriteFailed;
}

}  // namespace

int FileReplaceRefusal(const char* path) {
  const std::string target = Resolved(path);
  struct stat st;
  if (target.empty() || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  int e = WriteRefusal(target);
  return Refused(e) ? e : 0;
}

std::string FileReplaceTempName(const char* path) { return TempName(FolderOf(Resolved(path)), g_TempCounter.load()); }

void SetFileReplaceFault(TFileReplaceFault fault) { Fault() = std::move(fault); }

TFileReplaceResult ReplaceFileWith(const char* path, const void* bytes, size_t n, TFileReplaceAccess access) {
  const std::string target = Resolved(path);
  if (target.empty()) {
    errno = ENOENT;
    return frCannotCreate;
  }

  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  mode_t mode = 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return frCannotCreate;
    }
    mode = st.st_mode & 07777;
    if (access == TFileReplaceAccess::AsUser) {
      // Written only when the system would let this process write the file itself: its
      // mode, owner and group against the effective ids, and a read-only file system.
      int e = WriteRefusal(target);
      if (e) {
        errno = e;
        return Refused(e) ? frDenied : frCannotCreate;
      }
    } else {
      // The new file gets read and write for the owner. Whether this process may set a mode
      // on the file is asked of every existing file, without changing it: setting the mode it
      // already has. Only the owner (or root) may, so another user's settings file is never
      // taken over, even where its mode and the folder would let it be written.
      int e = Injected(TFileReplaceStep::Permission, target);
      if (!e && ::chmod(target.c_str(), mode) != 0) e = errno;
      if (Refused(e)) {
        errno = e;
        return frDenied;
      }
      mode |= S_IRUSR | S_IWUSR;
    }
    // Another user's file, or one with other names (hard links), is written over where it
    // stands: a new file in its place would belong to this user and leave the other names on
    // the old bytes, and a sticky folder (the system's temporary folder) refuses the rename
    // over another user's file anyway. Owner, mode and links stay; the user's own file with
    // one name keeps the atomic replacement.
    if (st.st_uid != ::geteuid() || st.st_nlink > 1)
      return RewriteInPlace(target, static_cast<const char*>(bytes), bytes ? n : 0, st.st_mode & 07777, mode, 0);
  }

  const std::string folder = FolderOf(target);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempName(folder, g_TempCounter++);
    if (int e = Injected(TFileReplaceStep::Create, target)) {
      errno = e;
    } else {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd >= 0) break;
    }
    if (errno != EEXIST) {
      if (exists && (errno == EACCES || errno == EPERM))
        return RewriteInPlace(target, static_cast<const char*>(bytes), bytes ? n : 0, st.st_mode & 07777, mode, errno);
      return Refused(errno) ? frDenied : frCannotCreate;
    }
  }
  if (fd < 0) return frCannotCreate;
  if (exists) {
    ::fchmod(fd, mode);
    // Best effort: a file saved by another user (root, say) keeps its owner and group.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)!::fchown(fd, st.st_uid, st.st_gid);
  }
  bool ok = WriteAll(fd, static_cast<const char*>(bytes), bytes ? n : 0, target);
  int error = ok ? 0 : errno;
  if (ok) {
    if (int e = Injected(TFileReplaceStep::Sync, target)) error = e;
    else if (::fsync(fd) != 0) error = errno;
  }
  if (::close(fd) != 0 && !error) error = errno;
  if (!error) {
    if (int e = Injected(TFileReplaceStep::Rename, target)) error = e;
    else if (::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    else return frOk;
    ::unlink(temp.c_str());
    errno = error;
    return Refused(error) ? frDenied : frWriteFailed;
  }
  ::unlink(temp.c_str());
  errno = error;
  return frWriteFailed;
}
