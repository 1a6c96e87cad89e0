// Reading the accumulated sums back: block reads with optional checksums, overlap reads
// of saturated stretches (run lengths or the two ranges the instrument reports), the
// zero and noise levels and the read of a whole section of the trace.
#include <algorithm>
#include <cmath>
#include <vector>

#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"
#include "modules/measure/zd/TZD41.h"

namespace {
// High byte first, as the request words are sent; the replies are decoded the other way round, low
// byte first.
void Put16(std::vector<std::uint8_t>& b, int v) {
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// x shifted left by n bits (right for a negative n), never by 32 or more.
std::uint64_t Shift(std::uint64_t x, int n) {
  // C++ leaves a shift of a 64-bit value by 64 or more bits undefined, so such counts give 0.
  if (n >= 64 || n <= -64) return 0;
  return n >= 0 ? x << n : x >> -n;
}
}  // namespace

// Wraps a trace position into the ring: with RingSize 1000 and RingPos 990, position 20 gives
// address 10. A ring size of 0 counts as 1, which avoids a division by zero.
std::uint16_t TZD41::RingAddress(std::int64_t a) const {
  std::int64_t size = RingSize ? RingSize : 1;
  std::int64_t r = (a + RingPos) % size;
  // The C++ remainder keeps the sign of the dividend, so a remainder of -5 in a ring of 1000
  // becomes 995.
  if (r < 0) r += size;
  return static_cast<std::uint16_t>(r);
}

int TZD41::SectionLength(int) const { return WindowPoints; }

// Reads c sums, b points apart, from position a on. An empty count succeeds without any traffic.
// The values are stored before the checksum is compared, so after a return of 0 the buffer may
// hold rejected data.
int TZD41::LoadBlock(int a, int b, int c, int d, std::uint32_t* values, int wide) {
  if (error) return 0;
  if (c <= 0) return 1;
  const int extra = Opt.crcMode ? 2 : 0;
  int flags = 0, x = 0;
  if (Opt.sseMode && b > 1) {
    flags = wide ? 0x8000 : 0xC000;
    if (d != 0) {
      x = TSumScale::BitCount(static_cast<std::uint64_t>(b - 1));
    } else {
      // x is taken off the shift sent with the request and put back when the reply is rescaled.
      // Here it is the number of bits by which b full-scale sums exceed a 3-byte value: 30 bits
      // give x = 6.
      int bits = TSumScale::BitCount(static_cast<std::uint64_t>(b) * Scale.FullScaleSum);
      x = bits > 24 ? bits - 24 : 0;
    }
  }
  const int width = 3 + (wide ? 1 : 0);
  std::vector<std::uint8_t> reply(static_cast<std::size_t>(width * c + extra));
  int tries = 3;
  bool failed = true;
  while (failed && tries > 0) {
    std::vector<std::uint8_t> request = {0x76, static_cast<std::uint8_t>(d - x)};
    Put16(request, RingAddress(a));
    Put16(request, static_cast<int>(TraceBase + a));
    Put16(request, b);
    // With scaled sums the flags occupy the top bits of the count word, so c must stay below
    // 0x4000 to leave 0xC000 intact.
    Put16(request, c + flags);
    Port->Write(request.data(), static_cast<int>(request.size()));
    if (Port->Read(reply.data(), static_cast<int>(reply.size())) <= 0) {
      // A nonzero result of LogStep ends the retries at once; otherwise a failed read costs one of
      // the three tries.
      tries = LogStep("ld_block:", a / c) ? 0 : tries - 1;
      continue;
    }
    std::uint32_t sum = 0;
    for (int i = 0; i < c; ++i) {
      const std::uint8_t* p = &reply[static_cast<std::size_t>(i * width)];
      std::uint32_t hi = wide ? p[3] : 0;
      std::uint32_t v = p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | hi << 24;
      // The checksum adds the raw reply as 16-bit words, before any rescaling: bytes 34 12 01
      // (hex) add 0x1234 + 0x0001. Only its low 16 bits are compared, so carries above them do not
      // matter.
      sum += (p[0] + 256u * p[1]) + (p[2] + 256u * hi);
      // The scaled sums are rescaled in 64 bits: the product overflows 32 bits for large sums.
      if (flags) v = static_cast<std::uint32_t>((std::uint64_t(v) << x) / static_cast<std::uint64_t>(b));
      values[i] = v;
    }
    failed = false;
    if (Opt.crcMode) {
      const std::uint8_t* p = &reply[static_cast<std::size_t>(width * c)];
      if (static_cast<std::uint16_t>(p[0] | p[1] << 8) != static_cast<std::uint16_t>(sum)) {
        --tries;
        failed = true;
        // crcMode is switch and error counter in one: it stays nonzero, so checksums stay on.
        ++Opt.crcMode;
        LogStep("Bad CRC", 0);
      }
    }
  }
  if (failed) {
    error = measure_error::kBlockRead;
    return 0;
  }
  return 1;
}

// Reads c points as 16-bit words, with runs of saturated points packed as a marker and a length,
// and shifts the words back up by k bits. The threshold e goes out as the sixth word of the
// request.
int TZD41::LoadOverlap(int a, int b, int c, int d, std::uint32_t* values, std::uint32_t e, std::uint32_t f) {
  if (error) return 0;
  if (c <= 0) return 1;
  int tries = 3;
  std::vector<std::uint32_t> second;
  double zero = ZeroLevel[std::clamp(PassKind, 0, 2)];
  // A low threshold is read twice: first with the given shift and threshold 16384, then with two
  // more low bits kept and e scaled by 4 to match. The limit of 16384 keeps 4e within 16 bits and
  // stops the recursion after one level.
  if (e < Shift(f, d) * (zero + 0.05) && d <= -2 && e < 16384) {
    second.resize(static_cast<std::size_t>(c));
    LoadOverlap(a, b, c, d, second.data(), 16384, f);
    if (error) return 0;
    d += 2;
    e *= 4;
  }
  const int k = std::min(-d, 8);
  auto shifted = [&](std::uint32_t w) { return static_cast<std::uint32_t>(Shift(w, k)); };
  Port->Sleep(3);
  bool failed = true;
  while (failed && tries >= 0) {
    std::vector<std::uint8_t> request = {0x76, static_cast<std::uint8_t>(d)};
    Put16(request, RingAddress(a));
    Put16(request, static_cast<int>(TraceBase + a));
    Put16(request, b);
    Put16(request, c | 0x4000);
    Put16(request, static_cast<int>(e));
    Port->Write(request.data(), static_cast<int>(request.size()));
    // Words arrive in pieces of at most 64 bytes; a piece may end inside a word.
    std::vector<std::uint8_t> pending;
    std::size_t used = 0;
    bool broken = false;
    // Hands out one word at a time. An odd byte left from one piece stays at the front of pending,
    // so a word split between two pieces is joined again.
    auto next = [&](std::uint16_t& w) {
      while (pending.size() - used < 2) {
        std::uint8_t piece[64];
        int got = Port->Read(piece, -64);
        if (got <= 0) got = Port->Read(piece, 2) > 0 ? 2 : 0;
        if (got <= 0) return false;
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));
        used = 0;
        pending.insert(pending.end(), piece, piece + got);
      }
      w = static_cast<std::uint16_t>(pending[used] | pending[used + 1] << 8);
      used += 2;
      return true;
    };
    std::uint16_t sum = 0;
    int i = 0;
    while (i < c && !broken) {
      std::uint16_t w = 0;
      if (!next(w)) {
        broken = true;
        break;
      }
      sum = static_cast<std::uint16_t>(sum + w);
      std::uint32_t v = shifted(w);
      if (w != 0xFFFF) {
        values[i++] = v;
        continue;
      }
      // 0xFFFF marks a run, and the next word is its length including this point: a length of 5
      // stores this point and four more of value f.
      values[i++] = std::min(v, f);
      std::uint16_t r = 0;
      if (!next(r)) {
        broken = true;
        break;
      }
      sum = static_cast<std::uint16_t>(sum + r);
      // i already counts the marker's point, so with c = 10 and i = 7 a length of 4 just fits and
      // 5 would write past the buffer.
      if (i + r - 1 > c) {  // a run past the requested points
        broken = true;
        break;
      }
      for (int j = 1; j < r; ++j) values[i++] = f;
    }
    if (broken) {
      // What is left of the broken reply must not be taken for the next one.
      std::uint8_t rest[64];
      while (Port->Read(rest, -64) > 0) {
      }
      LogStep("ld_over:", i);
      --tries;
      continue;
    }
    failed = false;
    if (Opt.crcMode) {
      std::uint16_t check = 0;
      // The check word is fetched through next because it may already be in pending, behind the
      // last data word.
      if (!next(check) || check != sum) {
        --tries;
        failed = true;
        ++Opt.crcMode;
        LogStep("Bad CRC", 0);
      }
    }
  }
  if (failed) {
    error = measure_error::kBlockRead;
    return 0;
  }
  if (!second.empty()) {
    for (int i = 0; i < c; ++i) {
      std::uint32_t v = values[i];
      std::uint32_t s = second[static_cast<std::size_t>(i)];
      // Merges the two reads. A saturated fine word gives way to the coarse value; otherwise a
      // nonzero fine word adds one unit of 1 << k to the coarse one: with k = 2, s = 0x100 becomes
      // 0x104.
      if ((v >> k) == 0xFFFF)
        values[i] = s;
      else if (s == f)
        values[i] = v | static_cast<std::uint32_t>(Shift(0x30000, k));
      else
        values[i] = static_cast<std::uint32_t>(Shift(((v >> k) != 0 ? 1u : 0u) + (s >> k), k));
    }
  }
  return 1;
}

