#include "sim/PtyInstrument.h"

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "sim/SimDevice.h"

PtyInstrument::~PtyInstrument() { Close(); }

bool PtyInstrument::Open() {
  Close();
  int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  char name[128] = {};
  if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
    ::close(fd);
    return false;
  }
  // Raw from the start, so that nothing is echoed or translated before the program
  // under test configures its side.
  termios tio{};
  if (::tcgetattr(fd, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  master = fd;
  slavePath = name;
  started = Clock::now();
  running = true;
  worker = std::thread([this] { Serve(); });
  return true;
}

void PtyInstrument::Close() {
  running = false;
  if (worker.joinable()) worker.join();
  if (master >= 0) ::close(master);
  master = -1;
}

void PtyInstrument::Answer(std::uint8_t trigger, std::vector<Burst> bursts) {
  std::lock_guard<std::mutex> guard(lock);
  answers[trigger] = std::move(bursts);
}

void PtyInstrument::Send(std::vector<std::uint8_t> bytes) {
  std::lock_guard<std::mutex> guard(lock);
  pending.emplace(Clock::now(), Outgoing{std::move(bytes), 0});
}

void PtyInstrument::ServeDevice(TSimDevice* simulated) {
  std::lock_guard<std::mutex> guard(lock);
  device = simulated;
}

// Called with the lock held, after a byte went to the device.
void PtyInstrument::ScheduleDevice(Clock::time_point start, std::uint8_t byte) {
  Clock::time_point at = start;
  for (const TSimBurst& b : device->OnByte(byte)) {
    at += std::chrono::milliseconds(std::max(0, b.delayMs));
    pending.emplace(at, Outgoing{b.bytes, b.tag});
  }
  for (int tag : device->TakeCancelled()) {
    if (tag == 0) continue;
    for (auto it = pending.begin(); it != pending.end();) it = it->second.tag == tag ? pending.erase(it) : std::next(it);
  }
}

std::vector<std::uint8_t> PtyInstrument::Received() const {
  std::lock_guard<std::mutex> guard(lock);
  return received;
}

void PtyInstrument::ClearReceived() {
  std::lock_guard<std::mutex> guard(lock);
  received.clear();
}

bool PtyInstrument::WaitReceived(std::size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> guard(lock);
  return arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return received.size() >= count; });
}

// Called with the lock held.
void PtyInstrument::Schedule(Clock::time_point start, const std::vector<Burst>& bursts) {
  Clock::time_point at = start;
  for (const Burst& b : bursts) {
    at += std::chrono::milliseconds(b.delayMs);
    pending.emplace(at, Outgoing{b.bytes, 0});
  }
}

void PtyInstrument::WriteDue() {
  for (;;) {
    std::vector<std::uint8_t> bytes;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (pending.empty() || pending.begin()->first > Clock::now()) return;
      bytes = std::move(pending.begin()->second.bytes);
      pending.erase(pending.begin());
    }
    // A device talks whether or not anyone listens: bytes that find no open terminal
    // side are lost, as on a real line. The wait for room is bounded for the same reason.
    std::size_t done = 0;
    for (int tries = 0; done < bytes.size() && tries < 200 && running; ++tries) {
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
}

void PtyInstrument::Serve() {
  std::uint8_t buffer[4096];
  while (running) {
    WriteDue();
    int wait = 10;  // also how soon a stop request is seen
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!pending.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending.begin()->first - Clock::now()).count();
        if (left < wait) wait = left > 0 ? static_cast<int>(left) : 0;
      }
    }
    pollfd p{master, POLLIN, 0};
    int ready = ::poll(&p, 1, wait);
    if (ready <= 0) continue;
    if (!(p.revents & POLLIN)) {
      // No terminal side is open (between two opens of the program under test):
      // the hang-up stays signalled, so look again a little later.
      ::usleep(2000);
      continue;
    }
    ssize_t r = ::read(master, buffer, sizeof buffer);
    if (r <= 0) {
      if (r < 0 && errno != EAGAIN && errno != EINTR) ::usleep(2000);
      continue;
    }
    const Clock::time_point now = Clock::now();
    {
      std::lock_guard<std::mutex> guard(lock);
      for (ssize_t i = 0; i < r; ++i) {
        received.push_back(buffer[i]);
        if (device) {
          device->ClockMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
          ScheduleDevice(now, buffer[i]);
          continue;
        }
        auto answer = answers.find(buffer[i]);
        if (answer != answers.end()) Schedule(now, answer->second);
      }
    }
    arrived.notify_all();
  }
}
