/*
 * Reads, rewrites and erases the paged flash with one-letter port commands. ReadDirectory has to
 * run first: it fills Directory and EventTables, and the other record calls look records up there
 * by index. ReadTrace takes the header and text information into Data, fetches the record's pages,
 * passes the samples through their text form and has Data fill the trace's blocks. DeleteRecord
 * changes only the copy in memory, which reaches the handheld when WriteDirectory sends it. The
 * status bytes returned are 0 for success and 1 for failure.
 */
#include "modules/flash/reader/TQn2Flash.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/system/TFileReplace.h"
#include "core/sor/TSorData.h"
#include "instrument/TPort.h"

namespace {

std::uint32_t Be16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }

// The text after key up to the next blank or the end.
std::string ValueAfter(const std::string& text, std::size_t at) {
  std::size_t end = text.find(' ', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

TQn2Flash::TQn2Flash() = default;

TQn2Flash::~TQn2Flash() { Data.FreeLevels(); }

int TQn2Flash::MaxRecords() { return kDirectorySize; }

// Byte order is mixed: start page, count and points are stored high byte first, the number low
// byte first. So 0x01 0x2C at offset 1 is page 300, while number 300 is stored as 0x2C 0x01 at
// offset 6.
TFlashDirEntry TQn2Flash::DecodeEntry(const std::uint8_t* e) {
  TFlashDirEntry d;
  d.Status = e[0];
  d.StartPage = Be16(e + 1);
  d.Day = e[3];
  d.Month = e[4];
  d.Year = e[5];
  d.Number = e[6] | (e[7] << 8);
  d.Pulse = e[8];
  d.Count = Be16(e + 9);
  d.Points = Be16(e + 11);
  std::memcpy(d.IndexBytes, e + 13, 3);
  return d;
}

TFlashEventTable TQn2Flash::DecodeEventTable(const std::uint8_t* t) {
  TFlashEventTable table;
  table.Number = static_cast<std::int32_t>(Be16(t));
  // The stored byte is the event count plus one: 1 means none, 17 means 16 events. Any other
  // value, such as the 0xFF of an erased page, gives an empty table.
  table.Count = t[2] >= 1 && t[2] <= 17 ? static_cast<std::uint16_t>(t[2] - 1) : 0;
  for (int k = 0; k < table.Count; ++k) {
    table.Events[k].Type = t[3 + 3 * k];
    table.Events[k].Position = static_cast<std::int32_t>(Be16(t + 4 + 3 * k));
  }
  return table;
}

// Send16 compares the page number's echoes whatever check says; check covers the echo of 'W' and
// the ready byte. On failure out may already hold the first part of the page.
std::uint8_t TQn2Flash::ReadPage(std::uint32_t page, std::uint8_t* out, bool check) {
  if (!Port) return 1;
  std::uint8_t b = 0;
  if (Port->WriteByte('W') <= 0 || Port->ReadByte(&b) != 1) return 1;
  if (check && b != 'W') return 1;
  if (!DSP.Send16(page)) return 1;
  if (Port->WriteByte(0xFF) <= 0) return 1;
  // The handheld says it is ready when the page is; a handheld that never says so is given
  // up after a bounded number of time-outs.
  bool ready = false;
  for (int i = 0; i < kReadyWaits && !ready; ++i) ready = Port->ReadByte(&b) == 1;
  if (!ready || (check && b != 'W')) return 1;
  for (int i = 0; i < kPageSize; ++i)
    if (Port->ReadByte(out + i) != 1) return 1;
  return 0;
}

// Writes compare every echo: a byte the handheld took wrongly would be stored wrongly.
std::uint8_t TQn2Flash::WritePage(std::uint32_t page, const std::uint8_t* bytes) {
  if (!DSP.SendChecked('V') || !DSP.Send16(page)) return 1;
  for (int i = 0; i < kPageSize; ++i)
    if (!DSP.SendChecked(bytes[i])) return 1;
  return 0;
}

std::uint8_t TQn2Flash::ReadDirectory() {
  // Cleared before the first page, so that a read failing half-way also blocks WriteDirectory.
  DirectoryComplete = false;
  std::uint8_t page[kPageSize];
  for (int p = 0; p < kDirectoryPages; ++p) {
    if (ReadPage(static_cast<std::uint32_t>(p), page, true) != 0) return 1;
    for (int e = 0; e < 32; ++e) Directory[32 * p + e] = DecodeEntry(page + 32 * e);
  }
  DirectoryComplete = true;
  // The result is not passed on: without event tables the directory can still be used and written
  // back.
  ReadEventTables();
  return 0;
}

std::uint8_t TQn2Flash::ReadEventTables() {
  std::uint8_t page[kPageSize];
  for (int p = 4; p < 4 + kEventPages; ++p) {
    if (ReadPage(static_cast<std::uint32_t>(p), page, true) != 0) return 1;
    for (int t = 0; t < 16; ++t) EventTables[16 * (p - 4) + t] = DecodeEventTable(page + 64 * t);
  }
  return 0;
}

std::uint8_t TQn2Flash::WriteDirectory() {
  // Every echo is compared (a directory stored wrongly loses records). Only a directory
  // read whole may go back: a part-read one would overwrite the entries
  // that were not read with what the reader held before.
  if (!DirectoryComplete) return 1;
  // An entry goes out as 1 + 2 + 6 + 4 + 3 + 16 = 32 bytes in the order DecodeEntry reads them, so
  // 32 entries make exactly the 1024 bytes of one page. One byte more or less would shift all that
  // follows.
  for (int p = 0; p < kDirectoryPages; ++p) {
    if (!DSP.SendChecked('V') || !DSP.Send16(static_cast<unsigned>(p))) return 1;
    for (int e = 0; e < 32; ++e) {
      const TFlashDirEntry& d = Directory[32 * p + e];
      const std::uint8_t head[] = {d.Status};
      const std::uint8_t middle[] = {d.Day, d.Month, d.Year, static_cast<std::uint8_t>(d.Number & 0xFF),
                                     static_cast<std::uint8_t>((d.Number >> 8) & 0xFF), d.Pulse};
      if (!DSP.SendChecked(head[0]) || !DSP.Send16(d.StartPage & 0xFFFF)) return 1;
      for (std::uint8_t b : middle)
        if (!DSP.SendChecked(b)) return 1;
      if (!DSP.Send16(d.Count & 0xFFFF) || !DSP.Send16(d.Points & 0xFFFF)) return 1;
      for (std::uint8_t b : d.IndexBytes)
        if (!DSP.SendChecked(b)) return 1;
      // DecodeEntry keeps nothing of an entry's last 16 bytes, so they are filled with 0xFF.
      for (int i = 0; i < 16; ++i)
        if (!DSP.SendChecked(0xFF)) return 1;
    }
  }
  return 0;
}

// Blanks the directory and event pages 0 to 11, then page 8191. A blank entry has status 255,
// which ReadTrace refuses. Directory in memory still shows the old records until it is read again.
std::uint8_t TQn2Flash::Erase() {
  std::uint8_t blank[kPageSize];
  std::memset(blank, 0xFF, sizeof blank);
  for (std::uint32_t p = 0; p < 12; ++p)
    if (WritePage(p, blank) != 0) return 1;
  return WritePage(8191, blank);
}

std::uint8_t TQn2Flash::DeleteRecord(int index) {
  // A second deletion of the same index returns 1, since the status is no longer 1.
  if (index < 0 || index >= kDirectorySize || Directory[index].Status != 1) return 1;
  Directory[index].Status = 255;
  return 0;
}

std::uint8_t TQn2Flash::GetRecordInfo(int index, TFlashRecordInfo* out) {
  if (index < 0 || index >= kDirectorySize) return 1;
  const TFlashDirEntry& d = Directory[index];
  if (d.Status != 1) return 1;
  Info.Number = d.Number;
  if (d.Pulse == 11) Info.PulseWidth = 100;
  else if (d.Pulse == 201) Info.PulseWidth = 2000;
  else if (d.Pulse == 233) Info.PulseWidth = 9999;
  // A stored count of 640 gives 640 * 64 / 4096 = 10. The division drops the remainder, so a count
  // below 64 shows as 0.
  Info.AveragingCount = static_cast<std::int32_t>(d.Count * 64 / 4096);
  // The three bytes are a whole number of hundred-thousandths, high byte first: 0x02 0x3C 0x8C is
  // 146572, an index of 1.46572.
  Info.RefractiveIndex = ((d.IndexBytes[0] << 16) | (d.IndexBytes[1] << 8) | d.IndexBytes[2]) * 0.00001;
  Info.Day = d.Day;
  Info.Month = d.Month;
  Info.Year = d.Year;
  Info.Hour = 0;
  Info.Minute = 0;
  if (out) *out = Info;
  return 0;
}

std::uint8_t TQn2Flash::ReadHeader() {
  if (!Port) return 1;
  // The reply is 2 + 2 + 1 + 2 + 1 + 3 = 11 bytes. Only the second word is kept, but the rest must
  // be read too, or it would be taken for the answer to the next command.
  if (Port->WriteByte('P') <= 0) return 1;
  std::int16_t word = 0;
  std::uint8_t byte = 0;
  if (Port->ReadWord(&word) != 1) return 1;
  if (Port->ReadWord(&word) != 1) return 1;
  // A serial number is never negative: the word is taken unsigned.
  std::snprintf(Data.SerialText, sizeof Data.SerialText, "%.6d", static_cast<int>(static_cast<std::uint16_t>(word)));
  if (Port->ReadByte(&byte) != 1 || Port->ReadWord(&word) != 1 || Port->ReadByte(&byte) != 1) return 1;
  for (int i = 0; i < 3; ++i)
    if (Port->ReadByte(&byte) != 1) return 1;
  return 0;
}

// "DT=120 LF=0.5" sets TimeOffset to 120 and LevelOffset to 0.5. DT has to be there, while a text
// without LF means a level offset of 0.
void TQn2Flash::TakeTextInfo(const std::string& text) {
  std::size_t dt = text.find("DT=");
  if (dt == std::string::npos) throw TFlashConvertError("no time offset");
  std::string value = ValueAfter(text, dt + 3);
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(value.c_str(), &end, 10);
  // strtol skips leading white space and stops quietly at the first odd character, so both are
  // refused here: "12.5" stops at the point and throws.
  if (value.empty() || *end != 0 || errno == ERANGE || v < INT_MIN || v > INT_MAX || value[0] == ' ' ||
      std::isspace(static_cast<unsigned char>(value[0])))
    throw TFlashConvertError("'" + value + "' is not a valid integer value");
  Data.TimeOffset = static_cast<double>(v);
  std::size_t lf = text.find("LF=");
  if (lf == std::string::npos) {
    Data.LevelOffset = 0;
  } else {
    double x = 0;
    if (std::sscanf(ValueAfter(text, lf + 3).c_str(), "%lf", &x) == 1) Data.LevelOffset = x;
  }
}

std::uint8_t TQn2Flash::ReadTextInfo() {
  if (!Port || Port->WriteByte('b') <= 0) return 1;
  std::string text;
  while (static_cast<int>(text.size()) < kMaxText) {
    std::uint8_t c = 0;
    if (Port->ReadByte(&c) != 1) return 1;
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  if (text.find("DT=") == std::string::npos) return 1;
  TakeTextInfo(text);
  return 0;
}

// Each sample becomes one 18-character line, least significant byte first: the bytes C1 A0 00 00,
// the single -20.0, give "000 000 160 193". ParseSamples relies on that order.
std::string TQn2Flash::SamplesText(const std::uint8_t* pages, int pageCount) {
  std::string text;
  text.reserve(static_cast<std::size_t>(pageCount) * 256 * 18);
  char line[40];
  for (int k = 0; k < pageCount; ++k) {
    // Copies, since a repeated sample takes the bytes as they were written before it.
    std::uint8_t page[kPageSize];
    std::memcpy(page, pages + static_cast<std::size_t>(k) * kPageSize, kPageSize);
    for (int s = 0; s < 256; ++s) {
      std::uint8_t* b = page + 4 * s;
      // These patterns are no number. The copy is made inside page, so a run of them carries the
      // last good value along.
      if (s >= 2 && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF && (b[0] == 0x7F || b[0] == 0xFF))
        std::memcpy(b, b - 4, 4);
      std::snprintf(line, sizeof line, "%.3d %.3d %.3d %.3d  \n", b[3], b[2], b[1], b[0]);
      text += line;
    }
  }
  return text;
}

bool TQn2Flash::ParseSamples(const char* text, std::uint32_t points, double* out) {
  const char* p = text;
  for (std::uint32_t i = 0; i < points; ++i) {
    std::uint32_t bits = 0;
    for (int t = 0; t < 4; ++t) {
      char token[16];
      int used = 0;
      // Tokens are bounded: a long one is no byte.
      if (std::sscanf(p, "%15s%n", token, &used) != 1) return false;
      p += used;
      char* end = nullptr;
      // Base 10 has to be given: the tokens carry leading zeros, and 010 must be 10, not octal 8.
      // A negative token is cut to eight bits below, so -1 counts as 255.
      long v = std::strtol(token, &end, 10);
      if (*end != 0 || v < -255 || v > 255) return false;
      bits |= (static_cast<std::uint32_t>(v) & 0xFF) << (8 * t);
    }
    out[i] = std::bit_cast<float>(bits);
  }
  return true;
}

double TQn2Flash::SampleLevel(double sample, double levelOffset) {
  // With a level offset of 0 the term is 5 * log10(1024), about 15.05, so a sample of -10 becomes
  // a level of -25.05.
  double level = sample - 5 * std::log10(levelOffset * 1048576 + 1024);
  // Written as a negated test so that a NaN, for which both comparisons are false, also ends as
  // -35.
  if (!(level <= 0 && level >= -50)) return -35.0;
  return level;
}

// A TFlashConvertError from ReadTextInfo passes through to the caller. The trace is first written
// to once all samples are parsed, so an earlier failure leaves it as it was.
std::uint8_t TQn2Flash::ReadTrace(int index, TSorData* trace) {
  if (!trace || index < 0 || index >= kDirectorySize) return 1;
  if (ReadHeader() != 0 || ReadTextInfo() != 0) return 1;
  const TFlashDirEntry& d = Directory[index];
  if (d.Status == 255) return 1;
  // No more samples than a trace's 63 pages hold.
  std::uint32_t points = d.Points < kMaxPoints ? d.Points : kMaxPoints;
  if (!Data.AllocateLevels(points)) return 1;
  if (d.Pulse == 11) Data.PulseWidth = 100;
  else if (d.Pulse == 201) Data.PulseWidth = 2000;
  else if (d.Pulse == 233) Data.PulseWidth = 9999;
  Data.Points = points;
  Data.AveragingFactor = static_cast<std::int32_t>(d.Count);
  Data.RefractiveIndex = ((d.IndexBytes[0] << 16) | (d.IndexBytes[1] << 8) | d.IndexBytes[2]) * 0.00001;

  std::vector<std::uint8_t> pages(static_cast<std::size_t>(kTracePages) * kPageSize);
  for (int k = 0; k < kTracePages; ++k)
    if (ReadPage(d.StartPage + k, pages.data() + static_cast<std::size_t>(k) * kPageSize, false) != 0) return 1;
  // A bare name: the process's current folder, which the user's session can write to.
  const std::string folder = TextFolder.empty() ? std::string() : TextFolder + "/";
  // The text files are replaced whole: a reader of them sees the old or the new one.
  const std::string samplesText = SamplesText(pages.data(), kTracePages);
  // Unlike the levels file below, this one must be written for the read to go on.
  if (ReplaceFileWith((folder + "flash2.txt").c_str(), samplesText.data(), samplesText.size()) != frOk) return 1;
  std::vector<double> samples(points > 0 ? points : 1);
  if (!ParseSamples(samplesText.c_str(), points, samples.data())) return 1;

  std::string levelsText;
  char line[64];
  for (std::uint32_t i = 0; i < points; ++i) {
    Data.Levels[i] = SampleLevel(samples[i], Data.LevelOffset);
    std::snprintf(line, sizeof line, "%f\n", Data.Levels[i]);
    levelsText += line;
  }
  // The levels stand without their text copy: a failure to write it changes nothing.
  ReplaceFileWith((folder + "flashz.txt").c_str(), levelsText.data(), levelsText.size());

  // The order counts: ComputeResolution needs the refractive index set above, and
  // FillFixedParameters needs the points and the resolution.
  Data.PointsRead = points;
  Data.ComputeResolution();
  PointsRead = points;
  Resolution = Data.Resolution;
  Data.FillFixedParameters(trace, 1, &PointsRead, &Resolution);
  Data.FillDataPoints(trace);
  trace->writeOwn = 1;
  trace->XKMParams->NASF = 4096;
  trace->XKMParams->SetQNFL(2);
  // A table belongs to a record by its number, not its index. The first match is taken; without
  // one the trace's events are left as they were.
  for (const TFlashEventTable& table : EventTables) {
    if (table.Number != d.Number) continue;
    trace->XKMParams->SetQNCount(static_cast<std::int16_t>(table.Count));
    for (int k = 0; k < table.Count && k < static_cast<int>(trace->XKMParams->deviceEvents.size()); ++k) {
      trace->XKMParams->deviceEvents[k].TypeEvent = table.Events[k].Type;
      trace->XKMParams->deviceEvents[k].PosInPoint = static_cast<std::int16_t>(table.Events[k].Position);
    }
    break;
  }
  trace->FxdParams->SetLossThreshold(0.5);
  trace->FxdParams->SetEndThreshold(5.0);
  trace->XKMParams->SetCT(0.3);
  if (Data.ReflectionCode == 1) trace->FxdParams->SetReflectionThreshold(-64.0);
  return 0;
}
