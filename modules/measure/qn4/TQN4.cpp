// The QN-4 command set: attach, the instrument's self-description, the exchanges of a
// measurement and the step protocol that strings them together.
#include "modules/measure/qn4/TQN4.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/config/TIni.h"
#include "core/sor/TSorData.h"
#include "instrument/TParametersMF.h"
#include "instrument/TPort.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"

namespace {

// A number written after a key in the INFO text, read as "%d" / "%lf" read it (leading
// blanks skipped, a sign allowed) but always in the C form. False when no number follows.
const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  return p;
}

bool ScanInt(const char* p, int& out) {
  p = SkipBlanks(p);
  if (*p == '+') ++p;
  const char* end = p + std::strlen(p);
  long long v = 0;
  auto r = std::from_chars(p, end, v);
  // A number beyond the int range is no number here (a "%d" scan of it is undefined).
  if (r.ec != std::errc() || v > 2147483647LL || v < -2147483648LL) return false;
  out = static_cast<int>(v);
  return true;
}

bool ScanDouble(const char* p, double& out) {
  p = SkipBlanks(p);
  if (*p == '+') ++p;
  const char* end = p + std::strlen(p);
  double v = 0;
  auto r = std::from_chars(p, end, v);
  if (r.ec != std::errc()) return false;
  out = v;
  return true;
}

// The value after the first occurrence of key anywhere in the text.
bool FindInt(const char* text, const char* key, int& out) {
  const char* p = std::strstr(text, key);
  return p && ScanInt(p + std::strlen(key), out);
}

bool FindDouble(const char* text, const char* key, double& out) {
  const char* p = std::strstr(text, key);
  return p && ScanDouble(p + std::strlen(key), out);
}

// Truncation into a 32-bit integer without undefined conversions: NaN gives 0, values
// beyond the range stop at its ends.
std::int32_t Trunc32(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(x);
}

