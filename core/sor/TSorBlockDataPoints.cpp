#include "core/sor/TSorBlockDataPoints.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <memory>

#include "core/sor/TSorBlockFixedParameters.h"

namespace {
const double kNoLevel = -65.5;           // the level reported outside the points
const uint32_t kMinGroupBytes = 4 + 2;  // TPS and SF of an empty group

// Lowest and highest of n > 0 stored values, eight side by side in four independent pairs of
// lanes (vector instructions whatever the optimisation level, and no pair waits on another).
// The values are compared as signed numbers with their top bit flipped, which keeps their
// order and is what the base vector instruction set compares.
void ValueRange(const uint16_t* v, size_t n, uint16_t& lo, uint16_t& hi) {
  using Lanes = int16_t __attribute__((vector_size(16)));
  const Lanes flip = {INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN};
  auto load = [&](size_t at) {
    Lanes x;
    std::memcpy(&x, v + at, sizeof x);
    return x ^ flip;
  };
  lo = hi = v[0];
  size_t i = 0;
  if (n >= 32) {
    // Named pairs rather than arrays, so that all eight stay in registers.
    Lanes low0 = load(0), low1 = load(8), low2 = load(16), low3 = load(24);
    Lanes high0 = low0, high1 = low1, high2 = low2, high3 = low3;
    for (i = 32; i + 32 <= n; i += 32) {
      Lanes x0 = load(i), x1 = load(i + 8), x2 = load(i + 16), x3 = load(i + 24);
      low0 = x0 < low0 ? x0 : low0;
      low1 = x1 < low1 ? x1 : low1;
      low2 = x2 < low2 ? x2 : low2;
      low3 = x3 < low3 ? x3 : low3;
      high0 = x0 > high0 ? x0 : high0;
      high1 = x1 > high1 ? x1 : high1;
      high2 = x2 > high2 ? x2 : high2;
      high3 = x3 > high3 ? x3 : high3;
    }
    low0 = low1 < low0 ? low1 : low0;
    low2 = low3 < low2 ? low3 : low2;
    low0 = (low2 < low0 ? low2 : low0) ^ flip;
    high0 = high1 > high0 ? high1 : high0;
    high2 = high3 > high2 ? high3 : high2;
    high0 = (high2 > high0 ? high2 : high0) ^ flip;
    for (int j = 0; j < 8; ++j) {
      uint16_t l = static_cast<uint16_t>(low0[j]), h = static_cast<uint16_t>(high0[j]);
      lo = l < lo ? l : lo;
      hi = h > hi ? h : hi;
    }
  }
  for (; i < n; ++i) {
    lo = v[i] < lo ? v[i] : lo;
    hi = v[i] > hi ? v[i] : hi;
  }
}
}  // namespace

// ---- One group ----

void TSorBlockDataPoints1SF::ReadBody(TSorFile& stream) {
  stream.ReadLong(TPS);
  stream.ReadShort(SF);
  values.clear();
  values.shrink_to_fit();
  // A count out of range, or one the data cannot hold, is refused before anything is
  // allocated, and not kept.
  const char* refusal = nullptr;
  if (TPS < 0 || TPS > kMaxPoints) refusal = "point count out of range in DataPts";
  else if (static_cast<uint64_t>(TPS) * 2 > stream.Remaining())
    refusal = "point count beyond the end of the data in DataPts";
  if (refusal) {
    TPS = 0;
    throw TSorException(refusal, 0);
  }
  // The file is little-endian: on such a host the values are copied as they lie. Held bytes
  // are copied in one pass straight into the values (a resize would clear them first); the
  // copy is a byte copy, so the bytes need no 2-byte alignment.
  if (const uint8_t* at = TPS ? stream.ReadInPlace(static_cast<uint32_t>(TPS) * 2) : nullptr) {
    const auto* first = reinterpret_cast<const uint16_t*>(static_cast<const void*>(at));
    values.assign(first, first + TPS);
  } else {
    values.resize(TPS);
    stream.ReadRaw(values.data(), TPS * 2);
  }
  if constexpr (std::endian::native == std::endian::big)
    for (uint16_t& v : values) v = static_cast<uint16_t>((v >> 8) | (v << 8));
}

