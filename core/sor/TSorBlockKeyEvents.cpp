#include "core/sor/TSorBlockKeyEvents.h"

#include <cinttypes>

#include "core/sor/TSorBlockFixedParameters.h"

namespace {
// The smallest event record: the fixed fields and the comment's terminator.
uint32_t MinEventBytes(uint16_t revision) { return (revision >= 200 ? 42 : 22) + 1; }
}  // namespace

// ---- One key event ----

TSorBlockKeyEvents1E::TSorBlockKeyEvents1E() : EC("0F9999"), LMT("2P"), CMT(" ") {}

void TSorBlockKeyEvents1E::ReadBody(TSorFile& stream) {
  stream.ReadShort(EN);
  stream.ReadLong(EPT);
  stream.ReadShort(ACI);
  stream.ReadShort(EL);
  stream.ReadLong(ER);
  stream.ReadFixed(EC, 6);
  stream.ReadFixed(LMT, 2);
  if (revision >= 200)
    for (int32_t& m : ML) stream.ReadLong(m);
  stream.ReadString(CMT);
}

void TSorBlockKeyEvents1E::WriteBody(TSorFile& stream) {
  stream.WriteShort(EN);
  stream.WriteLong(EPT);
  stream.WriteShort(ACI);
  stream.WriteShort(EL);
  stream.WriteLong(ER);
  stream.WriteFixed(EC, 6);
  stream.WriteFixed(LMT, 2);
  if (revision >= 200)
    for (int32_t m : ML) stream.WriteLong(m);
  stream.WriteString(CMT);
}

void TSorBlockKeyEvents1E::Dump(FILE* out) {
  SorDumpRule(out, '-');
  std::fprintf(out, "EN  = %hd\n", EN);
  std::fprintf(out, "EPT = %" PRId32 "\n", EPT);
  std::fprintf(out, "ACI = %hd\n", ACI);
  std::fprintf(out, "EL  = %hd\n", EL);
  std::fprintf(out, "ER  = %" PRId32 "\n", ER);
  std::fprintf(out, "EC  = '%s'\n", EC.c_str());
  std::fprintf(out, "LMT = '%s'\n", LMT.c_str());
  std::fprintf(out, "CMT = '%s'\n", CMT.c_str());
  for (int i = 0; i < 5; ++i) std::fprintf(out, "ML%d = %" PRId32 "\n", i, ML[i]);
  SorDumpRule(out, '-');
}

void TSorBlockKeyEvents1E::Assign(const TSorBlockKeyEvents1E& other) {
  if (this == &other) return;
  revision = other.revision;
  ACI = other.ACI;
  EL = other.EL;
  ER = other.ER;
  EN = other.EN;
  EPT = other.EPT;
  EC = other.EC;
  LMT = other.LMT;
  for (int i = 0; i < 5; ++i) ML[i] = other.ML[i];
  CMT = other.CMT;
}

// Truncation toward zero, as every event value of the system is stored.
namespace {
// A value beyond the 16-bit field is held at its limit: wrapping would turn a large loss
// into a gain of a different size.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); }
}  // namespace

void TSorBlockKeyEvents1E::SetAttenuation(double x) { ACI = Clamp16(SorTrunc(x * 1000)); }
void TSorBlockKeyEvents1E::SetLoss(double x) { EL = Clamp16(SorTrunc(x * 1000)); }
void TSorBlockKeyEvents1E::SetReflectance(double x) { ER = SorTrunc(x * 1000); }

bool TSorBlockKeyEvents1E::IsEndCode() const {
  if (EC.Length() < 2) return false;
  char c = EC.c_str()[1];
  return c == 'E' || c == 'D' || c == 'O';
}

// ---- KeyEvents ----

TSorBlockKeyEvents::TSorBlockKeyEvents() {
  revision = 209;
  id = "KeyEvents";
}

int32_t TSorBlockKeyEvents::HeldCount() const {
  int32_t n = TNKE > 0 ? TNKE : 0;
  return n < events.Count() ? n : events.Count();
}

