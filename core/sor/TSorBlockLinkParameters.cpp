/*
 * Loads, saves, prints and copies a counted list of landmarks, and renumbers their references to
 * key events when events come and go. TNL is the count stored in the file and can differ from the
 * length of the list. Walks over existing landmarks therefore stop at the smaller of the two,
 * while saving and copying produce TNL records. The event methods work from the index alone and
 * never look at the key events themselves.
 */
#include "core/sor/TSorBlockLinkParameters.h"

#include <cinttypes>

namespace {
// The smallest landmark record: its fixed fields and the comment's terminator.
const uint32_t kMinLandmarkBytes = 32 + 1;
}  // namespace

// ---- One landmark ----

TSorBlockLinkParamLandmark::TSorBlockLinkParamLandmark() : LMC("?"), USML("FT"), CMT(" ") {}

// The record has the same layout in every revision. Before CMT come four shorts, five longs and
// two 2-byte codes, 8 + 20 + 4 = 32 bytes, the figure in kMinLandmarkBytes; a change to the fields
// must change that constant too.
void TSorBlockLinkParamLandmark::ReadBody(TSorFile& stream) {
  stream.ReadShort(LMN);
  stream.ReadFixed(LMC, 2);
  stream.ReadLong(LML);
  stream.ReadShort(REN);
  stream.ReadLong(longitude);
  stream.ReadLong(latitude);
  stream.ReadShort(FCI);
  stream.ReadLong(SMI);
  stream.ReadLong(SML);
  stream.ReadFixed(USML, 2);
  stream.ReadShort(MFDL);
  stream.ReadString(CMT);
}

void TSorBlockLinkParamLandmark::WriteBody(TSorFile& stream) {
  stream.WriteShort(LMN);
  stream.WriteFixed(LMC, 2);
  stream.WriteLong(LML);
  stream.WriteShort(REN);
  stream.WriteLong(longitude);
  stream.WriteLong(latitude);
  stream.WriteShort(FCI);
  stream.WriteLong(SMI);
  stream.WriteLong(SML);
  stream.WriteFixed(USML, 2);
  stream.WriteShort(MFDL);
  stream.WriteString(CMT);
}

void TSorBlockLinkParamLandmark::Dump(FILE* out) {
  SorDumpRule(out, '-');
  std::fprintf(out, "LMN  = %hd\n", LMN);
  std::fprintf(out, "LMC  = '%s'\n", LMC.c_str());
  std::fprintf(out, "LML  = %" PRId32 "\n", LML);
  std::fprintf(out, "REN  = %hd\n", REN);
  std::fprintf(out, "Longitude = %" PRId32 "\t Latitude = %" PRId32 "\n", longitude, latitude);
  std::fprintf(out, "FCI  = %hd\n", FCI);
  std::fprintf(out, "SMI  = %" PRId32 "\n", SMI);
  std::fprintf(out, "SML  = %" PRId32 "\n", SML);
  std::fprintf(out, "USML = '%s'\n", USML.c_str());
  std::fprintf(out, "MFDL = %hd\n", MFDL);
  std::fprintf(out, "CMT  = '%s'\n", CMT.c_str());
}

void TSorBlockLinkParamLandmark::Assign(const TSorBlockLinkParamLandmark& other) {
  if (this == &other) return;
  revision = other.revision;
  LMN = other.LMN;
  LMC = other.LMC;
  LML = other.LML;
  REN = other.REN;
  longitude = other.longitude;
  latitude = other.latitude;
  FCI = other.FCI;
  SMI = other.SMI;
  SML = other.SML;
  USML = other.USML;
  MFDL = other.MFDL;
  CMT = other.CMT;
}

// ---- LnkParams ----

TSorBlockLinkParameters::TSorBlockLinkParameters() {
  revision = 209;
  id = "LnkParams";
}

// The smaller of TNL and the list length, with a negative TNL taken as 0: TNL 5 with three
// landmarks held gives 3.
int32_t TSorBlockLinkParameters::HeldCount() const {
  int32_t n = TNL > 0 ? TNL : 0;
  return n < landmarks.Count() ? n : landmarks.Count();
}

