/*
 * Plays the instrument's end of a byte-wise dialogue: OnByte collects a command and its arguments,
 * Run carries it out when the last argument arrives, and the answer goes back as timed bursts. A
 * parameter block taken with 0x91 clears the counters, chunk starts raise them, and trace reads
 * turn them into sums. No trace is kept: StoredSum works each value out from the newest block, the
 * counters and Signal, so changing one of these changes what later reads return. The packed odd
 * samples differ, since Fill writes them into memory when a bank is selected.
 */
#include "sim/ZdDevice.h"

#include <algorithm>
#include <cmath>

#include "core/sor/TSorFile.h"

namespace {
constexpr int kTextAddress = 576;  // the information reply's firmware bytes 2, 0x40
// Words 0 to 42 are copied at 0x91. Word 43 lies just past the copy, so Fill reads it from data
// memory instead.
constexpr int kBlockWords = 43;
constexpr int kExponentWord = 43;  // Z mode: minus the block exponent, written at each chunk start

void Put16LE(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
}  // namespace

TZdDevice::TZdDevice() {
  DevType = 700;
  Status = 107;
  ProgramStatus = 107;
  ClockWhole = 100;  // a clock of 100: base interval 20 ns
  ClockFraction = 0;
  Firmware1 = kTextAddress >> 8;
  Firmware2 = kTextAddress & 0xFF;
}

void TZdDevice::SetDeviceText(const std::string& text) {
  // Where the host looks: the firmware bytes, or 576 for an address between 256 and 592.
  int address = Firmware1 * 256 + Firmware2;
  if (address > 256 && address < 592) address = kTextAddress;
  // The $ closes the text and unused places in the last word are 0: ABCD becomes 0x414243 and
  // 0x442400.
  std::string t = text + "$";
  for (std::size_t i = 0; i < t.size(); i += 3) {
    std::uint32_t w = 0;
    for (std::size_t k = 0; k < 3; ++k)
      w = w << 8 | static_cast<std::uint8_t>(i + k < t.size() ? t[i + k] : 0);
    Program[(address + i / 3) & 0xFFFF] = w;
  }
}

std::vector<std::uint8_t> TZdDevice::UnitImage(const std::string& text, int faults, std::size_t size) {
  // The four header bytes and the NUL need 5 bytes beyond the text, so a long text makes the image
  // larger than size. Unwritten bytes keep 0xFF, which is also what follows the text under kNoNul.
  std::vector<std::uint8_t> image(std::max<std::size_t>(size, text.size() + 5), 0xFF);
  std::uint16_t crc = 0;
  TCRC().Update(crc, text.data(), static_cast<std::uint32_t>(text.size()));
  if (faults & kBadCrc) crc = static_cast<std::uint16_t>(crc ^ 0x5A5A);
  image[0] = (faults & kNoMark) ? 'X' : '0';
  image[1] = (faults & kNoMark) ? 'Y' : '0';
  image[2] = static_cast<std::uint8_t>(crc >> 8);
  image[3] = static_cast<std::uint8_t>(crc & 0xFF);
  std::copy(text.begin(), text.end(), image.begin() + 4);
  if (!(faults & kNoNul)) image[4 + text.size()] = 0;
  return image;
}

std::vector<TSimBurst> TZdDevice::OnByte(std::uint8_t byte) {
  // Arguments are taken before every other check, so an argument that equals a command code is not
  // mistaken for a command.
  if (zdExpected > 0) {
    zdArgs.push_back(byte);
    if (--zdExpected == 0) return Run();
    return {};
  }
  if (switchStep > 0) {  // the bytes that follow a switch-register read
    // The first byte comes back with its low four bits inverted (0x5A gives 0x55); the second is
    // stored without an answer.
    if (switchStep++ == 1) return {Reply({static_cast<std::uint8_t>(byte ^ 0x0F)})};
    SwitchRegister = byte;
    switchStep = 0;
    return {};
  }
  // While Busy() holds, the byte belongs to the base class, even when its value is one of the
  // codes below.
  if (Busy()) return TDspDevice::OnByte(byte);
  zdCommand = byte;
  zdArgs.clear();
  switch (byte) {
    case 0x28: case 0x05: case 0x84: case 0x86: case 0x88: case 0x89: case 0x8A: case 0x85: case 0x12:
      zdExpected = 2;
      return {};
    case 0x0C: case 0xA5:
      zdExpected = 1;
      return {};
    case 0xA3: case 0x81:
      zdExpected = byte == 0xA3 ? 3 : 4;
      return {};
    case 0x8F:
      zdExpected = 4;
      return {};
    case 0x90:
      zdExpected = 6;
      return {};
    case 0x82:
      zdExpected = 10;
      return {};
    case 0x76: case 0x78:
      zdExpected = 9;
      return {};
    case 0x7A:
      zdExpected = 11;
      return {};
    case 0x38:
      switchStep = 1;
      return {Reply({SwitchRegister})};
    case 0x00:
      // The byte 0x00 has three uses, so the order counts: a pending wait count goes out first,
      // then the sensor's second answer, and live mode ends only when neither is pending.
      if (waitPending) {
        waitPending = false;
        std::vector<std::uint8_t> b;
        Put16LE(b, Accumulations);
        return {Reply(b)};
      }
      if (sensorPending) {
        sensorPending = false;
        std::vector<std::uint8_t> b(9, 0);
        b[0] = static_cast<std::uint8_t>(SensorRaw & 0xFF);
        b[1] = static_cast<std::uint8_t>((SensorRaw >> 8) & 0xFF);
        return {Reply(b)};
      }
      LiveMode = false;
      return {};
    case 0x91: {
      // The copy freezes the layout: later writes to data memory do not move the sections until
      // the next 0x91. AdrPrm must leave room for 43 words in Data.
      std::vector<std::uint16_t> block(Data.begin() + AdrPrm, Data.begin() + AdrPrm + kBlockWords);
      Blocks.push_back(block);
      Accumulations = 0;
      Sweeps = 0;
      oddReads = false;
      if (Silent91) return {};
      return {Reply({Reply91})};
    }
    case 0x92:
      oddReads = !oddReads;
      return {Reply({1})};
    case 0xB0:
      return {Reply(std::vector<std::uint8_t>(StatusRecord.begin(), StatusRecord.end()))};
    case 0xB3:
      if (SilentSensor) return {};
      sensorPending = true;
      return {Reply(std::vector<std::uint8_t>(8, 0))};
    default:
      return TDspDevice::OnByte(byte);
  }
}

std::vector<TSimBurst> TZdDevice::Run() {
  auto w16 = [&](std::size_t i) { return static_cast<std::uint16_t>(zdArgs[i] << 8 | zdArgs[i + 1]); };
  switch (zdCommand) {
    case 0x28: {
      int a = w16(0);
      int kind = UnitKind();
      int page = kind == 2 ? 256 : 64;
      // Unit kind 1 folds the address: 0xA240 gives 0x100 from its upper part and 0x40 from its
      // low byte, so x is 0x140. MissingPage is compared with this result, and bytes past the end
      // of UnitMemory read as 0xFF.
      int x = kind == 2 ? a : (((a - 0xA000) >> 1) & 0x700) | (a & 0xFF);
      if (x == MissingPage) return {};
      std::vector<std::uint8_t> b(static_cast<std::size_t>(page), 0xFF);
      for (int i = 0; i < page; ++i)
        if (static_cast<std::size_t>(x + i) < UnitMemory.size()) b[static_cast<std::size_t>(i)] = UnitMemory[static_cast<std::size_t>(x + i)];
      return {Reply(b)};
    }
    case 0x85:
      ControlWords.push_back(w16(0));
      return {};
    case 0x0C:
      ChannelModes.push_back(zdArgs[0]);
      return {};
    case 0x12:
      OverlapCodes.push_back(zdArgs[0]);
      // Fill packs for the bank held here, so it must be set before the call.
      bank = zdArgs[0];
      Fill();
      return {};
    case 0xA3:
      DacWrites.emplace_back(zdArgs[0], static_cast<std::int16_t>(w16(1)) * 16);
      // Read as unsigned, unlike the logged value, so that it cannot fall below 0 and pass for
      // never written. A word of 0x0800 gives 32768, which the default zero point and span turn
      // into a level of 0.25.
      if (zdArgs[0] == 1) OffsetDac = static_cast<std::uint16_t>(w16(1)) * 16;
      return {Reply({1})};
    case 0xA5: {
      AdcAsked.push_back(zdArgs[0]);
      if (SilentAdc) return {};
      auto it = AdcChannels.find(zdArgs[0]);
      std::vector<std::uint8_t> b;
      Put16LE(b, it != AdcChannels.end() ? it->second : AdcReading);
      return {Reply(b)};
    }
    case 0x05: {
      LiveMode = true;
      LiveCount = w16(0);
      std::vector<std::uint8_t> b;
      Put16LE(b, w16(0));
      return {Reply(b)};
    }
    case 0x81: case 0x90:
      return {Reply({1})};
    case 0x82:
      return {};
    case 0x84: case 0x86: case 0x8A:
      return Chunk(2, 1, w16(0));
    case 0x88:
      return Chunk(4, 2, w16(0));
    case 0x89:
      return Chunk(8, 4, w16(0));
    case 0x8F:
      return Chunk(zdArgs[0] * 2, zdArgs[1], w16(2));
    case 0x76: {
      std::uint16_t cf = w16(7);
      if (zdArgs.size() == 9 && (cf & 0xC000) == 0x4000) {
        // zdExpected is 0 on entry to Run, so setting it makes OnByte append two more bytes to the
        // nine and call Run again. With 11 arguments this test fails and the request goes on to
        // OverlapRead.
        zdExpected = 2;  // the overlap forms carry a threshold
        return {};
      }
      TraceRequests.push_back(zdArgs);
      TraceRequests.back().insert(TraceRequests.back().begin(), 0x76);
      if (SilentTraceReads > 0) {
        --SilentTraceReads;
        return {};
      }
      return zdArgs.size() == 9 ? BlockRead() : OverlapRead();
    }
    case 0x78: case 0x7A:
      TraceRequests.push_back(zdArgs);
      TraceRequests.back().insert(TraceRequests.back().begin(), zdCommand);
      return ZeroRead(zdCommand == 0x7A);
    default:
      return {};
  }
}

// Runs no sweeps, but raises the counters from which StoredSum later works out its values. With
// 0x88, 100 accumulations and block word 34 at 4, Sweeps grows by 400 and sampleSum becomes 2.
std::vector<TSimBurst> TZdDevice::Chunk(int takt, int sum, int accumulations) {
  std::vector<std::uint8_t> start(zdArgs);
  // The command goes in front, so that SectionStarts and StoredSum find the code at index 0 and
  // the first argument at index 1.
  start.insert(start.begin(), zdCommand);
  ChunkStarts.push_back(start);
  int ppa = Blocks.empty() ? 1 : std::max<int>(Blocks.back()[34], 1);
  (void)takt;
  sampleSum = std::max(sum, 1);
  Accumulations += static_cast<std::uint32_t>(accumulations);
  Sweeps += static_cast<std::uint32_t>(accumulations * ppa);
  // The counters have already moved, so the chunk's sums can be read even when its signal is
  // withheld.
  if (SilentWait) return {};
  std::vector<std::uint8_t> signal;
  if (AccessForm() == 0) {
    waitPending = true;
    signal.push_back(0xC3);
  } else {
    Put16LE(signal, Accumulations);
  }
  return {TSimBurst{ChunkMs, signal}};
}

// Where trace points lie: sections in table order, each followed by the host's gap.
std::vector<int> TZdDevice::SectionStarts() const {
  std::vector<int> starts;
  if (Blocks.empty()) return starts;
  const std::vector<std::uint16_t>& b = Blocks.back();
  // Each section takes six words from word 2 on, so five of them end at word 31, just before the
  // word read next. The clamp keeps the loop inside that table.
  int count = std::clamp<int>(b[1], 1, 5);
  int perStep = std::max<int>(b[32], 1);
  int takt = ChunkStarts.empty() ? 2 : std::max(2, ChunkStarts.back()[0] == 0x8F ? ChunkStarts.back()[1] * 2 : 2);
  double K = static_cast<double>(lsT) * perStep / takt;
  int previousGap = 0, offset = 0;
  for (int i = 0; i < count; ++i) {
    starts.push_back(offset);
    // With lsT 6, word 32 at 1 and takt 2, K is 3, so a first section of 1000 points puts the
    // second at 1003. Adding 0.4 before the cut rounds up only from a fraction of 0.6.
    int c = static_cast<int>((i + 1) * K + 0.4);
    int g = i == 0 ? c : c - previousGap;
    previousGap = g;
    offset += b[static_cast<std::size_t>(2 + 6 * i + 4)] + g;
  }
  return starts;
}

std::uint32_t TZdDevice::StoredSum(int code, int address) const {
  if (Blocks.empty()) return 0;
  const std::vector<std::uint16_t>& b = Blocks.back();
  bool z = b[42] != 0;
  std::vector<int> starts = SectionStarts();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // Within a section's words, 0 is the bank code, 3 the first address and 4 the length. The
    // first section that matches decides, and an address in none of them reads as 0.
    const std::uint16_t* s = &b[2 + 6 * i];
    if (s[0] != code || address < s[3] || address >= s[3] + s[4]) continue;
    int P = starts[i] + (address - s[3]);
    if (TagSections && address == s[3]) return TagSum;
    std::size_t sample = static_cast<std::size_t>(z ? 2 * P + (oddReads ? 1 : 0) : P);
    if (SignalTicks > 0 && !z) {
      // The sample's time: the block's start offset (word 35, in fours of ticks) and the
      // sampling step of the last chunk start.
      int takt = 2;
      if (!ChunkStarts.empty()) {
        const std::vector<std::uint8_t>& c = ChunkStarts.back();
        takt = c[0] == 0x8F ? c[1] * 2 : c[0] == 0x88 ? 4 : c[0] == 0x89 ? 8 : 2;
      }
      // With word 35 at 3, P at 10, takt 2 and SignalTicks 4, the time is 12 + 20 = 32 ticks,
      // which is sample 8.
      sample = static_cast<std::size_t>((b[35] * 4 + static_cast<long long>(P) * takt) / SignalTicks);
    }
    // An output of 0.2 gives an ADC value of 3276 at the default full scale; 400 sweeps with a
    // sampleSum of 2 make it 2620800.
    double adc = std::round(AdcFullScale * (1.0 - Output(sample)));
    return static_cast<std::uint32_t>(static_cast<double>(Sweeps) * sampleSum * adc);
  }
  return 0;
}

