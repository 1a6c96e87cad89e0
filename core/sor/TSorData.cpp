#include "core/sor/TSorData.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/system/TFileReplace.h"
#include "core/system/TLogFile.h"

namespace {

// A trace may carry traces inside its embedded-data block, and a crafted file could nest
// them without end or let many items share one image. Real files nest one level and hold a
// few nested traces; beyond these limits the file is refused.
const int kMaxNesting = 8;
const int kMaxNestedTraces = 256;

// What the reads in progress on this thread share: how deep the nesting is, how many nested
// traces the file has given so far, and where the block being read ends (a trace nested in
// it must end there too).
struct ReadContext {
  int depth = 0;
  int nestedTraces = 0;
  uint64_t blockEnd = UINT64_MAX;
};
thread_local ReadContext g_read;

class NestingGuard {
public:
  NestingGuard() : enclosingEnd(g_read.blockEnd) {
    if (g_read.depth == 0) {
      g_read.nestedTraces = 0;
      enclosingEnd = UINT64_MAX;
    } else {
      if (g_read.depth >= kMaxNesting) throw TSorException("EmbData: traces nested more than 8 levels deep", g_read.depth);
      if (++g_read.nestedTraces > kMaxNestedTraces)
        throw TSorException("EmbData: more than 256 nested traces in one file", g_read.nestedTraces);
    }
    ++g_read.depth;
  }
  ~NestingGuard() {
    --g_read.depth;
    g_read.blockEnd = enclosingEnd;
  }
  bool Nested() const { return g_read.depth > 1; }

  uint64_t enclosingEnd;  // end of the block this trace is nested in
};

// A read that failed names the block it failed in, so that a damaged file can be told apart
// from one that is merely cut short.
void LogReadError(const char* block, uint64_t offset, uint8_t error) {
  if (!g_Log) return;
  char text[112];
  std::snprintf(text, sizeof text, "%s (error %u, block at byte %llu):",
                error == TSorFile::ErrEnd ? "read error: the data ends inside block" : "read error in block",
                static_cast<unsigned>(error), static_cast<unsigned long long>(offset));
  g_Log->Error('D', text, block);
}

}  // namespace

TSorData::TSorData() { InitBlocks(); }
TSorData::~TSorData() { FreeBlocks(); }

void TSorData::InitBlocks() {
  Map = new TSorBlockMap();
  GenParams = new TSorBlockGeneralParameters();
  SupParams = new TSorBlockSupplierParameters();
  FxdParams = new TSorBlockFixedParameters();
  KeyEvents = new TSorBlockKeyEvents();
  LnkParams = new TSorBlockLinkParameters();
  DataPts = new TSorBlockDataPoints();
  FxdParams->LinkDataPoints(DataPts);  // the time base counts the points the data block holds
  Cksum = new TSorBlockCRC();
  UnsmoothedPts = nullptr;
  RFTSParams = new TSorBlockRFTSParameters();
  RFTSEvents = new TSorBlockRFTSEvents();
  EmbData = new TSorBlockEmbData();
  XKMEvents = new TSorBlockXKMEvents();
  XKMParams = new TSorBlockXKMParameters();
  bottomLevel = -1.0;
  shift = 0;
  writeForeign = 1;
  writeOwn = 1;
  revision = 200;
  live = TLiveAcquisition();
  decoded = nullptr;
  decodedCount = 0;
}

void TSorData::FreeBlocks() {
  delete Map;
  delete GenParams;
  delete SupParams;
  delete FxdParams;
  delete KeyEvents;
  delete LnkParams;
  delete DataPts;
  delete Cksum;
  delete UnsmoothedPts;
  delete RFTSParams;
  delete RFTSEvents;
  delete EmbData;
  delete XKMEvents;
  delete XKMParams;
  Map = nullptr;
  GenParams = nullptr;
  SupParams = nullptr;
  FxdParams = nullptr;
  KeyEvents = nullptr;
  LnkParams = nullptr;
  DataPts = nullptr;
  Cksum = nullptr;
  UnsmoothedPts = nullptr;
  RFTSParams = nullptr;
  RFTSEvents = nullptr;
  EmbData = nullptr;
  XKMEvents = nullptr;
  XKMParams = nullptr;
  foreign.Clear();
}

