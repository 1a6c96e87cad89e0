#include "core/system/TFileReplace.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const char* bytes, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(fd, bytes + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

std::atomic<unsigned> g_TempCounter{0};

}  // namespace

TFileReplaceResult ReplaceFileWith(const char* path, const void* bytes, size_t n) {
  std::string target = path ? path : "";
  if (target.empty()) return frCannotCreate;
  if (char* real = ::realpath(target.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }

  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  mode_t mode = 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return frCannotCreate;
    mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
    if (mode != (st.st_mode & 07777) && ::chmod(target.c_str(), mode) != 0 && (errno == EACCES || errno == EPERM))
      return frDenied;
  }

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(g_TempCounter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return frCannotCreate;
  }
  if (fd < 0) return frCannotCreate;
  if (exists) {
    ::fchmod(fd, mode);
    // Best effort: a file saved by another user (root, say) keeps its owner and group.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)!::fchown(fd, st.st_uid, st.st_gid);
  }
  bool ok = WriteAll(fd, static_cast<const char*>(bytes), bytes ? n : 0);
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return frWriteFailed;
  }
  return frOk;
}
