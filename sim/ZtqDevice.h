#pragma once
// A simulated ZTQ reflectometer: the QN-4's command set with the ZTQ's habits on the line.
//   - after a reset it answers the link check (0x80); the first check after a reset is
//     followed by its start-up text (Greeting), sent in pieces;
//   - the byte 0x01 is taken and needs no answer;
//   - INFO is answered BusyReplies times with the single byte 0x07 (still starting), then
//     with its text and a zero byte, one byte at a time, InfoGapMs apart;
//   - each chunk report goes out as the chunk count (16-bit) and, AckGapMs later, 0x06;
//   - DATA: count values (no extra value in mode 0) and 0x06; modes 1 and 2 carry levels
//     from the offset 32.767 dB (32767 + 1000 x level as a word, 32.767 + level as a single);
//   - it knows no CALC: the word gets no answer, and a run reports until SETP or MEAS.
// Requests are taken a byte at a time, so a host that pauses inside one is understood.
//
// Choices where the instrument is not described: the start-up text follows the first link
// check after a reset (the reset's own drain would otherwise take it before the driver's
// drain sees it; a pseudo-terminal carries no reset line, so a test restarts the device by
// calling OnReset); the data reply is one burst.
#include <atomic>
#include <cstdint>
#include <vector>

#include "sim/Qn4Device.h"

class TZtqDevice : public TQn4Device {
public:
  TZtqDevice();

  std::vector<TSimBurst> OnByte(std::uint8_t byte) override;
  std::vector<TSimBurst> OnReset() override;

  static std::string DefaultZtqInfoText();

  std::vector<std::uint8_t> Greeting;  // start-up text after the first link check
  int GreetingPieceBytes = 50;         // the text goes out in pieces of this size ...
  int GreetingGapMs = 2;               // ... this far apart
  int BusyReplies = 0;                 // INFO answers 0x07 this many times first
  int InfoGapMs = 2;                   // between the bytes of the INFO text
  int AckGapMs = 2;                    // between a chunk count and its acknowledgement
  // Faults of this instrument's own answers: the INFO text's bytes (not the busy answers),
  // the DATA reply's bytes, and the DATA acknowledgement byte. The other answers take the
  // QN-4 faults (SetWordFault, SetWrongAck).
  TSimFault InfoFault;
  TSimFault DataFault;
  std::uint8_t DataAck = 0x06;

private:
  std::vector<TSimBurst> InfoAnswer();
  std::vector<TSimBurst> DataAnswer(const std::vector<std::uint8_t>& args);
  std::vector<TSimBurst> SplitReports(std::vector<TSimBurst> answer) const;

  std::atomic<bool> greetAfterPing{false};
};
