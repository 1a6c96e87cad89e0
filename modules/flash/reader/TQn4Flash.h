#pragma once
// The flash reader of device type 300: four-letter command words with byte arguments, one
// reply block per command closed by the acknowledgement byte 0x06.
//   "FLAS" a0 a1 a2 n0 n1   read n bytes from address a (both least significant first)
//   "DELR" i                delete the i-th used record, counted among the used entries
// The directory is 127 entries of 20 bytes at 0x010000; the trace of directory slot s is a
// block of 65535 bytes at 0x20000 + s x 0x10000.
#include <cstdint>

#include "modules/flash/reader/TQnFlash.h"

// The handheld's float: b0 is the exponent (unbiased), bit 7 of b1 the sign, the low 7 bits
// of b1 and b2, b3 the mantissa (b3 least significant).
float DspToFloat(const std::uint8_t bytes[4]);
// The low 24 bits of value as three bytes, least significant first.
void Put24(std::uint8_t* out, std::uint32_t value);

class TQn4Flash : public TQnFlash {
public:
  static constexpr std::uint32_t kDirectoryAddress = 0x010000;
  static constexpr int kDirectoryEntries = 127;
  static constexpr int kEntrySize = 20;
  static constexpr std::uint32_t kTraceAddress = 0x20000;
  static constexpr std::uint32_t kTraceStride = 0x10000;
  static constexpr int kTraceBlock = 0xFFFF;
  static constexpr int kSamples = 16000;
  static constexpr int kMaxEvents = 93;  // what fits the 100-event table with room to spare
  static constexpr std::uint8_t kAck = 0x06;
  // A read of the link takes at most this many bytes; the block buffer has this much room
  // beyond its payload, so that no read can pass its end.
  static constexpr int kReadPiece = 64;

  std::uint8_t ReadDirectory() override;
  std::uint8_t ReadTrace(int index, TSorData* trace) override;
  std::uint8_t WriteDirectory() override;
  int MaxRecords() override;
  // "DELR" of the index; 1 when it cannot be sent or the handheld does not answer. After a
  // deletion the later entries move down by one, as the handheld numbers them.
  std::uint8_t DeleteRecord(int index) override;
  std::uint8_t GetRecordInfo(int index, TFlashRecordInfo* out) override;

  // Reads one reply of `length` bytes and its acknowledgement into buffer, which must hold
  // length + kReadPiece bytes. 0 when the whole payload and the acknowledgement came.
  std::uint8_t ReadBlock(std::uint8_t* buffer, int length);
  // Sends "FLAS" for length bytes from address.
  bool SendRead(std::uint32_t address, int length);
  // Turns a record into the trace's blocks.
  void FillSor(TSorData* trace, const TFlashRecordInfo& info, const std::int16_t* samples);
  // Decodes one 20-byte entry of the device directory.
  static TFlashDirEntry DecodeEntry(const std::uint8_t* bytes, int slot);
  // The directory block as ReadDirectory takes it (exposed for the decoding tests and the
  // fuzzer): keeps the used entries, sets the used count.
  void TakeDirectory(const std::uint8_t* block);
  // The events of a trace block as ReadTrace takes them; the count taken (0 when the list
  // is left alone).
  int TakeEvents(const std::uint8_t* block, TSorData* trace);

  std::uint32_t Used = 0;  // used entries of the last directory read
};
