/*
 * Attaches a ZD instrument, takes its settings from device text and drives it with short byte
 * commands. Attach and AfterAttach both end in FinishAttach, which checks the status record, calls
 * Identify and builds the unit from its code. The command methods share the port and the error
 * byte: SendBytes sends nothing once an error is set, and a missing reply in WriteDac or
 * SelectWavelength sets one. SetDefaults runs in the constructor, so that later device text
 * replaces single values.
 */
#include "modules/measure/zd/TZD41.h"

#include <cstdio>
#include <cstring>

#include "core/config/TIni.h"
#include "core/system/TLogFile.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"
#include "modules/measure/common/TLinCode.h"
#include "modules/measure/zd/TUnitOTDR54.h"

namespace {
// The section records of the parameter block limit how many memory banks a device can use.
constexpr int kMaxBanks = 5;

TString SerialNumberText(std::uint16_t serial) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%03d", serial);
  return TString(buffer);
}
}  // namespace

TZD41::TZD41() { SetDefaults(); }

TZD41::~TZD41() {
  delete Tables;
  delete Adc;
  delete UnitObj;
  delete Kept;
  delete Extra1;
  delete Extra2;
  delete Passes;
}

// Can be called again on a live object: Adc and Tables are deleted before being replaced, so
// pointers to the old ones must not be kept. The unit and the accumulators are left alone.
void TZD41::SetDefaults() {
  TypeLow = 500;
  TypeHigh = 599;
  Supplier = "XKM";
  ModelName = "ZD-5-2 ";
  SerialTxt = "?";
  Version = "v1.1";
  ReadStatusRecord = true;
  TS = 0;
  NextAssemblyFlag = 0;
  ZeroState = 1;
  FirstWord = 1024;
  EA = 0;
  RingStart = 0;
  NumOvl = 2;
  Capacity = 15360;
  RingSize = 0x3F00;
  RingMask = 255;
  ZeroLow = 0.03;
  ZeroHigh = 0.11;
  ZeroTarget = 0.05;
  ZeroLevel[0] = ZeroLevel[1] = 0.05;
  StartOffs = Gap = Tail = 0;
  FixedDelay = 140.0;
  Granularity = 64;
  TargetChunks = 64;
  delete Adc;
  Adc = new TADC(500);
  delete Tables;
  Tables = new TArrayParameters(500, "");
  Averaged = 2;
  StepState = 1;
}

// ---- attach ----

int TZD41::Attach(TXKMDevInfo* info, TPort* port) {
  TDeviceDSP::Attach(info, port);
  if (error) return ErrorByte();
  return FinishAttach();
}

int TZD41::AfterAttach() {
  Identify(0);
  return FinishAttach();
}

// The check compares the high byte of the word read with the last byte of the status record. A
// mismatch sets no error: it only leaves the serial number text as it was, and Identify still
// runs.
int TZD41::FinishAttach() {
  bool passes = true;
  if (ReadStatusRecord && !error) {
    std::uint32_t word = 0;
    ReadWordAt('P', 426, &word);
    std::uint8_t command = 0xB0;
    passes = SendBytes(&command, 1) && Port->Read(StatusRecord, 8) > 0 &&
             static_cast<std::uint8_t>(word >> 8) == StatusRecord[7];
  }
  if (passes && !error) SerialTxt = SerialNumberText(Record.SerialNumber);
  if (Identify(1) != 0) return ErrorByte();
  CreateUnitFromCode(UnitCode ? UnitCode : 128);
  return ErrorByte();
}

// The lowest bit picks one or two modules, code / 64 the row. Code 128, which FinishAttach uses
// for a zero code, gives b = 1 and the 1310/1550 unit; 193 gives b = 0 and SM-1.31. A code that
// fits no row, such as 256, leaves UnitObj null, so users must test it.
void TZD41::CreateUnitFromCode(std::uint16_t code) {
  delete UnitObj;
  UnitObj = nullptr;
  int b = 3 - code / 64;
  if (code % 2 == 1) {
    static const char* const names[4] = {"SM-1.31", "MM-1.31", "MM-0.85", "SM-1.55"};
    static const int waves[4] = {1310, 1310, 850, 1550};
    if (b >= 0 && b < 4) UnitObj = new TUnitOTDR(names[b], waves[b]);
  } else if (b == 1) {
    UnitObj = new TUnitOTDR("SMD/1.31/1.55", 1310, 1550);
  } else if (b == 2) {
    UnitObj = new TUnitOTDR("MMD/0.85/1.31", 850, 1310);
  }
}

void TZD41::ReadUnit() {
  delete UnitObj;
  // The default unit is put in place first, so UnitObj is not null even when the read below fails.
  UnitObj = new TUnitOTDR("SMD/1.31/1.55", 1310, 1550);
  if (error) return;
  WriteControlWord(0x0A00);
  TUnitOTDR54 read;
  if (read.ReadFromMemory(Port, AccessForm == 2 ? 2 : 1) < 1) {
    if (g_Log) g_Log->Error('M', "optical unit memory not read", "");
    error = measure_error::kUnitMemory;
    return;
  }
  UnitObj->Assign(read);
}

