#pragma once
// The DSP side of a ZD-family instrument: the identification exchange plus the memory
// commands of its signal processor. Program memory holds 24-bit words, data memory
// 16-bit words, each with an address register that advances after every word moved.
//   0x11 / 0x10 hi lo      set the program / data address
//   '3' b7-0 b23-16 b15-8  write a program word       '2' hi lo  write a data word
//   0x23 -> r0 r1 r2       read a program word: r0 bits 15-8, r1 bits 23-16, r2 bits 7-0
//   0x22 -> lo hi          read a data word
//   0x20 flags addr count  block transfer (flags bit 7 write, bit 0 program memory);
//                          written words arrive high byte first, read words leave low
//                          byte first (the host swaps them back)
//   0x09 hi lo             jump: runs the loaded program when program memory at that
//                          address holds a word; from then on status answers ProgramStatus
// Choices where an instrument is not described: a jump to an empty address leaves the
// boot monitor running; unknown bytes are ignored.
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/IdentDevice.h"

class TDspDevice : public TIdentDevice {
public:
  enum : std::uint8_t {
    kSetDataAddress = 0x10,
    kSetProgramAddress = 0x11,
    kWriteData = '2',
    kWriteProgram = '3',
    kReadData = 0x22,
    kReadProgram = 0x23,
    kBlock = 0x20,
    kJump = 0x09,
  };

  TDspDevice();

  std::vector<TSimBurst> OnByte(std::uint8_t byte) override;
  // True while a memory command still waits for its argument bytes.
  bool Busy() const { return expected > 0; }

  std::uint8_t ProgramStatus = 110;  // status of the running program
  bool Running = false;
  std::vector<std::uint32_t> Program;  // 65536 words of 24 bits
  std::vector<std::uint16_t> Data;     // 65536 words
  std::uint16_t ProgramAddress = 0;
  std::uint16_t DataAddress = 0;
  // Replies to the next pings, in order, before LinkReply takes over.
  std::deque<std::uint8_t> PingReplies;
  // The next block reads that come back with their first byte changed.
  int CorruptBlockReads = 0;
  // The next word or block reads that get no reply at all.
  int SilentReads = 0;
  int BlockCommands = 0;  // block transfers received

private:
  std::vector<TSimBurst> Complete();
  std::vector<TSimBurst> Execute();

  std::uint8_t command = 0;
  std::size_t expected = 0;  // bytes still to come for the current command
  std::vector<std::uint8_t> args;
};
