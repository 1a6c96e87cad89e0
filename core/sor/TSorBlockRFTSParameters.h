#pragma once
// The monitoring parameter block "RFTSParams": threshold sets per monitoring level and per
// key event, and a list of named values. The system does not evaluate the thresholds; it
// keeps the per-event sets aligned with the key events and carries everything unchanged.
#include <cstdint>
#include <cstdio>

#include "core/sor/TArray.h"
#include "core/sor/TSorBlock.h"

// One threshold: the absolute one applies when Absolute is non-zero, else the relative one.
class TShortThreshold : public TSorBlock {
public:
  TShortThreshold() = default;
  TShortThreshold(const TShortThreshold& other);
  TShortThreshold& operator=(const TShortThreshold& other);
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtShortThreshold; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TShortThreshold& other);

  uint16_t Absolute = 0;
  uint16_t AbsoluteThreshold = 0;
  uint16_t RelativeThreshold = 0;
};

// Enabled and four thresholds: 26 bytes in the file.
class TThresholdsRFTSSet : public TSorBlock {
public:
  TThresholdsRFTSSet() = default;
  TThresholdsRFTSSet(const TThresholdsRFTSSet& other);
  TThresholdsRFTSSet& operator=(const TThresholdsRFTSSet& other);
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtThresholdsRFTSSet; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TThresholdsRFTSSet& other);

  static const uint32_t kFileSize = 26;

  uint16_t Enabled = 1;
  TShortThreshold Thresholds[4];
};

using TArray_TThresholdsRFTSSet = TArray<TThresholdsRFTSSet>;

// One monitoring level: its default set and one set per key event. Its closing threshold
// exists from revision 203; the block sets the level's revision before reading or writing.
class TRFTSLevel : public TSorBlock {
public:
  TRFTSLevel() = default;
  TRFTSLevel(const TRFTSLevel& other);
  int IsEmpty() override { return 0; }
  int GetType() override { return sbtRFTSLevel; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TRFTSLevel& other);

  TThresholdsRFTSSet& GetDefaultSet() { return DefaultSet; }
  void ClearEventSets();
  // Takes ownership of set; an index beyond the end appends. Returns the set now at index.
  TThresholdsRFTSSet* InsertEventSet(TThresholdsRFTSSet* set, int32_t index);
  // The last set when index is beyond the end; nothing when there is none.
  void DeleteEventSet(int32_t index);

  uint16_t Enabled = 0;
  TString LevelName;
  TThresholdsRFTSSet DefaultSet;
  uint16_t TNTS = 0;
  TArray_TThresholdsRFTSSet Sets;
  TShortThreshold Threshold;
};

using TArray_TRFTSLevel = TArray<TRFTSLevel>;

// A named value (not a block record).
class TRFTSUniversalParameter {
public:
  TRFTSUniversalParameter() : Name("?") {}
  TRFTSUniversalParameter(const TRFTSUniversalParameter& other) = default;
  TRFTSUniversalParameter& operator=(const TRFTSUniversalParameter& other) = default;
  void ReadBody(TSorFile& stream);
  void WriteBody(TSorFile& stream);
  void Dump(FILE* out);
  void Assign(const TRFTSUniversalParameter& other) { *this = other; }

  TString Name;
  int32_t Value = 0;
  uint16_t Scale = 1;
};

using TArray_TRFTSUniversalParameter = TArray<TRFTSUniversalParameter>;

class TSorBlockRFTSParameters : public TSorBlock {
public:
  TSorBlockRFTSParameters();
  TSorBlockRFTSParameters(const TSorBlockRFTSParameters& other);
  TSorBlockRFTSParameters& operator=(const TSorBlockRFTSParameters& other);
  int IsEmpty() override { return TNL == 0; }
  int GetType() override { return sbtRFTSParameters; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockRFTSParameters& other);

  void ClearLevels();
  void ClearParameters();
  // Keep every level's per-event sets aligned with the key events: the same index as the
  // key-event list. Indexes are handled as that list's TArray handles them (a negative
  // insert goes to the front, a delete beyond the end removes the last).
  void OnEventInserted(int32_t index);
  void OnEventDeleted(int32_t index);
  void OnEventsCleared();

  TThresholdsRFTSSet DefaultSet;
  int16_t ActiveLevel = -1;
  uint16_t TNL = 0;
  TArray_TRFTSLevel Levels;
  int16_t ParameterTag = 0;  // carried unchanged
  uint16_t ParameterCount = 0;
  TArray_TRFTSUniversalParameter Parameters;
};
