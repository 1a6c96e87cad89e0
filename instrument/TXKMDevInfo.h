#pragma once
// The device record: 552 bytes passed by pointer between the program and the modules
// and copied whole by a measurement module, so its layout is fixed byte for byte
// (little-endian, fixed-width fields, the date a 32-bit count of seconds whatever the
// width of time_t). The identification exchange fills bytes 0-21, the program the file
// names, a measurement module the rest in its own copy.
#include <bit>
#include <cstddef>
#include <cstdint>

class TXKMDevInfo {
public:
  // Device type, serial, program file path and status 0, start address 256. Every other
  // byte starts at 0 too, so a path nobody filled reads as empty, not as stray bytes.
  TXKMDevInfo() = default;

  std::uint8_t LinkReply = 0;        // 0: the answer to command 0x80
  std::uint8_t Status = 0;           // 1: the answer to command 0x08 (protocol variant)
  std::uint16_t DevType = 0;         // 2: model number, the Model.ini section name
  std::uint16_t SerialNumber = 0;    // 4
  std::uint8_t Unused6[2] = {};      // 6
  double Clock = 0.0;                // 8: instrument clock value
  std::int32_t Date = 0;             // 16: instrument date, seconds since 1970
  std::uint8_t Firmware1 = 0;        // 20
  std::uint8_t Firmware2 = 0;        // 21
  char MeasFile[260] = {};           // 22: measurement parameter file (FMEAS), zero-terminated
  char DspFile[260] = {};            // 282: instrument program file (FDSP); empty: none to load
  char FileType[4] = {};             // 542: program file type (FTYP), at most 3 characters
  std::uint16_t StartAddress = 256;  // 546: where the instrument program is loaded
  std::uint16_t EndAddress = 0;      // 548: address after the last word loaded
  std::uint8_t ProgramStatus = 0;    // 550: status reported by the running instrument program
  std::uint8_t Unused551 = 0;        // 551
};

static_assert(std::endian::native == std::endian::little, "the device record is little-endian");
static_assert(sizeof(double) == 8);
static_assert(offsetof(TXKMDevInfo, LinkReply) == 0);
static_assert(offsetof(TXKMDevInfo, Status) == 1);
static_assert(offsetof(TXKMDevInfo, DevType) == 2);
static_assert(offsetof(TXKMDevInfo, SerialNumber) == 4);
static_assert(offsetof(TXKMDevInfo, Unused6) == 6);
static_assert(offsetof(TXKMDevInfo, Clock) == 8);
static_assert(offsetof(TXKMDevInfo, Date) == 16);
static_assert(offsetof(TXKMDevInfo, Firmware1) == 20);
static_assert(offsetof(TXKMDevInfo, Firmware2) == 21);
static_assert(offsetof(TXKMDevInfo, MeasFile) == 22);
static_assert(offsetof(TXKMDevInfo, DspFile) == 282);
static_assert(offsetof(TXKMDevInfo, FileType) == 542);
static_assert(offsetof(TXKMDevInfo, StartAddress) == 546);
static_assert(offsetof(TXKMDevInfo, EndAddress) == 548);
static_assert(offsetof(TXKMDevInfo, ProgramStatus) == 550);
static_assert(offsetof(TXKMDevInfo, Unused551) == 551);
static_assert(sizeof(TXKMDevInfo) == 552);
static_assert(alignof(TXKMDevInfo) == 8);