double TZdDevice::ZeroFraction() const {
  // A span of 0 also falls back to the fixed level, as it cannot be divided by.
  if (AccessForm() != 0 || OffsetDac < 0 || DacSpan == 0) return std::clamp(ZeroFixed, 0.0, 1.0);
  return std::clamp((OffsetDac - DacAtZero) / DacSpan, 0.0, 1.0);
}

double TZdDevice::Output(std::size_t sample) const {
  // A control word with bit 7 (pulse code 0) fires no laser: only the zero level.
  bool dark = !ControlWords.empty() && (ControlWords.back() & 0x80) != 0;
  double signal = sample < Signal.size() && !dark ? std::max(Signal[sample], 0.0) : 0.0;
  bool gain = !ControlWords.empty() && (ControlWords.back() & 4) != 0;
  // A step of 5 dB divides the signal by 10. The zero level is added afterwards and is not
  // reduced.
  if (gain) signal /= std::pow(10.0, 0.2 * std::fabs(GainStepDb));  // the low-gain step
  return std::clamp(ZeroFraction() + signal, 0.0, 1.0);
}

std::uint32_t TZdDevice::SumAt(int code, int address, int shift) const {
  std::uint32_t v = StoredSum(code, address);
  // Only a negative shift acts: -3 turns 800 into 100. The cap is needed because shifting a 32-bit
  // value by 32 or more is undefined.
  return shift < 0 ? v >> std::min(-shift, 31) : v;
}

