// Reading a TZD49 trace: the walks over the memory sections with the gap fills between
// them, the zero level over the sections, Z mode's two banks and the seam corrections.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "instrument/TPort.h"
#include "modules/measure/common/MeasureErrors.h"
#include "modules/measure/zd/TZD49.h"

namespace {
std::int64_t RoundAway(std::int64_t x, std::int64_t half, std::int64_t r) {
  return (x >= 0 ? x + half : x - half) / r;
}
}  // namespace

int TZD49::GapPoints(int i, int b) const {
  if (i < 0 || b < 1 || Takt < 1) return 0;
  double K = static_cast<double>(lsT) * Serial / (Opt.ModeZ ? 2 : 1) / Takt / b;
  auto C = [&](int j) { return static_cast<int>((j + 1) * K + 0.4); };
  return i == 0 ? C(0) : C(i) - GapPoints(i - 1, b);
}

int TZD49::LoadBlock(int a, int b, int c, int d, std::uint32_t* values, int wide) {
  if (error) return 0;
  if (c <= 0) return 1;
  if (b < 1) b = 1;
  const std::uint32_t keepRing = RingPos, keepBase = TraceBase;
  const int count = std::min<int>(Table.Count, TZdSectionTable::kSections);
  int idx = 0, left = c, result = 1;
  // Values in a gap before anything was read ([0, idx) while `read` is false) take the first
  // value read after them. When the request ends in such a gap, one more value is read (into
  // `after`, not into the caller's values) to give them theirs.
  bool read = false;
  std::uint32_t after = 0;
  for (int i = 0; i < count && (left > 0 || (!read && idx > 0)); ++i) {
    const TZdSection& s = Table.Sections[i];
    const int L = s.Length;
    const int g = GapPoints(i, b);
    if (a >= L) {
      a -= g + L;
      continue;
    }
    const bool probe = left == 0;
    // Scaled sums take whole steps only: a section holding less than one step from a gives
    // no value, but its gap still takes its values.
    int n = std::min(((Opt.sseMode ? 0 : b - 1) + L - a) / b, probe ? 1 : left);
    if (n > 0) {
      SelectOverlap(static_cast<std::uint8_t>(s.Code2), static_cast<std::uint8_t>(s.Code));
      if (!Opt.vA) RingPos = s.RingStart;
      TraceBase = s.Base;
      if (Opt.vA2 && i == count - 1) RingPos = (DeviceCount + RingPos) % std::max<std::uint32_t>(RingSize, 1);
      if (probe) {
        if (!TZD41::LoadBlock(std::max(a, 0), b, 1, d, &after, wide)) {
          result = 0;
          break;
        }
        std::fill(values, values + idx, after);
        read = true;
        break;
      }
      if (a < 0) {
        // The first points lie in the gap before this section: they take its first value.
        int skip = std::min(-a, n);
        if (n - skip > 0 && !TZD41::LoadBlock(0, b, n - skip, d, values + idx + skip, wide)) {
          result = 0;
          break;
        }
        if (n - skip > 0) {
          std::fill(values + idx, values + idx + skip, values[idx + skip]);
          if (!read) std::fill(values, values + idx, values[idx + skip]);
          read = true;
        } else if (read) {
          std::fill(values + idx, values + idx + skip, values[idx - 1]);
        } else {
          // The whole request lies in the gap before this section (a piece of a longer read):
          // every value takes the section's first value, read on its own.
          if (!TZD41::LoadBlock(0, b, 1, d, &after, wide)) {
            result = 0;
            break;
          }
          std::fill(values, values + idx + skip, after);
          read = true;
        }
        a = 0;
      } else {
        if (!TZD41::LoadBlock(a, b, n, d, values + idx, wide)) {
          result = 0;
          break;
        }
        if (!read) std::fill(values, values + idx, values[idx]);
        read = true;
      }
    } else if (probe) {
      // Nothing to read here: the walk goes on with the next section.
      a = ((b + L - a - 2) % b + b) % b;
      continue;
    }
    if (left - n < 1) {
      left -= n;
      break;
    }
    // The gap after the section repeats the last value read (or waits for the first one).
    int filled = std::min(g, left - n);
    if (read) std::fill(values + idx + n, values + idx + n + filled, values[idx + n - 1]);
    left -= n + filled;
    idx += n + filled;
    a = ((b + L - a - 2) % b + b) % b;
  }
  // A request reaching past the last section and its gap: the rest repeats the last value.
  if (result && read && left > 0 && idx > 0) std::fill(values + idx, values + c, values[idx - 1]);
  RingPos = keepRing;
  TraceBase = keepBase;
  return result;
}

