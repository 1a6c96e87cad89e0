// The ZTQ's exchanges: attach with its start-up drain, the self-description read byte by
// byte, and the set-up, chunk reports and data read piece by piece.
#include "modules/measure/ztq/TZTQ.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/config/TIni.h"
#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"
#include "plugin/TIdentDevCom.h"
#include "modules/measure/common/MeasureErrors.h"

namespace {

// The number after key's first occurrence in the text, read as "%d" / "%lf" read it
// (leading blanks, a sign), in the C form. False when no number follows.
const char* After(const char* text, const char* key) {
  const char* p = std::strstr(text, key);
  if (!p) return nullptr;
  p += std::strlen(key);
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  if (*p == '+') ++p;
  return p;
}

bool FindInt(const char* text, const char* key, int& out) {
  const char* p = After(text, key);
  if (!p) return false;
  long long v = 0;
  auto r = std::from_chars(p, p + std::strlen(p), v);
  if (r.ec != std::errc() || v > 2147483647LL || v < -2147483648LL) return false;
  out = static_cast<int>(v);
  return true;
}

bool FindDouble(const char* text, const char* key, double& out) {
  const char* p = After(text, key);
  if (!p) return false;
  double v = 0;
  auto r = std::from_chars(p, p + std::strlen(p), v);
  if (r.ec != std::errc()) return false;
  out = v;
  return true;
}

std::int32_t Trunc32(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(x);
}

}  // namespace

TZTQ::TZTQ() { PortType = "COM1"; }

// ---- single exchanges ----

int TZTQ::CheckAck(bool ok) {
  if (Failed() || !QnPort) return 0;
  if (!ok) {
    error = measure_error::kNoReply;
    return 0;
  }
  std::uint8_t b = 0;
  if (!QnPort->ReadByte(&b)) {
    error = measure_error::kNoReply;
    return 0;
  }
  if (b != kAck) {
    error = measure_error::kBlockRead;
    return 0;
  }
  return 1;
}

int TZTQ::OpenPort() {
  if (Failed() || !QnPort) return 0;
  const int reset = QnPort->Reset();
  if (QnPort->Error != 0) return 0;
  if (reset == 0) return 0;
  // A transport without a reset (-1) counts as done; the link check tells whether the
  // instrument is there.
  TIdentDevCom link;
  std::uint8_t reply = 0;
  return link.Ping(QnPort, &reply);
}

int TZTQ::ReadFloat(float* out) {
  std::uint8_t b[4] = {};
  for (auto& byte : b) {
    if (!QnPort || !QnPort->ReadByte(&byte)) {
      if (out) *out = 0;
      return 0;
    }
  }
  if (out) *out = TQN4::ReadFloat(b);
  return 1;
}

int TZTQ::QueryInfo(char* text) {
  if (Failed() || !QnPort || !text) return 0;
  text[0] = 0;
  std::uint8_t first = 0;
  SendText("INFO");
  if (!QnPort->ReadByte(&first)) return 0;
  // An instrument still starting answers 0x07: asked again a few times, then given up.
  for (int resend = 0; first == kBusy; ++resend) {
    if (resend == kInfoResends) return 0;
    SendText("INFO");
    if (!QnPort->ReadByte(&first)) return 0;
  }
  char reply[kInfoMaxAfterFirst + 2] = {};
  reply[0] = static_cast<char>(first);
  int length = first == 0 ? 0 : 1;
  bool failed = false;
  for (int n = 0; first != 0 && n < kInfoMaxAfterFirst; ++n) {
    std::uint8_t b = 0;
    if (!QnPort->ReadByte(&b)) {
      failed = true;
      break;
    }
    if (b == 0) break;
    reply[length++] = static_cast<char>(b);
  }
  if (failed) {
    std::strcpy(text, "LastError info");
    error = measure_error::kNoReply;
    return 0;
  }
  static_assert(kInfoMaxAfterFirst + 1 < kInfoSize, "the text and its terminator fit the INFO room");
  std::memcpy(text, reply, static_cast<std::size_t>(length));
  text[length] = 0;
  return length;
}

void TZTQ::ParseInfo(const char* text) {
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

  for (int m = 0; m < 2 && m < OwnUnit->TL && OwnUnit->Modules; ++m) {
    TUnitModule& module = OwnUnit->Modules[m];
    char name[8];
    int v = 0;
    double x = 0;
    std::snprintf(name, sizeof name, "AWL%d=", m);
    if (FindInt(text, name, v)) {
      OwnUnit->SetActualWavelength(v, static_cast<std::int16_t>(m));
      // The nominal wavelength is the actual one to the nearest 10 nm.
      module.NW = static_cast<std::uint16_t>((v + 5) / 10 * 10);
    }
    std::snprintf(name, sizeof name, "DT%d=", m);
    if (FindDouble(text, name, x)) module.dT_mx10 = x;
  }

  MFIDText = key("MFID", "");
  OTDRText = key("OTDR", "");
  OwnUnit->OMSN = OTDRText;
  const TIniKey* takt = head ? head->FindKey("TAKT") : nullptr;
  double clock = takt ? takt->GetDouble(12.5) : 12.5;
  if (std::isfinite(clock) && clock > 0) Clock = clock;
}