// Z mode: the odd samples of the two banks the preliminary block names, shifted right by
// the block exponent of word 43 and packed 20 bits each, go to program memory from 8192
// and data memory from 0 when a bank is selected.
// The banks hold the odd sample of every stored point, one after the other in the order
// of the sections: a gap between sections stores no point, so it takes no place in the
// banks either.
void TZdDevice::Fill() {
  // Two blocks are needed: the newest gives the layout and the one before it the bank codes.
  // Without them, or outside Z mode, both memories stay as they were.
  if (Blocks.size() < 2 || Blocks.back()[42] == 0) return;
  const std::vector<std::uint16_t>& main = Blocks.back();
  const std::vector<std::uint16_t>& pre = Blocks[Blocks.size() - 2];
  // F counts the odd samples that lie ahead of the second bank. A bank holds 16384 of them, two
  // for each of 8192 word pairs, so the second section is added only while both lengths stay below
  // that.
  int F = main[2 + 4];
  if (main[2 + 4] + main[8 + 4] < 16384) F += main[8 + 4];
  int first = -1;
  if (bank == pre[2]) first = 0;
  else if (pre[1] > 1 && bank == pre[8]) first = F;
  if (first < 0) return;
  // The block exponent the host writes, negated, into word 43 at each chunk start: the
  // packed sums are shifted right by it.
  const int s = std::clamp(-static_cast<int>(static_cast<std::int16_t>(Data[AdrPrm + kExponentWord])), 0, 31);
  const std::vector<int> starts = SectionStarts();
  // The trace point of the L-th stored point (past the last section: no signal).
  auto pointOf = [&](int L) -> long long {
    for (std::size_t i = 0; i < starts.size(); ++i) {
      int length = main[2 + 6 * i + 4];
      if (L < length) return starts[i] + L;
      L -= length;
    }
    // An index far past the end of Signal, so that Output returns the zero level alone.
    return 1LL << 40;
  };
  auto odd = [&](int L) -> std::uint32_t {
    std::size_t sample = static_cast<std::size_t>(2 * pointOf(L) + 1);
    double adc = std::round(AdcFullScale * (1.0 - Output(sample)));
    return static_cast<std::uint32_t>(static_cast<double>(Sweeps) * sampleSum * adc) >> s & 0xFFFFF;
  };
  // This is a snapshot: sums from later chunks get here only when the bank is selected again. Data
  // words 0 to 8191 are overwritten, and the default AdrPrm of 0x3F00 lies above them.
  for (int w = 0; w < 8192; ++w) {
    std::uint32_t e = odd(first + 2 * w), o = odd(first + 2 * w + 1);
    // The upper four bits of both samples share the low byte: e = 0x12345 and o = 0xABCDE give
    // program word 0xBCDE1A and data word 0x2345.
    Program[static_cast<std::size_t>(8192 + w)] = (o & 0xFFFF) << 8 | ((e >> 16) & 0xF) << 4 | ((o >> 16) & 0xF);
    Data[static_cast<std::size_t>(w)] = static_cast<std::uint16_t>(e & 0xFFFF);
  }
}

