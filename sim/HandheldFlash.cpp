/*
 * Simulates a handheld's flash memory and the byte-driven protocol that reads and changes it.
 * Callers fill a sparse memory through AddRecord, AddRecordValues, Poke or SetPage; OnByte then
 * takes the host's bytes one at a time, keeps the unfinished command in member state, and returns
 * the bursts to send back. DeviceType picks the layout and command set over that one memory: 300
 * uses command words, and any other value takes the page branch. Reply faults are armed in
 * NextFault and FaultCount and used up by TakeFault while replies are built; wrong echoes are
 * counted separately.
 */
#include "sim/HandheldFlash.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "sim/FibreModel.h"

namespace {

constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint32_t kDirectory300 = 0x010000;
constexpr int kEntries300 = 127;

// Type 300 uses just kIdle and kArgs, since its command words collect in word; the read and write
// states belong to the page commands.
enum State { kIdle, kArgs, kReadHi, kReadLo, kReadAsk, kWriteHi, kWriteLo, kWriteData };

}  // namespace

THandheldFlash::THandheldFlash(int deviceType) : DeviceType(deviceType) {
  DevType = static_cast<std::uint16_t>(deviceType);
  AnswerDelayMs = 0;
}

// The first byte is the unbiased exponent in two's complement, the second the sign bit above the
// top seven mantissa bits, then the rest of the mantissa. For example 10.0 is 1.25 x 2^3 and
// becomes 03 20 00 00, and -45.0 becomes 05 B4 00 00. Zero gets no special case: its exponent
// field of 0 gives 81 00 00 00.
void THandheldFlash::FloatToDsp(float value, std::uint8_t out[4]) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  out[0] = static_cast<std::uint8_t>(((bits >> 23) & 0xFF) - 127);
  out[1] = static_cast<std::uint8_t>(((bits >> 24) & 0x80) | ((bits >> 16) & 0x7F));
  out[2] = static_cast<std::uint8_t>((bits >> 8) & 0xFF);
  out[3] = static_cast<std::uint8_t>(bits & 0xFF);
}

// Type 300 addresses bytes; type 100 numbers pages of 1024 bytes: both live in 64 KB banks.
std::uint8_t THandheldFlash::Peek(std::uint32_t address) const {
  auto bank = memory.find(address >> 16);
  return bank == memory.end() ? 0xFF : bank->second[address & 0xFFFF];
}

void THandheldFlash::Poke(std::uint32_t address, std::uint8_t value) {
  auto& bank = memory[address >> 16];
  // A new bank is filled with 0xFF so that the neighbours of the first byte written still read as
  // they did while the bank was absent.
  if (bank.empty()) bank.assign(0x10000, 0xFF);
  bank[address & 0xFFFF] = value;
}

std::vector<std::uint8_t> THandheldFlash::Page(std::uint32_t p) const {
  std::vector<std::uint8_t> bytes(1024);
  for (std::uint32_t i = 0; i < 1024; ++i) bytes[i] = Peek(p * 1024 + i);
  return bytes;
}

// Bytes past 1024 are ignored, and a shorter vector leaves the tail of the page as it was.
void THandheldFlash::SetPage(std::uint32_t p, const std::vector<std::uint8_t>& bytes) {
  for (std::uint32_t i = 0; i < 1024 && i < bytes.size(); ++i) Poke(p * 1024 + i, bytes[i]);
}

// Positions come out in ascending order, which Delete300 relies on to turn the host's index into a
// slot.
std::vector<int> THandheldFlash::UsedSlots() const {
  std::vector<int> used;
  if (DeviceType == 300) {
    for (int s = 0; s < kEntries300; ++s) {
      std::uint8_t status = Peek(kDirectory300 + 20 * s);
      if (status == 'U' || status == 'w') used.push_back(s);
    }
  } else {
    // The 128 entries of 32 bytes fill pages 0 to 3, right up to the event tables that start at
    // page 4.
    for (int e = 0; e < 128; ++e)
      if (Peek(static_cast<std::uint32_t>(e) * 32) == 1) used.push_back(e);
  }
  return used;
}

void THandheldFlash::AddRecord(int slot, const Record& record, const TFibreDescription& fibre) {
  TFibreLevels made = SimulateFibreLevels(fibre);
  const std::size_t n = DeviceType == 300 ? 16000 : record.points;
  // Points beyond the simulated fibre stay at -40 dB. The padding is set before the conversion
  // below, so for type 300 it ends up in the same units as the real samples.
  std::vector<double> levels(n, -40.0);
  for (std::size_t i = 0; i < n && i < made.levels.size(); ++i) levels[i] = made.levels[i];
  if (DeviceType == 300)
    for (double& v : levels) v = FibreLevelToValue(v);
  AddRecordValues(slot, record, levels);
}

