#pragma once
// One OTDR trace in memory: one object per SR-4731 block and per block of the system's own,
// the foreign blocks of a file kept as raw bytes, and the values a measurement in progress
// reports. Crosses module boundaries by pointer, so its layout is the same everywhere.
#include <cstdint>
#include <cstdio>

#include "core/sor/TSorBlock.h"
#include "core/sor/TSorBlockDataPoints.h"
#include "core/sor/TSorBlockEmbData.h"
#include "core/sor/TSorBlockFixedParameters.h"
#include "core/sor/TSorBlockGeneralParameters.h"
#include "core/sor/TSorBlockKeyEvents.h"
#include "core/sor/TSorBlockLinkParameters.h"
#include "core/sor/TSorBlockRFTSEvents.h"
#include "core/sor/TSorBlockRFTSParameters.h"
#include "core/sor/TSorBlockSupplierParameters.h"
#include "core/sor/TSorBlockXKMEvents.h"
#include "core/sor/TSorBlockXKMParameters.h"

// Values of a measurement in progress. A measurement module fills it while it acquires into
// a trace; while state is not 0 the acquisition getters of the trace prefer it to the blocks.
struct TLiveAcquisition {
  int32_t state = 0;           // 0 none; measurement mode + 1: 1 averaged, 2 fast
  double pointSpacing = 0;     // km
  int32_t averages = 0;
  int32_t averagingTime = 0;   // unit of FxdParams AT
  int32_t pointCount = 0;
  int32_t reserved = 0;
  double windowStart = 0;      // the measurement's own settings, copied by its module
  double windowEnd = 0;
};

class TSorData {
public:
  TSorData();
  ~TSorData();
  TSorData(const TSorData&) = delete;
  TSorData& operator=(const TSorData&) = delete;

  void InitBlocks();
  void FreeBlocks();
  void Assign(const TSorData& other);
  void CopyIdentification(const TSorData& other, int withSerial);

  // Reads one image from the stream's position. Failure: the stream's error code (the log
  // names the block it arose in), or a TSorException from a block reader or for nested
  // traces beyond the limits (too deep, too many, or reaching outside their block).
  void Read(TSorFile& stream);
  // Sets error 7 and writes nothing when the trace has more blocks than a Map can list.
  void Write(TSorFile& stream);
  // 0 success, 1 the file did not open (also when it exists and may not be written by the
  // user: a protected file stays as it was), 7 a write failed. The file is replaced only when
  // the whole image was written: a failed save leaves the old file as it was. Through a
  // symbolic link the file it points at is replaced. modeText is accepted for the callers'
  // sake; the file is always written whole.
  int SaveToFile(const char* name, const char* modeText);
  int32_t GetFileSize();
  void Dump(FILE* out, int brief);
  void AfterLoad();

  double GetLevel(int32_t i) const {
    if (i >= 0 && i < decodedCount) return decoded[i];
    return DataPts->GetLevel(i);
  }
  double GetLinearLevel(int32_t i) const;
  double GetNormalizedLevel(int32_t i) const;
  double GetLevelAtTime(double t, int interpolate) const;
  double GetLevelAtDistance(double km, int interpolate) const;
  double FindMaxLevel(double t1, double t2, double& timeOut) const;
  double GetBottomLevel() const { return bottomLevel; }
  void SetBottomLevel(double dB) { bottomLevel = dB; }
  double GetShift() const { return shift; }
  void SetShift(double dB) { shift = dB; }

  double TimeToDistance(double t) const;
  double DistanceToTime(double km) const;
  // The trace's time axis: a point's fixed-parameters time less the user offset UO, so that 0
  // is the launch connector. Inline: the analysis asks it for the points of every line fit.
  double PointToTime(double i) const { return FixedToTraceTime(FxdParams->PointToTime(i)); }
  double TimeToPoint(double t) const { return FxdParams->TimeToPoint(TraceToFixedTime(t)); }
  // A time of the fixed parameters (the instrument's own axis) on the trace's axis, and back.
  double FixedToTraceTime(double t) const { return t - GenParams->UO; }
  double TraceToFixedTime(double t) const { return t + GenParams->UO; }
  double PointToDistance(double i) const;
  double DistanceToPoint(double km) const;
  double GetStartTime() const;
  double GetEndTime() const;
  double GetStartDistance() const;
  double GetEndDistance() const;
  double GetPulseWidthAt(double t) const;
  double GetENOB() const;

  int32_t GetAveragingTime() const;
  int32_t GetAveragesCount() const;
  double GetPointSpacingKm() const;

  int32_t ForeignCount() const { return foreign.Count(); }
  TSorBlockSpecial* Foreign(int32_t i) const { return foreign.Get(i); }

  double bottomLevel = -1.0;
  double shift = 0;
  int32_t writeForeign = 1;
  int32_t writeOwn = 1;
  uint16_t revision = 200;
  TSorBlockMap* Map = nullptr;
  TSorBlockGeneralParameters* GenParams = nullptr;
  TSorBlockSupplierParameters* SupParams = nullptr;
  TSorBlockFixedParameters* FxdParams = nullptr;
  TSorBlockKeyEvents* KeyEvents = nullptr;
  TSorBlockLinkParameters* LnkParams = nullptr;
  TSorBlockDataPoints* DataPts = nullptr;
  TSorBlockCRC* Cksum = nullptr;
  TSorBlockDataPoints* UnsmoothedPts = nullptr;  // only while the trace is shown smoothed
  TSorBlockRFTSParameters* RFTSParams = nullptr;
  TSorBlockRFTSEvents* RFTSEvents = nullptr;
  TSorBlockEmbData* EmbData = nullptr;
  TSorBlockXKMEvents* XKMEvents = nullptr;
  TSorBlockXKMParameters* XKMParams = nullptr;
  TArray<TSorBlockSpecial> foreign;  // blocks of other ids, in file order
  TLiveAcquisition live;

  // The levels of DataPts already decoded, borrowed from whoever decoded them: the event search
  // sets them while it runs (it reads every point many times) and clears them when it returns.
  // Never copied; DataPts must not change while they are set.
  const double* decoded = nullptr;
  int32_t decodedCount = 0;
};