int TZD49::LoadOverlap(int a, int b, int c, int d, std::uint32_t* values, std::uint32_t e, std::uint32_t f) {
  if (error) return 0;
  if (c <= 0) return 1;
  if (b < 1) b = 1;
  const std::uint32_t keepRing = RingPos, keepBase = TraceBase;
  const int count = std::min<int>(Table.Count, TZdSectionTable::kSections);
  int idx = 0, left = c, result = 1;
  for (int i = 0; i < count && left > 0; ++i) {
    const TZdSection& s = Table.Sections[i];
    const int L = s.Length;
    if (a >= L) {
      a -= L;
      continue;
    }
    if (i > 0 && idx > 0) {
      int filled = std::min(GapPoints(i - 1, 1) / b, left);
      std::fill(values + idx, values + idx + filled, values[idx - 1]);
      idx += filled;
      left -= filled;
      if (left <= 0) break;
    }
    if (a < 0) a = 0;
    int n = std::min((b + L - a - 1) / b, left);
    if (n <= 0) break;
    SelectOverlap(static_cast<std::uint8_t>(s.Code2), static_cast<std::uint8_t>(s.Code));
    RingPos = s.RingStart;
    TraceBase = s.Base;
    int ok = CmdOver ? LoadOverlapRanges(a, b, n, d, values + idx, e, f, i) : TZD41::LoadOverlap(a, b, n, d, values + idx, e, f);
    if (!ok) {
      result = 0;
      break;
    }
    left -= n;
    idx += n;
    a = ((b + L - a - 2) % b + b) % b;
  }
  RingPos = keepRing;
  TraceBase = keepBase;
  return result;
}

int TZD49::ReadZero(int a, int b, int c, std::uint32_t* zero, std::uint32_t* noise, std::uint32_t* full) {
  *full = Scale.NormFullScale;
  if (error) return 0;
  if (Opt.twoK) WriteDac((ZeroReadCounter++ & 0xFF) * 256, 1);
  if (Opt.ModeZ) {
    a /= 2;
    c /= 2;
  }
  if (c <= 0 || b < 1) return 0;
  if (Opt.vZ && (SweepCount & (1u << 12))) {
    int k = static_cast<int>((SweepCount >> 12) % 16);
    SetZeroLevel(ZeroLow + k * (ZeroHigh - ZeroLow) * 0.0625);
  }
  const std::uint32_t keepRing = RingPos, keepBase = TraceBase;
  const int count = std::min<int>(Table.Count, TZdSectionTable::kSections);
  double Z = 0, N = 0;
  int left = c, result = 1;
  for (int i = 0; i < count && left > 0; ++i) {
    const TZdSection& s = Table.Sections[i];
    const int L = s.Length;
    if (a >= L) {
      a -= GapPoints(i, b) + L;
      continue;
    }
    if (a < 0) a = 0;
    int n = std::min((b + L - a - 1) / b, left);
    if (n <= 0) break;
    if (Table.Count > 1 || Opt.ModeZ) {
      LastOverlap = -1;
      SelectOverlap(static_cast<std::uint8_t>(s.Code2), static_cast<std::uint8_t>(s.Code));
    }
    if (!Opt.vA) RingPos = s.RingStart;
    TraceBase = s.Base;
    if (Opt.vA2) {
      RingSize = static_cast<std::uint32_t>(std::max(L, 1));
      RingPos = (DeviceCount + RingPos) % RingSize;
    } else {
      RingSize = static_cast<std::uint32_t>(std::max(16384 - FirstWord, 1));
    }
    std::uint32_t z = 0, sd = 0;
    if (!TZD41::ReadZero(a, b, n, &z, &sd, full)) {
      result = 0;
      break;
    }
    Z += static_cast<double>(z) * n;
    N += static_cast<double>(sd) * n;
    left -= n;
    a = ((b + L - a - 2) % b + b) % b;
  }
  RingPos = keepRing;
  TraceBase = keepBase;
  if (!result) return 0;
  *zero = static_cast<std::uint32_t>(Z / c);
  *noise = static_cast<std::uint32_t>(N / c);
  return 1;
}

