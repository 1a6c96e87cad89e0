#pragma once
// "DataPts": the trace samples, in groups that share one scale factor. A value v stands
// for the level -v / SF dB. The block answers level queries by point index.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/sor/TSorBlock.h"

class TSorBlockDataPoints1SF : public TSorBlock {
public:
  TSorBlockDataPoints1SF() = default;
  int IsEmpty() override { return TPS == 0; }
  int GetType() override { return sbtDataPoints1SF; }
  uint16_t GetVersion() override { return 0; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockDataPoints1SF& other);

  // The largest group a file may announce.
  static const int32_t kMaxPoints = 1000000;

  int32_t TPS = 0;    // number of points
  int16_t SF = 1000;  // scale factor
  std::vector<uint16_t> values;
};

using TArraySBDP1SF = TArray<TSorBlockDataPoints1SF>;

class TSorBlockDataPoints : public TSorBlock {
public:
  TSorBlockDataPoints();
  int IsEmpty() override { return TNDP == 0; }
  // The bytes WriteBody writes, counted without a sizing pass over every point.
  int32_t GetSize() override;
  int GetType() override { return sbtDataPoints; }
  uint16_t GetVersion() override { return 209; }
  void ReadBody(TSorFile& stream) override;
  void WriteBody(TSorFile& stream) override;
  void Dump(FILE* out) override;
  void Assign(const TSorBlockDataPoints& other);

  // Level of point i in dB: -65.5 outside 0..TNDP-1, 0 when the groups hold fewer points
  // or the point's scale factor is 0.
  double GetLevel(int32_t i) const {
    // Nearly every trace has one group: answer from it without searching (inline, since the
    // analysis reads every point many times).
    if (i >= 0 && i < TNDP && groups.Count() > 0) {
      const TSorBlockDataPoints1SF* first = groups.Get(0);
      if (i < first->TPS && static_cast<size_t>(i) < first->values.size())
        return first->SF == 0 ? 0 : -static_cast<double>(first->values[i]) / first->SF;
    }
    return GetLevelSearched(i);
  }
  // Stores a level at point i; nothing outside 0..TNDP-1 or beyond the points held.
  void SetLevel(int32_t i, double level);
  // Lowest and highest level over the points a to b - 1 and the first point holding each;
  // both start from point a (a below 0 starts at 0, b is cut to TNDP).
  void FindMinMax(int32_t a, int32_t b, double& minLevel, int32_t& minIndex, double& maxLevel,
                  int32_t& maxIndex) const;
  double GetMinLevel() const;
  // The points the block answers for from point 0: TNDP, cut to the points its groups count.
  // Inline: the time base asks it on every conversion.
  int32_t PointsHeld() const {
    int64_t counted = 0;
    for (int32_t k = 0, n = HeldCount(); k < n && counted < TNDP; ++k) {
      const int32_t tps = groups.Get(k)->TPS;
      counted += tps > 0 ? tps : 0;
    }
    const int64_t held = counted < TNDP ? counted : TNDP;
    return held > 0 ? static_cast<int32_t>(held) : 0;
  }

  int32_t TNDP = 0;  // total number of points
  int16_t TSF = 0;   // number of groups
  TArraySBDP1SF groups;

private:
  double GetLevelSearched(int32_t i) const;
  int32_t HeldCount() const {
    const int32_t n = TSF > 0 ? TSF : 0;
    return n < groups.Count() ? n : groups.Count();
  }
  // The group holding point i and i's index inside it; null when no group holds it.
  TSorBlockDataPoints1SF* Locate(int32_t i, int32_t& local) const;
};
