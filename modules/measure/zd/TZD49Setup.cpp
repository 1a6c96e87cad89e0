// The set-up of a TZD49: the plan of memory sections, the parameter block upload and the
// start of a chunk with the block exponent of Z mode.
#include <algorithm>
#include <cmath>
#include <vector>

#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"
#include "modules/measure/zd/TZD49.h"

// Lays the table out in upload order: Mask and Count, six words for each section, then the eleven
// tail words. Five sections end at 2 + 6 * 5 = 32, where the tail begins; that 32 is also the
// split point in UploadParameters, so the two must change together.
void TZdSectionTable::Words(std::uint16_t out[kWords]) const {
  out[0] = Mask;
  out[1] = Count;
  for (int i = 0; i < kSections; ++i) {
    const TZdSection& s = Sections[i];
    std::uint16_t* w = out + 2 + 6 * i;
    w[0] = s.Code;
    w[1] = s.RingStart;
    w[2] = s.Code2;
    w[3] = s.Base;
    w[4] = s.Length;
    w[5] = s.Steps;
  }
  for (int i = 0; i < 11; ++i) out[32 + i] = Tail[i];
}

// With Takt 8 and Serial 4 the points lie two base intervals apart. Serial must not be 0 here.
double TZD49::PointSpacing() const { return BaseInterval() * Takt / Serial; }

double TZD49::StartOffset() {
  const double t = BaseInterval();
  // Takt 8 gives c = 2 with Serial 1 and c = 4 with a higher Serial; a higher Serial with Takt up
  // to 2 leaves it 0.
  int c = Serial == 1 ? (Takt - 2) / 2 - 1 : 0;
  if (Serial > 1 && Takt > 2) c = Takt / 2;
  const TUnitModule* module = UnitObj ? UnitObj->CurrentModule() : nullptr;
  double d = module ? module->dT_mx10 : 0;
  return PointSpacing() + FixedDelay + c * t - Adc->ConverterDelay(t) - d - Dly;
}

void TZD49::PlanOverlaps() {
  const int serial = std::max<int>(Serial, 1);
  int steps = WindowPoints / serial;
  // The window shrinks to whole steps: 1003 points with serial 4 become 250 steps and 1000 points.
  WindowPoints = steps * serial;
  int total = Skipped * serial + WindowPoints;
  int limit = ((16384 - FirstWord) / serial) * serial;
  // A reference, so a mode dropped below is dropped in Opt too, where SetMeasure and StartPulses
  // read it.
  std::uint32_t& modeZ = Opt.ModeZ;
  if ((modeZ == 1 && limit + 16384 > total) || serial == 1 || (modeZ == 2 && total < limit)) modeZ = 0;
  if (modeZ == 2 || total <= 8192) Opt.vA2 = 0;
  if (total >= limit && serial > 1 && modeZ == 0) limit = ((16384 - FirstWord) / (3 * serial)) * 3 * serial;
  if (modeZ) {
    // Z mode plans half the points, rounded to an even number: 20001 becomes 10002. The step
    // halves along with it, see perStep.
    total = ((total + 3) / 2 / 2) * 2;
    steps = total / std::max(serial / 2, 1);
    TargetChunks = 32;
  }
  static const std::uint16_t codes[TZdSectionTable::kSections] = {0, 4, 5, 6, 7};
  Table.Mask = 0;
  Table.Count = 1;
  for (int i = 0; i < TZdSectionTable::kSections; ++i) {
    TZdSection& s = Table.Sections[i];
    s.Code = s.Code2 = codes[i];
    s.RingStart = 0;
    s.Base = 8192;
    s.Length = static_cast<std::uint16_t>(serial);
    s.Steps = 1;
  }
  Table.Sections[0].RingStart = static_cast<std::uint16_t>(RingStart);
  Table.Sections[0].Base = static_cast<std::uint16_t>(FirstWord);
  const int perStep = std::max(serial / (modeZ ? 2 : 1), 1);
  std::uint16_t* tail = Table.Tail;
  tail[0] = static_cast<std::uint16_t>(perStep);
  tail[1] = static_cast<std::uint16_t>(PulseCode);
  tail[2] = static_cast<std::uint16_t>(PulsesPerAcc);
  tail[3] = static_cast<std::uint16_t>(StartOffs / 4);
  tail[5] = 0;
  tail[6] = static_cast<std::uint16_t>(Gap / 4);
  tail[7] = static_cast<std::uint16_t>(Skipped);
  tail[8] = static_cast<std::uint16_t>(Tail / 2);
  Table.vZ = static_cast<std::uint16_t>(Opt.vZ);
  if (total <= limit) {
    Table.Sections[0].Length = static_cast<std::uint16_t>(total);
    Table.Sections[0].Steps = static_cast<std::uint16_t>(steps);
  } else {
    Table.Sections[0].Length = static_cast<std::uint16_t>(limit);
    Table.Sections[0].Steps = static_cast<std::uint16_t>(limit / perStep);
    // What exceeds the first section goes into pieces of up to 8192. With a total of 30000 and a
    // limit of 16280, the remaining 13720 become 8192 and 5528, which makes Mask 3 and Count 3.
    int rest = total - limit;
    for (int j = 1; j < TZdSectionTable::kSections && rest > 0; ++j) {
      int length = std::min(rest, 8192);
      rest -= length;
      Table.Sections[j].Length = static_cast<std::uint16_t>(length);
      Table.Sections[j].Steps = static_cast<std::uint16_t>(length / perStep);
      Table.Mask = static_cast<std::uint16_t>(Table.Mask + (1 << (j - 1)));
      ++Table.Count;
    }
  }
  tail[4] = static_cast<std::uint16_t>(Opt.vA | Opt.vA2);
  // The first section changes places with the last one in use. Its code, base and length move
  // along, while Mask and Count stay as they are.
  if (Table.Count > 1 && modeZ == 0) std::swap(Table.Sections[0], Table.Sections[Table.Count - 1]);
  tail[9] = static_cast<std::uint16_t>(RingMask);
  tail[10] = static_cast<std::uint16_t>(modeZ);
}

