/*
 * Talks to an instrument's processor over a TPort: identifies it, loads and starts its program,
 * and reads and writes its program and data memory. Attach comes first, since it supplies the port
 * and the record the other methods work from; Identify then checks the instrument's state and
 * boots the program if asked. AccessForm, derived from the record's status, chooses between
 * single-word commands and block transfers. The member error is sticky: while it is set, calls
 * such as ReadWord and BlockTransfer return 0 without using the port, until Attach, Identify or
 * LogStep clears it.
 */
#include "modules/measure/common/TDeviceDSP.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/system/TLogFile.h"
#include "instrument/TPort.h"
#include "modules/measure/common/MeasureErrors.h"

namespace {

// Command bytes that precede a word in the command form (AccessForm 0); the block form sends bare
// words.
constexpr std::uint8_t kWriteProgramByte = 0x33;
constexpr std::uint8_t kWriteDataByte = 0x32;

// Whatever isn't 'P' counts as data memory, so an unknown letter gets 2-byte words; only
// SetAddress refuses it.
bool IsProgram(char memory) { return memory == 'P'; }
int WordBytes(char memory) { return IsProgram(memory) ? 3 : 2; }

// g_Log stays null until the host hands over a log, so messages before that are dropped.
void LogError(const char* text, const char* argument = "") {
  if (g_Log) g_Log->Error('M', text, argument);
}

}  // namespace

TDeviceDSP::TDeviceDSP() = default;

// A status up to 101 gives form 0, 102 to 106 form 1, and 107 or more form 2. The code here only
// tells 0 from the rest. It must be called again whenever Record.Status is replaced, or words
// would go out in the wrong form.
void TDeviceDSP::SetAccessForm() { AccessForm = Record.Status > 106 ? 2 : Record.Status > 101 ? 1 : 0; }

// Nothing is sent to the instrument here. A refused call leaves the previous Record and Port in
// place and only sets error. Writing the clock test as !(Clock > 0) also catches NaN, which fails
// every comparison. The record is copied but the port is only pointed to, so the port must outlive
// its use here.
int TDeviceDSP::Attach(TXKMDevInfo* info, TPort* port) {
  if (!port || port->Error != 0 || !info) {
    error = measure_error::kPortOrPing;
    return ErrorByte();
  }
  // The clock period divides by the record's clock: an unusable value is refused here.
  if (!(info->Clock > 0) || !std::isfinite(info->Clock)) {
    LogError("device record without a usable clock value");
    error = measure_error::kInfo;
    return ErrorByte();
  }
  Record = *info;
  SetAccessForm();
  Port = port;
  error = 0;
  return ErrorByte();
}

int TDeviceDSP::IdentifyDevice() {
  bool first = IdentDevCom.Ping(Port, &Record.LinkReply) != 0;
  bool second = false;
  // A second ping is sent when the first fails or answers 0, and it overwrites LinkReply. One
  // answered ping of the two is enough to go on.
  if (!first || Record.LinkReply == 0) second = IdentDevCom.Ping(Port, &Record.LinkReply) != 0;
  if (!first && !second) {
    error = measure_error::kPortOrPing;
    return 0;
  }
  if (!IdentDevCom.ReadStatus(Port, &Record.Status)) {
    error = measure_error::kStatus;
    return 0;
  }
  if (!ReadInfo(&Record)) return 0;
  SetAccessForm();
  return 1;
}

// A failed request is reported by the return value alone and leaves error as it was, so the caller
// decides whether it matters.
int TDeviceDSP::ReadStatus(std::uint8_t* status) {
  if (error) {
    *status = 0;
    return 0;
  }
  return IdentDevCom.ReadStatus(Port, status);
}

int TDeviceDSP::ReadInfo(TXKMDevInfo* info) {
  if (IdentDevCom.ReadInfo(Port, info)) return 1;
  // Clearing the serial number makes the next Identify skip its shortcut and go through a reset
  // and full identification, when the record passed is Record itself.
  info->SerialNumber = 0;
  error = measure_error::kInfo;
  return 0;
}

