/*
 * Brings a ZD device from attachment to a usable state and gives it its control word, bank
 * switching and numbered services. Attach leads to AfterAttach, which identifies the device, reads
 * its text, identifies again with program loading allowed, reads the unit and then sets the
 * converter's scale or calibrates its offset. The steps share the error field, and several do
 * nothing once it is set. The bank count from the model settings bounds the trace capacity and
 * decides whether SelectOverlap sends anything.
 */
#include "modules/measure/zd/TZD49.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/config/TIni.h"
#include "core/system/TLogFile.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"

int TZD49::ZeroReadCounter = 0;

TZD49::TZD49() {
  TypeLow = 611;
  TypeHigh = 799;
  char name[16];
  std::snprintf(name, sizeof name, "ZD-%3d ", 0);
  ModelName = name;
  ReadStatusRecord = false;
  RingMask = 511;
  OffsetDac = 0x5800;
  ZeroLow = 0.03;
  ZeroHigh = 0.11;
  ZeroTarget = 0.13;
  Tail = 420;
  FixedDelay = 94.0;
  Granularity = 15;
  // The device holds its converter by raw pointer, so the one from the base class is freed before
  // being replaced. Tables is nulled after its delete so that no stale pointer remains.
  delete Adc;
  Adc = new TADC(600);
  Adc->BW[0] = 2000;
  Adc->BW[1] = 1000;
  Adc->BW[2] = 1000;
  Adc->BW[3] = 700;
  delete Tables;
  Tables = nullptr;
}

// Returns early when the device already reports the status of its loaded program. Otherwise it
// identifies again if the status is new or zero, and loads the program if load is not 0.
int TZD49::Identify(int load) {
  if (!Port) return 1;
  if (error) return ErrorByte();
  std::uint8_t status = 0;
  bool asked = false;
  if (Record.DevType != 0) {
    if (!ReadStatus(&status)) {
      error = measure_error::kNoReply;
      return 1;
    }
    asked = true;
    if (error == 0 && status == Record.ProgramStatus) return 0;
  }
  if (!asked || status != Record.Status || status == 0) {
    error = 0;
    Port->Reset();
    if (IdentifyDevice() && (Record.DevType < TypeLow || Record.DevType > TypeHigh))
      error = measure_error::kDeviceType;
    if (error) return ErrorByte();
  }
  if (Record.DspFile[0] != 0 && load != 0) {
    BootProgram(Record.DspFile, Record.FileType, Record.StartAddress);
    return ErrorByte();
  }
  // Without a program load the end address comes from two bytes, 0x12 and 0x34 giving 0x1234;
  // ApplyParameters places the trace memory behind it.
  Record.EndAddress = static_cast<std::uint16_t>(Record.Firmware1 * 256 + Record.Firmware2);
  if (Record.FileType[0] == 0) Record.ProgramStatus = Record.Status;
  return ErrorByte();
}

int TZD49::Attach(TXKMDevInfo* info, TPort* port) {
  TDeviceDSP::Attach(info, port);
  return AfterAttach();
}

int TZD49::AfterAttach() {
  if (!error) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%03d", Record.SerialNumber);
    SerialTxt = serial;
  }
  Identify(0);
  char text[512];
  int length = ReadDeviceText(text, sizeof text);
  Identify(1);
  ReadUnit();
  // Text from the device takes precedence over the unit's own module text.
  if (length > 0 && text[0] != 0)
    ParseDeviceText(text);
  else if (UnitObj && UnitObj->ModuleText.Length() > 0)
    ParseDeviceText(UnitObj->ModuleText.c_str());
  if (TS == 1) {
    if (Opt.twoK) {
      SelectChannel(3);
      std::uint8_t status = 0;
      ReadStatus(&status);
      if (status != 0x69) error = 0;
    }
    Granularity = 63;
    Adc->FullScale = 1023;
  } else {
    CalibrateOffset(ZeroTarget);
  }
  return ErrorByte();
}

void TZD49::DelayFromText(TIni& ini) { Dly = ini.ReadInteger("", "Dly", static_cast<std::int32_t>(Dly)); }

