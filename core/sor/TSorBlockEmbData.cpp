/*
 * Reads, writes, copies and dumps content embedded in a trace file. Each item keeps its content
 * behind one untyped pointer, and the Description text decides, through KindOf, whether that
 * pointer is deleted, sized, copied and written as a trace, an event block or a byte array.
 * Description must therefore name the content before the content is stored. The block holds a list
 * of such items and renews TNED whenever its methods change the list, because WriteBody puts that
 * count ahead of the items.
 */
#include "core/sor/TSorBlockEmbData.h"

#include <cstring>

#include "core/sor/TSorBlockRFTSEvents.h"
#include "core/sor/TSorData.h"

namespace {
const char kNullPointer[] = "Null pointer exception";
const char kBadData[] = "Bad data exception";
}  // namespace

// ---- TEmbData1E ----

TEmbData1E::TEmbData1E(const TEmbData1E& source) : TSorBlock() { Assign(&source); }

TEmbData1E::~TEmbData1E() { FreeData(); }

// The comparison ignores case, so "sor" is a trace as well. Other text, the empty one included,
// means raw bytes.
TEmbData1E::Kind TEmbData1E::KindOf() const {
  if (Description.CompareNoCase("SOR") == 0) return kTrace;
  if (Description.CompareNoCase("RFTSEVENTS") == 0) return kEvents;
  return kRaw;
}

// The pointer must be cast back to the type it was created as before it is deleted, so Description
// has to select the same kind here as when the data was stored.
void TEmbData1E::FreeData() {
  if (data) {
    switch (KindOf()) {
      case kTrace: delete static_cast<TSorData*>(data); break;
      case kEvents: delete static_cast<TSorBlockRFTSEvents*>(data); break;
      default: delete[] static_cast<uint8_t*>(data);
    }
  }
  data = nullptr;
  DataSize = 0;
}

// The item takes a copy, so the caller keeps its buffer. Null, or a count of 0 or less, leaves the
// item without data and with DataSize 0.
void TEmbData1E::SetRawData(const void* bytes, int32_t n) {
  FreeData();
  if (n > 0 && bytes) {
    auto* copy = new uint8_t[n];
    std::memcpy(copy, bytes, n);
    data = copy;
    DataSize = n;
  }
}

// The old content is released before the argument is tested: a null trace throws and leaves the
// item empty.
void TEmbData1E::SetTrace(const TSorData* trace) {
  FreeData();
  if (!trace) throw TSorException(kNullPointer);
  auto* copy = new TSorData();
  copy->Assign(*trace);
  data = copy;
  DataSize = copy->GetFileSize();
}

void TEmbData1E::SetRFTSEvents(const TSorBlockRFTSEvents* block) {
  FreeData();
  if (!block) throw TSorException(kNullPointer);
  auto* copy = new TSorBlockRFTSEvents();
  copy->Assign(*block);
  data = copy;
  // The 2 extra bytes are the revision word that WriteBody puts ahead of the block's body.
  DataSize = copy->GetSize() + 2;
}

// A trace or event block can be edited through GetData, so its size is asked for again. Raw bytes
// have no size of their own beyond DataSize.
int32_t TEmbData1E::UpdateDataSize() {
  if (data) {
    switch (KindOf()) {
      case kTrace: DataSize = static_cast<TSorData*>(data)->GetFileSize(); break;
      case kEvents: DataSize = static_cast<TSorBlockRFTSEvents*>(data)->GetSize() + 2; break;
      default: break;
    }
  }
  return DataSize;
}

void TEmbData1E::Assign(const TEmbData1E* source) {
  if (source == this) return;  // before anything is released: the source is this item
  FreeData();
  if (!source) throw TSorException(kNullPointer);
  ID = source->ID;
  Comment = source->Comment;
  // Copied before the data, because KindOf below reads this item's own Description to choose the
  // setter.
  Description = source->Description;
  if (!source->data) return;
  switch (KindOf()) {
    case kTrace: SetTrace(static_cast<const TSorData*>(source->data)); break;
    case kEvents: SetRFTSEvents(static_cast<const TSorBlockRFTSEvents*>(source->data)); break;
    default: SetRawData(source->data, source->DataSize);
  }
}

void TEmbData1E::ReadBody(TSorFile& stream) {
  FreeData();
  stream.ReadString(ID);
  stream.ReadString(Comment);
  stream.ReadString(Description);
  int32_t size = 0;
  stream.ReadLong(size);
  if (size < 0) throw TSorException(kBadData);
  DataSize = size;
  switch (KindOf()) {
    case kTrace: {
      auto* trace = new TSorData();
      // Stored in the item before it is read, so that an exception from Read still leaves the
      // object to the destructor.
      data = trace;
      trace->Read(stream);
      // The size announced in the file bounds raw bytes only. A trace is measured after reading,
      // and so is an event block.
      DataSize = trace->GetFileSize();
      break;
    }
    case kEvents: {
      auto* block = new TSorBlockRFTSEvents();
      data = block;
      stream.ReadWord(block->revision);
      block->ReadBody(stream);
      DataSize = block->GetSize() + 2;
      break;
    }
    default: {
      // Never more than the data really holds: a damaged count cannot size the buffer.
      uint32_t left = stream.Remaining();
      // With 100 bytes announced and 40 left, n is 40: the item keeps those 40 and the stream is
      // marked ErrEnd. The buffer has at least one byte, so data is not null even for a size of 0.
      int32_t n = static_cast<uint32_t>(size) > left ? static_cast<int32_t>(left) : size;
      auto* bytes = new uint8_t[n > 0 ? n : 1]();
      data = bytes;
      stream.ReadRaw(bytes, n);
      if (n < size) stream.error = TSorFile::ErrEnd;
      DataSize = n;
    }
  }
}

