#include "core/sor/TSorBlock.h"

#include <cstring>

#include "core/system/TLogFile.h"

const char* GetBlockName(int type) {
  switch (type) {
    case sbtMap: return "Map";
    case sbtGeneralParameters: return "GenParams";
    case sbtFixedParameters: return "FxdParams";
    case sbtSupplierParameters: return "SupParams";
    case sbtKeyEvents: return "KeyEvents";
    case sbtLinkParameters: return "LnkParams";
    case sbtDataPoints: return "DataPts";
    case sbtSpecial: return "Special Proprietary";
    case sbtCRC: return "Cksum";
    case sbtXKMEvents: return "XKMEvents";
    case sbtXKMParameters: return "XKMParams";
    case sbtRFTSParameters: return "RFTSParams";
    default: return "?";
  }
}

void SorDumpRule(FILE* out, char c) {
  char line[48];
  line[0] = line[1] = '/';
  std::memset(line + 2, c, 43);
  line[45] = '\n';
  line[46] = 0;
  std::fputs(line, out);
}

void SorDumpTitle(FILE* out, const char* title) {
  SorDumpRule(out, '=');
  std::fputs(title, out);
  SorDumpRule(out, '=');
}

// ---- TSorBlock ----

int TSorBlock::IsEmpty() { return 1; }

int32_t TSorBlock::GetSize() {
  TSorFile counter(nullptr, "vw");
  WriteBody(counter);
  return static_cast<int32_t>(counter.Tell());
}

int TSorBlock::GetType() { return 0; }
uint16_t TSorBlock::GetVersion() { return 0; }

void TSorBlock::Read(TSorFile& stream, uint16_t rev) {
  revision = rev;
  ReadBody(stream);
}

void TSorBlock::Write(TSorFile& stream, uint16_t rev) {
  revision = rev;
  WriteBody(stream);
}

int TSorBlock::ReadHeader(TSorFile& stream) {
  if (GetVersion() / 100 >= revision / 100) {
    // From revision 2 on the block starts with its id; a revision-1 block has none, so
    // whatever was read belongs to the body.
    uint32_t start = stream.Tell();
    TString header;
    stream.ReadString(header);
    if (!(header == id)) stream.Seek(start);
    return 1;
  }
  char message[64];
  std::snprintf(message, sizeof message, "read error: RevNo=%hu > %hu", revision, GetVersion());
  if (g_Log) g_Log->Error('D', GetBlockName(GetType()), message);
  return 0;
}

void TSorBlock::ReadBody(TSorFile&) {}
void TSorBlock::WriteBody(TSorFile&) {}
void TSorBlock::Dump(FILE*) {}

// ---- Map entries ----

void TSorBlockMapBlockInfo::ReadBody(TSorFile& stream) {
  stream.ReadString(blockId);
  stream.ReadWord(blockRevision);
  stream.ReadLong(blockSize);
}

void TSorBlockMapBlockInfo::WriteBody(TSorFile& stream) {
  stream.WriteString(blockId);
  stream.WriteWord(blockRevision);
  stream.WriteLong(blockSize);
}

void TSorBlockMapBlockInfo::Assign(const TSorBlockMapBlockInfo& other) {
  if (this == &other) return;
  blockId = other.blockId;
  blockRevision = other.blockRevision;
  blockSize = other.blockSize;
}

// ---- Map ----

TSorBlockMap::TSorBlockMap() {
  revision = 200;
  id = "Map";
}

int32_t TSorBlockMap::GetSize() {
  int32_t total = 8;
  for (int32_t i = 0; i < entries.Count(); ++i) total += entries.Get(i)->GetSize();
  if (revision >= 200) total += TSorFile::StringSize(id);
  return total;
}

void TSorBlockMap::ReadBody(TSorFile& stream) {
  uint32_t start = stream.Tell();
  stream.ReadString(id);
  if (!(id == "Map")) {
    stream.Seek(start);  // a revision-1 Map has no id text
    id = "Map";
  }
  stream.ReadWord(revision);
  // Any revision 2.x Map is read (2.1 files are common); a later major revision is refused.
  if (revision / 100 > GetVersion() / 100) {
    stream.error = TSorFile::ErrRead;
    return;
  }
  stream.ReadLong(size);
  stream.ReadShort(NB);
  entries.Clear();
  if (NB < 0) throw TSorException("negative block count in Map", 0);
  // Room for the entries the data can hold (seven bytes at least each), allocated once.
  const uint32_t fit = stream.Remaining() / 7;
  entries.Reserve(static_cast<uint32_t>(NB - 1) < fit ? NB - 1 : static_cast<int32_t>(fit));
  // A count larger than the data ends at the first entry the stream cannot complete.
  for (int i = 1; i < NB; ++i) {
    auto* entry = new TSorBlockMapBlockInfo();
    entry->ReadBody(stream);
    if (stream.error) {
      delete entry;
      break;
    }
    entries.Add(entry);
  }
}