void TSorBlockKeyEvents::ReadBody(TSorFile& stream) {
  if (!ReadHeader(stream)) return;
  stream.ReadShort(TNKE);
  events.Clear();
  // Each event takes at least its fixed fields: a count the data cannot hold is refused
  // before anything is allocated for it. The refused count is not kept, so that the block
  // still agrees with its (empty) list.
  const char* refusal = nullptr;
  if (TNKE < 0) refusal = "negative key event count in KeyEvents";
  else if (static_cast<uint64_t>(TNKE) * MinEventBytes(revision) > stream.Remaining())
    refusal = "key event count beyond the end of the data in KeyEvents";
  if (refusal) {
    TNKE = 0;
    throw TSorException(refusal, 0);
  }
  // Sized once and filled in place: appending one by one would copy the list every time.
  events.Resize(TNKE);
  for (int i = 0; i < TNKE; ++i) {
    auto* event = new TSorBlockKeyEvents1E();
    events.Set(event, i);
    event->revision = revision;
    event->ReadBody(stream);
  }
  stream.ReadLong(EEL);
  stream.ReadLong(ELMP1);
  stream.ReadLong(ELMP2);
  stream.ReadWord(ORL);
  stream.ReadLong(RLMP1);
  stream.ReadLong(RLMP2);
}

void TSorBlockKeyEvents::WriteBody(TSorFile& stream) {
  if (revision >= 200) stream.WriteString(id);
  stream.WriteShort(TNKE);
  // TNKE records, so that the file agrees with its count; one the list does not hold is
  // written with the defaults of a new event.
  for (int i = 0; i < TNKE; ++i) {
    TSorBlockKeyEvents1E spare;
    TSorBlockKeyEvents1E* event = i < events.Count() ? events.Get(i) : &spare;
    event->revision = revision;
    event->WriteBody(stream);
  }
  stream.WriteLong(EEL);
  stream.WriteLong(ELMP1);
  stream.WriteLong(ELMP2);
  stream.WriteWord(ORL);
  stream.WriteLong(RLMP1);
  stream.WriteLong(RLMP2);
}

void TSorBlockKeyEvents::Dump(FILE* out) {
  SorDumpTitle(out, "// KeyEvents \n");
  std::fprintf(out, "BID   = '%s'\n", id.c_str());
  std::fprintf(out, "TNKE  = %hd\n", TNKE);
  SorDumpRule(out, '-');
  for (int32_t i = 0, n = HeldCount(); i < n; ++i) {
    std::fprintf(out, "// event #%d \n", static_cast<int>(i + 1));
    events.Get(i)->Dump(out);
  }
  std::fprintf(out, "EEL   = %" PRId32 "\n", EEL);
  std::fprintf(out, "ELMP1 = %" PRId32 "\n", ELMP1);
  std::fprintf(out, "ELMP2 = %" PRId32 "\n", ELMP2);
  std::fprintf(out, "ORL   = %hu\n", ORL);
  std::fprintf(out, "RLMP1 = %" PRId32 "\n", RLMP1);
  std::fprintf(out, "RLMP2 = %" PRId32 "\n", RLMP2);
}

void TSorBlockKeyEvents::Assign(const TSorBlockKeyEvents& other) {
  if (this == &other) return;
  revision = other.revision;
  EEL = other.EEL;
  ORL = other.ORL;
  TNKE = other.TNKE;
  ELMP1 = other.ELMP1;
  ELMP2 = other.ELMP2;
  RLMP1 = other.RLMP1;
  RLMP2 = other.RLMP2;
  events.Clear();
  // TNKE records; past the end of the source's list they are new events.
  events.Resize(TNKE);
  for (int i = 0; i < TNKE; ++i) {
    auto* event = new TSorBlockKeyEvents1E();
    events.Set(event, i);
    if (i < other.events.Count()) event->Assign(*other.events.Get(i));
  }
}

void TSorBlockKeyEvents::SetEndToEndLoss(double x) { EEL = SorTrunc(x * 1000); }
void TSorBlockKeyEvents::SetOpticalReturnLoss(double x) { ORL = static_cast<uint16_t>(SorTrunc(x * 1000)); }

void TSorBlockKeyEvents::Renumber() {
  for (int32_t i = 0, n = HeldCount(); i < n; ++i) events.Get(i)->EN = static_cast<int16_t>(i + 1);
}
