/*
 * Reads, writes, copies and prints a block that keeps one deviation record per key event, with
 * names, flags and a result code around them. The block passes the stream down to each event
 * record and from there to its deviations, so a change to the small classes shifts every byte
 * behind them. The revision decides which parts are in the file: 201 brings the names and events,
 * 202 the trace deviation, 204 the result code. TNRFTSE stands beside the list: the edit methods
 * recount it after a change, while WriteBody goes by it and not by the list's length.
 */
#include "core/sor/TSorBlockRFTSEvents.h"

#include <cinttypes>

// ---- TShortDeviation ----

TShortDeviation::TShortDeviation(const TShortDeviation& other) : TSorBlock(other) { Assign(other); }

TShortDeviation& TShortDeviation::operator=(const TShortDeviation& other) {
  Assign(other);
  return *this;
}

void TShortDeviation::Assign(const TShortDeviation& other) {
  if (this == &other) return;
  revision = other.revision;
  Flags = other.Flags;
  Deviation = other.Deviation;
}

void TShortDeviation::ReadBody(TSorFile& stream) {
  stream.ReadWord(Flags);
  stream.ReadWord(Deviation);
}

void TShortDeviation::WriteBody(TSorFile& stream) {
  stream.WriteWord(Flags);
  stream.WriteWord(Deviation);
}

void TShortDeviation::Dump(FILE* out) {
  SorDumpRule(out, '-');
  std::fputs("// TShortDeviation \n", out);
  std::fprintf(out, "Flags=%hu\t", Flags);
  std::fprintf(out, "Deviation=%hu\t", Deviation);
  SorDumpRule(out, '-');
}

// ---- TSorBlockRFTSEvents1E ----

TSorBlockRFTSEvents1E::TSorBlockRFTSEvents1E(const TSorBlockRFTSEvents1E& other) : TSorBlock(other) {
  Assign(other);
}

void TSorBlockRFTSEvents1E::Assign(const TSorBlockRFTSEvents1E& other) {
  if (this == &other) return;
  revision = other.revision;
  for (int i = 0; i < 4; ++i) Deviations[i].Assign(other.Deviations[i]);
  Flags = other.Flags;
}

void TSorBlockRFTSEvents1E::ReadBody(TSorFile& stream) {
  // The order is the file layout: four deviations of 4 bytes, then 2 bytes of flags, 18 in all. A
  // change here must also go into WriteBody and into kFileSize, which the block uses to check its
  // event count.
  for (TShortDeviation& d : Deviations) d.ReadBody(stream);
  stream.ReadWord(Flags);
}

void TSorBlockRFTSEvents1E::WriteBody(TSorFile& stream) {
  for (TShortDeviation& d : Deviations) d.WriteBody(stream);
  stream.WriteWord(Flags);
}

void TSorBlockRFTSEvents1E::Dump(FILE* out) {
  SorDumpRule(out, '-');
  std::fputs("// TSorBlockRFTSEvents1E \n", out);
  for (TShortDeviation& d : Deviations) d.Dump(out);
  // IsBase tests bit 1 and IsFail bit 2, so Flags=4 prints Base=false and Fail=true.
  std::fprintf(out, "Flags=%hu(Base=%s;Fail=%s)\t", Flags, IsBase() ? "true" : "false", IsFail() ? "true" : "false");
  SorDumpRule(out, '-');
}

// ---- the event block ----

TSorBlockRFTSEvents::TSorBlockRFTSEvents() {
  id = "RFTSEvents";
  revision = GetVersion();
}

TSorBlockRFTSEvents::TSorBlockRFTSEvents(const TSorBlockRFTSEvents& other) : TSorBlock(other) { Assign(other); }

TSorBlockRFTSEvents& TSorBlockRFTSEvents::operator=(const TSorBlockRFTSEvents& other) {
  Assign(other);
  return *this;
}

void TSorBlockRFTSEvents::Assign(const TSorBlockRFTSEvents& other) {
  // Without this test a self-assignment would clear the very list it is about to copy.
  if (this == &other) return;
  revision = other.revision;
  BaseSorName = other.BaseSorName;
  LevelName = other.LevelName;
  MonitorVersion = other.MonitorVersion;
  Flags = other.Flags;
  Events.Clear();
  // Each event is copied into a new object, so the two blocks share no record. TNRFTSE is then
  // taken over rather than recounted, so a count that differs from the list differs in the copy
  // too.
  for (int32_t i = 0; i < other.Events.Count(); ++i) Events.Add(new TSorBlockRFTSEvents1E(*other.Events.Get(i)));
  TNRFTSE = other.TNRFTSE;
  Deviation.Assign(other.Deviation);
  MonitorResult = other.MonitorResult;
}

void TSorBlockRFTSEvents::ClearEvents() {
  Events.Clear();
  TNRFTSE = 0;
}

TSorBlockRFTSEvents1E* TSorBlockRFTSEvents::InsertEvent(TSorBlockRFTSEvents1E* event, int32_t index) {
  Events.Insert(event, index);
  // Counted after the insertion, so the count follows whatever the list did with the index.
  TNRFTSE = static_cast<uint16_t>(Events.Count());
  return event;
}