void THandheldFlash::AddRecordValues(int slot, const Record& r, const std::vector<double>& levels) {
  if (DeviceType == 300) {
    // Slot 2, for example, has its entry at 0x010028 and its trace at 0x040000, a bank of its own.
    const std::uint32_t e = kDirectory300 + 20 * static_cast<std::uint32_t>(slot);
    Poke(e + 0, r.named ? 'U' : 'w');
    Poke(e + 1, static_cast<std::uint8_t>((r.letterIndex << 4) | (r.year & 0x1F)));
    Poke(e + 2, static_cast<std::uint8_t>(r.month));
    Poke(e + 3, static_cast<std::uint8_t>(r.day));
    Poke(e + 4, static_cast<std::uint8_t>(r.hour));
    Poke(e + 5, static_cast<std::uint8_t>(r.minute));
    std::uint8_t f[4];
    FloatToDsp(r.samplingInterval, f);
    for (int i = 0; i < 4; ++i) Poke(e + 6 + i, f[i]);
    Poke(e + 10, static_cast<std::uint8_t>(r.wavelengthSelector));
    Poke(e + 11, static_cast<std::uint8_t>(r.rangeIndex));
    Poke(e + 12, static_cast<std::uint8_t>(r.pulseIndex));
    Poke(e + 13, static_cast<std::uint8_t>(r.averaging));
    // Five characters are read with no check for a terminator, so indexDigits must hold at least
    // five.
    for (int i = 0; i < 5; ++i) Poke(e + 14 + i, static_cast<std::uint8_t>(r.indexDigits[i]));
    Poke(e + 19, static_cast<std::uint8_t>(r.number));
    const std::uint32_t t = 0x20000 + 0x10000 * static_cast<std::uint32_t>(slot);
    for (std::uint32_t i = 0; i < 16000; ++i) {
      // Samples go low byte first, and the 16000 slots are filled even when fewer levels are
      // given: the filler 40000 (0x9C40) is stored as 40 9C.
      std::uint16_t v = i < levels.size() ? static_cast<std::uint16_t>(levels[i]) : 40000;
      Poke(t + 2 * i, static_cast<std::uint8_t>(v & 0xFF));
      Poke(t + 2 * i + 1, static_cast<std::uint8_t>(v >> 8));
    }
    Poke(t + 32000, static_cast<std::uint8_t>(r.events.size()));
    for (std::size_t k = 0; k < r.events.size(); ++k) {
      // The events follow the count byte as 11-byte records: position low byte first, type, then
      // two four-byte floats that are the same for each event.
      const std::uint32_t at = t + 32001 + 11 * static_cast<std::uint32_t>(k);
      Poke(at, static_cast<std::uint8_t>(r.events[k].second & 0xFF));
      Poke(at + 1, static_cast<std::uint8_t>(r.events[k].second >> 8));
      Poke(at + 2, static_cast<std::uint8_t>(r.events[k].first));
      FloatToDsp(0.25f, f);
      for (int i = 0; i < 4; ++i) Poke(at + 3 + i, f[i]);
      FloatToDsp(-45.0f, f);
      for (int i = 0; i < 4; ++i) Poke(at + 7 + i, f[i]);
    }
    return;
  }
  // Type 100: the entry, the event table of the same position, the 63 pages.
  const std::uint32_t start = 12 + 63 * static_cast<std::uint32_t>(slot);
  const std::uint32_t e = 32 * static_cast<std::uint32_t>(slot);
  // The leading 1 is the status UsedSlots looks for. Start page, averaging, points and index go
  // high byte first, but the number goes low byte first here and high byte first in the event
  // table.
  const std::uint8_t entry[16] = {
      1,
      static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start & 0xFF),
      static_cast<std::uint8_t>(r.day), static_cast<std::uint8_t>(r.month), static_cast<std::uint8_t>(r.year),
      static_cast<std::uint8_t>(r.number & 0xFF), static_cast<std::uint8_t>(r.number >> 8),
      static_cast<std::uint8_t>(r.pulseCode),
      static_cast<std::uint8_t>(r.averaging >> 8), static_cast<std::uint8_t>(r.averaging & 0xFF),
      static_cast<std::uint8_t>(r.points >> 8), static_cast<std::uint8_t>(r.points & 0xFF),
      static_cast<std::uint8_t>(r.index100000 >> 16), static_cast<std::uint8_t>((r.index100000 >> 8) & 0xFF),
      static_cast<std::uint8_t>(r.index100000 & 0xFF)};
  for (std::uint32_t i = 0; i < 16; ++i) Poke(e + i, entry[i]);
  for (std::uint32_t i = 16; i < 32; ++i) Poke(e + i, 0xFF);
  const std::uint32_t table = 4 * 1024 + 64 * static_cast<std::uint32_t>(slot);
  Poke(table, static_cast<std::uint8_t>(r.number >> 8));
  Poke(table + 1, static_cast<std::uint8_t>(r.number & 0xFF));
  Poke(table + 2, static_cast<std::uint8_t>(r.events.size() + 1));
  // Sixteen events of three bytes after the three header bytes end at byte 51, inside the 64 bytes
  // of this position, so the next table is not touched.
  for (std::size_t k = 0; k < r.events.size() && k < 16; ++k) {
    Poke(table + 3 + 3 * static_cast<std::uint32_t>(k), static_cast<std::uint8_t>(r.events[k].first));
    Poke(table + 4 + 3 * static_cast<std::uint32_t>(k), static_cast<std::uint8_t>(r.events[k].second >> 8));
    Poke(table + 5 + 3 * static_cast<std::uint32_t>(k), static_cast<std::uint8_t>(r.events[k].second & 0xFF));
  }
  // The handheld stores a sample as the level plus its offset term (5 log10 1024 without
  // "LF="), as a big-endian single.
  const double offset = 5 * std::log10(1024.0);
  // 63 pages of 256 four-byte samples are always written, 16128 in all, whatever points says;
  // missing ones are stored as -40 plus the offset, about -24.95.
  for (std::uint32_t i = 0; i < 63 * 256; ++i) {
    float sample = static_cast<float>((i < levels.size() ? levels[i] : -40.0) + offset);
    std::uint32_t bits = std::bit_cast<std::uint32_t>(sample);
    const std::uint32_t at = start * 1024 + 4 * i;
    for (int b = 0; b < 4; ++b) Poke(at + b, static_cast<std::uint8_t>(bits >> (24 - 8 * b)));
  }
}

