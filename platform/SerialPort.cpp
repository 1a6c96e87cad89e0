#include "platform/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/SerialRate.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until a deadline, never negative.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

std::string SerialPort::DevicePath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  return "/dev/" + name;
}

int SerialPort::Open(const std::string& name) {
  Close();
  failed = false;
  // Non-blocking: the open must not wait for a carrier, and every wait goes through poll.
  fd = ::open(DevicePath(name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kOpenFailed;

  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    Close();
    return kGetStateFailed;
  }
  // No sharing, as the instrument expects one master: other opens fail while we hold it.
  // The terminal's exclusive mode does not hold back a privileged process, so the port
  // is also locked; a port another holder has locked counts as one that did not open.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Not Close(): giving up the exclusive mode would give up the holder's.
    ::close(fd);
    fd = -1;
    return kOpenFailed;
  }
  ::ioctl(fd, TIOCEXCL);

  ::cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  // 0x11 and 0x13 are ordinary bytes of the instrument protocols: no XON/XOFF either way.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    Close();
    return kSetStateFailed;
  }
  // A freshly opened port starts empty, whatever the device side sent while it was closed.
  ::tcflush(fd, TCIOFLUSH);
  return kOk;
}

void SerialPort::Close() {
  if (fd < 0) return;
  // Give up the exclusive claim: a pseudo-terminal keeps it while its other side lives.
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
  fd = -1;
}

bool SerialPort::SetRate(std::int32_t baud) { return fd >= 0 && SetSerialRate(fd, baud); }

void SerialPort::SetTimeouts(std::uint32_t intervalMs, std::uint32_t totalMultiplierMs,
                             std::uint32_t totalConstantMs) {
  readInterval = intervalMs;
  readTotalMultiplier = totalMultiplierMs;
  readTotalConstant = totalConstantMs;
}

int SerialPort::Read(void* buffer, int n) {
  if (fd < 0) return -1;
  if (n <= 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  const bool useTotal = readTotalMultiplier != 0 || readTotalConstant != 0;
  const auto totalMs = static_cast<std::uint64_t>(readTotalMultiplier) * static_cast<std::uint64_t>(n) +
                       readTotalConstant;
  const Clock::time_point totalDeadline = Clock::now() + std::chrono::milliseconds(totalMs);

  int got = 0;
  while (got < n) {
    int wait = -1;  // no time-out in force: wait for the bytes
    if (useTotal) wait = MsLeft(totalDeadline);
    if (got > 0 && readInterval != 0) {
      int interval = static_cast<int>(std::min<std::uint32_t>(readInterval, 0x7fffffff));
      if (wait < 0 || interval < wait) wait = interval;
    }
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      failed = true;
      return got > 0 ? got : -1;
    }
    if (ready == 0) break;  // a time-out ended the read
    if (!(p.revents & POLLIN)) {  // hang-up or error with nothing left to read
      failed = true;
      return got > 0 ? got : -1;
    }
    ssize_t r = ::read(fd, out + got, static_cast<size_t>(n - got));
    if (r > 0) {
      got += static_cast<int>(r);
    } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {  // 0 from a terminal is a hang-up; anything else is a device error
      failed = true;
      return got > 0 ? got : -1;
    }
  }
  return got;
}

bool SerialPort::Write(const void* buffer, int n) {
  if (fd < 0) return false;
  const auto* in = static_cast<const unsigned char*>(buffer);
  int done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, in + done, static_cast<size_t>(n - done));
    if (w > 0) {
      done += static_cast<int>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      int ready = ::poll(&p, 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0 && (p.revents & POLLOUT)) continue;
    }
    failed = true;
    return false;
  }
  return true;
}

bool SerialPort::SetModemLine(int line, bool on) {
  if (fd < 0) return false;
  int bits = line;
  if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
  // Pseudo-terminals and some adapters have no modem lines: nothing to switch.
  return errno == ENOTTY || errno == EINVAL;
}

bool SerialPort::SetRts(bool on) { return SetModemLine(TIOCM_RTS, on); }

bool SerialPort::SetDtr(bool on) { return SetModemLine(TIOCM_DTR, on); }