void TSorData::Assign(const TSorData& other) {
  if (this == &other) return;
  FreeBlocks();
  InitBlocks();
  revision = other.revision;
  Map->Assign(*other.Map);
  GenParams->Assign(*other.GenParams);
  SupParams->Assign(*other.SupParams);
  FxdParams->Assign(*other.FxdParams);
  KeyEvents->Assign(*other.KeyEvents);
  LnkParams->Assign(*other.LnkParams);
  DataPts->Assign(*other.DataPts);
  Cksum->Assign(*other.Cksum);
  if (other.UnsmoothedPts) {
    UnsmoothedPts = new TSorBlockDataPoints();
    UnsmoothedPts->Assign(*other.UnsmoothedPts);
  }
  RFTSParams->Assign(*other.RFTSParams);
  RFTSEvents->Assign(*other.RFTSEvents);
  EmbData->Assign(other.EmbData);
  XKMEvents->Assign(*other.XKMEvents);
  XKMParams->Assign(*other.XKMParams);
  for (int32_t i = 0; i < other.foreign.Count(); ++i) {
    auto* copy = new TSorBlockSpecial();
    copy->Assign(*other.foreign.Get(i));
    foreign.Add(copy);
  }
  bottomLevel = other.bottomLevel;
  shift = other.shift;
  live = other.live;
}

void TSorData::CopyIdentification(const TSorData& other, int withSerial) {
  GenParams->CID = other.GenParams->CID;
  GenParams->FID = other.GenParams->FID;
  GenParams->FT = other.GenParams->FT;
  GenParams->OL = other.GenParams->OL;
  GenParams->TL = other.GenParams->TL;
  GenParams->CCD = other.GenParams->CCD;
  GenParams->CDF = other.GenParams->CDF;
  GenParams->OP = other.GenParams->OP;
  GenParams->CMT = other.GenParams->CMT;
  if (withSerial) SupParams->OMSN = other.SupParams->OMSN;
}

void TSorData::Read(TSorFile& stream) {
  NestingGuard nesting;
  FreeBlocks();
  InitBlocks();
  const uint64_t start = stream.Tell();
  Map->Read(stream, 209);
  if (stream.error) {
    LogReadError("Map", start, stream.error);
    return;
  }
  // Every block lies after the Map, inside the image the Map describes: a size below the
  // Map's own bytes would point the blocks back into the Map, or before the image.
  if (Map->size < 0 || static_cast<uint64_t>(Map->size) < stream.Tell() - start)
    throw TSorException("Map: its size places the blocks before the Map's end", Map->size);
  const int32_t listed = Map->NB - 1 < Map->entries.Count() ? Map->NB - 1 : Map->entries.Count();
  uint64_t end = start + static_cast<uint64_t>(Map->size);
  for (int32_t i = 0; i < listed; ++i)
    if (Map->entries.Get(i)->blockSize > 0) end += static_cast<uint64_t>(Map->entries.Get(i)->blockSize);
  if (nesting.Nested() && end > nesting.enclosingEnd)
    throw TSorException("EmbData: a nested trace reaches beyond the block that holds it");

  uint64_t offset = start + static_cast<uint64_t>(Map->size);
  for (int32_t i = 0; i < listed; ++i) {
    TSorBlockMapBlockInfo* entry = Map->entries.Get(i);
    if (entry->blockSize <= 0) continue;
    if (stream.error) return;
    const TString& id = entry->blockId;
    if (offset > UINT32_MAX) {  // no stream reaches that far
      stream.error = TSorFile::ErrEnd;
      LogReadError(id.c_str(), offset, stream.error);
      return;
    }
    const uint64_t blockStart = offset;
    stream.Seek(static_cast<uint32_t>(offset));
    offset += static_cast<uint64_t>(entry->blockSize);
    g_read.blockEnd = offset;
    uint16_t rev = entry->blockRevision;
    TSorBlock* block = nullptr;
    if (id == "GenParams") block = GenParams;
    else if (id == "SupParams") block = SupParams;
    else if (id == "FxdParams") block = FxdParams;
    else if (id == "KeyEvents") block = KeyEvents;
    else if (id == "LnkParams") block = LnkParams;
    else if (id == "DataPts") block = DataPts;
    else if (id == "RFTSParams") block = RFTSParams;
    else if (id == "RFTSEvents") block = RFTSEvents;
    else if (id == "EmbData") block = EmbData;
    else if (id == "XKMEvents") block = XKMEvents;
    else if (id == "XKMParams") block = XKMParams;
    else if (id == "Cksum") block = Cksum;
    if (block) {
      block->Read(stream, rev);
    } else {
      // A block nobody here knows keeps its bytes; never more than the data really holds
      // (a damaged Map could announce gigabytes).
      uint32_t left = stream.Remaining();
      int32_t size = static_cast<uint32_t>(entry->blockSize) > left ? static_cast<int32_t>(left) : entry->blockSize;
      auto* special = new TSorBlockSpecial(size, false);  // its bytes come from the read
      special->mapId = id;
      special->Read(stream, rev);
      if (static_cast<uint32_t>(entry->blockSize) > left) stream.error = TSorFile::ErrEnd;
      foreign.Add(special);
    }
    if (stream.error) LogReadError(id.c_str(), blockStart, stream.error);
  }
  revision = Map->revision;
  AfterLoad();
  // The item holding a nested trace goes on where the image ends by its Map, never inside it.
  if (nesting.Nested() && !stream.error) stream.Seek(static_cast<uint32_t>(end));
}