// Uses up one count only when the armed fault is the kind asked for, so callers may probe several
// kinds in a row. With FaultCount 2 the second hit disarms the fault; -1 is never decremented and
// so lasts; 0 means no fault even if NextFault is set.
bool THandheldFlash::TakeFault(Fault kind) {
  if (NextFault != kind || FaultCount == 0) return false;
  if (FaultCount > 0 && --FaultCount == 0) NextFault = kNoFault;
  return true;
}

std::vector<TSimBurst> THandheldFlash::Reply300(std::uint32_t address, int length) {
  if (TakeFault(kSilent)) return {};
  std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) data[static_cast<std::size_t>(i)] = Peek(address + static_cast<std::uint32_t>(i));
  bool withAck = true;
  std::uint8_t ack = kAck;
  std::vector<std::uint8_t> extra;
  if (TakeFault(kShortBlock)) {
    data.resize(data.size() > 10 ? data.size() - 10 : 0);
    withAck = false;
  } else if (TakeFault(kWrongAck)) {
    ack = kNak;
  } else if (TakeFault(kNoAck)) {
    withAck = false;
  } else if (TakeFault(kExtraBytes)) {
    for (int i = 0; i < 100; ++i) extra.push_back(static_cast<std::uint8_t>(0x5A ^ (i * 13)));
  }
  std::vector<TSimBurst> bursts;
  // With ChunkSize 0 the step exceeds the data size, which gives a single burst. With 256, a
  // 1000-byte reply goes as 256, 256, 256 and 232 bytes, and the acknowledgement makes the last
  // one 233.
  const std::size_t chunk = ChunkSize > 0 ? static_cast<std::size_t>(ChunkSize) : data.size() + 1;
  for (std::size_t at = 0; at < data.size(); at += chunk) {
    std::size_t end = std::min(data.size(), at + chunk);
    bursts.push_back({ChunkDelayMs, std::vector<std::uint8_t>(data.begin() + at, data.begin() + end)});
  }
  if (withAck) {
    if (AckAlone || bursts.empty()) bursts.push_back({ChunkDelayMs, {ack}});
    else bursts.back().bytes.push_back(ack);
  }
  // Noise is added only on the path that keeps the acknowledgement, so there is a last burst to
  // append to even when the payload is empty.
  if (!extra.empty()) bursts.back().bytes.insert(bursts.back().bytes.end(), extra.begin(), extra.end());
  return bursts;
}