void TEmbData1E::WriteBody(TSorFile& stream) {
  // The length is written ahead of the content, so it must be current before the first byte goes
  // out.
  UpdateDataSize();
  stream.WriteString(ID);
  stream.WriteString(Comment);
  stream.WriteString(Description);
  stream.WriteLong(DataSize);
  if (!data) return;
  if (stream.GetMode() == TSorFile::ModeCount) {
    stream.Seek(stream.Tell() + static_cast<uint32_t>(DataSize));  // sizing only: DataSize is the count
    return;
  }
  switch (KindOf()) {
    case kTrace: static_cast<TSorData*>(data)->Write(stream); break;
    case kEvents: {
      auto* block = static_cast<TSorBlockRFTSEvents*>(data);
      stream.WriteWord(block->revision);
      block->WriteBody(stream);
      break;
    }
    default: stream.WriteRaw(data, DataSize);
  }
}

void TEmbData1E::Dump(FILE* out) {
  if (!out) throw TSorException(kNullPointer);
  UpdateDataSize();
  SorDumpRule(out, '-');
  std::fputs("// TEmbData1E \n", out);
  std::fprintf(out, "ID='%s'\t", ID.c_str());
  std::fprintf(out, "Comment='%s'\t", Comment.c_str());
  std::fprintf(out, "Description='%s'\t", Description.c_str());
  std::fprintf(out, "DataSize=%d\t", static_cast<int>(DataSize));
  std::fputs("Data={", out);
  if (!data) {
    std::fputs("NULL", out);
  } else {
    switch (KindOf()) {
      case kTrace: static_cast<TSorData*>(data)->Dump(out, 0); break;
      case kEvents: static_cast<TSorBlockRFTSEvents*>(data)->Dump(out); break;
      default:
        for (int32_t i = 0; i < DataSize; ++i) std::fprintf(out, " %X ", static_cast<uint8_t*>(data)[i]);
    }
  }
  std::fputs("}", out);
  SorDumpRule(out, '-');
}

// ---- TSorBlockEmbData ----

TSorBlockEmbData::TSorBlockEmbData() {
  id = "EmbData";
  revision = 209;
}

void TSorBlockEmbData::Clear() {
  items.Clear();
  TNED = 0;
}

void TSorBlockEmbData::AddItem(TEmbData1E* item) {
  items.Add(item);
  TNED = static_cast<uint16_t>(items.Count());
}

void TSorBlockEmbData::DeleteItem(int32_t i) {
  items.Delete(i);
  TNED = static_cast<uint16_t>(items.Count());
}

void TSorBlockEmbData::Assign(const TSorBlockEmbData* source) {
  if (source == this) return;  // before the items go: they are the source's
  Clear();
  if (!source) throw TSorException(kNullPointer);
  for (int32_t i = 0; i < source->items.Count(); ++i) items.Add(new TEmbData1E(*source->items.Get(i)));
  TNED = static_cast<uint16_t>(items.Count());
  id = source->id;
  revision = source->revision;
}

void TSorBlockEmbData::ReadBody(TSorFile& stream) {
  Clear();
  // A header that cannot be read leaves the block with no items, since Clear has already run.
  if (!ReadHeader(stream)) return;
  uint16_t count = 0;
  stream.ReadWord(count);
  // Each item takes at least 7 bytes (three empty texts and its size): a count the data
  // cannot hold ends at the first item the stream cannot complete.
  for (uint16_t i = 0; i < count && !stream.error; ++i) {
    if (stream.Remaining() < 7) {
      stream.error = TSorFile::ErrEnd;
      break;
    }
    auto* item = new TEmbData1E();
    // Added before it is read, so an item cut short by the end of the data stays in the list and
    // is counted.
    items.Add(item);
    uint32_t before = stream.Tell();
    item->ReadBody(stream);
    // Each item begins where the one before it ended, so the loop always moves on.
    if (!stream.error && stream.Tell() <= before) throw TSorException("EmbData: an item takes no bytes", i);
  }
  // This is the number of items held, not the number announced: with 5 announced and fewer than 7
  // bytes left after the second, TNED is 2.
  TNED = static_cast<uint16_t>(items.Count());
}

void TSorBlockEmbData::WriteBody(TSorFile& stream) {
  if (revision >= 200) stream.WriteString(id);
  stream.WriteWord(TNED);
  for (int32_t i = 0; i < items.Count(); ++i) items.Get(i)->WriteBody(stream);
}

void TSorBlockEmbData::Dump(FILE* out) {
  if (!out) throw TSorException(kNullPointer);
  SorDumpRule(out, '=');
  std::fputs("// EmbeddedData \n", out);
  std::fprintf(out, "BID='%s'\t", id.c_str());
  std::fprintf(out, "TNED=%hu\t", TNED);
  for (int32_t i = 0; i < items.Count(); ++i) items.Get(i)->Dump(out);
  SorDumpRule(out, '=');
}