int TDeviceDSP::Identify(int load) {
  if (!Port) {
    error = measure_error::kPortOrPing;
    return ErrorByte();
  }
  std::uint8_t status = 0;
  bool asked = false;
  if (Record.SerialNumber != 0) {
    asked = ReadStatus(&status) != 0;
    // The instrument already answers with the status noted after the last program start, so its
    // program is running and need not be loaded again.
    if (asked && error == 0 && status == Record.ProgramStatus) return ErrorByte();
  }
  // A status equal to Record.Status and not 0 means the known state before loading, so the reset
  // is skipped. A pending error makes ReadStatus fail, which leads here and gives the device a
  // fresh start.
  if (!asked || status != Record.Status || status == 0) {
    Port->Reset();
    // Must be cleared before identification, or an old error would be returned as its result and
    // would block BootProgram.
    error = 0;
    if (!IdentifyDevice()) return ErrorByte();
    if (Record.DevType < TypeLow || Record.DevType > TypeHigh) {
      error = measure_error::kDeviceType;
      return ErrorByte();
    }
  }
  if (Record.DspFile[0] == 0 || load != 1) return ErrorByte();
  BootProgram(Record.DspFile, Record.FileType, Record.StartAddress);
  // The info is read again into a scratch record because the running program may answer
  // differently; Record keeps the values found before the load, and only Firmware1 is taken, as
  // UnitCode.
  TXKMDevInfo scratch;
  ReadInfo(&scratch);
  if (error) return ErrorByte();
  UnitCode = scratch.Firmware1;
  return ErrorByte();
}

int TDeviceDSP::BootProgram(const char* path, const char* fileType, std::uint16_t start) {
  if (error) return 0;
  // Without a file type there is nothing to load, which counts as success.
  if (!fileType || !fileType[0]) return 1;
  std::uint8_t reply = 0;
  if (!IdentDevCom.Ping(Port, &reply)) error = measure_error::kProgramStart;  // the load still goes on
  if (LoadProgram(path, fileType, start) != 0) {
    error = measure_error::kProgramImage;
    LogError("instrument program not loaded: ", path);
    return 0;
  }
  // The status is read once after the load and again after the jump. The second value stays in
  // ProgramStatus, the one Identify compares with later.
  if (!IdentDevCom.ReadStatus(Port, &Record.ProgramStatus)) {
    error = measure_error::kLoadStatus;
    return 0;
  }
  Jump(start);
  Port->Sleep(5);
  if (!IdentDevCom.ReadStatus(Port, &Record.ProgramStatus)) {
    error = measure_error::kProgramStart;
    return 0;
  }
  return 1;
}

// Returns 0 on success and 2 when the file can't be opened; a text image can also give 4 for an
// unreadable address or 5 for a failed read-back. The type is matched as a substring, "EXE" before
// "BIT".
int TDeviceDSP::LoadProgram(const char* path, const char* fileType, std::uint16_t start) {
  std::string type = fileType ? fileType : "";
  if (type.find("EXE") != std::string::npos) return LoadTextImage(path);
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!in) return 2;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t words = bytes.size() / 3;
  if (type.find("BIT") != std::string::npos) {
    // A BIT image is stored back to front and masked: the file bytes A1 B2 C3 become C3 B2 A1
    // before the mask is applied.
    std::reverse(bytes.begin(), bytes.end());
    for (std::uint8_t& b : bytes) b ^= kBitImageMask;
  }
  // The address is sent once and the words follow without one, so the load relies on the
  // instrument advancing it.
  SetAddress('P', start);
  for (std::size_t i = 0; i < words; ++i) {
    const std::uint8_t* g = &bytes[i * 3];
    // The image holds a word high byte first, but the command wants low, high, middle: 12 34 56
    // goes out as 33 56 12 34, the same order as in WriteWord.
    for (std::uint8_t b : {std::uint8_t(kWriteProgramByte), g[2], g[0], g[1]}) Port->WriteByte(b);
  }
  // One past the last word: 256 words from 0x0200 give 0x0300.
  Record.EndAddress = static_cast<std::uint16_t>(start + words);
  return 0;
}

