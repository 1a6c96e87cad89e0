#pragma once
// One client connection of the bridge: the greeting, then packets that are either
// plain data for the instrument or end in a command trailer.
//
// A packet is what one recv returns (at most kPacketSize bytes). A trailer is the
// packet's last 7 bytes FF FA c h l f F0: command c, count h * 256 + l, flag f.
#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// Serves a connected client over the open port until the client closes, a recv or a
// send fails, or the first packet is not the greeting. Progress goes to `out`. The
// caller closes the socket.
void ServeConnection(int client, SerialPort& port, std::int32_t rate, std::FILE* out);