// Asks the instrument where the unsaturated stretches lie, fills the buffer with f and block-reads
// only those stretches over it. A CmdOver of 0 returns 0 without setting error.
int TZD41::LoadOverlapRanges(int a, int b, int c, int d, std::uint32_t* values, std::uint32_t e, std::uint32_t f,
                             int section) {
  if (CmdOver == 0) return 0;
  if (error) return 0;
  if (c <= 0) return 1;
  int last = SectionLength(section) - 1;
  std::vector<std::uint8_t> request = {0x76, static_cast<std::uint8_t>(d - 1)};
  Put16(request, RingAddress(last));
  Put16(request, static_cast<int>(TraceBase + last));
  // The negative step makes the search run backwards from the last point of the section.
  Put16(request, -b);
  Put16(request, 3 + 0x4000);
  Put16(request, static_cast<int>(e / 2));
  Port->Write(request.data(), static_cast<int>(request.size()));
  std::fill(values, values + c, f);
  std::uint8_t reply[8];
  if (Port->Read(reply, 8) <= 0) {
    LogStep("ld_over:", 0);
    error = measure_error::kBlockRead;
    return 0;
  }
  int p[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = (reply[2 * i] | reply[2 * i + 1] << 8) - static_cast<int>(TraceBase);
    if (p[i] > 0) --p[i];
    if (p[i] < a) p[i] = a;
  }
  // Ranges at most 42 points apart are read as one: ends 300 and 270 give a single read from a to
  // 300, and the zeroed p[0] empties the other range.
  if (p[0] - p[2] <= 42) {
    p[2] = p[0];
    p[0] = 0;
  }
  const int end = a + c;
  const int ranges[2][2] = {{p[1], std::min(p[0], end)}, {a, std::min(p[2], end)}};
  for (const auto& range : ranges) {
    int start = range[0];
    int n = range[1] - start;
    if (n <= 0) continue;
    // Whole 64-byte pieces of 3-byte values, less the checksum's 2 bytes.
    n = ((3 * n + 65) / 64 * 64 - 2) / 3;
    // Rounding up can pass the end of the buffer: 100 points become 106, so the count is trimmed
    // again.
    if (start + n > end) n = end - start;
    if (n > 0 && !TZD41::LoadBlock(start, b, n, Scale.RightShift, values + (start - a), 0)) return 0;
  }
  return 1;
}