void TSorBlockMap::WriteBody(TSorFile& stream) {
  if (revision >= 200) stream.WriteString(id);
  stream.WriteWord(revision);
  stream.WriteLong(size);
  stream.WriteShort(NB);
  for (int i = 0; i < NB - 1 && i < entries.Count(); ++i) entries.Get(i)->WriteBody(stream);
}

void TSorBlockMap::Dump(FILE* out) {
  SorDumpTitle(out, "// Map \n");
  std::fprintf(out, "RevisionNo = %hu\t Size = %d\n", revision, static_cast<int>(size));
  std::fprintf(out, "NB = %hd\n", NB);
  for (int32_t i = 0; i < entries.Count(); ++i) {
    TSorBlockMapBlockInfo* e = entries.Get(i);
    std::fprintf(out, "ID='%s'\t RevisionNo = %05hu Size = %d\n", e->blockId.c_str(), e->blockRevision,
                 static_cast<int>(e->blockSize));
  }
}

void TSorBlockMap::Assign(const TSorBlockMap& other) {
  if (this == &other) return;
  revision = other.revision;
  size = other.size;
  NB = other.NB;
  entries.Clear();
  for (int i = 1; i < NB; ++i) {
    auto* entry = new TSorBlockMapBlockInfo();
    if (i - 1 < other.entries.Count()) entry->Assign(*other.entries.Get(i - 1));
    entries.Add(entry);
  }
}

// ---- Cksum ----

TSorBlockCRC::TSorBlockCRC() {
  revision = 209;
  id = "Cksum";
}

void TSorBlockCRC::ReadBody(TSorFile& stream) {
  if (ReadHeader(stream)) stream.ReadWord(value);
}

void TSorBlockCRC::WriteBody(TSorFile& stream) {
  if (revision >= 200) stream.WriteString(id);
  // The running CRC covers every byte written so far, the id above included. Sizing a trace
  // (a counting stream) must not replace the checksum it was read or last written with.
  uint16_t crc = stream.RunningCRC();
  if (stream.GetMode() != TSorFile::ModeCount) value = crc;
  stream.WriteWord(crc);
}

void TSorBlockCRC::Dump(FILE* out) {
  SorDumpTitle(out, "// CRC \n");
  std::fprintf(out, "BID = '%s'\n", id.c_str());
  std::fprintf(out, "CRC = %hu = 0x%X\n", value, static_cast<unsigned>(value));
}

void TSorBlockCRC::Assign(const TSorBlockCRC& other) {
  revision = other.revision;
  value = other.value;
}

// ---- Foreign blocks ----

TSorBlockSpecial::TSorBlockSpecial(int32_t n, bool allocate) {
  if (n > 0) {
    size = n;
    if (allocate) Allocate(n, true);
  }
}

void TSorBlockSpecial::Allocate(int32_t n, bool cleared) {
  std::shared_ptr<uint8_t[]> own(cleared ? new uint8_t[n]() : new uint8_t[n]);
  bytes = own.get();
  holder = std::move(own);
}

uint8_t* TSorBlockSpecial::Data() {
  if (size <= 0) return nullptr;
  if (!bytes || holder.use_count() > 1) {
    // Shared (or never filled): the block takes its own copy before it is changed.
    std::shared_ptr<const uint8_t[]> old = std::move(holder);
    const uint8_t* from = bytes;
    Allocate(size, !from);
    if (from) std::memcpy(const_cast<uint8_t*>(bytes), from, size);
  }
  return const_cast<uint8_t*>(bytes);  // allocated as mutable bytes, held by this block alone
}

void TSorBlockSpecial::ReadBody(TSorFile& stream) {
  if (size <= 0) return;
  // A large block shares the image the stream reads from, when it can be shared.
  if (!bytes && size >= kShareFrom && stream.SharedBytes()) {
    std::shared_ptr<const uint8_t[]> image = stream.SharedBytes();
    if (const uint8_t* at = stream.ReadInPlace(static_cast<uint32_t>(size))) {
      bytes = at;
      holder = std::move(image);
      return;
    }
  }
  if (!bytes) Allocate(size, false);  // the read fills it
  uint8_t* into = Data();
  uint32_t got = stream.ReadRaw(into, size);
  // What did not arrive is zero, never whatever the memory held before.
  if (got < static_cast<uint32_t>(size)) std::memset(into + got, 0, size - got);
}

void TSorBlockSpecial::WriteBody(TSorFile& stream) {
  if (size > 0) stream.WriteRaw(bytes, size);
}

void TSorBlockSpecial::Dump(FILE* out) {
  SorDumpTitle(out, "// Special \n");
  std::fprintf(out, "Size = %d\n", static_cast<int>(size));
}

void TSorBlockSpecial::Assign(const TSorBlockSpecial& other) {
  if (this == &other) return;
  revision = other.revision;
  mapId = other.mapId;
  // The bytes never change in place while shared (Data copies first), so the copy shares them.
  size = other.size;
  bytes = other.bytes;
  holder = other.holder;
}
