#pragma once
// The reader of a QN handheld's flash memory: the traces the handheld keeps, listed from its
// directory, read into SOR traces and deleted. Two memory layouts exist, told apart by the
// device type of the device record: 300 (TQn4Flash) and 100 (TQn2Flash). This base holds
// what both share: the record of the trace last described, the directory, the event tables
// and the virtual operations, in their fixed order.
//
// A reader borrows the port, the device record and the instrument object; it frees none of
// them. Every operation that answers with a flag returns 0 for success and 1 for failure;
// nothing is retried and nothing is shown to the user here.
#include <cstdint>

#include "core/text/TString.h"
#include "modules/flash/reader/TDSP.h"

class TOTDR;
class TPort;
class TSorData;
class TUnitOTDR;
class TXKMDevInfo;

// What the dialog shows of one record and the trace conversion uses. Fields a record does
// not set keep the value of the record described before.
struct TFlashRecordInfo {
  std::int32_t Number = 0;      // shown to the user and used in file names
  char Letter = 0;              // 'A'..'G', 'N' unnamed, 0 when the layout has none
  std::uint8_t Day = 0;
  std::uint8_t Month = 0;
  std::int32_t Year = 0;
  std::uint8_t Hour = 0;
  std::uint8_t Minute = 0;
  double RefractiveIndex = 1.4;
  std::int32_t Range = 130000;  // km
  double SamplingInterval = 0;  // ns, round trip
  double Resolution = 8.1;      // metres between two samples
  std::int32_t Points = 0;
  std::int32_t Wavelength = 0;  // nm
  std::uint32_t ModuleIndex = 0;
  std::int32_t PulseWidth = 80;     // ns
  std::int32_t AveragingCount = 1;  // averages / 4096
};

// One directory position as the handheld stores it (fields of both layouts).
struct TFlashDirEntry {
  std::uint8_t Status = 0;
  std::int32_t Slot = 0;         // type 300: position in the device directory
  std::uint32_t StartPage = 0;   // type 100
  std::uint8_t Day = 0, Month = 0, Year = 0, Hour = 0, Minute = 0;
  std::int32_t Number = 0;
  std::uint8_t LetterIndex = 0;  // type 300
  std::uint8_t Pulse = 0;        // type 300: pulse index; type 100: pulse code
  std::uint32_t Count = 0;       // type 300: averaging count; type 100: averaging factor
  std::uint32_t Points = 0;
  std::uint32_t WavelengthSelector = 0;  // type 300
  std::uint32_t RangeIndex = 0;          // type 300
  std::uint8_t IndexBytes[3] = {};       // type 100: refractive index x 100000, big-endian
  std::uint8_t IndexDigits[5] = {};      // type 300: digits of 1.ddddd as characters
  std::uint8_t IntervalBytes[4] = {};    // type 300: sampling interval, device float
};

struct TFlashEvent {
  std::uint8_t Type = 0;
  std::int32_t Position = 0;  // points
  double Value1 = 0;          // type 300 only; kept, not used
  double Value2 = 0;
};

struct TFlashEventTable {
  std::int32_t Number = 0;
  std::uint16_t Count = 0;
  TFlashEvent Events[100];
};

class TQnFlash {
public:
  static constexpr int kDirectorySize = 128;

  TQnFlash();
  // Virtual table, in this order.
  virtual ~TQnFlash();
  // Keeps the three pointers (whatever they are) and hands the port to the DSP sender;
  // 0 when a port and a device record are both given.
  virtual std::uint8_t Init(TPort* port, TXKMDevInfo* devInfo, TOTDR* device);
  virtual std::uint8_t ReadDirectory();
  virtual std::uint8_t ReadTrace(int index, TSorData* trace);
  virtual std::uint8_t ReadEventTables();
  virtual std::uint8_t WriteDirectory();
  virtual std::uint8_t Erase();
  virtual int MaxRecords();
  virtual std::uint8_t DeleteRecord(int index);
  virtual std::uint8_t GetRecordInfo(int index, TFlashRecordInfo* out);

  // What the readers take of the instrument object: the model text the measurement module
  // gave (empty without one) and the optical-unit description (null without one).
  TString ModelText() const;
  TUnitOTDR* Unit() const;

  TOTDR* Device = nullptr;         // borrowed
  TPort* Port = nullptr;           // borrowed
  TXKMDevInfo* DevInfo = nullptr;  // borrowed
  TDSP DSP;
  TFlashRecordInfo Info;
  TFlashDirEntry Directory[kDirectorySize];
  TFlashEventTable EventTables[kDirectorySize];
};
