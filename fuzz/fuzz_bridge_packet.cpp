// The bridge's packet handling: whatever a client sends after the greeting, and whatever
// the instrument answers, each packet reaches the instrument whole or up to its trailer,
// and the client gets no more than the protocol's answer to the packet's command.
//
// The input: two bytes (high first) giving the length of the instrument's script, the
// script, then the client's packets, each a two-byte length and its bytes. The script is
// the instrument's read passes, each a length byte and that many bytes (0: a silent pass);
// when it runs out, the instrument has gone away.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/bridge/BridgeSession.h"

namespace {

class TScriptedEnds : public BridgeEnds {
public:
  TScriptedEnds(const uint8_t* script, size_t size) : script(script), size(size) {}

  bool Send(const std::uint8_t*, std::size_t n) override {
    sent += n;
    return true;
  }
  bool ClientGone() override { return false; }
  bool ClientDoneSending() override { return false; }
  void Write(const std::uint8_t*, int n) override { written += static_cast<size_t>(n); }
  int Read(std::uint8_t* out, int n) override {
    if (at >= size) {
      failed = true;
      return 0;
    }
    const size_t pass = std::min<size_t>({script[at++], size - at, static_cast<size_t>(n)});
    std::copy(script + at, script + at + pass, out);
    at += pass;
    return static_cast<int>(pass);
  }
  void SetRts(bool) override {}
  void SetDtr(bool) override {}
  bool PortFailed() override { return failed; }

  size_t sent = 0;
  size_t written = 0;

private:
  const uint8_t* script;
  size_t size;
  size_t at = 0;
  bool failed = false;
};

// The most the client may get back for one packet.
size_t AnswerLimit(const uint8_t* packet, size_t size) {
  if (!HasTrailer(packet, size)) return 0;
  const uint8_t* trailer = packet + size - kTrailerSize;
  const size_t count = trailer[3] * 256u + trailer[4];
  switch (trailer[2]) {
    case kCmdRead:
      return std::max<size_t>(count, 1);
    case kCmdRate:
      return 4;
    case kCmdSilent:
      return 0;
    case kCmdZeros:
      return kZeroBlockSize;
    default:
      return 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t scriptSize = std::min<size_t>(data[0] * 256u + data[1], size - 2);
  TScriptedEnds ends(data + 2, scriptSize);
  BridgeSession session(ends, 115200, nullptr);
  if (!session.Greet(kBridgeGreeting, sizeof kBridgeGreeting) || ends.sent != 1) __builtin_trap();

  size_t at = 2 + scriptSize;
  while (at + 2 <= size) {
    size_t length = std::min<size_t>(data[at] * 256u + data[at + 1], kPacketSize);
    at += 2;
    length = std::min(length, size - at);
    // A packet lives in a buffer of its own, as recv leaves it: reads past it show.
    const std::vector<uint8_t> packet(data + at, data + at + length);
    at += length;
    ends.sent = 0;
    ends.written = 0;
    const bool goesOn = session.Handle(packet.data(), packet.size());
    const size_t forInstrument = HasTrailer(packet.data(), packet.size()) ? packet.size() - kTrailerSize : packet.size();
    if (ends.written != forInstrument || ends.sent > AnswerLimit(packet.data(), packet.size())) __builtin_trap();
    if (!goesOn) break;
  }
  return 0;
}
