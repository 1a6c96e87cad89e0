#include "modules/convert/TTrcData.h"

#include "core/system/TFileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Little-endian fields taken one by one from a byte range; a read past the end fails and
// sets `failed`, so the caller checks once after a run of reads.
class TLittleEndianReader {
public:
  TLittleEndianReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Left() const { return size_ - pos_; }
  bool failed = false;

  const uint8_t* Take(size_t n) {
    if (failed || n > Left()) {
      failed = true;
      return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  uint8_t U8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return p ? static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                   static_cast<uint32_t>(p[3]) << 24
             : 0;
  }
  float F32() { return std::bit_cast<float>(U32()); }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Little-endian fields appended to a byte buffer.
class TLittleEndianWriter {
public:
  std::vector<uint8_t> bytes;

  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void Bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
};

// The largest file the counts can describe: the header, 65535 comment bytes, events, points
// and trailing bytes. Reading never takes more than this from a file.
const size_t kMaxFileSize = TTrcData::kHeaderSize + TTrcData::kMaxCount * (1 + TTrcData::kEventSize + 2 + 1);

}  // namespace

void TTrcData::Init() { *this = TTrcData(); }

void TTrcData::Free() {
  comment.clear();
  events.clear();
  points.clear();
  trailing.clear();
}

// ---- reading and writing ----

int TTrcData::Read(const char* path) {
  Free();
  Init();
  if (!path) return -1;
  // Opened without waiting: a pipe or a device named like a trace is refused at once
  // instead of blocking until something writes to it.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  std::vector<uint8_t> bytes(std::min<size_t>(kMaxFileSize, static_cast<size_t>(st.st_size) + 1));
  size_t got = 0;
  bool failed = false;
  while (got < bytes.size()) {
    const ssize_t k = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) failed = true;
    if (k <= 0) break;
    got += static_cast<size_t>(k);
  }
  ::close(fd);
  if (failed) return -1;
  bytes.resize(got);
  return ReadBuffer(bytes.data(), bytes.size());
}

int TTrcData::ReadBuffer(const uint8_t* data, size_t size) {
  Free();
  Init();
  TLittleEndianReader r(data, data ? size : 0);
  version = r.U16();
  if (const uint8_t* p = r.Take(sizeof fibre)) std::memcpy(fibre, p, sizeof fibre);
  groupIndex = r.F32();
  acquisitionRange = r.F32();
  traceStart = r.F32();
  traceEnd = r.F32();
  pulseWidth = r.F32();
  n = r.U16();
  model = r.U16();
  modelSub = r.U16();
  reserved36 = r.U32();
  averagingExponent = r.U16();
  modeFlag = r.U16();
  reserved44[0] = r.U32();
  reserved44[1] = r.U32();
  const uint16_t commentLength = r.U16();
  r.U32();  // reserved, always 0
  const uint16_t eventCount = r.U16();
  r.U32();
  const uint16_t pointCount = r.U16();
  r.U32();
  date.year = r.U16();
  date.day = r.U8();
  date.month = r.U8();
  time.minute = r.U8();
  time.hour = r.U8();
  time.reserved = r.U8();
  time.second = r.U8();
  reserved78 = r.U32();
  if (r.failed || (version & 0xFFF0) != 0x3030) {
    Init();
    return -1;
  }

  // A file that stops before its comment, events or points end is refused: nothing of it
  // would be trustworthy, and the counts would otherwise name values never read.
  const uint8_t* text = r.Take(commentLength);
  const uint8_t* eventBytes = r.Take(static_cast<size_t>(eventCount) * kEventSize);
  const uint8_t* pointBytes = r.Take(static_cast<size_t>(pointCount) * 2);
  if (r.failed) {
    Init();
    return -1;
  }
  comment.assign(reinterpret_cast<const char*>(text), commentLength);
  TLittleEndianReader e(eventBytes, static_cast<size_t>(eventCount) * kEventSize);
  events.resize(eventCount);
  for (TTrcEvent& ev : events)
    for (float& f : ev.f) f = e.F32();
  TLittleEndianReader p(pointBytes, static_cast<size_t>(pointCount) * 2);
  points.resize(pointCount);
  for (int16_t& v : points) v = static_cast<int16_t>(p.U16());

  // Trailing bytes: a file that stops early keeps those it has; the rest read as 0.
  if (HasTrailingVersion()) {
    trailing.assign(n, 0);
    const size_t have = std::min<size_t>(n, r.Left());
    if (have) std::memcpy(trailing.data(), r.Take(have), have);
  }
  return 0;
}

