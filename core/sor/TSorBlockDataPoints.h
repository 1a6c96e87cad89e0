#pragma once
// "DataPts": the trace samples, in groups that share one scale factor. The scale factor is a
// multiplier in thousandths (1000 is 1.0): a value v stands for the level -v x SF / 1000000 dB.
// The block answers level queries by point index.
#include <cstdint>
#include <cstdio>
#include <memory>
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
  int16_t SF = 1000;  // scale factor, thousandths: 1000 is 1.0
  std::vector<uint16_t> values;

  // The level in dB a value stands for under scale factor sf (0 for sf 0). The product is
  // exact, so under 1000 it is the same double as v / 1000.
  static double ValueToLevel(uint16_t v, int16_t sf) {
    return sf == 0 ? 0 : -(static_cast<double>(v) * sf) / 1000000.0;
  }
  // The value storing a level under scale factor sf, cut toward 0 (0 for sf 0).
  static uint16_t LevelToValue(double level, int16_t sf);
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

  // The groups. They are read here and changed only through the calls below, each of which
  // renews the index of where every group starts: a point's group is found from it at once
  // when the groups have one size, by a binary search otherwise, and the counts of points
  // held are answered from it at once.
  int32_t GroupCount() const { return groups.Count(); }
  // Group k; null outside 0..GroupCount() - 1.
  const TSorBlockDataPoints1SF* Group(int32_t k) const {
    return k >= 0 && k < groups.Count() ? groups.Get(k) : nullptr;
  }
  void ClearGroups();
  // Appends a group (nothing for null).
  void AddGroup(std::unique_ptr<TSorBlockDataPoints1SF> group);
  // Calls edit(group) on group k (nothing outside 0..GroupCount() - 1) and renews the index
  // after it, whatever it changed.
  template <class Edit>
  void EditGroup(int32_t k, Edit&& edit) {
    if (k < 0 || k >= groups.Count()) return;
    edit(*groups.Get(k));
    Reindex();
  }

  // Level of point i in dB: -65.5 outside 0..TNDP-1, 0 when the groups hold fewer points
  // or the point's scale factor is 0.
  double GetLevel(int32_t i) const {
    // The points held in order from 0 under one scale factor (every point of nearly every
    // trace) are read from one array by point index, however many groups hold them (inline,
    // since the analysis reads every point many times).
    if (i >= 0 && i < TNDP && i < flatEnd && flatGroups <= TSF)
      return TSorBlockDataPoints1SF::ValueToLevel(flatValues[i], flatSF);
    return GetLevelSearched(i);
  }
  // The levels of points first to first + n - 1 into out, each as GetLevel gives it, in one
  // walk over the groups.
  void GetLevels(int32_t first, int32_t n, double* out) const;
  // Stores a level at point i; nothing outside 0..TNDP-1 or beyond the points held.
  void SetLevel(int32_t i, double level);
  // Lowest and highest level over the points a to b - 1 and the first point holding each;
  // both start from point a (a below 0 starts at 0, b is cut to TNDP).
  void FindMinMax(int32_t a, int32_t b, double& minLevel, int32_t& minIndex, double& maxLevel,
                  int32_t& maxIndex) const;
  double GetMinLevel() const;
  // The points the block answers for from point 0: TNDP, cut to the points its groups count.
  // Inline: the time base asks it on every conversion.
  int32_t PointsHeld() const { return CutToTNDP(starts[HeldCount()]); }
  // The points from 0 whose values the groups really hold, up to the first group holding
  // fewer values than its TPS (the points after it are not held in order), cut to TNDP.
  int32_t ValuesHeldInOrder() const { return CutToTNDP(held[HeldCount()].inOrder); }
  // One past the last point whose value any group holds, cut to TNDP.
  int32_t ValuesHeldEnd() const { return CutToTNDP(held[HeldCount()].end); }

  int32_t TNDP = 0;  // total number of points
  int16_t TSF = 0;   // number of groups

private:
  double GetLevelSearched(int32_t i) const;
  int32_t HeldCount() const {
    const int32_t n = TSF > 0 ? TSF : 0;
    return n < groups.Count() ? n : groups.Count();
  }
  int32_t CutToTNDP(int64_t n) const {
    const int64_t cut = n < TNDP ? n : TNDP;
    return cut > 0 ? static_cast<int32_t>(cut) : 0;
  }
  // The group of the first n whose points include point i (start: where it starts); -1 when
  // none does. Inline: every level read that misses the first group asks it.
  int32_t GroupOf(int32_t i, int32_t n, int64_t& start) const {
    if (i < 0 || i >= starts[n]) return -1;  // also every point when n is 0
    if (uniform > 0) {
      // i / uniform through the reciprocal (a division costs several times as much), off by
      // at most one either way, then set right.
      int64_t k = static_cast<int64_t>(i * perUniform);
      if (k * uniform > i) --k;
      else if ((k + 1) * uniform <= i) ++k;
      if (k > n - 1) k = n - 1;
      start = k * uniform;
      return static_cast<int32_t>(k);
    }
    const int32_t k = GroupAfter(i, n);
    start = starts[k];
    return k;
  }
  // The first group of the first n that ends after point i (n when none does).
  int32_t GroupAfter(int64_t i, int32_t n) const;
  // The group holding a value for point i and i's index inside it; null when none holds it.
  TSorBlockDataPoints1SF* Locate(int32_t i, int32_t& local) const;
  // Renews the index from the groups.
  void Reindex();
  // Extends the index, true up to group k - 1, by group k.
  void IndexGroup(int32_t k);
  // Extends the flat levels, true up to group k - 1, by group k (TPS count, holding kept
  // values for its points).
  void ExtendFlat(int32_t k, int64_t kept, int64_t count);

  TArraySBDP1SF groups;
  // The index. Entry k of starts: where group k starts, the points the TPS of the groups
  // before it count (entry GroupCount(): the end of the last group). Entry k of refs: group
  // k's values, how many of them it holds for its points and its scale factor, so that a
  // level is read without visiting the group. Entry k of held: over the groups before
  // group k, the points held in order from 0 and one past the last point whose value they
  // hold.
  struct TGroupRef {
    const uint16_t* values = nullptr;
    int32_t held = 0;
    int16_t SF = 0;
  };
  struct THeld {
    int64_t inOrder = 0;
    int64_t end = 0;
  };
  std::vector<int64_t> starts = std::vector<int64_t>(1);
  std::vector<TGroupRef> refs;
  std::vector<THeld> held = std::vector<THeld>(1);
  // The TPS every group but the last has (0 when they differ, or are not positive): group k
  // then starts at k x uniform, and point i lies in group i / uniform (the last group when
  // that is past it).
  int32_t uniform = 0;
  double perUniform = 0;  // 1 / uniform
  // The flat levels: the values of points 0 to flatEnd - 1, held in order by groups 0 to
  // flatGroups - 1, which all share the scale factor flatSF, side by side at their point
  // index. flatValues points into the one group holding them all (no copy, as for a trace of
  // one group) or else into flat, a copy of the values of those groups: it doubles the
  // memory of such a trace's values, so that a level is read in one step whatever the
  // number of groups. SetLevel writes into both.
  const uint16_t* flatValues = nullptr;
  int32_t flatEnd = 0;
  int32_t flatGroups = 0;
  int16_t flatSF = 0;
  bool flatOpen = true;  // the next group may still extend the flat levels
  std::vector<uint16_t> flat;
};