void TSorData::Write(TSorFile& stream) {
  delete Map;
  Map = new TSorBlockMap();
  GenParams->revision = revision;
  SupParams->revision = revision;
  FxdParams->revision = revision;
  KeyEvents->revision = revision;
  LnkParams->revision = revision;
  DataPts->revision = revision;
  RFTSParams->revision = 203;
  RFTSEvents->revision = 204;
  EmbData->revision = 200;
  XKMEvents->revision = 201;
  XKMParams->revision = 207;
  Cksum->revision = revision;
  Map->revision = revision;

  // The image in its fixed order; empty optional blocks are left out.
  struct Listed {
    TSorBlock* block;
    const char* id;
  };
  std::vector<Listed> order;
  order.reserve(16 + static_cast<size_t>(foreign.Count()));
  order.push_back({GenParams, "GenParams"});
  order.push_back({SupParams, "SupParams"});
  order.push_back({FxdParams, "FxdParams"});
  order.push_back({KeyEvents, "KeyEvents"});
  if (!LnkParams->IsEmpty()) order.push_back({LnkParams, "LnkParams"});
  TSorBlockDataPoints* points = UnsmoothedPts ? UnsmoothedPts : DataPts;  // smoothing is never saved
  if (!points->IsEmpty()) order.push_back({points, "DataPts"});
  if (writeForeign)
    for (int32_t i = 0; i < foreign.Count(); ++i) order.push_back({foreign.Get(i), foreign.Get(i)->mapId.c_str()});
  if (writeOwn) {
    order.push_back({XKMEvents, "XKMEvents"});
    order.push_back({XKMParams, "XKMParams"});
    if (!RFTSParams->IsEmpty()) order.push_back({RFTSParams, "RFTSParams"});
    if (!RFTSEvents->IsEmpty()) order.push_back({RFTSEvents, "RFTSEvents"});
    order.push_back({EmbData, "EmbData"});
  }
  order.push_back({Cksum, "Cksum"});

  // The Map counts its blocks in 16 bits: a trace with more cannot be written, and nothing
  // of it is (the error tells the caller).
  if (order.size() + 1 > static_cast<size_t>(INT16_MAX)) {
    stream.error = TSorFile::ErrWrite;
    if (g_Log) g_Log->Error('D', "write error: more blocks than a Map can list:", std::to_string(order.size()).c_str());
    return;
  }
  for (const Listed& l : order)
    Map->entries.Add(new TSorBlockMapBlockInfo(l.id, l.block->revision, l.block->GetSize()));
  Map->NB = static_cast<int16_t>(Map->entries.Count() + 1);
  Map->size = Map->GetSize();
  uint32_t total = static_cast<uint32_t>(Map->size);
  for (int32_t i = 0; i < Map->entries.Count(); ++i) total += static_cast<uint32_t>(Map->entries.Get(i)->blockSize);
  if (stream.GetMode() == TSorFile::ModeCount) {
    // Sizing only: the Map already knows every block's size. Running the writers again would
    // cost a full pass per level of embedded traces, and the count is all a sizing stream keeps.
    stream.Seek(stream.Tell() + total);
    return;
  }
  stream.Reserve(stream.Tell() + total);  // a memory stream allocates once for the image
  Map->WriteBody(stream);
  for (const Listed& l : order) l.block->WriteBody(stream);
}

int TSorData::SaveToFile(const char* name, const char* /*modeText: always a whole new file*/) {
  if (!name || !*name) return TSorFile::ErrOpen;
  // The image is made in memory first: a trace that cannot be written leaves the disk alone.
  TSorFile image(nullptr, "m");
  Write(image);
  if (image.error) return TSorFile::ErrWrite;
  switch (ReplaceFileWith(name, image.Buffer(), image.BufferSize(), TFileReplaceAccess::AsUser)) {
    case frOk: return TSorFile::ErrNone;
    case frWriteFailed: return TSorFile::ErrWrite;
    default: return TSorFile::ErrOpen;
  }
}