int TDeviceDSP::LoadTextImage(const char* path) {
  std::FILE* file = path ? std::fopen(path, "r") : nullptr;
  if (!file) return 2;
  int result = 0;
  char memory = 0;
  std::uint16_t address = 0;
  std::vector<std::uint8_t> bytes;  // command form: the bytes to send
  std::vector<std::uint8_t> words;  // block form: the words of the last section
  bool block = AccessForm != 0;
  char line[40];
  bool pending = false;  // line already holds the next line to handle
  // The command form sends in parts of at most the buffer size, never past it.
  auto flush = [&](std::size_t room) {
    // room is the most the caller appends next: 4 bytes, either a 3-byte address command and a
    // zero, or a command byte and a 3-byte word. Flushing before the append keeps a command whole
    // within one Send.
    if (!block && bytes.size() + room > kTextImageBuffer) {
      Send(bytes);
      bytes.clear();
    }
  };
  while (pending || std::fgets(line, sizeof line, file)) {
    pending = false;
    if (line[0] == '@') {
      memory = line[1];
      if (!std::fgets(line, sizeof line, file)) break;
      unsigned short a = 0;
      if (std::sscanf(line, "%hx", &a) != 1) {
        // The load goes on, but the 4 is kept and returned at the end, so BootProgram still
        // reports the image as not loaded. If the line starts with '@', it opens a new section.
        result = 4;
        pending = true;  // handled as a data line
        continue;
      }
      address = a;
      if (!block) {
        flush(4);
        SetAddress(memory, address, &bytes);
        bytes.push_back(0);
      }
      Record.EndAddress = address;
      continue;
    }
    unsigned long value = 0;
    if (std::sscanf(line, "%lx", &value) != 1) continue;
    if (!block) {
      flush(4);
      WriteWord(IsProgram(memory) ? 'P' : 'D', static_cast<std::uint32_t>(value), &bytes);
    } else {
      WriteWord(IsProgram(memory) ? 'P' : 'D', static_cast<std::uint32_t>(value), &words);
    }
    // Counted up from the section's address, so it ends one past the last word.
    ++Record.EndAddress;
  }
  std::fclose(file);
  if (!block) {
    if (!bytes.empty()) Send(bytes);
    return result;
  }
  char target = IsProgram(memory) ? 'P' : 'D';
  int count = static_cast<int>(words.size()) / WordBytes(target);
  std::uint8_t status = 0;
  ReadStatus(&status);
  BlockTransfer(words.data(), target, address, 1, count);
  ReadStatus(&status);
  // The block is read back and compared, with a second read if the bytes differ. This works
  // because TransferOnce turns the words it reads into the high-byte-first order that WriteWord
  // produced.
  std::vector<std::uint8_t> back(words.size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    BlockTransfer(back.data(), target, address, 0, count);
    if (back == words) return result;
  }
  return 5;
}

// ---- memory access ----

int TDeviceDSP::Send(const std::vector<std::uint8_t>& bytes) {
  // Empty input gives 0, the same answer as a failed write, so callers that may have nothing to
  // send check first.
  if (bytes.empty()) return 0;
  return Port->Write(bytes.data(), static_cast<int>(bytes.size())) > 0;
}

// A port read succeeds only with all n bytes.
int TDeviceDSP::ReadExactly(std::uint8_t* buffer, int n) { return Port->Read(buffer, n) > 0 ? 1 : 0; }

// With a buffer the 3 bytes are only appended, whatever error holds; without one they are sent at
// once. Program address 0x0240 becomes 11 02 40. The return value is the byte count, 0 for nothing
// done.
int TDeviceDSP::SetAddress(char memory, std::uint16_t address, std::vector<std::uint8_t>* buffer) {
  if (memory != 'P' && memory != 'D') return 0;
  std::vector<std::uint8_t> b = {std::uint8_t(IsProgram(memory) ? 0x11 : 0x10), std::uint8_t(address >> 8),
                                 std::uint8_t(address & 0xFF)};
  if (buffer) {
    buffer->insert(buffer->end(), b.begin(), b.end());
    return 3;
  }
  if (error) return 0;
  return Send(b) ? 3 : 0;
}