std::vector<TSimBurst> THandheldFlash::Delete300(int index) {
  if (TakeFault(kSilent)) return {};
  std::vector<int> used = UsedSlots();
  if (index >= static_cast<int>(used.size())) return {{ChunkDelayMs, {kNak}}};
  // Only the status byte changes; the rest of the entry and the trace stay in memory. With slots
  // 0, 2 and 5 used, index 1 deletes slot 2, and index 1 again deletes slot 5.
  Poke(kDirectory300 + 20 * static_cast<std::uint32_t>(used[static_cast<std::size_t>(index)]), 0xFF);
  ++Deletions;
  return {{ChunkDelayMs, {kAck}}};
}

std::vector<TSimBurst> THandheldFlash::Echo(std::uint8_t byte) {
  std::uint8_t echo = byte;
  // A count of 2 lets two echoes through and spoils the third; the counter then rests at -1, which
  // turns this off.
  if (BadEchoAfter == 0) echo = static_cast<std::uint8_t>(byte ^ 0x55);
  if (BadEchoAfter >= 0) --BadEchoAfter;
  return {{0, {echo}}};
}

std::vector<TSimBurst> THandheldFlash::OnByte(std::uint8_t byte) {
  if (DeviceType == 300) {
    // Argument bytes are taken before anything else is tested, because an address or length may
    // contain the values of the identification commands.
    if (state == kArgs) {
      args.push_back(byte);
      if (word == "FLAS" && args.size() == 5) {
        state = kIdle;
        word.clear();
        // Address and length arrive low byte first: 00 00 01 14 00 asks for 20 bytes at 0x010000,
        // the first directory entry.
        return Reply300(static_cast<std::uint32_t>(args[0] | (args[1] << 8) | (args[2] << 16)), args[3] | (args[4] << 8));
      }
      if (word == "DELR" && args.size() == 1) {
        state = kIdle;
        word.clear();
        return Delete300(args[0]);
      }
      return {};
    }
    if (word.empty() && (byte == kPing || byte == kStatus || byte == kInfo)) return Answer(byte);
    word.push_back(static_cast<char>(byte));
    // rfind at position 0 tests whether word is still a prefix of a command. On a mismatch the
    // last byte may begin a new word, so "FFLAS" is still recognised.
    if (std::string("FLAS").rfind(word, 0) != 0 && std::string("DELR").rfind(word, 0) != 0) {
      word.clear();
      if (byte == 'F' || byte == 'D') word.push_back(static_cast<char>(byte));
    }
    if (word == "FLAS" || word == "DELR") {
      state = kArgs;
      args.clear();
    }
    return {};
  }

  switch (state) {
    case kReadHi:
      page = static_cast<std::uint32_t>(byte) << 8;
      state = kReadLo;
      return Echo(byte);
    case kReadLo:
      page |= byte;
      state = kReadAsk;
      return Echo(byte);
    case kReadAsk: {
      // The state returns to idle before the faults are tested, so a page read left unanswered
      // does not swallow the next command.
      state = kIdle;
      if (TakeFault(kNoReady) || TakeFault(kSilent)) return {};
      std::vector<std::uint8_t> reply{'W'};
      std::vector<std::uint8_t> bytes = Page(page);
      reply.insert(reply.end(), bytes.begin(), bytes.end());
      return {{0, reply}};
    }
    case kWriteHi:
      page = static_cast<std::uint32_t>(byte) << 8;
      state = kWriteLo;
      return Echo(byte);
    case kWriteLo:
      page |= byte;
      state = kWriteData;
      incoming.clear();
      return Echo(byte);
    case kWriteData:
      incoming.push_back(byte);
      // Nothing reaches memory until all 1024 bytes are in, so an interrupted write leaves the old
      // page intact.
      if (incoming.size() == 1024) {
        SetPage(page, incoming);
        ++PagesWritten;
        state = kIdle;
      }
      return Echo(byte);
    default:
      break;
  }
  switch (byte) {
    case kPing:
    case kStatus:
    case kInfo:
      return Answer(byte);
    case 'W':
      state = kReadHi;
      return Echo(byte);
    case 'V':
      state = kWriteHi;
      return Echo(byte);
    case 'b': {
      if (TakeFault(kSilent)) return {};
      std::vector<std::uint8_t> text(TextInfo.begin(), TextInfo.end());
      text.push_back(0);
      return {{0, text}};
    }
    default:
      return {};
  }
}
