/*
 * Lets the base device process each byte first, then replaces or reshapes its answer where this
 * instrument behaves differently on the line. A growing command list shows that the byte completed
 * a command, and its word picks the treatment. A reset arms the start-up text, which the next
 * answered link check sends once.
 */
#include "sim/ZtqDevice.h"

#include <algorithm>
#include <bit>
#include <cmath>

TZtqDevice::TZtqDevice() {
  DevType = 730;
  SerialNumber = 77;
  InfoText = DefaultZtqInfoText();
}

std::string TZtqDevice::DefaultZtqInfoText() {
  return "MFID=ZTQ Sim\r\nOMID=SMD/1310/1550\r\nOTDR=ZTQ-0077\r\nTAKT=12.5\r\n"
         "AWL0=1312\r\nAWL1=1551\r\nDT0=0\r\nDT1=0\r\n"
         "SN=Simulated\r\nFW=2.01\r\nAU=1.4\r\nCON=SC/UPC\r\n[Unit]\r\nTL=2\r\n";
}

std::vector<TSimBurst> TZtqDevice::OnReset() {
  greetAfterPing = true;
  return {};
}

std::vector<TSimBurst> TZtqDevice::OnByte(std::uint8_t byte) {
  const std::size_t before = Commands.size();
  std::vector<TSimBurst> answer = TQn4Device::OnByte(byte);
  // No command was completed: the byte is a link check, part of a command or something the base
  // class handles alone. An empty answer to 0x80 does not release the start-up text.
  if (Commands.size() == before) {
    // The link check answered where a command begins: the start-up text follows once.
    if (byte == kPing && !answer.empty() && greetAfterPing) {
      greetAfterPing = false;
      // At least 1, or the loop would not advance. A text of 120 bytes in pieces of 50 goes out as
      // 50, 50 and 20.
      const std::size_t piece = static_cast<std::size_t>(std::max(1, GreetingPieceBytes));
      for (std::size_t at = 0; at < Greeting.size(); at += piece) {
        auto end = Greeting.begin() + static_cast<std::ptrdiff_t>(std::min(Greeting.size(), at + piece));
        answer.push_back(TSimBurst{GreetingGapMs, {Greeting.begin() + static_cast<std::ptrdiff_t>(at), end}});
      }
    }
    return answer;
  }
  const TCommand& command = Commands.back();
  if (command.word == "INFO") return InfoAnswer();
  if (command.word == "DATA") return DataAnswer(command.args);
  if (command.word == "CALC") return {};
  if (command.word == "MEAS") return SplitReports(std::move(answer));
  return answer;
}

std::vector<TSimBurst> TZtqDevice::InfoAnswer() {
  if (BusyReplies > 0) {
    --BusyReplies;
    return {TSimBurst{AnswerDelay, {0x07}}};
  }
  std::vector<std::uint8_t> text(InfoText.begin(), InfoText.end());
  text.push_back(0);
  std::vector<TSimBurst> answer;
  // Each byte is its own burst, so a fault is applied to a sequence of single bytes, with the
  // closing zero among them.
  for (std::size_t i = 0; i < text.size(); ++i) answer.push_back(TSimBurst{i == 0 ? AnswerDelay : InfoGapMs, {text[i]}});
  return InfoFault.kind == TSimFault::kNone ? answer : ApplyFault(InfoFault, std::move(answer));
}

std::vector<TSimBurst> TZtqDevice::SplitReports(std::vector<TSimBurst> answer) const {
  // The first burst is the answer to MEAS; the reports follow, each count then its ack.
  std::vector<TSimBurst> out;
  int carry = 0;  // time the split took from the next report's delay
  for (std::size_t i = 0; i < answer.size(); ++i) {
    TSimBurst b = std::move(answer[i]);
    // The acknowledgement's gap is taken off the next delay to keep the reports' rhythm: delays of
    // 100 and 100 with a gap of 2 become 100, 2, 98, 2.
    b.delayMs = std::max(0, b.delayMs - carry);
    carry = 0;
    if (i > 0 && b.bytes.size() == 3) {
      TSimBurst ack{AckGapMs, {b.bytes[2]}, b.tag};
      b.bytes.pop_back();
      out.push_back(std::move(b));
      out.push_back(std::move(ack));
      carry = AckGapMs;
    } else {
      out.push_back(std::move(b));
    }
  }
  return out;
}

std::vector<TSimBurst> TZtqDevice::DataAnswer(const std::vector<std::uint8_t>& args) {
  if (SilentDataReplies > 0) {
    --SilentDataReplies;
    return {};
  }
  // Needs seven argument bytes: the mode, then start, step and count, each high byte first.
  const int m = args[0];
  const int start = (args[1] << 8) | args[2];
  const int step = (args[3] << 8) | args[4];
  const int count = (args[5] << 8) | args[6];
  const double sweepsDone = double(SweepsPerChunk()) * ChunksDone();
  std::vector<std::uint8_t> reply;
  reply.reserve(static_cast<std::size_t>(count) * 4 + 1);
  for (int k = 0; k < count; ++k) {
    // Positions past the last point repeat it.
    const int p = std::min(start + k * step, std::max(Points() - 1, 0));
    const double level = LevelAt(p);
    if (m == 0) {
      // Turns the level back into a linear value, capped at 4095: a level of -13.067 gives 10^1 =
      // 10. Baseline is added and the result multiplied by the sweeps done so far.
      const double b = std::min(4095.0, std::pow(10.0, (level + 32.767 - 14.7) / 5));
      PutLong(reply, static_cast<std::uint32_t>(std::clamp(std::round(sweepsDone * (Baseline + b)), 0.0, 4294967295.0)));
    } else if (m == 1) {
      // A level of -5.25 gives 27517 here and 27.517 in the single-precision form below.
      PutWord(reply, static_cast<std::uint32_t>(std::clamp(std::round(32767 + 1000 * level), 0.0, 65535.0)));
    } else {
      PutLong(reply, std::bit_cast<std::uint32_t>(static_cast<float>(32.767 + level)));
    }
  }
  reply.push_back(DataAck);
  std::vector<TSimBurst> answer{TSimBurst{AnswerDelay, std::move(reply)}};
  return DataFault.kind == TSimFault::kNone ? answer : ApplyFault(DataFault, std::move(answer));
}