// In the command form the program word 0x123456 becomes 33 56 12 34 and the data word 0x1234
// becomes 32 12 34. In the block form they are 12 34 56 and 12 34. Appending to a buffer ignores
// error, sending does not.
int TDeviceDSP::WriteWord(char memory, std::uint32_t v, std::vector<std::uint8_t>* buffer) {
  std::vector<std::uint8_t> b;
  bool program = IsProgram(memory);
  if (AccessForm == 0) {
    if (program)
      b = {kWriteProgramByte, std::uint8_t(v), std::uint8_t(v >> 16), std::uint8_t(v >> 8)};
    else
      b = {kWriteDataByte, std::uint8_t(v >> 8), std::uint8_t(v)};
  } else if (program) {
    b = {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  } else {
    b = {std::uint8_t(v >> 8), std::uint8_t(v)};
  }
  if (buffer) {
    buffer->insert(buffer->end(), b.begin(), b.end());
    return static_cast<int>(b.size());
  }
  if (error) return 0;
  return Send(b) ? static_cast<int>(b.size()) : 0;
}

int TDeviceDSP::PutWord16(std::uint16_t value, std::vector<std::uint8_t>* buffer) {
  std::vector<std::uint8_t> b = {std::uint8_t(value >> 8), std::uint8_t(value)};
  if (buffer) {
    buffer->insert(buffer->end(), b.begin(), b.end());
    return 2;
  }
  if (error) return 0;
  return Send(b) ? 2 : 0;
}

// Reads at the address set before, so SetAddress or ReadWordAt comes first. The reply order
// differs from the write order: 0x123456 arrives as 34 12 56, and the data word 0x1234 as 34 12.
// The value is left untouched on failure.
int TDeviceDSP::ReadWord(char memory, std::uint32_t* value) {
  if (error) return 0;
  bool program = IsProgram(memory);
  std::uint8_t r[3] = {};
  Port->WriteByte(program ? 0x23 : 0x22);
  if (!ReadExactly(r, program ? 3 : 2)) {
    error = measure_error::kMemoryWord;
    return 0;
  }
  *value = program ? std::uint32_t(r[1]) << 16 | std::uint32_t(r[0]) << 8 | r[2] : std::uint32_t(r[1]) << 8 | r[0];
  return 1;
}

int TDeviceDSP::ReadWordAt(char memory, std::uint16_t address, std::uint32_t* value) {
  if (error) return 0;
  SetAddress(memory, address);
  return ReadWord(memory, value);
}

int TDeviceDSP::BlockTransfer(std::uint8_t* buffer, char memory, std::uint16_t address, int mode, int count) {
  if (error || count <= 0) return 0;
  const int w = WordBytes(memory);
  const int blockSize = Port->GetBlockSize();
  // A block smaller than one word still moves one word per transfer.
  const int perChunk = std::max(1, (blockSize != 0 ? blockSize : 64) / w);
  // Reads are limited to 4096 bytes and also to one port block: with 64-byte blocks that is 21
  // program or 32 data words. Writes are limited to 65536 bytes alone, 21845 or 32768 words, so
  // the count fits the 16-bit header field.
  int perTransfer = (mode == 0 ? 4096 : 65536) / w;
  if (mode == 0 && blockSize > 0) perTransfer = std::min(perTransfer, perChunk);
  if (count <= perTransfer) {
    int result = TransferOnce(buffer, memory, address, mode, count);
    if (result == 0) error = measure_error::kNoReply;
    return result;
  }
  int total = 0;
  // Each part is within the limit, so the recursion goes one level deep. Reading 50 program words
  // in 64-byte blocks takes parts of 21, 21 and 8 and returns 150, as the total is in bytes while
  // the address advances in words.
  for (int done = 0; done < count; done += perTransfer) {
    int n = std::min(perTransfer, count - done);
    int result = BlockTransfer(buffer + std::size_t(done) * w, memory, static_cast<std::uint16_t>(address + done), mode, n);
    if (result == 0) return 0;
    total += result;
  }
  return total;
}

// The header is command, flags, address and count, high bytes first: reading 21 program words at
// 0x0240 sends 20 01 02 40 00 15. A failure only returns 0; BlockTransfer sets the error.
int TDeviceDSP::TransferOnce(std::uint8_t* buffer, char memory, std::uint16_t address, int mode, int count) {
  const int w = WordBytes(memory);
  const std::size_t bytes = std::size_t(count) * w;
  std::vector<std::uint8_t> out = {0x20,
                                   std::uint8_t((mode == 1 ? 0x80 : 0) | (IsProgram(memory) ? 1 : 0)),
                                   std::uint8_t(address >> 8),
                                   std::uint8_t(address & 0xFF),
                                   std::uint8_t(count >> 8),
                                   std::uint8_t(count & 0xFF)};
  if (mode == 1) {
    out.insert(out.end(), buffer, buffer + bytes);
    return Send(out) ? static_cast<int>(bytes) : 0;
  }
  if (!Send(out) || !ReadExactly(buffer, static_cast<int>(bytes))) return 0;
  // Words arrive low byte first. Swapping the outer bytes puts the high one first for both sizes,
  // as the middle byte of a 3-byte word stays put.
  for (std::size_t i = 0; i < bytes; i += w) std::swap(buffer[i], buffer[i + w - 1]);
  return static_cast<int>(bytes);
}

// The reply is low byte first: 34 12 gives 0x1234.
int TDeviceDSP::Query16(std::uint8_t command, std::uint16_t* value) {
  if (error) return 0;
  std::uint8_t r[2];
  Port->WriteByte(command);
  if (!ReadExactly(r, 2)) {
    error = measure_error::kNoReply;
    return 0;
  }
  *value = static_cast<std::uint16_t>(r[0] | r[1] << 8);
  return 1;
}

// Sends no command itself, so the request must have gone out already. The 40-bit value comes low
// byte first (01 02 00 00 00 is 513) and fits a double exactly.
int TDeviceDSP::ReadWide5(double* value) {
  if (error) return 0;
  std::uint8_t r[5];
  if (!ReadExactly(r, 5)) {
    error = measure_error::kFiveBytes;
    return 0;
  }
  double v = 0;
  for (int i = 4; i >= 0; --i) v = v * 256 + r[i];
  *value = v;
  return 1;
}

int TDeviceDSP::Jump(std::uint16_t address) {
  if (error) return 0;
  return Send({0x09, std::uint8_t(address >> 8), std::uint8_t(address & 0xFF)});
}

double TDeviceDSP::ClockPeriod() const { return 2000.0 / Record.Clock; }

int TDeviceDSP::LogStep(const char* text, int number) {
  // Cleared first because ReadStatus would otherwise return without asking the instrument; an
  // earlier error is lost here.
  error = 0;
  std::uint8_t status = 0;
  ReadStatus(&status);
  if (g_Log) {
    std::string step = std::string(text ? text : "") + "-res";
    char n[16];
    std::snprintf(n, sizeof n, "%d", number);
    g_Log->Error('O', step.c_str(), n);
  }
  return ErrorByte();
}

// ---- the description text ----

int TDeviceDSP::ReadDeviceText(char* buffer, int length) {
  if (!buffer || length < 1) return 0;
  buffer[0] = 0;
  if (error) return 0;
  // Firmware1 and Firmware2 are the high and low byte of the text's address. Values from 257 to
  // 591 are replaced by 576 with larger blocks: 2 and 10 make 522, so reading starts at 576.
  std::int16_t a = static_cast<std::int16_t>(Record.Firmware1 * 256 + Record.Firmware2);
  int words = 21;
  if (a > 256 && a < 592) {
    a = 576;
    words = 256;
  }
  if (AccessForm != 0) return ReadDeviceTextBlocks(buffer, length, static_cast<std::uint16_t>(a), words);
  return ReadDeviceTextWords(buffer, length, static_cast<std::uint16_t>(a));
}

// Searches up to three consecutive blocks for text that starts with "MFID" and ends before '$'.
// kept carries over between blocks, so the text may cross a boundary. A zero byte discards what
// was gathered, and fewer than 6 characters count as no text.
int TDeviceDSP::ReadDeviceTextBlocks(char* buffer, int length, std::uint16_t address, int words) {
  std::vector<std::uint8_t> block(std::size_t(words) * 3);
  int kept = 0;
  bool done = false;
  for (int b = 0; b < 3 && !done; ++b) {
    if (!BlockTransfer(block.data(), 'P', static_cast<std::uint16_t>(address + b * words), 0, words)) break;
    for (std::uint8_t c : block) {
      if (c == 0) {
        kept = 0;
        continue;
      }
      if (c == '$' && kept > 0) {
        done = true;
        break;
      }
      if (kept == 0 && c != 'M') continue;
      buffer[kept++] = static_cast<char>(c);
      if (kept == 4 && std::strncmp(buffer, "MFID", 4) != 0) kept = 0;
      if (kept >= length - 1) {
        done = true;
        break;
      }
    }
  }
  buffer[kept] = 0;
  return kept < 6 ? 0 : kept;
}

// Takes characters from the first word on, without looking for a start mark, high byte first. It
// stops at '$' or when length - 1 characters are stored, which bounds the loop; a failed read
// returns 0 but leaves the partial text terminated.
int TDeviceDSP::ReadDeviceTextWords(char* buffer, int length, std::uint16_t address) {
  int kept = 0;
  for (std::uint16_t a = address;; ++a) {
    std::uint32_t w = 0;
    if (!ReadWordAt('P', a, &w)) {
      buffer[kept] = 0;
      return 0;
    }
    for (int shift : {16, 8, 0}) {
      char c = static_cast<char>((w >> shift) & 0xFF);
      if (c == '$' || kept >= length - 1) {
        buffer[kept] = 0;
        return kept;
      }
      buffer[kept++] = c;
    }
  }
}