void TSorBlockDataPoints1SF::WriteBody(TSorFile& stream) {
  stream.WriteLong(TPS);
  stream.WriteShort(SF);
  if (TPS <= 0) return;
  // TPS values, so that the file agrees with its count; one the group does not hold is 0.
  if (std::endian::native == std::endian::little && values.size() >= static_cast<size_t>(TPS)) {
    stream.WriteRaw(values.data(), TPS * 2);  // already in the file's byte order
    return;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(TPS) * 2, 0);
  size_t n = values.size() < static_cast<size_t>(TPS) ? values.size() : static_cast<size_t>(TPS);
  for (size_t i = 0; i < n; ++i) {
    raw[2 * i] = static_cast<uint8_t>(values[i]);
    raw[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
  }
  stream.WriteRaw(raw.data(), static_cast<int32_t>(raw.size()));
}

void TSorBlockDataPoints1SF::Dump(FILE* out) {
  SorDumpRule(out, '-');
  std::fprintf(out, "TPS = %" PRId32 "\n", TPS);
  std::fprintf(out, "SF  = %hd\n", SF);
  for (size_t i = 0; i < values.size() && i < static_cast<size_t>(TPS > 0 ? TPS : 0); ++i)
    std::fprintf(out, i % 10 == 0 ? "\n%hu\t" : "%hu\t", values[i]);
  std::fputs("\n", out);
}

uint16_t TSorBlockDataPoints1SF::LevelToValue(double level, int16_t sf) {
  if (sf == 0) return 0;
  // Through the reciprocal of the scale factor: exactly level x 1000 under 1000.
  return static_cast<uint16_t>(SorTrunc(-level * (1000000.0 / sf)));
}

void TSorBlockDataPoints1SF::Assign(const TSorBlockDataPoints1SF& other) {
  if (this == &other) return;
  revision = other.revision;
  TPS = other.TPS;
  SF = other.SF;
  values = other.values;
}

// ---- DataPts ----

TSorBlockDataPoints::TSorBlockDataPoints() {
  revision = 209;
  id = "DataPts";
}

void TSorBlockDataPoints::ReadBody(TSorFile& stream) {
  if (!ReadHeader(stream)) return;
  stream.ReadLong(TNDP);
  stream.ReadShort(TSF);
  ClearGroups();
  // A count the data cannot hold is refused before anything is allocated, and not kept.
  const char* refusal = nullptr;
  if (TSF < 0) refusal = "negative group count in DataPts";
  else if (static_cast<uint64_t>(TSF) * kMinGroupBytes > stream.Remaining())
    refusal = "group count beyond the end of the data in DataPts";
  if (refusal) {
    TSF = 0;
    throw TSorException(refusal, 0);
  }
  groups.Reserve(TSF);
  for (int i = 0; i < TSF; ++i) {
    auto group = std::make_unique<TSorBlockDataPoints1SF>();
    try {
      group->ReadBody(stream);
    } catch (...) {
      // Only the groups read whole stay, and the count follows them.
      TSF = static_cast<int16_t>(i);
      Reindex();
      throw;
    }
    groups.Add(group.release());
  }
  Reindex();
}

void TSorBlockDataPoints::WriteBody(TSorFile& stream) {
  if (revision >= 200) stream.WriteString(id);
  stream.WriteLong(TNDP);
  stream.WriteShort(TSF);
  // TSF records, so that the file agrees with its count.
  for (int i = 0; i < TSF; ++i) {
    TSorBlockDataPoints1SF spare;
    (i < groups.Count() ? groups.Get(i) : &spare)->WriteBody(stream);
  }
}

int32_t TSorBlockDataPoints::GetSize() {
  int64_t size = (revision >= 200 ? TSorFile::StringSize(id) : 0) + 4 + 2;
  for (int i = 0; i < TSF; ++i) {
    int32_t tps = i < groups.Count() ? groups.Get(i)->TPS : 0;
    size += 4 + 2 + (tps > 0 ? 2 * static_cast<int64_t>(tps) : 0);
  }
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void TSorBlockDataPoints::Dump(FILE* out) {
  SorDumpTitle(out, "// DataPoints \n");
  std::fprintf(out, "BID  = '%s'\n", id.c_str());
  std::fprintf(out, "TNDP = %" PRId32 "\n", TNDP);
  std::fprintf(out, "TSF  = %hd\n", TSF);
  if (TNDP <= 0) return;
  for (int32_t i = 0, n = HeldCount(); i < n; ++i) {
    SorDumpRule(out, '-');
    std::fprintf(out, "// data block #%d \n", static_cast<int>(i + 1));
    groups.Get(i)->Dump(out);
  }
}

void TSorBlockDataPoints::Assign(const TSorBlockDataPoints& other) {
  if (this == &other) return;
  revision = other.revision;
  TNDP = other.TNDP;
  TSF = other.TSF;
  groups.Clear();
  groups.Reserve(TSF);
  for (int i = 0; i < TSF; ++i) {
    auto* group = new TSorBlockDataPoints1SF();
    groups.Add(group);
    if (i < other.groups.Count()) group->Assign(*other.groups.Get(i));
  }
  Reindex();
}

void TSorBlockDataPoints::ClearGroups() {
  groups.Clear();
  Reindex();
}

void TSorBlockDataPoints::AddGroup(std::unique_ptr<TSorBlockDataPoints1SF> group) {
  if (!group) return;
  groups.Add(group.release());
  IndexGroup(groups.Count() - 1);  // the index grows by the new group
}

void TSorBlockDataPoints::Reindex() {
  starts.assign(1, 0);
  refs.clear();
  held.assign(1, THeld{});
  uniform = 0;
  perUniform = 0;
  flatValues = nullptr;
  flatEnd = 0;
  flatGroups = 0;
  flatSF = 0;
  flatOpen = true;
  flat.clear();
  const int32_t n = groups.Count();
  starts.reserve(static_cast<size_t>(n) + 1);
  refs.reserve(static_cast<size_t>(n));
  held.reserve(static_cast<size_t>(n) + 1);
  for (int32_t k = 0; k < n; ++k) IndexGroup(k);
  if (flatValues != flat.data()) flat = {};  // no copy in use: its memory goes
}

void TSorBlockDataPoints::IndexGroup(int32_t k) {
  const TSorBlockDataPoints1SF* g = groups.Get(k);
  const int64_t count = g->TPS > 0 ? g->TPS : 0;
  const int64_t values = static_cast<int64_t>(g->values.size());
  const int64_t kept = count < values ? count : values;
  // The groups before the last must all have the first one's TPS.
  if (k == 0) uniform = g->TPS > 0 ? g->TPS : 0;
  else if (groups.Get(k - 1)->TPS != uniform) uniform = 0;
  perUniform = uniform > 0 ? 1.0 / uniform : 0;
  refs.push_back({g->values.data(), static_cast<int32_t>(kept), g->SF});
  const int64_t start = starts[k];
  starts.push_back(start + count);
  // Once a group held fewer values than its TPS, the points after it are not held in order.
  const THeld before = held[k];
  held.push_back({before.inOrder < start ? before.inOrder : before.inOrder + kept,
                  before.end > start + kept ? before.end : start + kept});
  ExtendFlat(k, kept, count);
}

void TSorBlockDataPoints::ExtendFlat(int32_t k, int64_t kept, int64_t count) {
  if (!flatOpen) return;
  if (count == 0) {  // no points: nothing to hold, whatever its scale factor
    flatGroups = k + 1;
    return;
  }
  const TSorBlockDataPoints1SF* g = groups.Get(k);
  if ((flatEnd > 0 && g->SF != flatSF) || flatEnd + kept > INT32_MAX) {
    flatOpen = false;
    return;
  }
  if (kept > 0) {
    if (flatEnd == 0) {
      flatValues = g->values.data();  // the first group holding values: read in place
      flatSF = g->SF;
    } else {
      if (flatValues != flat.data()) {  // a second group: copy the first one's values
        flat.assign(flatValues, flatValues + flatEnd);
      }
      flat.insert(flat.end(), g->values.begin(), g->values.begin() + kept);
      flatValues = flat.data();
    }
    flatEnd += static_cast<int32_t>(kept);
  }
  flatGroups = k + 1;
  if (kept < count) flatOpen = false;  // the points after it are not held in order
}

int32_t TSorBlockDataPoints::GroupAfter(int64_t i, int32_t n) const {
  const auto first = starts.begin() + 1;
  return static_cast<int32_t>(std::upper_bound(first, first + n, i) - first);
}


TSorBlockDataPoints1SF* TSorBlockDataPoints::Locate(int32_t i, int32_t& local) const {
  int64_t start = 0;
  const int32_t k = GroupOf(i, HeldCount(), start);
  if (k < 0) return nullptr;
  local = static_cast<int32_t>(i - start);
  // TPS may announce more values than the group holds: those are not held.
  return local < refs[k].held ? groups.Get(k) : nullptr;
}

void TSorBlockDataPoints::GetLevels(int32_t first, int32_t n, double* out) const {
  int64_t i = first;
  const int64_t stop = static_cast<int64_t>(first) + (n > 0 ? n : 0);
  const int64_t inside = stop < TNDP ? stop : TNDP;
  for (; i < stop && i < 0; ++i) out[i - first] = kNoLevel;
  const int32_t groupsHeld = HeldCount();
  for (int32_t k = GroupAfter(i, groupsHeld); i < inside && k < groupsHeld; ++k) {
    const TSorBlockDataPoints1SF* g = groups.Get(k);
    const int64_t start = starts[k], end = starts[k + 1];
    const int64_t to = end < inside ? end : inside;
    const int64_t valuesEnd = start + static_cast<int64_t>(g->values.size());
    const int64_t valuesTo = valuesEnd < to ? valuesEnd : to;
    if (g->SF == 0) {
      for (; i < valuesTo; ++i) out[i - first] = 0;
    } else {
      const int16_t sf = g->SF;
      for (; i < valuesTo; ++i) out[i - first] = TSorBlockDataPoints1SF::ValueToLevel(g->values[i - start], sf);
    }
    for (; i < to; ++i) out[i - first] = 0;  // TPS beyond the values held
  }
  for (; i < inside; ++i) out[i - first] = 0;  // points no group holds
  for (; i < stop; ++i) out[i - first] = kNoLevel;
}

double TSorBlockDataPoints::GetLevelSearched(int32_t i) const {
  if (i < 0 || i >= TNDP) return kNoLevel;
  // From the index alone: the group itself is not visited.
  int64_t start = 0;
  const int32_t k = GroupOf(i, HeldCount(), start);
  if (k < 0) return 0;
  const TGroupRef& r = refs[k];
  const int64_t local = i - start;
  if (local >= r.held) return 0;
  return TSorBlockDataPoints1SF::ValueToLevel(r.values[local], r.SF);
}

void TSorBlockDataPoints::SetLevel(int32_t i, double level) {
  if (i < 0 || i >= TNDP) return;
  int32_t local = 0;
  TSorBlockDataPoints1SF* g = Locate(i, local);
  if (!g) return;
  g->values[local] = TSorBlockDataPoints1SF::LevelToValue(level, g->SF);
  if (i < flatEnd && flatValues == flat.data()) flat[static_cast<size_t>(i)] = g->values[local];
}

void TSorBlockDataPoints::FindMinMax(int32_t a, int32_t b, double& minLevel, int32_t& minIndex, double& maxLevel,
                                     int32_t& maxIndex) const {
  if (a < 0) a = 0;
  if (b > TNDP) b = TNDP;
  minIndex = maxIndex = a;
  minLevel = maxLevel = GetLevel(a);
  // A later point replaces the current one only when strictly lower or higher.
  auto consider = [&](int32_t i, double level) {
    if (level < minLevel) {
      minLevel = level;
      minIndex = i;
    }
    if (level > maxLevel) {
      maxLevel = level;
      maxIndex = i;
    }
  };
  // Walk the groups once instead of locating every point (the same levels as GetLevel).
  // The groups that end by point a + 1 hold nothing to compare: start after them.
  const int64_t next = static_cast<int64_t>(a) + 1;  // a may be the largest int
  const int32_t groupsHeld = HeldCount(), k0 = GroupAfter(next, groupsHeld);
  int64_t start = starts[k0];
  for (int32_t k = k0; k < groupsHeld && start < b; ++k) {
    const TSorBlockDataPoints1SF* g = groups.Get(k);
    int64_t count = g->TPS > 0 ? g->TPS : 0;
    int64_t from = start > next ? start : next;
    int64_t to = start + count < b ? start + count : b;
    int64_t held = start + static_cast<int64_t>(g->values.size());
    int64_t valuesTo = held < to ? held : to;
    if (from < valuesTo && g->SF != 0) {
      // Within a group the level is monotone in the stored value: find the first largest and
      // first smallest value, then compare their levels with the other groups'.
      const uint16_t* v = g->values.data() + (from - start);
      int64_t n = valuesTo - from;
      // Sixteen lanes side by side, which the compiler turns into vector instructions.
      uint16_t hiLane[16], loLane[16];
      for (int j = 0; j < 16; ++j) hiLane[j] = loLane[j] = v[0];
      int64_t i = 0;
      for (; i + 16 <= n; i += 16)
        for (int j = 0; j < 16; ++j) {
          hiLane[j] = v[i + j] > hiLane[j] ? v[i + j] : hiLane[j];
          loLane[j] = v[i + j] < loLane[j] ? v[i + j] : loLane[j];
        }
      for (; i < n; ++i) {
        hiLane[0] = v[i] > hiLane[0] ? v[i] : hiLane[0];
        loLane[0] = v[i] < loLane[0] ? v[i] : loLane[0];
      }
      uint16_t hi = hiLane[0], lo = loLane[0];
      for (int j = 1; j < 16; ++j) {
        hi = hiLane[j] > hi ? hiLane[j] : hi;
        lo = loLane[j] < lo ? loLane[j] : lo;
      }
      int64_t hiAt = std::find(v, v + n, hi) - v, loAt = std::find(v, v + n, lo) - v;
      int64_t first = hiAt < loAt ? hiAt : loAt, second = hiAt < loAt ? loAt : hiAt;
      consider(static_cast<int32_t>(from + first), TSorBlockDataPoints1SF::ValueToLevel(v[first], g->SF));
      consider(static_cast<int32_t>(from + second), TSorBlockDataPoints1SF::ValueToLevel(v[second], g->SF));
    } else if (from < valuesTo) {
      consider(static_cast<int32_t>(from), 0);  // scale factor 0: every level reads 0
    }
    int64_t zeros = held > from ? held : from;  // TPS beyond the values held: levels of 0
    if (zeros < to) consider(static_cast<int32_t>(zeros), 0);
    start += count;
  }
  // Points no group holds read as 0: only the first of them can change the result.
  int64_t rest = start > next ? start : next;
  if (rest < b) consider(static_cast<int32_t>(rest), 0);
}

double TSorBlockDataPoints::GetMinLevel() const {
  // The lowest level of FindMinMax (0, TNDP), without looking for where it lies: one pass
  // per group for its lowest and highest value (a group's levels are monotone in them).
  // A level replaces the current one only when strictly lower, so the first of several
  // equal zeros (0 and -0) stays, as in FindMinMax.
  double low = GetLevel(0);  // -65.5 when there are no points
  auto consider = [&low](double level) {
    if (level < low) low = level;
  };
  int64_t start = 0;
  for (int32_t k = 0, n = HeldCount(); k < n && start < TNDP; ++k) {
    const TSorBlockDataPoints1SF* g = groups.Get(k);
    int64_t count = g->TPS > 0 ? g->TPS : 0;
    int64_t to = start + count < TNDP ? start + count : TNDP;
    int64_t held = start + static_cast<int64_t>(g->values.size());
    if (held > to) held = to;
    if (start < held && g->SF == 0) {
      consider(0);  // scale factor 0: every level reads 0
    } else if (start < held) {
      uint16_t lo, hi;
      ValueRange(g->values.data(), static_cast<size_t>(held - start), lo, hi);
      consider(TSorBlockDataPoints1SF::ValueToLevel(g->SF > 0 ? hi : lo, g->SF));
    }
    if (held < to) consider(0);  // TPS beyond the values held: levels of 0
    start += count;
  }
  if (start < TNDP) consider(0);  // points no group holds read as 0
  return low;
}
