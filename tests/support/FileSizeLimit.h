#pragma once
// A full disk as far as this process can tell: files may grow to `bytes` and no further (a
// write beyond answers EFBIG instead of raising SIGXFSZ). Root is held to the limit too.
// Restored when the object goes.
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

class TFileSizeLimit {
public:
  explicit TFileSizeLimit(size_t bytes) {
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  rlimit old_{};
  sighandler_t oldHandler_{};
};
