#include "tools/bridge/BridgeSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

#include "tools/bridge/BridgeSerial.h"

namespace {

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

bool SendAll(int client, const std::uint8_t* data, std::size_t size) {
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

// True when the client has shut down or reset its side: nobody waits for the reply.
bool ClientGone(int client) {
  pollfd p{client, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

class Session {
public:
  Session(int client, SerialPort& port, std::int32_t rate, std::FILE* out)
      : client(client), port(port), rate(rate), out(out), block(kReadBlockSize) {}

  void Serve() {
    std::uint8_t packet[kPacketSize];
    // Nothing reaches the instrument before the greeting: a peer that does not open
    // with it is not a client of ours, and is let go.
    ssize_t n = Receive(packet);
    if (n != static_cast<ssize_t>(sizeof kBridgeGreeting) || std::memcmp(packet, kBridgeGreeting, sizeof kBridgeGreeting) != 0)
      return;
    if (!SendAll(client, &kBridgeAck, 1)) return;
    while ((n = Receive(packet)) > 0) {
      if (!Handle(packet, static_cast<std::size_t>(n))) return;
    }
  }

private:
  ssize_t Receive(std::uint8_t* packet) {
    for (;;) {
      ssize_t n = ::recv(client, packet, kPacketSize, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  // False when the connection is over.
  bool Handle(const std::uint8_t* packet, std::size_t size) {
    if (!HasTrailer(packet, size)) {
      WriteBlock(packet, size);
      return true;
    }
    const std::size_t dataSize = size - kTrailerSize;
    if (dataSize > 0) WriteBlock(packet, dataSize);
    const std::uint8_t* trailer = packet + dataSize;
    return Command(trailer[2], trailer[3] * 256 + trailer[4], trailer[5]);
  }

  void WriteBlock(const std::uint8_t* data, std::size_t size) {
    PortWrite(port, data, static_cast<int>(size));
    Say(out, "o-%d ", static_cast<int>(size));
    Say(out, "b-0x%0X ", static_cast<unsigned>(data[0]));
  }

  bool Command(std::uint8_t command, int count, std::uint8_t flag) {
    switch (command) {
      case kCmdRead:
        return Read(count, flag);
      case kCmdRtsOn:
      case kCmdRtsOff:
        port.SetRts(command == kCmdRtsOn);
        return SendAll(client, &kBridgeAck, 1);
      case kCmdDtrOn:
      case kCmdDtrOff:
        port.SetDtr(command == kCmdDtrOn);
        return SendAll(client, &kBridgeAck, 1);
      case kCmdRate: {
        const auto r = static_cast<std::uint32_t>(rate);
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(r >> 24), static_cast<std::uint8_t>(r >> 16),
                                       static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r)};
        return SendAll(client, bytes, sizeof bytes);
      }
      case kCmdSilent:
        return true;
      case kCmdZeros: {
        const std::uint8_t zeros[kZeroBlockSize] = {};
        return SendAll(client, zeros, sizeof zeros);
      }
      default:  // 0x16, 0x17, 0x18 and every unknown command: just acknowledged
        return SendAll(client, &kBridgeAck, 1);
    }
  }

  // Reads `count` bytes from the instrument in passes, each sent on as it ends. With a
  // flag the first pass is all. Without one the passes go on until the count is in, the
  // client has gone, or the port has failed: a silent instrument alone does not end it.
  bool Read(int count, std::uint8_t flag) {
    int remaining = count;
    while (remaining > 0) {
      const int got = PortRead(port, block.data(), std::min(remaining, kReadBlockSize));
      const bool sent = got == 0 || SendAll(client, block.data(), static_cast<std::size_t>(got));
      Say(out, "i-%d ", got);
      if (!sent) return false;
      remaining -= got;
      if (flag != 0) return got > 0 || SendAll(client, &kBridgeAck, 1);
      if (remaining > 0 && (ClientGone(client) || (got == 0 && port.Failed()))) return false;
    }
    return true;
  }

  int client;
  SerialPort& port;
  std::int32_t rate;
  std::FILE* out;
  std::vector<std::uint8_t> block;
};

}  // namespace

bool HasTrailer(const std::uint8_t* packet, std::size_t size) {
  return size >= kTrailerSize && packet[size - 7] == 0xFF && packet[size - 6] == 0xFA && packet[size - 1] == 0xF0;
}

void ServeConnection(int client, SerialPort& port, std::int32_t rate, std::FILE* out) {
  Session(client, port, rate, out).Serve();
}
