#include "modules/flash/reader/TQnFlash.h"

#include "instrument/TUnitOTDR.h"
#include "instrument/otdr/TOTDR.h"

// The instrument object is only read here (two of its fields), so this library needs none
// of the instrument object's code and stays free of the toolkit.

TQnFlash::TQnFlash() = default;
TQnFlash::~TQnFlash() = default;

std::uint8_t TQnFlash::Init(TPort* port, TXKMDevInfo* devInfo, TOTDR* device) {
  Port = port;
  DevInfo = devInfo;
  Device = device;
  DSP.Port = port;
  return port && devInfo ? 0 : 1;
}

std::uint8_t TQnFlash::ReadDirectory() { return 1; }
std::uint8_t TQnFlash::ReadTrace(int, TSorData*) { return 1; }
std::uint8_t TQnFlash::ReadEventTables() { return 1; }
std::uint8_t TQnFlash::WriteDirectory() { return 1; }
std::uint8_t TQnFlash::Erase() { return 1; }
int TQnFlash::MaxRecords() { return 0; }
std::uint8_t TQnFlash::DeleteRecord(int) { return 1; }
std::uint8_t TQnFlash::GetRecordInfo(int, TFlashRecordInfo*) { return 1; }

TString TQnFlash::ModelText() const {
  if (Device && Device->DeviceName) return *Device->DeviceName;
  return TString();
}

TUnitOTDR* TQnFlash::Unit() const {
  if (!Device) return nullptr;
  return Device->OwnUnit ? Device->OwnUnit : Device->ModuleUnit;
}