int TZD49::ReadTrace(int a, int b, int n, std::uint32_t* values, std::uint32_t* full, std::uint32_t* limit) {
  if (error) return 0;
  if (!Opt.ModeZ) {
    int r = TZD41::ReadTrace(a, b, n, values, full, limit);
    if (r && b <= 1 && PassKind == kNormalPass) CorrectSeams(values, a, n, 1);
    return r;
  }
  const int d = a / 2;
  if (b >= 2 && b % 2 == 0) return TZD41::ReadTrace(d, b / 2, n, values, full, limit);
  if (b > 1) {
    int evens = n - n / 2, odds = n / 2;
    std::vector<std::uint32_t> e(static_cast<std::size_t>(evens)), o(static_cast<std::size_t>(std::max(odds, 1)));
    if (!TZD41::ReadTrace(d, b, evens, e.data(), full, limit)) return 0;
    if (odds > 0 && !TZD41::ReadTrace(d + b / 2, b, odds, o.data(), full, limit)) return 0;
    for (int i = 0; i < n; ++i) values[i] = i % 2 == 0 ? e[static_cast<std::size_t>(i / 2)] : o[static_cast<std::size_t>(i / 2)];
    return 1;
  }
  return ReadZTrace(a, n, values, full, limit);
}

// Z mode at step 1: even samples from the sections, odd samples packed two to a program
// and a data word in the second bank.
int TZD49::ReadZTrace(int a, int n, std::uint32_t* values, std::uint32_t* full, std::uint32_t* limit) {
  if (n <= 0) return 1;
  const int d = a / 2;
  const int i0 = a % 2;
  const int m = (n - i0 + 1) / 2;
  std::vector<std::uint32_t> even(static_cast<std::size_t>(std::max(m, 1)));
  if (m > 0 && !TZD41::ReadTrace(d + i0, 1, m, even.data(), full, limit)) return 0;
  for (int j = 0; j < m; ++j) {
    int p = 2 * j + i0, q = 2 * j - i0 + 1;
    if (p < n) values[p] = even[static_cast<std::size_t>(j)];
    if (q >= 0 && q < n) values[q] = even[static_cast<std::size_t>(j)];
  }
  const int odds = n - m;  // the odd places: from 1 on an even start, from 0 on an odd one
  if (PassKind != kNormalPass) {
    // 0x92 turns the reads to the odd samples: the point that gave even sample 2x now
    // gives 2x + 1. The odd places hold the odd samples of the points from d on, as in the
    // normal pass: place 2j + 1 - i0 gets the one of point d + j.
    Command92();
    std::vector<std::uint32_t> odd(static_cast<std::size_t>(std::max(odds, 1)));
    if (odds > 0 && !TZD41::ReadTrace(d, 1, odds, odd.data(), full, limit)) return 0;
    Command92();
    for (int j = 0; j < odds; ++j) values[2 * j + 1 - i0] = odd[static_cast<std::size_t>(j)];
  } else if (odds > 0) {
    std::vector<std::uint32_t> odd(static_cast<std::size_t>(odds));
    if (!ReadSecondBank(d, odds, odd.data())) return 0;
    for (int j = 0; j < odds; ++j)
      if (2 * j + 1 - i0 < n) values[2 * j + 1 - i0] = odd[static_cast<std::size_t>(j)];
    // The two banks are summed apart: align the odd samples on the even ones where the
    // trace is flattest, at its end.
    int from = static_cast<int>(0.95 * m), to = std::min(m - 3, odds - 1);
    if (to > from) {
      double se = 0, so = 0;
      for (int j = from; j < to; ++j) {
        se += even[static_cast<std::size_t>(j)];
        so += odd[static_cast<std::size_t>(j)];
      }
      std::int64_t t = static_cast<std::int64_t>((se - so) / (to - from));
      for (int j = 0; j < odds; ++j) {
        int k = 2 * j + 1 - i0;
        if (k >= n) continue;
        std::int64_t v = values[k];
        values[k] = (t < 1 && v < -t) ? 0 : static_cast<std::uint32_t>(std::clamp<std::int64_t>(v + t, 0, 0xFFFFFFFFll));
      }
    }
    if (full) *full = Scale.NormFullScale;
    CorrectSeams(values, d, n, 2);
  }
  for (int i = n - 1; i >= 1; --i)
    if (values[i] && values[i - 1]) values[i] = static_cast<std::uint32_t>((std::uint64_t(values[i]) + values[i - 1]) / 2);
  return 1;
}