TSimBurst TZdDevice::ReadReply(std::vector<std::uint8_t> out, std::uint32_t check) {
  if ((Running ? ProgramStatus : Status) >= 104) {
    // Counts down only when a checksum is sent, so replies below status 104 do not use up the
    // fault.
    if (CorruptChecksums > 0) {
      --CorruptChecksums;
      check ^= 0x1234;
    }
    Put16LE(out, check & 0xFFFF);
  }
  return Reply(std::move(out));
}

std::vector<TSimBurst> TZdDevice::BlockRead() {
  auto w16 = [&](std::size_t i) { return static_cast<std::uint16_t>(zdArgs[i] << 8 | zdArgs[i + 1]); };
  int shift = static_cast<std::int8_t>(zdArgs[0]);
  int address = w16(3);
  int step = static_cast<std::int16_t>(w16(5));
  std::uint16_t cf = w16(7);
  int count = cf & 0x3FFF;
  bool scaled = (cf & 0x8000) != 0;
  // Top bits 10 ask for four bytes a value and 11 for three, both with neighbours added up: 0x8064
  // means 100 values of four bytes.
  bool wide = (cf & 0xC000) == 0x8000;
  std::vector<std::uint8_t> out;
  std::uint32_t check = 0;
  for (int k = 0; k < count; ++k) {
    std::uint64_t v = 0;
    if (scaled) {
      // Neighbours are added in 64 bits before the shift, so small parts survive: sums of 1 and 1
      // with shift -1 give 1, where shifting each first would give 0.
      for (int q = 0; q < std::max(step, 1); ++q) v += StoredSum(bank, address + k * step + q);
      v = shift < 0 ? v >> std::min(-shift, 63) : v;
    } else {
      v = SumAt(bank, address + k * step, shift);
    }
    std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(wide ? v >> 24 : 0)};
    out.insert(out.end(), b, b + (wide ? 4 : 3));
    // The checksum adds 16-bit words, low byte first, with a missing fourth byte as 0: 0x012345
    // adds 0x2345 + 0x01 = 0x2346.
    check += (b[0] + 256u * b[1]) + (b[2] + 256u * b[3]);
  }
  return {ReadReply(std::move(out), check)};
}