void PutWord(std::uint8_t* at, int value) {
  at[0] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

TQN4::TQN4() : OwnUnit(new TUnitOTDR("SMD/1.31/1.55", 1310, 1550)), OwnTrace(new TSorData) {
  TypeLow = 700;
  TypeHigh = 750;
  StepState = 0;
}

TQN4::~TQN4() {
  delete OwnTrace;
  delete OwnUnit;
}

// ---- single exchanges ----

void TQN4::SendText(const char* text) {
  if (Failed() || !QnPort || !text) return;
  for (const char* c = text; *c; ++c) QnPort->WriteByte(static_cast<std::uint8_t>(*c));
}

int TQN4::CheckAck(const std::uint8_t* byte) {
  if (Failed() || !QnPort) return 0;
  std::uint8_t b = 0;
  if (byte) {
    b = *byte;
  } else if (!QnPort->ReadByte(&b)) {
    error = measure_error::kNoReply;
    return 0;
  }
  if (b != kAck) {
    error = measure_error::kBlockRead;
    return 0;
  }
  return 1;
}

int TQN4::OpenPort() {
  if (Failed() || !QnPort) return 0;
  return QnPort->Reset() != 0 ? 1 : 0;  // a transport without a reset (-1) counts as done
}

int TQN4::ReadWordBE(std::uint16_t* out, const std::uint8_t* bytes) {
  std::uint8_t b[2] = {0, 0};
  if (bytes) {
    b[0] = bytes[0];
    b[1] = bytes[1];
  } else if (!QnPort || QnPort->Read(b, 2) <= 0) {
    return 0;
  }
  if (out) *out = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
  return 1;
}

float TQN4::ReadFloat(const std::uint8_t* bytes) {
  // Built from the bytes' values, so the host's own byte order does not matter.
  std::uint32_t bits = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
                       (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
  return std::bit_cast<float>(bits);
}

int TQN4::QueryInfo(char* text) {
  if (Failed() || !QnPort || !text) return 0;
  SendText("INFO");
  std::uint8_t reply[kInfoSize] = {};
  int n = QnPort->Read(reply, -kInfoSize);
  if (n <= 0) {
    std::strcpy(text, "LastError info");
    error = measure_error::kNoReply;
    return 0;
  }
  if (n > kInfoSize) n = kInfoSize;
  int length = 0;
  while (length < n && length < kInfoSize - 1 && reply[length] != 0) ++length;
  std::memcpy(text, reply, static_cast<std::size_t>(length));
  text[length] = 0;
  return n;
}

void TQN4::ParseInfo(const char* text) {
  if (!text) text = "";
  TIni ini("");
  ini.ParseText(text);
  OwnUnit->Read(ini);
  if (std::strlen(text) <= 4) return;

  TIniSection* head = ini.FindSection("");
  auto key = [&](const char* name, const char* def) -> TString {
    const TIniKey* k = head ? head->FindKey(name) : nullptr;
    return k ? k->GetValue(def) : TString(def);
  };
  OwnUnit->ID = key("OMID", "");
  OwnUnit->UpdateModuleCodes();

  // Nominal wavelengths are the numbers after the first '/' of the unit ID.
  int nominal[2] = {0, 0};
  int nominalCount = 0;
  if (const char* slash = std::strchr(OwnUnit->ID.c_str(), '/')) {
    if (ScanInt(slash + 1, nominal[0])) {
      nominalCount = 1;
      if (const char* second = std::strchr(slash + 1, '/'); second && ScanInt(second + 1, nominal[1])) {
        // Only a number right after the first one counts, as "/%d/%d" reads it.
        const char* p = SkipBlanks(slash + 1);
        if (*p == '+' || *p == '-') ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (p == second) nominalCount = 2;
      }
    }
  }

  for (int m = 0; m < 2; ++m) {
    // A target of a module the unit does not have is left alone.
    if (m >= OwnUnit->TL) break;
    TUnitModule& module = OwnUnit->Modules[m];
    char name[8];
    int v = 0;
    double x = 0;
    std::snprintf(name, sizeof name, "AWL%d=", m);
    if (FindInt(text, name, v)) {
      OwnUnit->SetActualWavelength(v, static_cast<std::int16_t>(m));
      if (nominalCount > m) module.NW = static_cast<std::uint16_t>(nominal[m]);
    }
    std::snprintf(name, sizeof name, "DT%d=", m);
    if (FindDouble(text, name, x)) module.dT_mx10 = x;
    std::snprintf(name, sizeof name, "TPM%d=", m);
    if (FindInt(text, name, v)) module.Tmax = static_cast<std::uint16_t>(v);
    std::snprintf(name, sizeof name, "LMM%d=", m);
    if (FindInt(text, name, v)) module.Lmax = static_cast<std::uint16_t>(v);
  }

  MFIDText = key("MFID", "");
  OTDRText = key("OTDR", "");
  OwnUnit->OMSN = OTDRText;
  OTDRText = "";
  // The clock divides the range in every SETP: only a usable value replaces it.
  const TIniKey* takt = head ? head->FindKey("TAKT") : nullptr;
  double clock = takt ? takt->GetDouble(12.5) : 12.5;
  if (std::isfinite(clock) && clock > 0) Clock = clock;
}

void TQN4::DiscardStaleInput() {
  if (Failed() || !QnPort) return;
  // The run goes on reporting until it is told to stop: CALC stops it, and its answer
  // goes with the reports already sent. The drop ends with the first read that finds
  // nothing (one time-out, once per pass that follows a stopped run), or after
  // kDrainLimit bytes of an instrument that does not stop talking.
  SendText("CALC");
  std::uint8_t buffer[256];
  for (int dropped = 0; dropped < kDrainLimit;) {
    int n = QnPort->Read(buffer, -static_cast<int>(sizeof buffer));
    if (n <= 0) break;
    dropped += n;
  }
  RunReporting = false;
}

void TQN4::SetParameters() {
  if (Failed() || !QnPort) return;
  SendSetParameters();
  std::uint8_t reply[5] = {};
  if (QnPort->Read(reply, 5) <= 0) {
    error = measure_error::kNoReply;
    return;
  }
  std::uint16_t points = 0;
  ReadWordBE(&points, reply);
  TakeSetup(points, reply[2], reply[3]);
  if (!CheckAck(&reply[4])) return;
  // A divider of 0 gives no point spacing: nothing the run measured could be placed on the
  // axis, so the pass ends here with an error instead of handing back a trace without points.
  if (DividerA == 0) error = measure_error::kSetUp;
}

void TQN4::SendSetParameters() {
  OwnUnit->CurModule = static_cast<std::int16_t>(1 - WavelengthByte);
  SendText("SETP");
  QnPort->WriteByte(WavelengthByte);
  QnPort->WriteByte(DataMode);
  QnPort->WriteWord(static_cast<std::int16_t>(Trunc32(Range * 0.25 / Clock)));
  QnPort->WriteWord(static_cast<std::int16_t>(Trunc32(PulseNs)));
  QnPort->WriteWord(static_cast<std::int16_t>(SweepsPerChunk));
}

void TQN4::TakeSetup(std::uint16_t points, std::uint8_t dividerA, std::uint8_t dividerB) {
  Points = points;
  DividerA = dividerA;
  DividerB = dividerB;
  if (DividerA != 0) PointSpacing = 2.0 * Clock * DividerB / DividerA;
}

void TQN4::StartMeasure() {
  if (Failed() || !QnPort) return;
  SendText("MEAS");
  std::uint16_t word = 0;
  if (!ReadWordBE(&word)) {
    error = measure_error::kNoReply;
    return;
  }
  RunReporting = true;
  ExpectedDuration = static_cast<std::uint16_t>(Trunc32(0.000001 * Range * SweepsPerChunk * DividerA));
}

void TQN4::WaitChunk() {
  if (Failed() || !QnPort) return;
  int n = static_cast<int>(2 * ExpectedDuration / 600) + 1;
  std::uint8_t reply[3] = {};
  bool received = false;
  for (int i = 0; i < n + 1 && !received; ++i) received = QnPort->Read(reply, 3) > 0;
  if (!received || reply[2] != kAck) {
    error = measure_error::kNoReply;
    return;
  }
  std::uint16_t chunks = 0;
  ReadWordBE(&chunks, reply);
  ChunksDone = chunks;
}

void TQN4::StopAveraging() {
  if (Failed() || !QnPort) return;
  SendText("CALC");
  if (CheckAck()) RunReporting = false;
}

void TQN4::ReadDataBlock(int mode, int start, int step, int count, TDimCode& part) {
  part.Clear();
  part.Start = start;
  part.Step = step;
  part.Count = count < 0 ? 0 : count;
  part.Allocate();
  if (Failed() || !QnPort) return;

  const int extra = mode == 0 ? 1 : 0;
  const int width = mode == 1 ? 2 : 4;
  std::uint8_t request[11] = {'D', 'A', 'T', 'A', static_cast<std::uint8_t>(mode), 0, 0, 0, 0, 0, 0};
  PutWord(request + 5, start);
  PutWord(request + 7, step);
  PutWord(request + 9, part.Count + extra);
  // Sized for this request: up to 65536 values of 4 bytes and the acknowledgement.
  const std::size_t size = static_cast<std::size_t>(part.Count) * width + 4 * extra + 1;
  std::vector<std::uint8_t> reply(size);
  bool received = false;
  for (int attempt = 0; attempt < kDataAttempts && !received; ++attempt) {
    QnPort->Write(request, sizeof request);
    // Only a read that did not get the whole reply is asked again.
    received = QnPort->Read(reply.data(), static_cast<int>(size)) > 0;
  }
  if (!received) return;  // the part stays at zeros; no error
  // A whole reply is data whatever its last byte; the acknowledgement decides smoothing.
  const bool acknowledged = reply[size - 1] == kAck;

  for (int i = 0; i < part.Count; ++i) {
    const std::uint8_t* v = reply.data() + static_cast<std::size_t>(i) * width;
    std::uint32_t value = 0;
    if (mode == 1) {
      value = (std::uint32_t(v[0]) << 8) | v[1];
    } else if (mode == 0) {
      value = ((std::uint32_t(v[0]) << 8 | v[1]) << 16) | (std::uint32_t(v[2]) << 8 | v[3]);
    } else {
      value = static_cast<std::uint32_t>(Trunc32(double(ReadFloat(v)) * 1000 + 0.5));
    }
    part.Data[static_cast<std::size_t>(i)] = value;
  }
  // Mode 0 carries one more value after the asked ones; it is not used.

  if (mode == 0 && PulseNs >= 2500 && acknowledged) {
    const double w0 = PulseNs >= 5000 ? 0.25 : 0.5;
    const double w1 = PulseNs >= 5000 ? 0.75 : 0.5;
    for (int i = 1; i < part.Count; ++i) {
      auto& d = part.Data;
      d[std::size_t(i)] = static_cast<std::uint32_t>(std::trunc(w0 * d[std::size_t(i)] + w1 * d[std::size_t(i - 1)]));
    }
  }
}

double TQN4::ModuleDelay(int index) const {
  if (index < 0 || index >= OwnUnit->TL || !OwnUnit->Modules) return 0;
  return OwnUnit->Modules[index].dT_mx10;
}

int TQN4::TimeToIndex(double t) const {
  if (!(PointSpacing > 0)) return 0;
  double x = std::trunc((t + ModuleDelay(WavelengthByte)) / PointSpacing - 1);
  if (!(x > 0)) return 0;
  return x >= Points ? Points : static_cast<int>(x);
}

void TQN4::ReadData(const TRangeView* view) {
  Accumulator.Clear();
  if (Failed()) return;
  const int points = Points & 0xFFFF;
  if (!view) {
    ReadDataBlock(DataMode, 0, 1, points, Accumulator.Main);
  } else {
    const int count = view->PointCount;
    if (view->Mode == TRangeView::kNone || count <= 0) return;
    if (view->Mode == TRangeView::kWhole) {
      // No points and one requested gives a step of 0: read nothing rather than divide by it.
      int step = (points - 1) / count + 1;
      if (step < 1) step = 1;
      ReadDataBlock(DataMode, 0, step, points / step, Accumulator.Main);
    } else if (view->Mode == TRangeView::kWindow) {
      const int outer = OuterStep > 0 ? OuterStep : 1;
      int e1 = TimeToIndex(view->ViewStart);
      int e2 = TimeToIndex(view->ViewEnd);
      if (e2 < e1) e2 = e1;  // a window given end first is read as empty
      ReadDataBlock(DataMode, 0, outer, e1 / outer, Accumulator.Low);
      int step = (e2 - e1 - 1) / count + 1;
      if (step < 1) step = 1;
      ReadDataBlock(DataMode, e1, step, (e2 - e1) / step, Accumulator.Main);
      ReadDataBlock(DataMode, e2, outer, (points - e2) / outer, Accumulator.High);
    } else {
      return;
    }
  }
  const std::int32_t e = Accumulator.End();
  Accumulator.NoiseLength = e / 10;
  Accumulator.NoiseStart = e - Accumulator.NoiseLength;
}

// ---- attach, services, the step protocol ----

int TQN4::Attach(TXKMDevInfo* info, TPort* port) {
  error = 0;
  QnPort = port;
  if (info) Record = *info;
  if (!port || port->Error != 0) {
    error = measure_error::kPortOrPing;
    return ErrorByte();
  }
  if (!OpenPort()) {
    error = measure_error::kNoReply;
    return ErrorByte();
  }
  RunReporting = false;
  char text[kInfoSize] = {};
  if (QueryInfo(text) == 0) {
    error = measure_error::kStatus;
    InformationText = text;
    return ErrorByte();
  }
  InformationText = text;
  ParseInfo(text);
  return ErrorByte();
}

int TQN4::ServiceFunction(unsigned char code, int* value, void* record) {
  switch (static_cast<signed char>(code)) {
    case 1:
      if (record) *static_cast<TString**>(record) = &MFIDText;
      return 1;
    case 2:
      if (record) *static_cast<TString**>(record) = &OTDRText;
      return 1;
    case 3:
      if (record) *static_cast<TUnitOTDR**>(record) = OwnUnit;
      return 1;
    case 8:
      if (value && record) {
        const auto& set = *static_cast<const TParametersMF*>(record);
        *value = Trunc32(1000 * EstimateTime(set, double(set.AVR) * set.ScaleAVR));
      }
      return 1;
    case 15:
      if (value && record) *value = AveragesForTime(*static_cast<const TParametersMF*>(record), *value);
      return 1;
    case 17:
      if (record) {
        if (const TString* path = *static_cast<TString* const*>(record)) {
          ModelFilePath = *path;
          // Loaded as the instrument has always done; nothing in it is used.
          TIni ini(ModelFilePath.c_str());
          ini.Load();
        }
      }
      return 1;
    default:
      return 0;
  }
}

int TQN4::InitMeasure(TSorData* trace, char averaged) {
  Averaged = static_cast<std::uint8_t>(averaged);
  StepState = kStart;
  StopFlag = kRunning;
  return LoadMeasParams(trace, averaged == 0, Record.MeasFile);
}

int TQN4::MeasStep(TSorData* trace, TRangeView* view, int* state) {
  if (!state || Failed()) return ErrorByte();
  if (StepState != kDecide) {
    if (*state == kStopRequest) StopFlag = kStopAfterRead;
    if (*state == kAbortRequest) StopFlag = kAbort;
  }
  switch (StepState) {
    case kStart:
      TakeParameters();
      // A run stopped by the user was never closed by CALC: its reports are still coming.
      if (RunReporting) DiscardStaleInput();
      SetParameters();
      StartMeasure();
      *state = kWait;
      break;
    case kWait:
      WaitChunk();
      *state = kRead;
      break;
    case kRead:
      if (ChunksDone >= Params->AVR && Averaged) {
        StopFlag = kStopAfterRead;
        StopAveraging();
      }
      ReadData(StopFlag == kStopAfterRead ? nullptr : view);
      BuildTrace();
      if (trace) trace->Assign(*OwnTrace);
      *state = kDecide;
      break;
    case kDecide:
      if (*state == kStopRequest && StopFlag != kStopAfterRead) {
        StopFlag = kStopAfterRead;
        *state = kRead;
      } else if (StopFlag != kRunning || *state == kAbortRequest) {
        *state = kDone;
      } else {
        if (ChunksDone >= Params->AVR && !Averaged) {
          SetParameters();  // a new frame of a fast measurement
          StartMeasure();
        }
        *state = kWait;
      }
      break;
    default:
      break;
  }
  StepState = static_cast<std::uint8_t>(*state & 0xFF);
  return ErrorByte();
}