// Takes the mean of c points in a first request, then sends it back in a second one to get the
// spread around it. Full is set even when the read fails.
int TZD41::ReadZero(int a, int b, int c, std::uint32_t* zero, std::uint32_t* noise, std::uint32_t* full) {
  *full = Scale.NormFullScale;
  if (error) return 0;
  if (c <= 0) return 0;
  std::vector<std::uint8_t> request = {0x78, static_cast<std::uint8_t>(Scale.RightShift)};
  Put16(request, RingAddress(a));
  Put16(request, static_cast<int>(TraceBase + a));
  Put16(request, b);
  Put16(request, c);
  Port->Write(request.data(), static_cast<int>(request.size()));
  double s1 = 0;
  if (!ReadWide5(&s1)) return 0;
  double m = s1 / c;
  Scale.SubtractZero(m);
  *zero = Scale.ScaleMean(m);
  int r = static_cast<int>(m + 0.5);
  // The second request repeats the first with a new command byte and the rounded mean appended.
  request[0] = 0x7A;
  Put16(request, r);
  Port->Write(request.data(), static_cast<int>(request.size()));
  double s2 = 0;
  ReadWide5(&s2);
  if (s2 < 0) error = measure_error::kZeroLevel;
  if (!error && s2 == 0) {
    *noise = 0;
    return 1;
  }
  if (error) {
    LogStep("zero", static_cast<int>(SweepCount));
    error = measure_error::kZeroLevel;
    return 0;
  }
  double v = s2 / c;
  if (!(v > 0)) v = 1.0;
  // With s2 = 400, c = 100 and LeftShift 3 the noise is sqrt(4) * 8 = 16. The result is held
  // between 1 and the 32-bit maximum, so 0 is reported only for an s2 of exactly 0.
  double n = std::sqrt(v) * std::ldexp(1.0, Scale.LeftShift) + 0.5;
  *noise = n >= 4294967295.0 ? 0xFFFFFFFFu : std::max<std::uint32_t>(static_cast<std::uint32_t>(n), 1);
  return 1;
}