// Writes the table at AdrPrm, then has the instrument take it with 0x91. An error set earlier
// skips all traffic and is kept, so the result is 0.
int TZD49::UploadParameters() {
  std::uint16_t words[TZdSectionTable::kWords];
  Table.Words(words);
  const std::uint16_t at = static_cast<std::uint16_t>(AdrPrm);
  if (!error) {
    if (AccessForm == 0) {
      std::vector<std::uint8_t> bytes;
      SetAddress('D', at, &bytes);
      for (int i = 0; i < 32; ++i) WriteWord('D', words[i], &bytes);
      SetAddress('D', static_cast<std::uint16_t>(at + 32), &bytes);
      for (int i = 32; i < TZdSectionTable::kWords; ++i) WriteWord('D', words[i], &bytes);
      Port->Write(bytes.data(), static_cast<int>(bytes.size()));
    } else {
      std::uint8_t bytes[2 * TZdSectionTable::kWords];
      for (int i = 0; i < TZdSectionTable::kWords; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] & 0xFF);
      }
      BlockTransfer(bytes, 'D', at, 1, 32);
      BlockTransfer(bytes + 64, 'D', static_cast<std::uint16_t>(at + 32), 1, 11);
    }
  }
  std::uint8_t e = error;
  std::uint8_t reply = 0;
  if (!e) {
    std::uint8_t command = 0x91;
    Port->Write(&command, 1);
    if (Port->ReadByte(&reply) == 0) e = measure_error::kSetUp;
  }
  if (e) {
    LogStep("clr_ovl", static_cast<int>(SweepCount));
    error = e;
    return 0;
  }
  // Reply 7 is success at once. After another reply 0x08 is sent, and an answer of whatever value
  // counts as success; silence there returns 0 without setting error.
  if (reply == 7) return 1;
  std::uint8_t command = 0x08;
  Port->Write(&command, 1);
  return Port->ReadByte(&reply) != 0 ? 1 : 0;
}

int TZD49::SetMeasure() {
  if (error) return 0;
  PlanOverlaps();
  if (Opt.ModeZ) {
    // First the banks of the second half as one preliminary plan, then the plan itself.
    TZdSectionTable planned = Table;
    int n = (WindowPoints / 2 + FirstWord - 1) / 16384 + 1;
    // The upper bound keeps NumOvl - 1 + i inside the table: with NumOvl 3 and five sections, n is
    // at most 3.
    n = std::clamp(n, 1, TZdSectionTable::kSections - std::max(NumOvl - 1, 0));
    Table.Count = static_cast<std::uint16_t>(n);
    for (int i = 0; i < n; ++i) {
      Table.Sections[i] = planned.Sections[NumOvl - 1 + i];
      Table.Sections[i].Length = 8192;
    }
    // The result is not looked at here, but an error set by this upload makes the second one
    // return 0.
    UploadParameters();
    Table = planned;
  }
  return UploadParameters();
}

void TZD49::StartPulses(double, int, int takt, double sum) {
  if (error) return;
  if (Opt.ModeZ) {
    std::uint32_t c = static_cast<std::uint32_t>(std::max(AccPerChunk * PulsesPerAcc, 1));
    // The sweeps there will be after the coming chunk: 5000 done and 2000 a chunk give 6000. With
    // a sum of 4 that is 24000, whose log2 rounds up to 15, so BlockExponent is 7.
    double N = static_cast<double>((SweepCount / c + 1) * c);
    BlockExponent = std::max(static_cast<int>(std::ceil(std::log2(N * sum))) - 8, 0);
    std::uint16_t w = static_cast<std::uint16_t>(-BlockExponent);
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF)};
    // The negated exponent, high byte first (-7 is 0xFF 0xF9), goes to the word right behind the
    // 43 words of the parameter block, before the chunk is started.
    BlockTransfer(bytes, 'D', static_cast<std::uint16_t>(AdrPrm + 43), 1, 1);
  }
  std::uint8_t b[5] = {0x8F, static_cast<std::uint8_t>(takt / 2), static_cast<std::uint8_t>(static_cast<int>(sum)),
                       static_cast<std::uint8_t>(AccPerChunk >> 8), static_cast<std::uint8_t>(AccPerChunk & 0xFF)};
  SendBytes(b, 5);
  // Masking wraps the position only if RingMask is a power of two less one: with 0x3FFF, 16000 +
  // 1000 becomes 616.
  if (Opt.vA) RingPos = (RingPos + static_cast<std::uint32_t>(AccPerChunk)) & RingMask;
}