// The odd samples of the places from d on. The banks hold the odd sample of each stored
// point one after the other: bank of section NumOvl - 1 for the first F of them, then the
// bank of section NumOvl. The gaps after the first two sections store no point: their
// places repeat the value before them, and the points after a gap lie that many places
// further on in the banks. Each pair of samples shares a program word (16 bits of the odd
// one of the pair, then the two top nibbles) and a data word (the even one's 16 bits).
int TZD49::ReadSecondBank(int d, int count, std::uint32_t* odd) {
  if (count <= 0) return 1;
  const TZdSection* s = Table.Sections;
  int F = s[0].Length;
  if (s[0].Length + s[1].Length < 16384) F += s[1].Length;
  int shift = 0;
  if (Scale.FullScaleSum >= 0xFFF00)
    shift = static_cast<int>(std::ceil(std::log2(Scale.FullScaleSum / static_cast<double>(0xFFF00))));
  const int bankA = std::clamp(NumOvl - 1, 0, TZdSectionTable::kSections - 1);
  const int bankB = std::clamp(NumOvl, 0, TZdSectionTable::kSections - 1);

  // Where each place's sample lies in the banks; -1 for a gap place. A read that starts
  // inside a gap or beyond it counts the gap places before it too.
  const int gap0 = Table.Count > 1 ? GapPoints(0, 1) : 0;
  const int gap1 = Table.Count > 2 ? GapPoints(1, 1) : 0;
  const int end0 = s[0].Length, end1 = s[0].Length + gap0 + s[1].Length;
  std::vector<int> at(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const int t = d + k;
    int L = t;
    if (t >= end0 + gap0) L -= gap0;
    if (t >= end1 + gap1) L -= gap1;
    const bool inGap = (t >= end0 && t < end0 + gap0) || (t >= end1 && t < end1 + gap1);
    at[static_cast<std::size_t>(k)] = inGap ? -1 : L;
  }
  int first = -1, last = -1;
  for (int L : at)
    if (L >= 0) {
      if (first < 0) first = L;
      last = L;
    }
  if (first < 0) {  // only gap places: they take the first point after the gap
    first = last = d >= end1 ? end1 - gap0 : end0;
    for (int& L : at) L = first;
  }

  // The words of both banks over [first, last], by bank place.
  std::vector<std::uint32_t> sample(static_cast<std::size_t>(last - first + 1));
  for (int part = 0; part < 2; ++part) {
    const int from = part == 0 ? first : std::max(first, F);
    const int to = part == 0 ? std::min(last, F - 1) : last;
    if (to < from) continue;
    const int base = part == 0 ? 0 : F;
    const TZdSection& bank = s[part == 0 ? bankA : bankB];
    LastOverlap = -1;
    SelectOverlap(static_cast<std::uint8_t>(bank.Code2), static_cast<std::uint8_t>(bank.Code));
    const int w0 = (from - base) / 2;
    const int words = (to - base) / 2 - w0 + 1;
    std::vector<std::uint8_t> p(static_cast<std::size_t>(words) * 3), q(static_cast<std::size_t>(words) * 2);
    if (!BlockTransfer(p.data(), 'P', static_cast<std::uint16_t>(8192 + w0), 0, words)) return 0;
    if (!BlockTransfer(q.data(), 'D', static_cast<std::uint16_t>(w0), 0, words)) return 0;
    for (int L = from; L <= to; ++L) {
      const int x = L - base;
      const std::size_t w = static_cast<std::size_t>(x / 2 - w0);
      const std::uint8_t* P = &p[w * 3];
      const std::uint8_t* D = &q[w * 2];
      std::uint32_t v = x % 2 ? (P[0] * 256u + P[1]) + (P[2] & 0x0Fu) * 65536u : (D[0] * 256u + D[1]) + (P[2] / 16u) * 65536u;
      sample[static_cast<std::size_t>(L - first)] = Scale.Convert(static_cast<std::uint32_t>(std::uint64_t(v) << shift));
    }
  }
  for (int k = 0; k < count; ++k) {
    const int L = at[static_cast<std::size_t>(k)];
    if (L >= 0) {
      odd[k] = sample[static_cast<std::size_t>(L - first)];
    } else {
      // A gap place repeats the value before it; a read that starts in the gap takes the
      // first point after it (some place is stored, or all were set to it above).
      if (k > 0) {
        odd[k] = odd[k - 1];
      } else {
        int next = 0;
        while (at[static_cast<std::size_t>(next)] < 0) ++next;
        odd[k] = sample[static_cast<std::size_t>(at[static_cast<std::size_t>(next)] - first)];
      }
    }
  }
  return 1;
}