void TSorBlockRFTSEvents::DeleteEvent(int32_t index) {
  Events.Delete(index);
  TNRFTSE = static_cast<uint16_t>(Events.Count());
}

void TSorBlockRFTSEvents::OnKeyEventInserted(int32_t index) {
  // The new key event gets a default record, all zeros, at its own index, so the records behind it
  // move along with their key events.
  if (!IsEmpty()) InsertEvent(new TSorBlockRFTSEvents1E(), index);
}

void TSorBlockRFTSEvents::OnKeyEventDeleted(int32_t index) {
  if (!IsEmpty()) DeleteEvent(index);
}

void TSorBlockRFTSEvents::OnKeyEventsCleared() {
  if (!IsEmpty()) ClearEvents();
}

void TSorBlockRFTSEvents::ReadBody(TSorFile& stream) {
  if (!ReadHeader(stream)) return;
  const uint16_t r = revision;
  // Parts that the revision does not reach are left alone: at revision 201 Deviation and
  // MonitorResult keep the values they had before the read.
  if (r >= 201) {
    stream.ReadString(BaseSorName);
    stream.ReadString(LevelName);
    stream.ReadString(MonitorVersion);
    stream.ReadShort(Flags);
    uint16_t count = 0;
    stream.ReadWord(count);
    // The old events go before the count is checked, so a refused count leaves an empty list and
    // not stale events. Three events need 3 * 18 = 54 bytes; with 53 left the block is refused.
    ClearEvents();
    // The count comes from the file: refuse it before allocating when the bytes left
    // cannot hold that many events.
    if (count > 0 && static_cast<uint64_t>(count) * TSorBlockRFTSEvents1E::kFileSize > stream.Remaining())
      throw TSorException("RFTSEvents: event count exceeds the data", count);
    Events.Resize(count);  // sized once; cut back to the events complete when the data ends
    int32_t got = 0;
    while (got < count) {
      auto* event = new TSorBlockRFTSEvents1E();
      event->ReadBody(stream);
      // The record in hand may be only partly filled, so it is dropped; it is not in the list yet
      // and must be deleted here.
      if (stream.error) {
        delete event;
        break;
      }
      Events.Set(event, got++);
    }
    Events.Resize(got);
    TNRFTSE = static_cast<uint16_t>(Events.Count());
  }
  if (r >= 202) Deviation.ReadBody(stream);
  if (r >= 204) {
    // ReadLong fills a signed variable, so the unsigned code passes through one. The bits survive
    // the casts: a stored -1 becomes 4294967295.
    int32_t result = static_cast<int32_t>(MonitorResult);
    stream.ReadLong(result);
    MonitorResult = static_cast<uint32_t>(result);
  }
}

// Written with the reader's gates, so that a block written at a revision reads back whole
// at it; the trace writes revision 204, the full layout.
void TSorBlockRFTSEvents::WriteBody(TSorFile& stream) {
  const uint16_t r = revision;
  if (r >= 200) stream.WriteString(id);
  if (r >= 201) {
    stream.WriteString(BaseSorName);
    stream.WriteString(LevelName);
    stream.WriteString(MonitorVersion);
    stream.WriteShort(Flags);
    stream.WriteWord(TNRFTSE);
    // Runs to the count just written, so the reader finds as many records as announced: TNRFTSE 5
    // over 3 events gives 3 real and 2 zeroed records. A TNRFTSE below the list's length leaves
    // the later events out.
    for (int32_t i = 0; i < TNRFTSE; ++i) {
      TSorBlockRFTSEvents1E fallback;  // TNRFTSE set past the list: a default record
      (i < Events.Count() ? Events.Get(i) : &fallback)->WriteBody(stream);
    }
  }
  if (r >= 202) Deviation.WriteBody(stream);
  if (r >= 204) stream.WriteLong(static_cast<int32_t>(MonitorResult));
}

void TSorBlockRFTSEvents::Dump(FILE* out) {
  SorDumpRule(out, '=');
  std::fputs("// TSorBlockRFTSEvents \n", out);
  std::fprintf(out, "BID='%s'\n", id.c_str());
  std::fprintf(out, "BaseSorName=%s\t", BaseSorName.c_str());
  std::fprintf(out, "LevelName=%s\t", LevelName.c_str());
  std::fprintf(out, "MonitorVersion=%s\t", MonitorVersion.c_str());
  // Widened with its sign, so a negative value prints eight hex digits: -1 appears as ffffffff.
  std::fprintf(out, "Flags=%x\t", static_cast<unsigned>(static_cast<int>(Flags)));
  std::fprintf(out, "TNRFTSE=%hu\t", TNRFTSE);
  for (int32_t i = 0; i < Events.Count(); ++i) Events.Get(i)->Dump(out);
  Deviation.Dump(out);
  // The result code is printed as the signed 32-bit value its format names.
  std::fprintf(out, "MonitorResult=%" PRId32 "\t", static_cast<int32_t>(MonitorResult));
  SorDumpRule(out, '=');
}