void TZD41::ParseDeviceText(const char* text) {
  TIni ini("");
  ini.ParseText(text);
  ModelName = ini.ReadString("", "MFID", ModelName.c_str());
  Supplier = ini.ReadString("", "SN", Supplier.c_str());
  SR = ini.ReadString("", "SR", SR.c_str());
  ZeroTarget = ini.ReadDouble("", "Z", ZeroTarget);
  if (Adc)
    for (int i = 0; i < 4; ++i) {
      char key[4] = {'B', 'W', char('0' + i), 0};
      Adc->BW[i] = static_cast<std::int16_t>(ini.ReadInteger("", key, Adc->BW[i]));
    }
  DelayFromText(ini);
  // TS and EA fall back to 0 when their key is absent, unlike the keys above, which keep the
  // current value.
  TS = ini.ReadInteger("", "TS", 0);
  int banks = ini.ReadInteger("", "OVL", NumOvl);
  // Every bank needs a section record of the parameter block: more than five cannot be
  // planned, fewer than one cannot hold a trace.
  if (banks >= 1 && banks <= kMaxBanks) {
    NumOvl = banks;
  } else if (g_Log) {
    char n[16];
    std::snprintf(n, sizeof n, "%d", banks);
    g_Log->Error('M', "device text: memory bank count refused: ", n);
  }
  EA = ini.ReadInteger("", "EA", 0);
}

void TZD41::DelayFromText(TIni&) {}

// ---- control ----

bool TZD41::SendBytes(const std::uint8_t* bytes, int n) {
  if (error || !Port) return false;
  return Port->Write(bytes, n) > 0;
}

void TZD41::WriteControlWord(std::uint16_t word) {
  std::uint8_t b[3] = {0x85, std::uint8_t(word >> 8), std::uint8_t(word & 0xFF)};
  SendBytes(b, 3);
}

// Mode 2 answers the value itself, not a status. For other modes the low four bits are dropped
// before sending: 0x1230 goes out as 0x01, 0x23, and one reply byte must follow.
int TZD41::WriteDac(int value, int mode) {
  if (mode == 2) {
    WriteControlWord(static_cast<std::uint16_t>(value + 0x0800));
    return value;
  }
  if (AccessForm == 1 || AccessForm == 2) return 1;
  if (error) return 0;
  int v = value >> 4;
  std::uint8_t b[4] = {0xA3, std::uint8_t(mode), std::uint8_t((v >> 8) & 0xFF), std::uint8_t(v & 0xFF)};
  SendBytes(b, 4);
  std::uint8_t reply = 0;
  if (Port->ReadByte(&reply) == 0) {
    error = measure_error::kConverter;
    return 0;
  }
  return 1;
}

void TZD41::SetZeroLevel(double fraction) {
  // Without a calibrated slope there is no step size to move by: the offset stays.
  if (DacSlope == 0) return;
  // A level of 0.07, a wanted 0.05 and a slope of 0.001 move the value about 20 from OffsetDac,
  // which is itself not updated here.
  WriteDac(static_cast<int>((ZeroLevel[0] - fraction) / DacSlope + OffsetDac), 1);
}

void TZD41::SelectChannel(std::uint8_t mode) {
  std::uint8_t b[2] = {0x0C, mode};
  SendBytes(b, 2);
}

// Works in two exchanges. The first reply goes back with the bits of 0xCC set; the second has
// those bits cleared and one set again, 0x04 for module 0 or 0x08 for module 1. The remaining bits
// are returned as they were read.
void TZD41::SelectWavelength() {
  if (error || !UnitObj || UnitObj->TL != 2) return;
  std::uint8_t command = 0x38;
  SendBytes(&command, 1);
  std::uint8_t r1 = 0, r2 = 0;
  if (Port->ReadByte(&r1) == 0) {
    error = measure_error::kWavelength;
    return;
  }
  std::uint8_t out = r1 | 0xCC;
  SendBytes(&out, 1);
  if (Port->ReadByte(&r2) == 0) {
    error = measure_error::kWavelength;
    return;
  }
  out = static_cast<std::uint8_t>((r2 & 0x33) | ((4 << UnitObj->CurModule) & 0xFF));
  SendBytes(&out, 1);
}

int TZD41::OwnService(unsigned char code, int* value, void*) {
  if (code == 4) {
    if (value) *value = StatusRecord[7];
    return 1;
  }
  return 0;
}

// ---- the step protocol ----

bool TZD41::WaitStep() { return WaitChunk(*Params) != 0; }

void TZD41::ReadData(TSorData&, TRangeView& view) { FillRangeView(view); }

void TZD41::StartPulses() { StartPulses(Params->dL, Params->Serial, Params->Takt, Params->Sum); }
