#pragma once
// One client connection of the bridge: the greeting, then packets that are either
// plain data for the instrument or end in a command trailer.
//
// A packet is what one recv returns (at most kPacketSize bytes). A trailer is the
// packet's last 7 bytes FF FA c h l f F0: command c, count h * 256 + l, flag f.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/SerialPort.h"

// The fixed greeting a client sends first, and the acknowledgement byte.
constexpr std::uint8_t kBridgeGreeting[6] = {'Q', 'V', 'B', 'R', 'G', 0x01};
constexpr std::uint8_t kBridgeAck = 0x09;

constexpr int kPacketSize = 2048;
// The most bytes one read pass of command 0x13 takes from the instrument.
constexpr int kReadBlockSize = 49152;
constexpr int kTrailerSize = 7;
// The block that command 0x21 answers.
constexpr int kZeroBlockSize = 255;
// How long a read for a client that has shut down its sending side waits on a silent
// instrument. Such a client waits for this one reply, but whether it is still there to
// take it shows only when bytes are sent to it: without a bound, a client that left for
// good would hold the bridge for as long as the instrument says nothing.
constexpr std::chrono::milliseconds kDoneClientSilence{3000};

// Commands of the trailer.
enum : std::uint8_t {
  kCmdRead = 0x13,
  kCmdRtsOn = 0x14,
  kCmdRtsOff = 0x15,
  kCmdRate = 0x19,
  kCmdSilent = 0x20,
  kCmdZeros = 0x21,
  kCmdDtrOn = 0x22,
  kCmdDtrOff = 0x23,
};

// True when the packet ends in a command trailer.
bool HasTrailer(const std::uint8_t* packet, std::size_t size);

// The two ends a connection relays between. The program's are the client's socket and
// the serial port; a test or a fuzzer serves packets without either.
class BridgeEnds {
public:
  virtual ~BridgeEnds() = default;
  // To the client: false when it did not take the bytes (it has gone).
  virtual bool Send(const std::uint8_t* data, std::size_t size) = 0;
  // The client can take nothing more: the connection was reset or has failed.
  virtual bool ClientGone() = 0;
  // The client has shut down its sending side: no packet follows this one.
  virtual bool ClientDoneSending() = 0;
  // The instrument, driven one byte per call (BridgeSerial.h).
  virtual void Write(const std::uint8_t* data, int n) = 0;
  virtual int Read(std::uint8_t* data, int n) = 0;
  virtual void SetRts(bool on) = 0;
  virtual void SetDtr(bool on) = 0;
  virtual bool PortFailed() = 0;
};

// The protocol of one connection, one received packet at a time. Progress goes to `out`
// (may be null).
class BridgeSession {
public:
  BridgeSession(BridgeEnds& ends, std::int32_t rate, std::FILE* out);

  // The first packet: true, and acknowledged, when it is the greeting. Anything else is
  // not a client of ours; nothing of it reaches the instrument.
  bool Greet(const std::uint8_t* packet, std::size_t size);
  // A later packet: its data goes to the instrument, then its command runs. False when
  // the connection is over.
  bool Handle(const std::uint8_t* packet, std::size_t size);

private:
  void WriteBlock(const std::uint8_t* data, std::size_t size);
  bool Command(std::uint8_t command, int count, std::uint8_t flag);
  bool Read(int count, std::uint8_t flag);

  BridgeEnds& ends;
  std::int32_t rate;
  std::FILE* out;
  std::vector<std::uint8_t> block;
};

// Serves a connected client over the open port until the client closes, a recv or a
// send fails, or the first packet is not the greeting. Progress goes to `out`. The
// caller closes the socket.
void ServeConnection(int client, SerialPort& port, std::int32_t rate, std::FILE* out);
