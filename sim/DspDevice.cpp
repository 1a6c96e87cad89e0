/*
 * Simulates the instrument's command interpreter one byte at a time. OnByte starts a command and
 * sets how many argument bytes must follow; once they are in, Complete runs Execute and may
 * withhold the reply. Execute works on the two memories and can itself ask for more bytes, as
 * block writes need. Other bytes go to the inherited Answer, unless a queued ping reply or the
 * running program's status comes first.
 */
#include "sim/DspDevice.h"

// 65536 words match the 16-bit addresses, so no address falls outside and the one after 0xFFFF is
// 0.
TDspDevice::TDspDevice() : Program(65536, 0), Data(65536, 0) {}

std::vector<TSimBurst> TDspDevice::OnByte(std::uint8_t byte) {
  // Awaited arguments take precedence: a data byte of 0x20 must not start a block command.
  if (expected > 0) {
    args.push_back(byte);
    if (--expected == 0) return Complete();
    return {};
  }
  command = byte;
  args.clear();
  switch (byte) {
    case kSetDataAddress:
    case kSetProgramAddress:
    case kWriteData:
    case kJump:
      expected = 2;
      return {};
    case kWriteProgram:
      expected = 3;
      return {};
    case kBlock:
      expected = 5;
      return {};
    case kReadData:
    case kReadProgram:
      return Complete();
    case kPing:
      if (!PingReplies.empty()) {
        std::uint8_t reply = PingReplies.front();
        PingReplies.pop_front();
        return {TSimBurst{AnswerDelayMs, {reply}}};
      }
      return Answer(byte);
    case kStatus:
      if (Running) return {TSimBurst{AnswerDelayMs, {ProgramStatus}}};
      return Answer(byte);
    default:
      return Answer(byte);
  }
}

std::vector<TSimBurst> TDspDevice::Complete() {
  std::vector<TSimBurst> reply = Execute();
  // The command has already run here, so a silenced word read still advances its address register.
  if (!reply.empty() && SilentReads > 0) {
    --SilentReads;
    return {};
  }
  return reply;
}

std::vector<TSimBurst> TDspDevice::Execute() {
  auto word16 = [&](std::size_t i) { return static_cast<std::uint16_t>(args[i] << 8 | args[i + 1]); };
  switch (command) {
    case kSetDataAddress:
      DataAddress = word16(0);
      break;
    case kSetProgramAddress:
      ProgramAddress = word16(0);
      break;
    case kWriteData:
      Data[DataAddress++] = word16(0);
      break;
    case kWriteProgram:
      // The bytes 56 12 34 (hex) give the word 0x123456, which kReadProgram sends as 34 12 56.
      Program[ProgramAddress++] = std::uint32_t(args[1]) << 16 | std::uint32_t(args[2]) << 8 | args[0];
      break;
    case kReadData: {
      std::uint16_t w = Data[DataAddress++];
      return {TSimBurst{AnswerDelayMs, {std::uint8_t(w & 0xFF), std::uint8_t(w >> 8)}}};
    }
    case kReadProgram: {
      std::uint32_t w = Program[ProgramAddress++];
      return {TSimBurst{AnswerDelayMs, {std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w)}}};
    }
    case kJump:
      if (Program[word16(0)] != 0) Running = true;
      break;
    case kBlock: {
      bool write = args[0] & 0x80;
      bool program = args[0] & 1;
      std::uint16_t address = word16(1);
      std::size_t count = word16(3);
      std::size_t w = program ? 3 : 2;
      // A block write with data passes here twice. After the five header bytes it asks for the
      // data, 9 bytes for 3 program words, and keeps args; the second pass finds more than five
      // bytes and stores them. With count 0 it goes straight on.
      if (write && args.size() == 5) {
        expected = count * w;  // the data follow
        if (expected > 0) return {};
      }
      ++BlockCommands;
      if (write) {
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint8_t* b = &args[5 + i * w];
          std::uint16_t a = static_cast<std::uint16_t>(address + i);
          if (program)
            Program[a] = std::uint32_t(b[0]) << 16 | std::uint32_t(b[1]) << 8 | b[2];
          else
            Data[a] = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
        }
        return {};
      }
      std::vector<std::uint8_t> out;
      for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t a = static_cast<std::uint16_t>(address + i);
        std::uint32_t v = program ? Program[a] : Data[a];
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
        if (program) out.push_back(std::uint8_t(v >> 16));
      }
      if (CorruptBlockReads > 0 && !out.empty()) {
        --CorruptBlockReads;
        out[0] ^= 0xFF;
      }
      return {TSimBurst{AnswerDelayMs, out}};
    }
    default:
      break;
  }
  return {};
}