void TZTQ::DiscardStaleInput() {
  if (Failed() || !QnPort) return;
  // Reports of a run stopped by the user: read until the line is quiet, or at most
  // kDrainLimit bytes of an instrument that keeps talking.
  std::uint8_t b = 0;
  for (int dropped = 0; dropped < kDrainLimit && QnPort->ReadByte(&b); ++dropped) {
  }
  RunReporting = false;
}

void TZTQ::SetParameters() {
  if (Failed() || !QnPort) return;
  SendSetParameters();
  // points, a, b, each read on its own; the first missing ends the reply.
  std::int16_t points = 0;
  std::uint8_t a = 0, b = 0;
  const bool ok = QnPort->ReadWordBE(&points) && QnPort->ReadByte(&a) && QnPort->ReadByte(&b);
  TakeSetup(static_cast<std::uint16_t>(points), a, b);
  if (!CheckAck(ok)) return;
  // A divider of 0 gives no point spacing: nothing the run measured could be placed on the
  // axis, so the pass ends here with an error instead of handing back a trace without points.
  if (DividerA == 0) error = measure_error::kSetUp;
}

void TZTQ::WaitChunk() {
  if (Failed() || !QnPort) return;
  const int n = static_cast<int>(2 * ExpectedDuration / 600) + 1;
  std::int16_t word = 0;
  bool received = false;
  for (int i = 0; i < n + 1 && !received; ++i) received = QnPort->ReadWordBE(&word) != 0;
  ChunksDone = received ? static_cast<std::uint16_t>(word) : 0;
  CheckAck(received);
}

void TZTQ::ReadDataBlock(int mode, int start, int step, int count, TDimCode& part) {
  part.Clear();
  part.Start = start;
  part.Step = step;
  part.Count = count < 0 ? 0 : count;
  part.Allocate();
  if (Failed() || !QnPort) return;

  // The instrument takes the request in pieces: a pause lets it catch up between them.
  SendText("DATA");
  QnPort->Sleep(1);
  QnPort->WriteByte(mode);
  QnPort->WriteWord(static_cast<std::int16_t>(start));
  QnPort->Sleep(1);
  QnPort->WriteWord(static_cast<std::int16_t>(step));
  QnPort->Sleep(1);
  QnPort->WriteWord(static_cast<std::int16_t>(part.Count));

  bool all = true;
  for (int i = 0; i < part.Count && all; ++i) {
    std::uint32_t value = 0;
    if (mode == 2) {
      float f = 0;
      all = ReadFloat(&f) != 0;
      value = static_cast<std::uint32_t>(Trunc32(double(f) * 1000 + 0.5));
    } else if (mode == 1) {
      std::int16_t w = 0;
      all = QnPort->ReadWordBE(&w) != 0;
      value = static_cast<std::uint16_t>(w);
    } else {
      std::int16_t high = 0, low = 0;
      all = QnPort->ReadWordBE(&high) && QnPort->ReadWordBE(&low);
      value = (std::uint32_t(static_cast<std::uint16_t>(high)) << 16) | static_cast<std::uint16_t>(low);
    }
    // Values that did not arrive stay 0.
    if (all) part.Data[static_cast<std::size_t>(i)] = value;
  }
  CheckAck(all);
}

// ---- attach and the step protocol ----

int TZTQ::Attach(TXKMDevInfo* info, TPort* port) {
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
  // Whatever the instrument says as it starts, up to a limit: one that does not stop
  // talking is not one to attach to.
  std::uint8_t b = 0;
  int pending = 0;
  while (pending <= kStartupLimit && port->ReadByte(&b)) ++pending;
  if (pending > kStartupLimit) {
    error = measure_error::kStatus;
    return ErrorByte();
  }
  port->WriteByte(kHello);
  char text[kInfoSize] = {};
  if (QueryInfo(text) == 0) {
    // A text cut off keeps its own error (1); no usable answer at all is 4.
    if (!Failed()) error = measure_error::kStatus;
    InformationText = text;
    return ErrorByte();
  }
  InformationText = text;
  ParseInfo(text);
  return ErrorByte();
}

int TZTQ::MeasStep(TSorData* trace, TRangeView* view, int* state) {
  // The QN-4's steps; the stop at the last chunk sends nothing (StopAveraging).
  return TQN4::MeasStep(trace, view, state);
}
