#pragma once
// The older binary trace format (".trc"): one record holding a file's header, comment,
// event records, raw points and trailing noise bytes, read from and written to a file
// byte by byte (little-endian, no padding), and converted to and from a trace in memory.
//
// File layout (offsets in bytes):
//   0 version (u16)        2 fibre text (8)       10 group index (f32)   14 acquisition range (f32, km)
//  18 trace start (f32)   22 trace end (f32)      26 pulse width (f32)   30 n (u16)
//  32 model (u16)         34 model sub-field      36 reserved (4)        40 averaging exponent (u16)
//  42 mode flag (u16)     44 reserved (4 + 4)     52 comment length      54 zero (4)
//  58 event count         60 zero (4)             64 point count         66 zero (4)
//  70 year (u16)          72 day, month, minute, hour, reserved, second (1 each)
//  78 reserved (4)        82 comment, events (28 bytes each), points (i16 each), trailing bytes (n)
// Trailing bytes follow only in versions 0x303A to 0x303E.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class TSorData;

// One event record: seven floats whose meaning depends on the record's kind (EventKind).
struct TTrcEvent {
  float f[7] = {0, 0, 0, 0, 0, 0, 0};
};

// The date record of the header (offsets 70 to 73).
struct TTrcDate {
  uint16_t year = 0;  // full year or years since 1900
  uint8_t day = 0;
  uint8_t month = 0;  // 1-12
};

// The time record of the header (offsets 74 to 77).
struct TTrcTime {
  uint8_t minute = 0;
  uint8_t hour = 0;
  uint8_t reserved = 0;
  uint8_t second = 0;
};

class TTrcData {
public:
  // The version every file is written with, and the bytes before the comment.
  static const uint16_t kWriteVersion = 0x303C;
  static const int kHeaderSize = 82;
  static const int kEventSize = 28;
  // The most any count field can announce.
  static const uint32_t kMaxCount = 65535;

  // The initial state: no comment, events, points or trailing bytes; every field 0.
  void Init();
  // Releases the comment, events, points and trailing bytes.
  void Free();

  // 0 read; -1 when the file does not open or is no regular file (a pipe is refused at
  // once), its version is not of this format, or it ends before its comment, events or
  // points do. A refused file leaves the record empty.
  int Read(const char* path);
  // The same from bytes in memory.
  int ReadBuffer(const uint8_t* data, size_t size);
  // 0 written; -1 when the file cannot be created or written, or exists and may not be
  // written by the user (it is then left as it was). The file is replaced only once
  // the whole of it is on disk: a failed write leaves the old file as it was. Through a
  // symbolic link the file it points at is replaced and the link stays.
  int Write(const char* path) const;
  // The bytes Write puts in the file.
  std::vector<uint8_t> Image() const;

  // Fills the trace's general, supplier, fixed-parameter, maker's parameter, data-point and
  // event blocks from the record. False, with the trace untouched, when the record holds more
  // events of one list than a trace's 16-bit signed event counts can hold.
  bool ToSor(TSorData* trace) const;
  // The record from a trace; false (record left empty) when the trace holds more points or
  // events than the format's 16-bit counts can announce. The points are the first group's
  // levels in thousandths of a dB, whatever the group's scale factor.
  bool FromSor(const TSorData* trace);

  // 0 an event of the event table, 1 a loss section, 2 a two-point loss.
  static int EventKind(const TTrcEvent& e);
  // Noise level in dB of trailing byte i; an index without a byte reads as a byte 0.
  double TrailingLevel(int i) const;
  // Stores a level (taken as an unsigned 16-bit number) in trailing byte i; nothing when
  // the record has no byte i.
  void SetTrailingLevel(int i, int32_t level);
  // The header's date and time as the local time it names, summer or winter time as the
  // time zone had it then; SetDateTime stores a time as local time, so both ways keep it.
  std::time_t DateTime() const;
  void SetDateTime(std::time_t t);

  // True for the versions whose files carry trailing bytes.
  bool HasTrailingVersion() const { return version >= 0x303A && version <= 0x303E; }
  // The fibre text as text: up to its first NUL, at most 8 characters.
  std::string FibreText() const;
  void SetFibreText(const char* text);

  uint16_t version = 0;
  char fibre[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // "SM-1.55": not NUL-terminated when it fills 8 bytes
  float groupIndex = 0;
  float acquisitionRange = 0;  // km
  float traceStart = 0;        // km
  float traceEnd = 0;          // km
  float pulseWidth = 0;        // ns
  uint16_t n = 0;              // averages in units of 4096; also the number of trailing bytes
  uint16_t model = 0;
  uint16_t modelSub = 0;
  uint32_t reserved36 = 0;  // kept as read
  uint16_t averagingExponent = 0;
  uint16_t modeFlag = 0;  // 1: summing 2, clock divider 4
  uint32_t reserved44[2] = {0, 0};
  TTrcDate date;
  TTrcTime time;
  uint32_t reserved78 = 0;
  std::string comment;  // bytes without terminator
  std::vector<TTrcEvent> events;
  std::vector<int16_t> points;
  std::vector<uint8_t> trailing;  // n bytes, or none
};
