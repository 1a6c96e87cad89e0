#include "tools/bridge/BridgeSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "tools/bridge/BridgeSerial.h"

namespace {

using Clock = std::chrono::steady_clock;

// Console progress: flushed at once so that a watcher sees each step as it happens.
void Say(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Say(std::FILE* out, const char* format, ...) {
  if (!out) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fflush(out);
}

// The program's ends: a connected TCP socket and the open serial port.
class SocketAndPort : public BridgeEnds {
public:
  SocketAndPort(int client, SerialPort& port) : client(client), port(port) {}

  bool Send(const std::uint8_t* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      ssize_t s = ::send(client, data + done, size - done, MSG_NOSIGNAL);
      if (s > 0) {
        done += static_cast<std::size_t>(s);
      } else if (s < 0 && errno == EINTR) {
        continue;
      } else {
        return false;
      }
    }
    return true;
  }

  // A reset (or an error) shows as a hang-up. A client that merely shut down its sending
  // side still takes what is sent to it.
  bool ClientGone() override { return (Events(0) & (POLLHUP | POLLERR | POLLNVAL)) != 0; }
  bool ClientDoneSending() override { return (Events(POLLRDHUP) & POLLRDHUP) != 0; }

  void Write(const std::uint8_t* data, int n) override { PortWrite(port, data, n); }
  int Read(std::uint8_t* data, int n) override { return PortRead(port, data, n); }
  void SetRts(bool on) override { port.SetRts(on); }
  void SetDtr(bool on) override { port.SetDtr(on); }
  bool PortFailed() override { return port.Failed(); }

  // One packet: what one recv returns (0 when the client closed, negative on failure).
  ssize_t Receive(std::uint8_t* packet) {
    for (;;) {
      ssize_t n = ::recv(client, packet, kPacketSize, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

private:
  short Events(short wanted) {
    pollfd p{client, wanted, 0};
    return ::poll(&p, 1, 0) > 0 ? p.revents : 0;
  }

  int client;
  SerialPort& port;
};

}  // namespace

bool HasTrailer(const std::uint8_t* packet, std::size_t size) {
  return size >= kTrailerSize && packet[size - 7] == 0xFF && packet[size - 6] == 0xFA && packet[size - 1] == 0xF0;
}

BridgeSession::BridgeSession(BridgeEnds& ends, std::int32_t rate, std::FILE* out)
    : ends(ends), rate(rate), out(out), block(kReadBlockSize) {}

bool BridgeSession::Greet(const std::uint8_t* packet, std::size_t size) {
  if (size != sizeof kBridgeGreeting || std::memcmp(packet, kBridgeGreeting, sizeof kBridgeGreeting) != 0) return false;
  return ends.Send(&kBridgeAck, 1);
}

bool BridgeSession::Handle(const std::uint8_t* packet, std::size_t size) {
  if (size == 0) return true;
  if (!HasTrailer(packet, size)) {
    WriteBlock(packet, size);
    return true;
  }
  const std::size_t dataSize = size - kTrailerSize;
  if (dataSize > 0) WriteBlock(packet, dataSize);
  const std::uint8_t* trailer = packet + dataSize;
  return Command(trailer[2], trailer[3] * 256 + trailer[4], trailer[5]);
}

void BridgeSession::WriteBlock(const std::uint8_t* data, std::size_t size) {
  ends.Write(data, static_cast<int>(size));
  Say(out, "o-%d ", static_cast<int>(size));
  Say(out, "b-0x%0X ", static_cast<unsigned>(data[0]));
}

bool BridgeSession::Command(std::uint8_t command, int count, std::uint8_t flag) {
  switch (command) {
    case kCmdRead:
      return Read(count, flag);
    case kCmdRtsOn:
    case kCmdRtsOff:
      ends.SetRts(command == kCmdRtsOn);
      return ends.Send(&kBridgeAck, 1);
    case kCmdDtrOn:
    case kCmdDtrOff:
      ends.SetDtr(command == kCmdDtrOn);
      return ends.Send(&kBridgeAck, 1);
    case kCmdRate: {
      const auto r = static_cast<std::uint32_t>(rate);
      const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(r >> 24), static_cast<std::uint8_t>(r >> 16),
                                     static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r)};
      return ends.Send(bytes, sizeof bytes);
    }
    case kCmdSilent:
      return true;
    case kCmdZeros: {
      const std::uint8_t zeros[kZeroBlockSize] = {};
      return ends.Send(zeros, sizeof zeros);
    }
    default:  // 0x16, 0x17, 0x18 and every unknown command: just acknowledged
      return ends.Send(&kBridgeAck, 1);
  }
}

// Reads `count` bytes from the instrument in passes, each sent on as it ends. With a
// flag the first pass is all. Without one the passes go on until the count is in, the
// client has gone, or the port has failed: a silent instrument alone does not end it,
// unless the client has shut down its sending side (kDoneClientSilence).
bool BridgeSession::Read(int count, std::uint8_t flag) {
  int remaining = count;
  Clock::time_point lastBytes = Clock::now();
  while (remaining > 0) {
    const int got = ends.Read(block.data(), std::min(remaining, kReadBlockSize));
    const bool sent = got == 0 || ends.Send(block.data(), static_cast<std::size_t>(got));
    Say(out, "i-%d ", got);
    if (!sent) return false;
    remaining -= got;
    if (flag != 0) return got > 0 || ends.Send(&kBridgeAck, 1);
    if (remaining == 0) break;
    if (ends.ClientGone()) return false;
    if (got > 0) {
      lastBytes = Clock::now();
    } else if (ends.PortFailed() || (ends.ClientDoneSending() && Clock::now() - lastBytes >= kDoneClientSilence)) {
      return false;
    }
  }
  return true;
}

void ServeConnection(int client, SerialPort& port, std::int32_t rate, std::FILE* out) {
  SocketAndPort ends(client, port);
  BridgeSession session(ends, rate, out);
  std::uint8_t packet[kPacketSize];
  ssize_t n = ends.Receive(packet);
  if (n <= 0 || !session.Greet(packet, static_cast<std::size_t>(n))) return;
  while ((n = ends.Receive(packet)) > 0) {
    if (!session.Handle(packet, static_cast<std::size_t>(n))) return;
  }
}