std::vector<uint8_t> TTrcData::Image() const {
  TLittleEndianWriter w;
  w.U16(kWriteVersion);
  w.Bytes(fibre, sizeof fibre);
  w.F32(groupIndex);
  w.F32(acquisitionRange);
  w.F32(traceStart);
  w.F32(traceEnd);
  w.F32(pulseWidth);
  w.U16(n);
  w.U16(model);
  w.U16(modelSub);
  w.U32(reserved36);
  w.U16(averagingExponent);
  w.U16(modeFlag);
  w.U32(reserved44[0]);
  w.U32(reserved44[1]);
  // The counts are 16-bit: what does not fit is not written (FromSor never makes more).
  const size_t commentLength = std::min<size_t>(comment.size(), kMaxCount);
  const size_t eventCount = std::min<size_t>(events.size(), kMaxCount);
  const size_t pointCount = std::min<size_t>(points.size(), kMaxCount);
  w.U16(static_cast<uint16_t>(commentLength));
  w.U32(0);
  w.U16(static_cast<uint16_t>(eventCount));
  w.U32(0);
  w.U16(static_cast<uint16_t>(pointCount));
  w.U32(0);
  w.U16(date.year);
  w.U8(date.day);
  w.U8(date.month);
  w.U8(time.minute);
  w.U8(time.hour);
  w.U8(time.reserved);
  w.U8(time.second);
  w.U32(reserved78);
  w.Bytes(comment.data(), commentLength);
  for (size_t i = 0; i < eventCount; ++i)
    for (float f : events[i].f) w.F32(f);
  for (size_t i = 0; i < pointCount; ++i) w.U16(static_cast<uint16_t>(points[i]));
  // The written version carries n trailing bytes; bytes the record lacks are written as 0.
  for (size_t i = 0; i < n; ++i) w.U8(i < trailing.size() ? trailing[i] : 0);
  return std::move(w.bytes);
}

int TTrcData::Write(const char* path) const {
  if (!path || !*path) return -1;
  const std::vector<uint8_t> bytes = Image();
  // Replaced whole, as traces are saved: the old file stays as it was until the new one is
  // complete on disk.
  return ReplaceFileWith(path, bytes.data(), bytes.size(), TFileReplaceAccess::AsUser) == frOk ? 0 : -1;
}

// ---- fields ----

int TTrcData::EventKind(const TTrcEvent& e) {
  // The limits are the decimal numbers: a stored 0.1f lies just above 0.1 and counts.
  if (double(e.f[5]) > 0.1) return 0;
  if (double(e.f[0]) >= 0.001) return 1;
  return 2;
}

double TTrcData::TrailingLevel(int i) const {
  const uint8_t b = i >= 0 && static_cast<size_t>(i) < trailing.size() ? trailing[i] : 0;
  uint16_t L = static_cast<uint16_t>(b * 50 + 15000);
  const int first = model == 600 ? 0 : model == 520 ? 4 : 16;
  if (i > first && L < 20000) L = static_cast<uint16_t>(L + 12800);
  return -L / 1000.0;
}

void TTrcData::SetTrailingLevel(int i, int32_t level) {
  if (i < 0 || static_cast<size_t>(i) >= trailing.size()) return;
  trailing[i] = static_cast<uint8_t>(static_cast<uint16_t>(level) / 50 + 104);
}

std::time_t TTrcData::DateTime() const {
  std::tm t{};
  t.tm_year = date.year % 1900;
  t.tm_mon = date.month - 1;
  t.tm_mday = date.day;
  t.tm_hour = time.hour;
  t.tm_min = time.minute;
  t.tm_sec = time.second;
  // The instrument's clock time: the zone's own rules say whether summer time held then, so
  // the time shows as stored (SetDateTime splits it back into the same fields).
  t.tm_isdst = -1;
  return std::mktime(&t);
}

void TTrcData::SetDateTime(std::time_t t) {
  std::tm parts{};
  if (!localtime_r(&t, &parts)) parts = std::tm{};
  date.year = static_cast<uint16_t>(parts.tm_year);
  date.day = static_cast<uint8_t>(parts.tm_mday);
  date.month = static_cast<uint8_t>(parts.tm_mon + 1);
  time.minute = static_cast<uint8_t>(parts.tm_min);
  time.hour = static_cast<uint8_t>(parts.tm_hour);
  time.reserved = 0;
  time.second = static_cast<uint8_t>(parts.tm_sec);
}

std::string TTrcData::FibreText() const { return std::string(fibre, strnlen(fibre, sizeof fibre)); }

void TTrcData::SetFibreText(const char* text) {
  std::memset(fibre, 0, sizeof fibre);
  if (text) std::memcpy(fibre, text, strnlen(text, sizeof fibre));
}