int TZD49::SmoothSeam(std::uint32_t* values, int s, int n, int factor) {
  if (s < 0 || s + 10 * factor >= n) return 0;
  std::uint32_t lo = values[s], hi = values[s];
  for (int i = s + 6 * factor; i < s + 10 * factor; ++i) {
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }
  for (int i = s + 2 * factor; i < s + 6 * factor; ++i) values[i] = std::clamp(values[i], lo, hi);
  const int w = 4 * factor;
  for (int i = s; i < s + 20 * factor && i < n - w; ++i) {
    std::uint64_t sum = 0;
    for (int j = 0; j < w; ++j) sum += values[i + j];
    values[i + w - 1] = static_cast<std::uint32_t>(sum / static_cast<std::uint64_t>(w));
  }
  return 1;
}

// Indexes here are places in values (0 .. n - 1): a seam found before the first value or
// a window past the last one ends the correction, so nothing outside the array is touched.
void TZD49::CorrectSeams(std::uint32_t* values, int a, int n, int factor) {
  if (n <= 0 || factor < 1) return;
  const int g0 = GapPoints(0, 1);
  int g1 = GapPoints(1, 1);
  const int L0 = Table.Sections[0].Length, L1 = Table.Sections[1].Length;
  int s1 = (L0 - a + g0) * factor;
  const int w = PulseCode * Serial / std::max<int>(Takt, 1) + 5;
  if (s1 >= 0) g1 += g0;
  SmoothSeam(values, s1, n, factor);
  int s2 = (L0 - a + g1 + L1) * factor;
  if (SmoothSeam(values, s2, n, factor) == 1 && L0 <= 8192) s1 = s2;
  if (Table.Count <= 1) return;
  const int from = static_cast<int>(0.98 * n), to = n - 3;
  if (to - from < 2) return;
  double mean = 0, var = 0;
  for (int i = from; i < to; ++i) mean += values[i];
  mean /= (to - from);
  for (int i = from; i < to; ++i) var += (values[i] - mean) * (values[i] - mean);
  const double sd = std::sqrt(var / (to - from));
  const std::int64_t q = static_cast<std::int64_t>(10 * sd);
  const int r = 512 * factor;
  const int Q[4] = {s1 - r - r / 2 - 8 * factor, s1 - r - 8 * factor, s1, s1 + r / 2};
  // The first window must lie inside the read (from its start a on, and inside the array).
  if (Q[0] < std::max(a, 0) || Q[3] + r >= n) return;
  auto diff = [&](int k, int j) -> std::int64_t {
    return static_cast<std::int64_t>(values[Q[k] + j]) - static_cast<std::int64_t>(values[Q[k + 1] + j]);
  };
  std::int64_t D[3] = {0, 0, 0};
  for (int j = 0; j < r; ++j) {
    for (int k = 0; k < 3; ++k) {
      std::int64_t dd = diff(k, j);
      if (dd > q && Q[k + 1] + j + w < n && Q[k] + j + w < n) {
        if (diff(k, j + 1) > q && diff(k, j + w) < q) return;  // an event crosses the seam
      }
      D[k] += dd;
      if (std::llabs(D[k]) > (std::int64_t(1) << 30)) return;
    }
  }
  // m is the trend over the r/2 points between the outer windows; the middle windows lie
  // r + 8 factor apart, about twice that, so the trend comes off D1 twice.
  const std::int64_t m = (D[0] + D[2]) / 2;
  D[1] -= m;
  for (std::int64_t& x : D) x = RoundAway(x - m, r / 2, r);
  if (std::llabs(D[0]) + std::llabs(D[2]) <= 3 * sd && std::llabs(D[1]) > 3 * std::llabs(D[0] - D[2])) {
    for (int i = 0; i < s1 && i < n; ++i)
      values[i] = static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t(values[i]) - D[1], 0, 0xFFFFFFFFll));
  }
}
