#pragma once
// A QN handheld with traces in its flash memory, in either memory layout, behind the
// identification exchange (it identifies itself as device type 300 or 100).
//
// Device type 300 (command words, one reply per command):
//   "FLAS" a0 a1 a2 n0 n1  -> n bytes from address a, then the acknowledgement 0x06; the reply
//                             goes in chunks of ChunkSize bytes (0: one burst), the
//                             acknowledgement with the last chunk or in a burst of its own
//   "DELR" i               -> deletes the i-th used entry, counting the used entries afresh at
//                             each command, and answers 0x06 (0x15 when there is no such entry)
//   Memory: the directory at 0x010000 (127 entries of 20 bytes), the trace of slot s at
//   0x20000 + s x 0x10000 (65535 bytes). Memory nobody wrote reads as 0xFF.
// Device type 100 (pages of 1024 bytes; every byte of a page command is echoed):
//   'W' hi lo 0xFF  -> echoes of 'W', hi, lo; then the ready byte 'W' and the page
//   'V' hi lo b*1024 -> echoes of every byte; the page is stored after its last byte
//   'P'             -> the identification reply (the header: type, serial, clock, dates)
//   'b'             -> TextInfo and a zero byte
// Choices where a handheld is not described: the 0xFF that asks for a page is answered by
// the ready byte instead of an echo; 'P' and 'b' are not echoed; bytes outside a command are
// ignored; the letter and year of a type-300 entry share byte 1 as letter << 4 | year.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/IdentDevice.h"

struct TFibreDescription;

class THandheldFlash : public TIdentDevice {
public:
  // Faults of the next replies.
  enum Fault {
    kNoFault,
    kSilent,      // no reply at all (type 300: to FLAS and DELR; type 100: nothing after 'W'/'b')
    kShortBlock,  // type 300: the reply stops 10 bytes before its end, no acknowledgement
    kWrongAck,    // type 300: 0x15 instead of 0x06
    kNoAck,       // type 300: the payload without its acknowledgement
    kExtraBytes,  // type 300: 100 bytes of noise after the acknowledgement
    kNoReady,     // type 100: a page read never gets its ready byte
  };

  explicit THandheldFlash(int deviceType);

  std::vector<TSimBurst> OnByte(std::uint8_t byte) override;

  // One stored trace of either layout.
  struct Record {
    int number = 1;
    int letterIndex = 0;       // type 300
    bool named = true;         // type 300: 'U'; false 'w'
    int day = 17, month = 12, year = 12, hour = 9, minute = 30;
    int pulseIndex = 2;        // type 300: 100 ns
    int pulseCode = 11;        // type 100: 100 ns
    int averaging = 2;         // type 300: count; type 100: factor
    int wavelengthSelector = 0;  // type 300
    int rangeIndex = 1;        // type 300
    const char* indexDigits = "46800";  // type 300
    std::uint32_t index100000 = 146800;  // type 100
    float samplingInterval = 10.0f;      // type 300, ns
    std::uint32_t points = 16000;        // type 100
    std::vector<std::pair<int, int>> events;  // type, position in points
  };
  // Stores a trace in directory slot (type 300) or directory position (type 100; its pages
  // from 12 + 63 x position) with levels from the fibre model.
  void AddRecord(int slot, const Record& record, const TFibreDescription& fibre);
  // The same with levels given (type 300: data-point values; type 100: dB).
  void AddRecordValues(int slot, const Record& record, const std::vector<double>& levels);

  // Bytes of memory (type 300) or of a page (type 100), as the handheld holds them.
  std::uint8_t Peek(std::uint32_t address) const;
  void Poke(std::uint32_t address, std::uint8_t value);
  std::vector<std::uint8_t> Page(std::uint32_t page) const;
  void SetPage(std::uint32_t page, const std::vector<std::uint8_t>& bytes);
  // Used (type 300: 'U'/'w'; type 100: status 1) directory positions, in order.
  std::vector<int> UsedSlots() const;

  // The handheld's float for a value (the inverse of the reader's decoding).
  static void FloatToDsp(float value, std::uint8_t out[4]);

  int DeviceType;
  int ChunkSize = 0;
  int ChunkDelayMs = 1;
  bool AckAlone = false;
  std::string TextInfo = "QN-3 DT=-422";
  Fault NextFault = kNoFault;
  int FaultCount = 0;     // replies the fault still applies to (-1: all)
  int BadEchoAfter = -1;  // type 100: the echo this many echoes from now comes back wrong
  int Deletions = 0;      // type 300: DELR commands that deleted
  int PagesWritten = 0;   // type 100

private:
  std::vector<TSimBurst> Reply300(std::uint32_t address, int length);
  std::vector<TSimBurst> Delete300(int index);
  std::vector<TSimBurst> Echo(std::uint8_t byte);
  bool TakeFault(Fault kind);

  std::map<std::uint32_t, std::vector<std::uint8_t>> memory;  // 64 KB banks, 0xFF where unset
  std::string word;
  std::vector<std::uint8_t> args;
  int state = 0;
  std::uint32_t page = 0;
  std::vector<std::uint8_t> incoming;
};