bool TZD49::LoadModelSettings(const char* path) {
  ModelPath = path ? path : "";
  TIni ini(ModelPath.c_str());
  if (ini.Load()) return false;
  int banks = ini.ReadInteger("Model", "NumOvl", NumOvl);
  // The section table has five entries, so a count outside 1 to 5 is logged and the present one
  // kept.
  if (banks >= 1 && banks <= TZdSectionTable::kSections) {
    NumOvl = banks;
  } else if (g_Log) {
    char n[16];
    std::snprintf(n, sizeof n, "%d", banks);
    g_Log->Error('M', "model settings: memory bank count refused: ", n);
  }
  AdrPrm = static_cast<std::int16_t>(ini.ReadInteger("Model", "AdrPrm", AdrPrm));
  // A missing lsT, CmdOver or Vf falls back to a fixed value, whereas NumOvl and AdrPrm keep their
  // present ones. GapPoints scales the gaps between sections by lsT.
  lsT = static_cast<std::int16_t>(ini.ReadInteger("Model", "lsT", 6));
  CmdOver = static_cast<std::int16_t>(ini.ReadInteger("Model", "CmdOver", 0));
  Vf = static_cast<std::int16_t>(ini.ReadInteger("Model", "Vf", 0));
  return true;
}

// A return of 0 usually means not taken or failed, but codes 11 and 12 return their result itself,
// which can also be 0.
int TZD49::OwnService(unsigned char code, int* value, void* record) {
  switch (code) {
    case 11:
      return static_cast<int>(Opt.crcMode) - 1;
    case 17: {
      // Without a path there is nothing to load: the call is not taken.
      TString* const* path = static_cast<TString* const*>(record);
      if (!path || !*path) return 0;
      LoadModelSettings((*path)->c_str());
      return 1;
    }
    case 12: {
      int t = Temperature10();
      if (value) *value = t;
      return t;
    }
    case 14: {
      const int mode = record ? *static_cast<const int*>(record) : 0;
      double p = 0;
      if (!ReadPower(&p, mode)) return 0;
      // Thousandths, so -3.25 becomes -3250; the clamp keeps the cast within int.
      if (value) *value = static_cast<int>(std::clamp(p * 1000, -2e9, 2e9));
      return 1;
    }
    case 16:
      return SetLiveMode(value ? *value : 2);
    case 6:
      if (value) *value = OffsetDac;
      return 1;
    case 7:
      if (value) {
        OffsetDac = *value;
        WriteDac(*value, 1);
      }
      return 1;
    case 10:
      if (value) WriteDac(*value, 0);
      return 1;
    case 19:
      if (value) WriteDac(*value, 2);
      return 1;
    default:
      return 0;
  }
}

void TZD49::SelectWavelength() {
  if (error || !UnitObj) return;
  const TUnitOTDR& u = *UnitObj;
  int H = u.LowPower ? 1 : 0;
  // A pulse no longer than Tfrc sets H just as LowPower does.
  if (u.Tfrc > 0.1 && u.Tfrc >= BaseInterval() * PulseCode) H = 1;
  int G1 = u.GainSwitch & 1;
  if (u.swG_5dB < 0) G1 ^= 1;
  const int m = u.CurModule;
  int K = m == 0 ? 2 * H : 8 + 2 * (1 - H);
  if (u.Kind() == 7) K = m == 0 ? 2 * (1 - H) + 8 * H : 10;
  if (m == 2) K = 1 + 2 * (1 - H);
  if (m == 3) K = 9 + 2 * (1 - H);
  // K leaves bit 2 clear in each case above, so 4 * G1 cannot carry. FilterCode has to stay within
  // 0 to 3 or it would run into the 64 flag. Filter 2, G1 1 and K 2 with neither flag give 0x0A26.
  int word = 0x0A00 + (PulseCode == 0 ? 128 : 0) + (u.ModuleFlag == 0 ? 64 : 0) + 16 * Adc->FilterCode + 4 * G1 + K;
  WriteControlWord(static_cast<std::uint16_t>(word));
  if (u.swG2 != 0) {
    int G2 = (u.GainSwitch >> 1) & 1;
    if (u.swG2 < 0) G2 ^= 1;
    WriteDac(G2 ? 0xFFFF : 0, 0);
  }
}

// LastOverlap saves sending a code that is already selected; the read code sets it to -1 to force
// the command out.
void TZD49::SelectOverlap(std::uint8_t value, std::uint8_t code) {
  if (error || NumOvl < 3 || LastOverlap == code) return;
  std::uint8_t b[3] = {0x12, code, value};
  SendBytes(b, 3);
  LastOverlap = code;
}

int TZD49::Command92() {
  std::uint8_t command = 0x92;
  if (!SendBytes(&command, 1)) return 0;
  std::uint8_t reply = 0;
  return Port->ReadByte(&reply);
}

int TZD49::SectionLength(int section) const {
  // The limit is the table's size, not its Count, so an index beyond Count still returns the
  // length stored there.
  if (section < 0 || section >= TZdSectionTable::kSections) return 0;
  return Table.Sections[section].Length;
}
