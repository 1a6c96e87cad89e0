/*
 * Runs a simulated device on the master side of a pseudo-terminal in real time. One worker thread
 * writes bursts that have come due, then polls for input; bytes read go one by one to the device,
 * and its answers wait in pending under the moment they are due. The lock guards pending and the
 * device, but is released while the terminal is read or written.
 */
#include "sim/PtyLink.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

TPtyLink::~TPtyLink() { Close(); }

bool TPtyLink::Open() {
  // The old worker must be joined first: assigning to a std::thread that is still joinable ends
  // the program.
  Close();
  int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  char name[128] = {};
  if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
    ::close(fd);
    return false;
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  master = fd;
  slavePath = name;
  running = true;
  worker = std::thread([this] { Serve(); });
  return true;
}

void TPtyLink::Close() {
  running = false;
  // Join before closing, because the worker uses master until it leaves its loop.
  if (worker.joinable()) worker.join();
  if (master >= 0) ::close(master);
  master = -1;
}

void TPtyLink::Serve() {
  std::uint8_t buffer[4096];
  while (running) {
    // Due answers first, in order.
    for (;;) {
      std::vector<std::uint8_t> bytes;
      {
        std::lock_guard<std::mutex> guard(lock);
        if (pending.empty() || pending.begin()->first > Clock::now()) break;
        bytes = std::move(pending.begin()->second);
        pending.erase(pending.begin());
      }
      std::size_t done = 0;
      // A host that does not read holds this up for 500 waits of 10 ms, about 5 s; clearing
      // running ends it sooner.
      for (int tries = 0; done < bytes.size() && tries < 500 && running; ++tries) {
        ssize_t w = ::write(master, bytes.data() + done, bytes.size() - done);
        if (w > 0) {
          done += static_cast<std::size_t>(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
          pollfd p{master, POLLOUT, 0};
          ::poll(&p, 1, 10);
        } else {
          break;
        }
      }
    }
    int wait = 5;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!pending.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending.begin()->first - Clock::now()).count();
        if (left < wait) wait = left > 0 ? static_cast<int>(left) : 0;
      }
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, wait) <= 0) continue;
    // With the terminal side closed, poll can return at once with a hang-up and no input; the
    // pause keeps the loop from spinning.
    if (!(p.revents & POLLIN)) {
      ::usleep(2000);
      continue;
    }
    ssize_t r = ::read(master, buffer, sizeof buffer);
    if (r <= 0) {
      if (r < 0 && errno != EAGAIN && errno != EINTR) ::usleep(2000);
      continue;
    }
    std::lock_guard<std::mutex> guard(lock);
    const Clock::time_point now = Clock::now();
    for (ssize_t i = 0; i < r; ++i) {
      // With the last burst due at 100 ms and input read at 40, delays of 1 and 5 give 101 and
      // 106.
      Clock::time_point at = now;
      // Answers keep their order: a later answer never overtakes an earlier one.
      if (!pending.empty()) at = std::max(at, std::prev(pending.end())->first);
      for (TSimBurst& burst : device.OnByte(buffer[i])) {
        at += std::chrono::milliseconds(burst.delayMs);
        pending.emplace(at, std::move(burst.bytes));
      }
    }
  }
}
