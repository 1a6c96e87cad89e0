#include "core/sor/TSorBlockXKMEvents.h"

#include <cmath>

namespace {

// Bytes of one section record: EN, EL, EC, LMT, three markers, at least the comment's
// terminator, and dCT/dLT from revision 201.
uint32_t EventRecordSize(uint16_t rev) { return 2 + 2 + 6 + 2 + 3 * 4 + 1 + (rev >= 201 ? 4 : 0); }

int16_t TruncToI16(double x) {
  if (!(x == x)) return 0;
  x = std::trunc(x);
  if (x > 32767) return 32767;
  if (x < -32768) return -32768;
  return static_cast<int16_t>(x);
}

}  // namespace

// ---- one loss section ----

TSorBlockXKMEvents1E::TSorBlockXKMEvents1E() : EC("GU9999"), LMT("2P"), CMT(" ") {}

void TSorBlockXKMEvents1E::ReadBody(TSorFile& stream) {
  stream.ReadShort(EN);
  stream.ReadShort(EL);
  stream.ReadFixed(EC, 6);
  stream.ReadFixed(LMT, 2);
  for (int32_t& m : ML) stream.ReadLong(m);
  stream.ReadString(CMT);
  if (revision >= 201) {
    stream.ReadWord(dCT);
    stream.ReadWord(dLT);
  }
}

void TSorBlockXKMEvents1E::WriteBody(TSorFile& stream) {
  stream.WriteShort(EN);
  stream.WriteShort(EL);
  stream.WriteFixed(EC, 6);
  stream.WriteFixed(LMT, 2);
  for (int32_t m : ML) stream.WriteLong(m);
  stream.WriteString(CMT);
  if (revision >= 201) {
    stream.WriteWord(dCT);
    stream.WriteWord(dLT);
  }
}

void TSorBlockXKMEvents1E::Dump(FILE* out) {
  SorDumpRule(out, '-');
  std::fprintf(out, "EN  = %hd\n", EN);
  std::fprintf(out, "EL  = %hd\n", EL);
  std::fprintf(out, "EC  = '%s'\n", EC.c_str());
  std::fprintf(out, "LMT = '%s'\n", LMT.c_str());
  for (int i = 0; i < 3; ++i) std::fprintf(out, "ML%d = %lld\n", i, static_cast<long long>(ML[i]));
  std::fprintf(out, "CMT = '%s'\n", CMT.c_str());
  // Printed as signed 16-bit values, whatever the revision.
  std::fprintf(out, "dCT  = %hd\n", static_cast<int16_t>(dCT));
  std::fprintf(out, "dLT  = %hd\n", static_cast<int16_t>(dLT));
  SorDumpRule(out, '-');
}

void TSorBlockXKMEvents1E::Assign(const TSorBlockXKMEvents1E& other) {
  if (this == &other) return;
  revision = other.revision;
  EN = other.EN;
  EL = other.EL;
  EC = other.EC;
  LMT = other.LMT;
  for (int i = 0; i < 3; ++i) ML[i] = other.ML[i];
  CMT = other.CMT;
  dCT = other.dCT;
  dLT = other.dLT;
}

void TSorBlockXKMEvents1E::SetLoss(double dB) { EL = TruncToI16(dB * 1000); }

// ---- the event block ----

TSorBlockXKMEvents::TSorBlockXKMEvents() {
  id = "XKMEvents";
  revision = GetVersion();
}

void TSorBlockXKMEvents::ReadBody(TSorFile& stream) {
  if (!ReadHeader(stream)) return;
  int16_t count = 0;
  stream.ReadShort(count);
  if (stream.error) return;  // no count: the error byte tells the trace reader
  // A count the remaining bytes cannot hold is a damaged block, not a reason to allocate.
  if (count > 0 && static_cast<uint64_t>(count) * EventRecordSize(revision) > stream.Remaining())
    throw TSorException("XKMEvents: event count exceeds the data", count);
  TNE = count;
  events.Clear();
  if (count > 0) events.Resize(count);  // sized once: appending one by one is quadratic
  for (int16_t i = 0; i < count; ++i) {
    auto* event = new TSorBlockXKMEvents1E();
    event->revision = revision;
    event->ReadBody(stream);
    events.Set(event, i);
  }
}

void TSorBlockXKMEvents::WriteBody(TSorFile& stream) {
  if (revision >= 200) stream.WriteString(id);
  stream.WriteShort(TNE);
  for (int16_t i = 0; i < TNE; ++i) {
    // TNE above the list's count (a caller's slip): the record still goes out, so the
    // block stays readable, as a default section (never the last one again).
    TSorBlockXKMEvents1E fallback;
    TSorBlockXKMEvents1E* event = i < events.Count() ? events.Get(i) : &fallback;
    event->EN = static_cast<int16_t>(i + 1);
    event->revision = revision;
    event->WriteBody(stream);
  }
}

void TSorBlockXKMEvents::Dump(FILE* out) {
  SorDumpTitle(out, "// XKMEvents \n");
  std::fprintf(out, "BID  = '%s'\n", id.c_str());
  std::fprintf(out, "TNE  = %hd\n", TNE);
  SorDumpRule(out, '-');
  for (int i = 0; i < TNE; ++i) {
    std::fprintf(out, "// event #%d \n", i + 1);
    if (i < events.Count()) events.Get(i)->Dump(out);  // never the last one again
  }
}

void TSorBlockXKMEvents::Assign(const TSorBlockXKMEvents& other) {
  if (this == &other) return;
  revision = other.revision;
  TNE = other.TNE;
  events.Clear();
  for (int i = 0; i < other.TNE; ++i) {
    auto* event = new TSorBlockXKMEvents1E();
    if (i < other.events.Count()) event->Assign(*other.events.Get(i));
    events.Add(event);
  }
}
