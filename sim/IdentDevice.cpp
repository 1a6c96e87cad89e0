/*
 * Builds the answers to the identification commands from the public fields. Answer picks the reply
 * and passes it through the fault set for that command, and both OnByte and Serve draw on it.
 */
#include "sim/IdentDevice.h"

#include "sim/PtyInstrument.h"

// Two-byte fields go low byte first: serial number 1234 (0x04D2) is sent as D2 04.
std::vector<std::uint8_t> TIdentDevice::InfoReply() const {
  return {
      static_cast<std::uint8_t>(DevType & 0xFF),
      static_cast<std::uint8_t>(DevType >> 8),
      static_cast<std::uint8_t>(SerialNumber & 0xFF),
      static_cast<std::uint8_t>(SerialNumber >> 8),
      ClockWhole,
      static_cast<std::uint8_t>(ClockFraction & 0xFF),
      static_cast<std::uint8_t>(ClockFraction >> 8),
      MonthCounter,
      Day,
      Firmware1,
      Firmware2,
  };
}

std::vector<TSimBurst> TIdentDevice::Answer(std::uint8_t command) const {
  std::vector<TSimBurst> answer;
  switch (command) {
    case kPing:
      answer.push_back({AnswerDelayMs, {LinkReply}});
      break;
    case kStatus:
      answer.push_back({AnswerDelayMs, {Status}});
      break;
    case kInfo:
      answer.push_back({AnswerDelayMs, InfoReply()});
      break;
    default:
      return answer;
  }
  auto fault = faults.find(command);
  return fault == faults.end() ? answer : ApplyFault(fault->second, std::move(answer));
}

std::vector<TSimBurst> TIdentDevice::OnReset() {
  if (StartupText.empty()) return {};
  return {TSimBurst{AnswerDelayMs, StartupText}};
}

// The answers are computed once and handed over, so later changes to the fields or faults reach
// the pseudo-terminal only through another call.
void TIdentDevice::Serve(PtyInstrument& pty) const {
  for (std::uint8_t command : {kPing, kStatus, kInfo}) {
    std::vector<PtyInstrument::Burst> bursts;
    for (const TSimBurst& burst : Answer(command)) bursts.push_back({burst.delayMs, burst.bytes});
    pty.Answer(command, std::move(bursts));
  }
}
