/*
 * Lists, reads and deletes the handheld's records with command words, each answered by a reply.
 * ReadDirectory has to run first: it keeps the used entries packed together, so an index counts
 * used records while the entry's Slot still says where its trace lies. ReadTrace fetches the whole
 * trace block, lets GetRecordInfo turn the entry into Info, and from these FillSor and TakeEvents
 * fill the trace. DeleteRecord has the handheld delete and then repeats the change in Directory,
 * so both sides keep the same numbering.
 */
#include "modules/flash/reader/TQn4Flash.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "core/sor/TSorData.h"
#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"

// Adding 127 turns the exponent into the IEEE one, modulo 256, so that 0xFF, an exponent of -1,
// becomes 126. The bytes 04 A0 00 00 give exponent 4, a set sign and mantissa 1.25, which is
// -20.0. An exponent byte of 0x80 comes out as infinity or NaN, so callers pass the result through
// Held before computing with it.
float DspToFloat(const std::uint8_t b[4]) {
  std::uint32_t bits = (static_cast<std::uint32_t>(b[1] & 0x80) << 24) |
                       (static_cast<std::uint32_t>((b[0] + 127) & 0xFF) << 23) |
                       (static_cast<std::uint32_t>(b[1] & 0x7F) << 16) |
                       (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
  return std::bit_cast<float>(bits);
}

void Put24(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value & 0xFF);
  out[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  out[2] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
}

namespace {

// A device float that is no finite number (or one no trace can mean) would make every
// integer field computed from it undefined: it is held to a range first.
double Held(double x) {
  // NaN is tested first, since both comparisons below are false for it and would let it through.
  if (std::isnan(x)) return 0;
  if (x > 1e9) return 1e9;
  if (x < -1e9) return -1e9;
  return x;
}

}  // namespace

bool TQn4Flash::SendRead(std::uint32_t address, int length) {
  if (!Port) return false;
  std::uint8_t command[9] = {'F', 'L', 'A', 'S'};
  // The trace of slot 1, at 0x30000, goes out as 00 00 03. The length has two bytes, so 65535 is
  // the most one command can ask for.
  Put24(command + 4, address);
  command[7] = static_cast<std::uint8_t>(length & 0xFF);
  command[8] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
  return Port->Write(command, 9) > 0;
}

std::uint8_t TQn4Flash::ReadBlock(std::uint8_t* buffer, int length) {
  if (!Port || !buffer || length < 0) return 1;
  int received = 0;
  // Every read lands after what came before and takes at most kReadPiece bytes; reading
  // stops once the payload is in, so nothing is written past length + kReadPiece.
  while (received < length) {
    int got = Port->Read(buffer + received, -kReadPiece);
    if (got < 0) got = 0;
    if (got > kReadPiece) got = kReadPiece;
    received += got;
    // A piece that is not full counts as the end of the data, so the loop does not wait for more.
    if (got < kReadPiece) break;
  }
  if (received < length) return 1;
  // The acknowledgement came in the same piece as the end of the payload. A directory of 2540
  // bytes is 39 full pieces and 44 bytes, so its acknowledgement is the 45th byte of the 40th
  // piece.
  if (received > length) return buffer[length] == kAck ? 0 : 1;
  // The payload is in but nothing after it, so the acknowledgement needs a read of its own, which
  // lands in the spare room behind the payload.
  int got = Port->Read(buffer + length, -kReadPiece);
  if (got <= 0) return 1;
  return buffer[length] == kAck ? 0 : 1;
}

TFlashDirEntry TQn4Flash::DecodeEntry(const std::uint8_t* e, int slot) {
  TFlashDirEntry d;
  d.Status = e[0];
  d.Slot = slot;
  d.LetterIndex = static_cast<std::uint8_t>(e[1] >> 4);
  d.Year = static_cast<std::uint8_t>(e[1] & 0x1F);
  d.Month = e[2];
  d.Day = e[3];
  d.Hour = e[4];
  d.Minute = e[5];
  std::memcpy(d.IntervalBytes, e + 6, 4);
  d.WavelengthSelector = e[10];
  d.RangeIndex = e[11];
  d.Pulse = e[12];
  d.Count = e[13];
  std::memcpy(d.IndexDigits, e + 14, 5);
  d.Number = e[19];
  return d;
}

// Free slots are skipped and the used entries packed: with slots 0 and 2 in use, indexes 0 and 1
// hold them and their Slot fields stay 0 and 2.
void TQn4Flash::TakeDirectory(const std::uint8_t* block) {
  Used = 0;
  for (int slot = 0; slot < kDirectoryEntries; ++slot) {
    const std::uint8_t* e = block + slot * kEntrySize;
    if (e[0] != 'U' && e[0] != 'w') continue;
    Directory[Used++] = DecodeEntry(e, slot);
  }
}

std::uint8_t TQn4Flash::ReadDirectory() {
  const int length = kDirectoryEntries * kEntrySize;
  std::vector<std::uint8_t> block(length + kReadPiece);
  if (!SendRead(kDirectoryAddress, length)) return 1;
  // Nothing is decoded until the whole block is acknowledged, so a failed read leaves the earlier
  // directory in place.
  if (ReadBlock(block.data(), length) != 0) return 1;
  TakeDirectory(block.data());
  return 0;
}

// There is nothing to send: the handheld changes its own directory when DeleteRecord asks it to.
std::uint8_t TQn4Flash::WriteDirectory() { return 0; }

int TQn4Flash::MaxRecords() { return static_cast<int>(Used); }

std::uint8_t TQn4Flash::GetRecordInfo(int index, TFlashRecordInfo* out) {
  if (index < 0 || index >= static_cast<int>(Used)) return 1;
  const TFlashDirEntry& d = Directory[index];
  if (d.Status != 'U' && d.Status != 'w') return 1;
  static const std::int32_t kPulse[] = {10, 30, 100, 300, 1000, 2500, 5000, 10000};
  static const std::int32_t kRange[] = {5, 10, 20, 40, 80, 120};
  Info.Number = d.Number;
  if (d.Pulse < 8) Info.PulseWidth = kPulse[d.Pulse];
  if (d.LetterIndex < 7) Info.Letter = static_cast<char>('A' + d.LetterIndex);
  // A 'w' record shows as N with number 0, whatever letter and number its entry holds.
  if (d.Status == 'w') {
    Info.Letter = 'N';
    Info.Number = 0;
  }
  if (d.RangeIndex < 6) Info.Range = kRange[d.RangeIndex];
  if (d.WavelengthSelector == 0) Info.ModuleIndex = 1;
  else if (d.WavelengthSelector == 1) Info.ModuleIndex = 0;
  TUnitOTDR* unit = Unit();
  if (unit && unit->Modules && unit->TL > 0 && Info.ModuleIndex < static_cast<std::uint32_t>(unit->TL))
    Info.Wavelength = unit->Modules[Info.ModuleIndex].NW;
  Info.AveragingCount = static_cast<std::int32_t>(d.Count);
  Info.Day = d.Day;
  Info.Month = d.Month;
  Info.Hour = d.Hour;
  Info.Minute = d.Minute;
  Info.Year = 2000 + d.Year;
  double n = 1;
  double weight = 0.1;
  // The digits are the decimals after "1.": the characters 46800 give 1.468. A character that is
  // no digit adds nothing but still takes up its decimal place.
  for (std::uint8_t c : d.IndexDigits) {
    if (c >= '0' && c <= '9') n += (c - '0') * weight;
    weight *= 0.1;
  }
  Info.RefractiveIndex = n;
  Info.SamplingInterval = Held(DspToFloat(d.IntervalBytes));
  Info.Resolution = NsToDistance(Info.SamplingInterval, Info.RefractiveIndex) * 1000;
  Info.Points = kSamples;
  if (out) *out = Info;
  return 0;
}

void TQn4Flash::FillSor(TSorData* trace, const TFlashRecordInfo& info, const std::int16_t* samples) {
  trace->SupParams->SN = "XKM";
  std::tm when{};
  // The tm fields count years from 1900 and months from 0.
  when.tm_year = info.Year - 1900;
  when.tm_mon = info.Month - 1;
  when.tm_mday = info.Day;
  when.tm_hour = info.Hour;
  when.tm_min = info.Minute;
  when.tm_sec = 0;
  when.tm_isdst = -1;  // the system's rules say whether summer time held then
  std::time_t t = std::mktime(&when);
  // DTS is unsigned, so a date mktime cannot convert, or one before 1970, is stored as 0.
  trace->FxdParams->DTS = t == static_cast<std::time_t>(-1) || t < 0 ? 0 : static_cast<std::uint32_t>(t);

  TUnitOTDR* unit = Unit();
  trace->GenParams->NW = static_cast<std::int16_t>(info.Wavelength);
  trace->SupParams->MFID = ModelText();
  trace->SupParams->OTDR = unit ? unit->OMSN : TString();
  trace->SupParams->OMID = unit ? unit->ID : TString();
  trace->FxdParams->AW = static_cast<std::int16_t>(trace->GenParams->NW * 10);

  TSorBlockFixedParameters& f = *trace->FxdParams;
  f.SetPulseCount(1);
  f.SetGroupIndex(info.RefractiveIndex);
  // The delay of the record's module; a module the unit does not have, or no unit, has none.
  double delay = 0;
  if (unit && unit->Modules && unit->TL > 0 && info.ModuleIndex < static_cast<std::uint32_t>(unit->TL))
    delay = Held(unit->Modules[info.ModuleIndex].dT_mx10);
  f.AO = SorTrunc(trace->DistanceToTime(NsToDistance(info.SamplingInterval - delay, info.RefractiveIndex)));
  f.PWU[0] = static_cast<std::int16_t>(info.PulseWidth);
  f.NPPW[0] = kSamples;
  f.SetDataSpacing(info.SamplingInterval, 0);
  trace->XKMParams->NASF = 4096;
  f.NAV = static_cast<std::int32_t>(trace->XKMParams->NASF * static_cast<std::int64_t>(info.AveragingCount));
  f.AR = SorTrunc(trace->DistanceToTime(info.Range));
  f.NFSF = 50;
  f.SetNoiseFloor(1.0);

  TSorBlockDataPoints& d = *trace->DataPts;
  d.TNDP = kSamples;
  d.TSF = 1;
  // Groups left from an earlier use of the trace would otherwise stand beside the new one.
  d.ClearGroups();
  auto group = std::make_unique<TSorBlockDataPoints1SF>();
  group->SF = 1000;
  group->TPS = kSamples;
  group->values.resize(kSamples);
  for (int i = 0; i < kSamples; ++i) group->values[i] = static_cast<std::uint16_t>(samples[i]);
  d.AddGroup(std::move(group));
}

// The count byte follows the 32000 sample bytes, and each event takes 11: position (low byte
// first), type and two floats. Even 93 events end at byte 33024, well inside the block. A count of
// 0 or above 93 leaves the table and the trace alone. The two floats stay in the table; the trace
// gets type and position.
int TQn4Flash::TakeEvents(const std::uint8_t* block, TSorData* trace) {
  const int n = block[2 * kSamples];
  if (n < 1 || n > kMaxEvents) return 0;
  TFlashEventTable& table = EventTables[0];
  table.Number = Info.Number;
  table.Count = static_cast<std::uint16_t>(n);
  for (int k = 0; k < n; ++k) {
    const std::uint8_t* e = block + 2 * kSamples + 1 + 11 * k;
    table.Events[k].Position = e[0] | (e[1] << 8);
    table.Events[k].Type = e[2];
    table.Events[k].Value1 = DspToFloat(e + 3);
    table.Events[k].Value2 = DspToFloat(e + 7);
  }
  trace->writeOwn = 1;
  trace->XKMParams->SetQNFL(2);
  trace->XKMParams->SetQNCount(static_cast<std::int16_t>(n));
  for (int k = 0; k < n && k < static_cast<int>(trace->XKMParams->deviceEvents.size()); ++k) {
    trace->XKMParams->deviceEvents[k].TypeEvent = table.Events[k].Type;
    trace->XKMParams->deviceEvents[k].PosInPoint = static_cast<std::int16_t>(table.Events[k].Position);
  }
  return n;
}

std::uint8_t TQn4Flash::ReadTrace(int index, TSorData* trace) {
  if (!trace || index < 0 || index >= static_cast<int>(Used)) return 1;
  const TFlashDirEntry& d = Directory[index];
  std::vector<std::uint8_t> block(kTraceBlock + kReadPiece);
  // The address comes from the slot, not the index: slot 2 lies at 0x40000. An index would point
  // at another record's trace once a free slot came before it.
  if (!SendRead(kTraceAddress + static_cast<std::uint32_t>(d.Slot) * kTraceStride, kTraceBlock)) return 1;
  if (ReadBlock(block.data(), kTraceBlock) != 0) return 1;
  // Has to come before FillSor and TakeEvents: the first takes its fields from Info, the second
  // the event table's number.
  GetRecordInfo(index, &Info);
  std::unique_ptr<std::int16_t[]> samples(new std::int16_t[kSamples]);
  for (int i = 0; i < kSamples; ++i)
    samples[i] = static_cast<std::int16_t>(block[2 * i] | (block[2 * i + 1] << 8));
  FillSor(trace, Info, samples.get());
  samples.reset();
  TakeEvents(block.data(), trace);
  return 0;
}

// The command carries the index among the used entries, not the slot. Each entry moved down below
// keeps its own Slot, so the later records still lead to their traces.
std::uint8_t TQn4Flash::DeleteRecord(int index) {
  if (!Port || index < 0 || index >= static_cast<int>(Used)) return 1;
  std::uint8_t command[5] = {'D', 'E', 'L', 'R', static_cast<std::uint8_t>(index & 0xFF)};
  if (Port->Write(command, 5) <= 0) return 1;
  // The handheld answers when it has deleted; without an answer the record may still be there.
  std::uint8_t reply[kReadPiece];
  if (Port->Read(reply, -kReadPiece) <= 0) return 1;
  // The handheld counts its used entries afresh: the ones after the deleted entry move down
  // by one, and so do they here, so that every index still names the record it named there.
  for (std::uint32_t i = static_cast<std::uint32_t>(index); i + 1 < Used; ++i) Directory[i] = Directory[i + 1];
  --Used;
  return 0;
}