int32_t TSorData::GetFileSize() {
  TSorFile counter(nullptr, "vw");
  Write(counter);
  return static_cast<int32_t>(counter.Tell());
}

void TSorData::Dump(FILE* out, int brief) {
  TSorBlock* head[] = {Map, GenParams, SupParams, FxdParams, KeyEvents, LnkParams,
                       RFTSParams, RFTSEvents, EmbData, XKMEvents, XKMParams};
  for (TSorBlock* b : head) {
    b->Dump(out);
    std::fflush(out);
  }
  if (brief) return;
  DataPts->Dump(out);
  std::fflush(out);
  for (int32_t i = 0; i < foreign.Count(); ++i) {
    foreign.Get(i)->Dump(out);
    std::fflush(out);
  }
  Cksum->Dump(out);
  std::fflush(out);
}

void TSorData::AfterLoad() {
  // The maker's block may name the bottom level; only without it are the points scanned.
  bottomLevel = XKMParams->MAX != 0 ? XKMParams->GetMaxLevel() : DataPts->GetMinLevel();
  shift = 0;
}

// ---- levels ----

double TSorData::GetLinearLevel(int32_t i) const { return XKMParams->DbToLinear(GetLevel(i), 0); }
double TSorData::GetNormalizedLevel(int32_t i) const { return XKMParams->GetNormalizedLinear(GetLevel(i)); }

double TSorData::GetLevelAtTime(double t, int interpolate) const {
  double p = TimeToPoint(t);
  int32_t e = static_cast<int32_t>(p);
  if (!interpolate) return GetLevel(e);
  return (e + 1 - p) * GetLevel(e) + (p - e) * GetLevel(e + 1);
}

double TSorData::GetLevelAtDistance(double km, int interpolate) const {
  return GetLevelAtTime(DistanceToTime(km), interpolate);
}

double TSorData::FindMaxLevel(double t1, double t2, double& timeOut) const {
  int32_t a = static_cast<int32_t>(TimeToPoint(t1));
  int32_t b = static_cast<int32_t>(TimeToPoint(t2));
  double minLevel, maxLevel;
  int32_t minAt, maxAt;
  DataPts->FindMinMax(a, b, minLevel, minAt, maxLevel, maxAt);
  timeOut = SorTrunc(PointToTime(maxAt));
  return maxLevel;
}

// ---- time, distance, points ----

double TSorData::TimeToDistance(double t) const { return FxdParams->TimeToDistance(t); }
double TSorData::DistanceToTime(double km) const { return FxdParams->DistanceToTime(km); }
double TSorData::PointToDistance(double i) const { return TimeToDistance(PointToTime(i)); }
double TSorData::DistanceToPoint(double km) const { return TimeToPoint(DistanceToTime(km)); }

double TSorData::GetStartTime() const {
  double first = FxdParams->GetFirstTime() + XKMParams->dOwt0;
  return FixedToTraceTime(first > 0 ? first : 0);
}
double TSorData::GetEndTime() const { return FixedToTraceTime(FxdParams->GetLastTime() + XKMParams->dOwt1); }
double TSorData::GetStartDistance() const { return TimeToDistance(GetStartTime()); }
double TSorData::GetEndDistance() const { return TimeToDistance(GetEndTime()); }

double TSorData::GetPulseWidthAt(double t) const {
  int k = FxdParams->GetSegmentOfPoint(static_cast<int32_t>(TimeToPoint(t)));
  double w = k >= 0 && k < static_cast<int>(FxdParams->PWU.size()) ? FxdParams->PWU[k] : 0;
  if (k == 0 && XKMParams->ATP0 != 0 && w <= 12000) return TimeToNs(XKMParams->ATP0);
  return w;
}

double TSorData::GetENOB() const {
  int32_t n = FxdParams->NAV < XKMParams->NASF ? FxdParams->NAV : XKMParams->NASF;
  double d = Db5ToLinear((XKMParams->SNL - FxdParams->PO) * 0.001);
  if (n <= 0 || d <= 0) return 0;  // no averages: no figure to give
  return std::log2(d / std::sqrt(static_cast<double>(n)));
}

int32_t TSorData::GetAveragingTime() const { return live.state ? live.averagingTime : FxdParams->AT; }

int32_t TSorData::GetAveragesCount() const {
  if (live.state) return live.averages;
  return XKMParams->NASF ? FxdParams->NAV / XKMParams->NASF : FxdParams->NAV;  // no scale: the count as stored
}

double TSorData::GetPointSpacingKm() const { return live.state ? live.pointSpacing : FxdParams->GetPointSpacingKm(); }
