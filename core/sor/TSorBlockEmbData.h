/*
 * Declares an item that owns one piece of embedded content and the block that lists such items.
 * Content goes in through the setters, which copy it, or through ReadBody, and comes out as an
 * untyped pointer that the caller casts according to Description.
 */
#pragma once
// The "EmbData" block: items carried inside a trace file — a whole second trace ("SOR"),
// a monitoring result block ("RFTSEVENTS"), or raw bytes of any other content type.
#include <cstdint>
#include <cstdio>

#include "core/sor/TArray.h"
#include "core/sor/TSorBlock.h"

class TSorData;
class TSorBlockRFTSEvents;

class TEmbData1E : public TSorBlock {
public:
  TEmbData1E() = default;
  TEmbData1E(const TEmbData1E& source);
  ~TEmbData1E() override;
  // Memberwise assignment would leave two items deleting the same data; Assign copies the content
  // instead.
  TEmbData1E& operator=(const TEmbData1E&) = delete;

  // Both tests are needed: reading raw content of size 0 leaves a buffer that is not null.
  int IsEmpty() override { return data == nullptr || DataSize == 0; }
  int GetType() override { return sbtEmbData1E; }
  uint16_t GetVersion() override { return 0; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;

  TString GetDescription() const { return Description; }
  void SetDescription(const char* text) { Description = text; }
  // The item keeps ownership, and the pointer is valid only until the content is replaced or
  // freed.
  void* GetData() const { return data; }
  void SetRawData(const void* bytes, int32_t n);
  void SetTrace(const TSorData* trace);
  void SetRFTSEvents(const TSorBlockRFTSEvents* block);
  void FreeData();
  int32_t UpdateDataSize();
  void Assign(const TEmbData1E* source);

  TString ID;
  TString Comment;
  TString Description;
  int32_t DataSize = 0;

private:
  enum Kind { kRaw, kTrace, kEvents };
  Kind KindOf() const;
  void* data = nullptr;
};

using TArray_TEmbData1E = TArray<TEmbData1E>;

class TSorBlockEmbData : public TSorBlock {
public:
  TSorBlockEmbData();
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtEmbData; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;

  void Clear();
  int GetCount() const { return TNED; }
  TEmbData1E* GetItem(int32_t i) const { return items.Get(i); }
  void AddItem(TEmbData1E* item);
  void DeleteItem(int32_t i);
  void Assign(const TSorBlockEmbData* source);

  // Must equal items.Count(), so change the list through the calls above.
  uint16_t TNED = 0;
  TArray_TEmbData1E items;
};