// Splits the n values into steps before the window, steps read from it and steps beyond it, then
// pads both ends with the nearest value read. An empty request returns 1 and leaves values, full
// and limit untouched.
int TZD41::ReadTrace(int a, int b, int n, std::uint32_t* values, std::uint32_t* full, std::uint32_t* limit) {
  if (error) return 0;
  if (n <= 0 || b <= 0) return 1;
  const int z = Opt.ModeZ ? 2 : 1;
  // Rounded up: with a = 0, b = 10, n = 120, a window of 1000 and both options off, 20 steps lie
  // beyond and 100 are read.
  long long beyond =
      ((a + static_cast<long long>(b) * (Opt.sseMode ? n + 1 : n)) * z + b - WindowPoints - 1) / b;
  if (beyond < 0) beyond = 0;
  const int a0 = std::max(a, 0);
  long long before = (a0 - a) / b;
  before = std::min<long long>(before, n);
  // Clamping beyond to what before leaves over keeps c from going negative.
  beyond = std::min<long long>(beyond, n - before);
  const int c = static_cast<int>(n - before - beyond);
  int piece;
  int blockSize = Port->GetBlockSize();
  if (blockSize == -1)
    piece = std::max(c, 1);
  else if (blockSize == 0)
    piece = Port->GetRate() > 200000 ? 512 : 64;
  else
    piece = std::max(blockSize / 3, 1);
  std::uint32_t* out = values + before;
  std::uint32_t lim = 0;
  int first = a0, count = c;
  std::uint32_t edge = 0;
  if (c <= 0) {
    // Nothing of the request lies in the window: its values repeat the window's nearest
    // value, read on its own: the first one when the request lies before the window, else
    // the last whole step inside it ((p + b) points, or (p + 2 b) with scaled sums, fit).
    first = before >= n ? 0 : std::max(WindowPoints / z - b * (Opt.sseMode ? 2 : 1), 0);
    count = 1;
    // The single value goes to edge, since values + before may already be the end of the buffer.
    out = &edge;
  }
  if (PassKind == kFirstExtraPass || PassKind == kSecondExtraPass) {
    int e = TSumScale::BitCount(Scale.FullScaleSum);
    double work = GainRatio * 1.4;
    if (UnitObj && UnitObj->ModuleFlag && PassKind == kFirstExtraPass) work *= 10;
    GainWork = work;
    double g = ZeroLevel[PassKind];
    // The level lies above the zero fraction g by the rest of the scale divided by the gain: g =
    // 0.1 and work = 9 give 0.2 of ZeroSum.
    double hd = (g + (1 - g) / work) * Scale.ZeroSum;
    std::uint32_t h = hd > 0 && hd < 4294967295.0 ? static_cast<std::uint32_t>(hd) : 0;
    lim = h;
    // Both terms are brought to 16 bits and their difference is kept modulo 65536, so a level
    // below ZeroSum wraps round.
    std::uint32_t threshold =
        static_cast<std::uint16_t>(Shift(h, 16 - e) - Shift(Scale.ZeroSum, 16 - e));
    if (!LoadOverlap(first, b, count, 16 - e, out, threshold, Scale.FullScaleSum)) return 0;
    lim = static_cast<std::uint32_t>(Shift(lim, Scale.RightShift));
  } else {
    // Plain passes are read in pieces: 1000 values with a piece of 512 take reads of 512 and 488.
    for (int done = 0; done < count; done += piece) {
      int part = std::min(piece, count - done);
      if (!LoadBlock(first + b * done, b, part, Scale.RightShift, out + done, Scale.Wide)) return 0;
    }
  }
  if (c <= 0) std::fill(values, values + n, edge);
  for (long long i = 0; i < before && before < n; ++i) values[i] = values[before];
  // Must run upwards, as each value copies the one just filled before it.
  for (long long i = n - beyond; i < n && i > 0 && c > 0; ++i) values[i] = values[i - 1];
  // Conversion comes after the padding, so copied values are converted once, like the others.
  for (int i = 0; i < n; ++i) values[i] = Scale.Convert(values[i]);
  if (limit) *limit = static_cast<std::uint32_t>(Shift(lim, Scale.LeftShift));
  if (full) *full = Scale.NormFullScale;
  return 1;
}
