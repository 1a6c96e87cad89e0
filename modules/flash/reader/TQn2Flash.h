#pragma once
// The flash reader of device type 100. The flash is pages of 1024 bytes: pages 0-3 the
// directory (32 entries of 32 bytes each), 4-11 the event tables (16 of 64 bytes each), and
// a trace 63 pages from its start page, 256 big-endian IEEE singles per page. The handheld
// echoes every byte it receives inside a page command:
//   'W' p_hi p_lo 0xFF  -> 'W' (ready) and the 1024 bytes of page p
//   'V' p_hi p_lo b*1024  write page p
//   'P' -> the 11-byte header (type, serial, clock, version, dates)
//   'b' -> the text information, zero-terminated ("DT=<ns> LF=<offset>")
// Every trace read leaves its samples as text in flash2.txt and its levels in flashz.txt in
// the text folder (the process's current folder unless set).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "modules/flash/reader/TQnData.h"
#include "modules/flash/reader/TQnFlash.h"

// The handheld's time offset is no integer: the command that read it ends with this.
class TFlashConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TQn2Flash : public TQnFlash {
public:
  static constexpr int kPageSize = 1024;
  static constexpr int kDirectoryPages = 4;
  static constexpr int kEventPages = 8;
  static constexpr int kTracePages = 63;
  static constexpr std::uint32_t kMaxPoints = kTracePages * 256;  // 16128 samples fit a trace
  static constexpr int kReadyWaits = 20;  // port time-outs a page read waits for its ready byte
  static constexpr int kMaxText = 254;

  TQn2Flash();
  ~TQn2Flash() override;
  std::uint8_t ReadDirectory() override;
  std::uint8_t ReadTrace(int index, TSorData* trace) override;
  std::uint8_t ReadEventTables() override;
  std::uint8_t WriteDirectory() override;
  std::uint8_t Erase() override;
  int MaxRecords() override;
  std::uint8_t DeleteRecord(int index) override;
  std::uint8_t GetRecordInfo(int index, TFlashRecordInfo* out) override;

  std::uint8_t ReadHeader();
  // Throws TFlashConvertError when the time offset after "DT=" is no integer.
  std::uint8_t ReadTextInfo();
  // One page into out (1024 bytes); `check` compares the two 'W' bytes (directory and event
  // pages). 0 success.
  std::uint8_t ReadPage(std::uint32_t page, std::uint8_t* out, bool check);
  std::uint8_t WritePage(std::uint32_t page, const std::uint8_t* bytes);

  // Decoding of the stored layouts (exposed for the tests and the fuzzer).
  static TFlashDirEntry DecodeEntry(const std::uint8_t* bytes);
  static TFlashEventTable DecodeEventTable(const std::uint8_t* bytes);
  // The text information as ReadTextInfo takes it; throws as ReadTextInfo does.
  void TakeTextInfo(const std::string& text);
  // Turns 63 raw pages into the flash2.txt text (all-ones samples from the third of a page
  // on repeat the sample before them).
  static std::string SamplesText(const std::uint8_t* pages, int pageCount);
  // Reads `points` samples back from that text: four byte tokens each, first least
  // significant. False when the text runs short or holds a token that is no byte.
  static bool ParseSamples(const char* text, std::uint32_t points, double* out);
  // The level of a sample as stored: outside 0..-50 dB, or no number, it is -35 dB.
  static double SampleLevel(double sample, double levelOffset);

  std::uint32_t PointsRead = 0;  // of the last trace read
  double Resolution = 0;         // of the last trace read, km
  TQnData Data;
  // Our own: where flash2.txt and flashz.txt go (empty: the current folder), and whether
  // the last directory read was complete (the directory is written back only then).
  std::string TextFolder;
  bool DirectoryComplete = false;
};
