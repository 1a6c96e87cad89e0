#pragma once
// The device side of the identification exchange: a link check (0x80), a status byte
// (0x08) and the 11-byte information reply (0x50), each with an optional fault, and an
// optional start-up text after a reset. Runs on the in-memory port and, through the
// pseudo-terminal instrument, on a real serial transport.
#include <cstdint>
#include <map>
#include <vector>

#include "sim/SimDevice.h"
#include "sim/SimFault.h"

class PtyInstrument;

class TIdentDevice : public TSimDevice {
public:
  enum : std::uint8_t { kPing = 0x80, kStatus = 0x08, kInfo = 0x50 };

  // What the instrument reports.
  std::uint8_t LinkReply = 0x5A;
  std::uint8_t Status = 107;
  std::uint16_t DevType = 250;
  std::uint16_t SerialNumber = 1234;
  std::uint8_t ClockWhole = 12;
  std::uint16_t ClockFraction = 25000;  // units of 0.00002
  std::uint8_t MonthCounter = 255;      // months since January 1990
  std::uint8_t Day = 17;
  std::uint8_t Firmware1 = 3;
  std::uint8_t Firmware2 = 9;
  // Sent after each reset pulse, as an instrument prints its banner when it restarts.
  std::vector<std::uint8_t> StartupText;
  // How long the device takes to answer a command, ms.
  int AnswerDelayMs = 1;

  // The fault the answer to one command shows from now on.
  void SetFault(std::uint8_t command, TSimFault fault) { faults[command] = fault; }

  // The information reply as it goes on the link.
  std::vector<std::uint8_t> InfoReply() const;
  // The answer to one command byte, faults applied; empty for bytes it does not know.
  std::vector<TSimBurst> Answer(std::uint8_t command) const;

  std::vector<TSimBurst> OnByte(std::uint8_t byte) override { return Answer(byte); }
  std::vector<TSimBurst> OnReset() override;

  // Makes the pseudo-terminal instrument answer the three commands as this device does.
  void Serve(PtyInstrument& pty) const;

private:
  std::map<std::uint8_t, TSimFault> faults;
};