std::vector<TSimBurst> TZdDevice::OverlapRead() {
  auto w16 = [&](std::size_t i) { return static_cast<std::uint16_t>(zdArgs[i] << 8 | zdArgs[i + 1]); };
  int shift = static_cast<std::int8_t>(zdArgs[0]);
  int address = w16(3);
  int step = static_cast<std::int16_t>(w16(5));
  int count = w16(7) & 0x3FFF;
  std::vector<std::uint8_t> out;
  if (step < 0) {  // the compressed form: where the saturated ranges lie
    for (std::uint16_t p : OverlapPositions) Put16LE(out, p);
    out.push_back(0);
    out.push_back(0);
    return {Reply(out)};
  }
  std::vector<std::uint16_t> words = OverlapWords;
  OverlapWords.clear();
  if (words.empty()) {
    for (int k = 0; k < count;) {
      std::uint32_t v = SumAt(bank, address + k * step, shift);
      // 0xFFFF itself counts as saturated because it is the marker. Three such sums between 100
      // and 200 are sent as 100, 0xFFFF, 3, 200.
      if (v < 0xFFFF) {
        words.push_back(static_cast<std::uint16_t>(v));
        ++k;
        continue;
      }
      int r = 0;
      while (k < count && SumAt(bank, address + k * step, shift) >= 0xFFFF) {
        ++r;
        ++k;
      }
      words.push_back(0xFFFF);
      words.push_back(static_cast<std::uint16_t>(r));
    }
  }
  std::uint32_t check = 0;
  for (std::uint16_t w : words) {
    Put16LE(out, w);
    check += w;
  }
  return {ReadReply(std::move(out), check)};
}

// Adds up the shifted sums, or for noise their squared distances from the mean in arguments 9 and
// 10: values 10 and 14 with mean 12 give 8. The reply carries no checksum.
std::vector<TSimBurst> TZdDevice::ZeroRead(bool noise) {
  auto w16 = [&](std::size_t i) { return static_cast<std::uint16_t>(zdArgs[i] << 8 | zdArgs[i + 1]); };
  int shift = static_cast<std::int8_t>(zdArgs[0]);
  int address = w16(3);
  int step = static_cast<std::int16_t>(w16(5));
  int count = w16(7);
  double mean = noise ? w16(9) : 0;
  double total = 0;
  for (int k = 0; k < count; ++k) {
    double v = SumAt(bank, address + k * step, shift);
    total += noise ? (v - mean) * (v - mean) : v;
  }
  // The total is capped at 2^40 - 1, the largest value that fits the five bytes sent.
  std::uint64_t t = static_cast<std::uint64_t>(std::min(total, 1099511627775.0));
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 5; ++i) out.push_back(static_cast<std::uint8_t>(t >> (8 * i)));
  return {Reply(out)};
}