void TSorBlockLinkParameters::ReadBody(TSorFile& stream) {
  if (!ReadHeader(stream)) return;
  stream.ReadShort(TNL);
  landmarks.Clear();
  // A count the data cannot hold is refused before anything is allocated, and not kept.
  const char* refusal = nullptr;
  // The sign is tested first because the cast below would turn a negative count into a huge one
  // and report the wrong reason. A TNL of 10 needs at least 330 bytes left.
  if (TNL < 0) refusal = "negative landmark count in LnkParams";
  else if (static_cast<uint64_t>(TNL) * kMinLandmarkBytes > stream.Remaining())
    refusal = "landmark count beyond the end of the data in LnkParams";
  if (refusal) {
    // Leaves the block matching its cleared list, so IsEmpty holds if the caller keeps the block
    // after the exception.
    TNL = 0;
    throw TSorException(refusal, 0);
  }
  landmarks.Resize(TNL);
  for (int i = 0; i < TNL; ++i) {
    auto* landmark = new TSorBlockLinkParamLandmark();
    // Stored before it is read, so the list already holds the landmark if ReadBody throws.
    landmarks.Set(landmark, i);
    landmark->ReadBody(stream);
  }
}

void TSorBlockLinkParameters::WriteBody(TSorFile& stream) {
  if (revision >= 200) stream.WriteString(id);
  stream.WriteShort(TNL);
  // TNL records, so that the file agrees with its count.
  for (int i = 0; i < TNL; ++i) {
    // Takes the place of a record the list lacks: TNL 3 with one landmark held writes that one,
    // then two with the constructor's defaults.
    TSorBlockLinkParamLandmark spare;
    (i < landmarks.Count() ? landmarks.Get(i) : &spare)->WriteBody(stream);
  }
}

void TSorBlockLinkParameters::Dump(FILE* out) {
  SorDumpTitle(out, "// LinkParameters \n");
  std::fprintf(out, "BID = '%s'\n", id.c_str());
  std::fprintf(out, "TNL = %hd\n", TNL);
  for (int32_t i = 0, n = HeldCount(); i < n; ++i) {
    SorDumpRule(out, '-');
    // Counted from 0 here, unlike the key events' dump; LMN is printed separately.
    std::fprintf(out, "// Landmark #%d\n", static_cast<int>(i));
    landmarks.Get(i)->Dump(out);
  }
}

void TSorBlockLinkParameters::Assign(const TSorBlockLinkParameters& other) {
  if (this == &other) return;
  revision = other.revision;
  TNL = other.TNL;
  landmarks.Clear();
  landmarks.Resize(TNL);
  for (int i = 0; i < TNL; ++i) {
    auto* landmark = new TSorBlockLinkParamLandmark();
    landmarks.Set(landmark, i);
    // Past the end of the source's list the new landmark keeps its defaults, so the copy still has
    // TNL entries.
    if (i < other.landmarks.Count()) landmark->Assign(*other.landmarks.Get(i));
  }
}

void TSorBlockLinkParameters::OnEventInserted(int i) {
  for (int32_t k = 0, n = HeldCount(); k < n; ++k) {
    TSorBlockLinkParamLandmark* m = landmarks.Get(k);
    // REN counts from 1 and i from 0, so the event formerly at index i had number i + 1. Inserting
    // at i = 2 turns REN 3 into 4 and leaves 2 alone; 0, meaning no event, is below every i + 1
    // and stays.
    if (m->REN >= i + 1) m->REN = static_cast<int16_t>(m->REN + 1);
  }
}

void TSorBlockLinkParameters::OnEventDeleted(int i) {
  for (int32_t k = 0, n = HeldCount(); k < n; ++k) {
    TSorBlockLinkParamLandmark* m = landmarks.Get(k);
    // Deleting at i = 2 turns REN 3 into 0, since its event is gone, and REN 4 into 3; 1 and 2
    // stay. Call it once for each deleted event, as every call shifts the later numbers.
    if (m->REN == i + 1) m->REN = 0;
    else if (m->REN > i + 1) m->REN = static_cast<int16_t>(m->REN - 1);
  }
}

void TSorBlockLinkParameters::ClearEventLinks() {
  for (int32_t k = 0, n = HeldCount(); k < n; ++k) {
    TSorBlockLinkParamLandmark* m = landmarks.Get(k);
    if (m->REN > 0) m->REN = 0;
  }
}
