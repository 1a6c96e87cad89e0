#pragma once
// The monitoring result block "RFTSEvents": the base trace and level that were applied, one
// deviation record per key event, a deviation of the whole trace and a result code. The
// system only carries it and keeps its events aligned with the key events.
#include <cstdint>
#include <cstdio>

#include "core/sor/TArray.h"
#include "core/sor/TSorBlock.h"

class TShortDeviation : public TSorBlock {
public:
  TShortDeviation() = default;
  TShortDeviation(const TShortDeviation& other);
  TShortDeviation& operator=(const TShortDeviation& other);
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtShortDeviation; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TShortDeviation& other);

  uint16_t Flags = 0;
  uint16_t Deviation = 0;
};

// One monitoring event: four deviations and its flags, 18 bytes in the file.
class TSorBlockRFTSEvents1E : public TSorBlock {
public:
  TSorBlockRFTSEvents1E() = default;
  TSorBlockRFTSEvents1E(const TSorBlockRFTSEvents1E& other);
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtRFTSEvents1E; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockRFTSEvents1E& other);

  int IsBase() const { return (Flags >> 1) & 1; }
  int IsFail() const { return (Flags >> 2) & 1; }

  static const uint32_t kFileSize = 18;

  TShortDeviation Deviations[4];
  uint16_t Flags = 0;
};

using TArray_TSorBlockRFTSEvents1E = TArray<TSorBlockRFTSEvents1E>;

class TSorBlockRFTSEvents : public TSorBlock {
public:
  TSorBlockRFTSEvents();
  TSorBlockRFTSEvents(const TSorBlockRFTSEvents& other);
  TSorBlockRFTSEvents& operator=(const TSorBlockRFTSEvents& other);
  // A result without a level name is no result: the trace then leaves the block out.
  int IsEmpty() override { return LevelName.Length() == 0; }
  int GetType() override { return sbtRFTSEvents; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockRFTSEvents& other);

  void ClearEvents();
  // Takes ownership of event; returns the event now at the (clamped) index.
  TSorBlockRFTSEvents1E* InsertEvent(TSorBlockRFTSEvents1E* event, int32_t index);
  void DeleteEvent(int32_t index);
  // Alignment with the key events; nothing happens while the block is empty. Indexes are
  // handled as the key-event list's TArray handles them.
  void OnKeyEventInserted(int32_t index);
  void OnKeyEventDeleted(int32_t index);
  void OnKeyEventsCleared();

  TString BaseSorName;
  TString LevelName;
  TString MonitorVersion;
  int16_t Flags = 0;
  uint16_t TNRFTSE = 0;
  TArray_TSorBlockRFTSEvents1E Events;
  TShortDeviation Deviation;  // of the whole trace
  uint32_t MonitorResult = 0;
};
