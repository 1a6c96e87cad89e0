/*
 * Combines sampled sweep sums into one trace: it estimates zero level and noise, adds blocks of
 * sweeps, corrects linearity, joins two gain passes and interleaves sampling phases. Loops run
 * over element indexes, but values from another acquisition are fetched by position, so the two
 * may differ in start and step. Linearize sets InverseFullScale and CorrectedFullScale, which
 * MatchRatio, SaturationRatio and Splice read, so it comes before joining. Splice gets its level
 * ratio from MatchRatio and writes its weighted samples through Blend. TMLinCode keeps its own
 * copies of acquisitions, and Merge reads row 0 of them.
 */
#include "modules/measure/common/TLinCode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using real = long double;

// Truncation toward zero into a sum, held inside the sum's range.
std::uint32_t Sum(real x) {
  if (!(x > 0)) return 0;  // also NaN
  if (x >= 4294967295.0L) return 4294967295u;
  return static_cast<std::uint32_t>(x);
}

// A conversion of infinity or NaN to an integer is undefined in C++, so plus infinity becomes the
// largest value, and minus infinity and NaN become 0.
std::int64_t Trunc(real x) {
  if (!std::isfinite(x)) return x > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
  return static_cast<std::int64_t>(x);
}

}  // namespace

// ---- TDimCode ----

void TDimCode::Clear() {
  Data.clear();
  Count = 0;
}

// Count has to be set first. Old contents are lost, and a negative Count gives an empty array.
void TDimCode::Allocate() { Data.assign(Count > 0 ? static_cast<std::size_t>(Count) : 0, 0); }

void TDimCode::Assign(const TDimCode& other) {
  if (&other == this) return;
  Data = other.Data;
  Start = other.Start;
  Count = other.Count;
  Step = other.Step;
}

std::uint32_t TDimCode::ValueAt(std::int32_t position) const {
  if (Empty() || position < Start) return 0;
  if (position >= End()) return Data[static_cast<std::size_t>(Count - 1)];
  // With Start 100, Step 4 and Count 3, position 107 gives (107 - 100) / 4 = 1, the second
  // element; from position 112 on the last element is repeated.
  std::int32_t i = (position - Start) / std::max(Step, 1);
  return Data[static_cast<std::size_t>(std::min(i, Count - 1))];
}

std::uint32_t TDimCode::Max() const {
  if (Empty()) return 0;
  return *std::max_element(Data.begin(), Data.begin() + Count);
}

// ---- TLinCode: elements and positions ----

void TLinCode::Clear() {
  Low.Clear();
  Main.Clear();
  High.Clear();
  Zero = 0;
  Noise = 0;
}

// The whole-object copy also takes over the Interleave factor of each part, which TDimCode::Assign
// would leave alone.
void TLinCode::Assign(const TLinCode& other) {
  if (&other == this) return;
  *this = other;
}

// Turns the running index into one local to the part it returns, by subtracting the counts of the
// parts passed. With 10 low and 100 main elements, index 25 comes back as 15 in Main. On nullptr
// the index may already have been changed.
const TDimCode* TLinCode::PartOf(std::int32_t& index) const {
  for (const TDimCode* part : {&Low, &Main, &High}) {
    if (index < 0) return nullptr;
    if (index < part->Count) return part->Empty() ? nullptr : part;
    index -= part->Count;
  }
  return nullptr;
}

std::uint32_t TLinCode::GetAt(std::int32_t index) const {
  const TDimCode* part = PartOf(index);
  return part ? part->Data[static_cast<std::size_t>(index)] : 0;
}

void TLinCode::SetAt(std::int32_t index, std::uint32_t value) {
  const TDimCode* part = PartOf(index);
  if (part) const_cast<TDimCode*>(part)->Data[static_cast<std::size_t>(index)] = value;
}

std::int32_t TLinCode::PositionOf(std::int32_t index) const {
  const TDimCode* part = PartOf(index);
  return part ? part->PositionOf(index) : 0;
}

// The parts are tried in order of their ends. A position in a gap before the next part reads 0,
// because TDimCode gives 0 before its start, and so does a position past the last part; the last
// element is not repeated there.
std::uint32_t TLinCode::ValueAt(std::int32_t position) const {
  if (!Low.Empty() && position < Low.End()) return Low.ValueAt(position);
  if (position < Main.End()) return Main.ValueAt(position);
  if (!High.Empty() && position < High.End()) return High.ValueAt(position);
  return 0;
}

std::uint32_t TLinCode::Max() const { return std::max({Low.Max(), Main.Max(), High.Max()}); }

double TLinCode::FillRatio() const {
  // Equal levels would divide by zero. The subtractions are done in long double, so a maximum
  // below Zero gives a negative ratio instead of wrapping round.
  if (FullScale == Zero) return 0;
  return static_cast<double>((real(Max()) - Zero) / (real(FullScale) - Zero));
}

// The result is one-based so that 0 can mean no difference. Only the main parts are compared, and
// extra elements at the end of the other one are not noticed.
std::int32_t TLinCode::FirstDifference(const TLinCode& other) const {
  for (std::int32_t i = 0; i < Main.Count; ++i)
    if (i >= other.Main.Count || Main.Data[std::size_t(i)] != other.Main.Data[std::size_t(i)]) return i + 1;
  return 0;
}

// ---- noise ----

bool TLinCode::NoiseWindowUsable() const {
  // Two positions at least: each half of the window holds a sample.
  return NoiseLength >= 2 && NoiseStart >= FirstStart() && NoiseStart + NoiseLength <= End();
}

double TLinCode::EstimateNoise() {
  if (!NoiseWindowUsable()) return -1;
  // An odd window length leaves its last position out of both halves.
  std::int32_t h = NoiseLength / 2;
  real s1 = 0, s2 = 0;
  for (std::int32_t k = 0; k < h; ++k) {
    s1 += ValueAt(NoiseStart + k);
    s2 += ValueAt(NoiseStart + h + k);
  }
  // If the first half is higher, it alone gives the mean; otherwise both halves do. With h = 2,
  // sums of 210 and 200 give 105, while 200 and 210 give 410 / 4 = 102.5, stored as a Zero of 103.
  real mean = s1 > s2 ? s1 / h : (s1 + s2) / (2 * h);
  if (Zero == 0) Zero = Sum(mean + 0.5L);
  return static_cast<double>(mean);
}

double TLinCode::NoiseRms() {
  if (!NoiseWindowUsable()) return 0;
  // On the first call EstimateNoise supplies the exact mean and stores Zero as a side effect;
  // later calls measure around the stored Zero plus a half, so their result can differ slightly.
  real c = Zero ? real(Zero) + 0.5L : real(EstimateNoise());
  real squares = 0;
  for (std::int32_t k = 0; k < NoiseLength; ++k) {
    real d = real(ValueAt(NoiseStart + k)) - c;
    squares += d * d;
  }
  real rms = std::sqrt(squares / NoiseLength);
  // The value is truncated, so an RMS below 1 leaves Noise at 0, which still reads as not
  // estimated.
  if (Noise == 0) Noise = Sum(rms);
  return static_cast<double>(rms);
}

double TLinCode::SignalToNoise() {
  // This has to run before the return line, since it may fill in the Zero subtracted there. When
  // it yields nothing, the stored Noise or else 0.5 is used, so the divisor is above 0.
  real n = Main.Step == 1 ? real(NoiseRms()) : 0;
  if (!(n > 0)) n = Noise ? real(Noise) : 0.5L;
  return static_cast<double>((real(FullScale) - Zero) / n);
}

// ---- adding sweeps, linearity ----

int TLinCode::Accumulate(const TLinCode& other) {
  // Levels of 0 would make the scale between the two blocks meaningless.
  if (FirstStart() != other.FirstStart() || NoiseStart != other.NoiseStart || NoiseLength != other.NoiseLength ||
      other.Main.Step > Main.Step || Sweeps == 0 || other.Sweeps == 0 || FullScale == 0 || other.FullScale == 0)
    return 0;
  // x is this block's full scale per sweep over the other's, and dividing by it brings the old
  // sums to the other's scale. With 8000 over 4 sweeps and 1000 over 1 sweep, x is 2: an old sum
  // of 500 counts as 250, and the new full scale is 1000 + 4000 = 5000 for 5 sweeps.
  real x = (real(FullScale) / Sweeps) / (real(other.FullScale) / other.Sweeps);
  for (std::int32_t i = 0; i < Count(); ++i)
    SetAt(i, Sum(std::trunc(GetAt(i) / x) + real(other.ValueAt(PositionOf(i)))));
  FullScale = Sum(real(other.FullScale) + FullScale / x);
  Zero = Sum(real(other.Zero) + Zero / x);
  // Noise adds as the root of the summed squares, after the same scaling: 3 with 8 / 2 gives 5.
  Noise = Sum(std::sqrt(real(other.Noise) * other.Noise + real(Noise) * Noise / (x * x)));
  Sweeps += other.Sweeps;
  return 1;
}

void TLinCode::Linearize(double a, double b) {
  real c = FullScale;
  real z = Zero;
  real full = c * Scale;
  InverseFullScale = full != 0 ? static_cast<double>(1 / full) : 0.0;
  ZeroRatio = c == z ? 1.0 : static_cast<double>(z / (c - z));
  real t = (c - z) * InverseFullScale;
  real g = (a - b * t) * t + 1;
  LinearityGain = static_cast<double>(g);
  // This level is counted from Zero, unlike FullScale, so code comparing it with raw sums has to
  // add Zero.
  CorrectedFullScale = Sum((c - z) * g);
  // Samples are left alone unless the gain at full scale exceeds 1, but the derived fields above
  // are set in either case.
  if (!(g > 1)) return;
  for (std::int32_t i = 0; i < Count(); ++i) {
    std::uint32_t h = GetAt(i);
    if (h <= Zero) continue;
    real d = real(h) - z;
    real l = d * InverseFullScale;
    SetAt(i, Sum(d * ((a - b * l) * l + 1) + z));
  }
}

// Stores the mean of a and b with weights w and 1. Both are levels above Zero, which is added
// back: a = 300, b = 100, w = 3 gives 250 plus Zero. An a of 0 leaves the element as it was, and a
// negative or NaN weight leaves only b.
void TLinCode::Blend(std::int32_t index, std::int64_t a, std::int64_t b, long double w) {
  if (a == 0) return;
  if (!(w >= 0)) w = 0;
  if (std::isinf(w)) {  // all weight on a
    SetAt(index, Sum(real(a) + Zero));
    return;
  }
  SetAt(index, Sum(std::trunc((a * w + b) / (w + 1)) + Zero));
}

// ---- joining gain passes ----

int TLinCode::MatchRatio(const TLinCode& other, double f, double tol, double& out) const {
  // The expected ratio of this pass's levels to the other's. Measured ratios count only within a
  // factor tol of it, and samples only in a narrow band just below the fraction f of the corrected
  // full scale.
  real nominal = real(other.InverseFullScale) / InverseFullScale;
  real lower = tol > 1.1 ? 0.82L : 0.92L;
  std::int64_t hi = Trunc(real(CorrectedFullScale) * f * 0.97L + Zero);
  std::int64_t lo = Trunc(real(CorrectedFullScale) * f * lower + Zero);
  real minRatio = nominal / tol, maxRatio = nominal * tol;

  std::vector<real> group;
  real weighted = 0, weight = 0;
  std::int32_t lowRun = 0;
  // The scan gives up after this many visited samples in a row at or below the band: 51 for 1000
  // elements.
  const std::int32_t lowLimit = Count() / 20 + 1;
  for (std::int32_t i = 0; i < Count() && lowRun < lowLimit; ++i) {
    std::int32_t position = PositionOf(i);
    std::int64_t v = ValueAt(position);
    lowRun = v > lo ? 0 : lowRun + 1;
    std::int64_t w = other.ValueAt(position);
    if (lo < v && v < hi && w != other.Zero) {
      real r = (real(v) - Zero) / (real(w) - other.Zero);
      if (r > minRatio && r < maxRatio) group.push_back(r);
    } else if (group.size() >= 4) {
      // q is 10 unless each third of the group holds at least 4 ratios: then the
      // spread of the thirds' means decides, and a drifting group keeps its last third.
      real q = 10;
      real sum = 0;
      for (real r : group) sum += r;
      real size = group.size();
      const std::size_t m3 = group.size() / 3;
      if (m3 >= 4) {
        auto mean = [&](std::size_t from) {
          real s = 0;
          for (std::size_t k = from; k < from + m3; ++k) s += group[k];
          return s / m3;
        };
        real m0 = mean(0), m1 = mean(m3), m2 = mean(2 * m3);
        // The spread in percent between the middle and last third, held at 0.1 or more so that a
        // very even group cannot gain unlimited weight. Means of 2.00, 2.00 and 2.02 give q = 1,
        // ten times the weight per ratio of a group too short to judge.
        q = std::fabs(m2 - m1) / m1 * 100;
        if (q < 0.1L) q = std::fabs(m0 - m1) / m1 * 100;
        q = std::max(q, 0.1L);
        // Catches a drift of over 2 percent that slows toward the end. Means of 2.10, 2.02 and
        // 2.00 qualify: 1.05 overall, with a last step of 1.01 against a first of about 1.04.
        if ((m0 / m2 > 1.02L && m1 / m2 < m0 / m1) || (m2 / m0 > 1.02L && m2 / m1 < m1 / m0)) {
          sum = m3 * m2;  // only the last third is trusted
          size = m3;
        }
      }
      weighted += sum / q;
      weight += size / q;
      group.clear();
    } else if (lowRun != 0) {
      // Below the band every second element is skipped to shorten the scan.
      ++i;
    }
  }
  // Groups with the default q of 10 need 40 ratios in total to reach this weight. On a 0 result
  // out is not written.
  if (weight < 4) return 0;
  real ratio = weighted / weight;
  if (!(ratio > minRatio && ratio < maxRatio)) return 0;
  out = static_cast<double>(ratio);
  return static_cast<int>(std::min<real>(weight, std::numeric_limits<int>::max()));
}

double TLinCode::SaturationRatio(const TLinCode& other, double x) const {
  std::int64_t top = std::int64_t(CorrectedFullScale) + Zero;
  std::int64_t bottom = Trunc(real(CorrectedFullScale) * x * 0.95L + Zero);
  std::int32_t end = Count() - NoiseLength;
  struct Run {
    std::int32_t start, length;
  };
  std::vector<Run> runs;
  std::int32_t step = 10, run = 0;
  for (std::int32_t index = 20; index < end && runs.size() < 3; index += step) {
    std::int64_t v = ValueAt(PositionOf(index));
    if (v > bottom && v < top) {
      if (step == 10) {
        // A hit in the coarse search steps back to look for the run's beginning: after a hit at 50
        // the loop goes on at 42, one element at a time.
        index -= 9;
        step = 1;
      } else {
        ++run;
      }
      continue;
    }
    if (run >= 20) {
      runs.push_back({index - run, run});
      step = 10;
    }
    run = 0;
  }
  if (runs.empty()) return x;
  Run best = runs[0];
  for (const Run& r : runs)
    if (r.length > best.length) best = r;
  // Splits the run into roughly ten to twenty chunks: a length of 150 gives 10 chunks of 15, a
  // length of 300 gives 20 chunks of 15.
  std::int32_t chunk = best.length / 10;
  if (chunk > 20) chunk = best.length / 20;
  chunk = std::max(chunk, 1);
  std::int32_t n = best.length / chunk;
  std::vector<real> q(static_cast<std::size_t>(n), 0);
  for (std::int32_t k = 0; k < n; ++k) {
    real mine = 0, theirs = 0;
    for (std::int32_t j = 0; j < chunk; ++j) {
      std::int32_t position = PositionOf(best.start + k * chunk + j);
      mine += real(ValueAt(position)) - Zero;
      theirs += real(other.ValueAt(position)) - other.Zero;
    }
    q[std::size_t(k)] = theirs != 0 ? mine / theirs : 0;
  }
  real last = q.back();
  real tolerance = 1.0L;
  if (other.CorrectedFullScale > other.Zero && x != 0)
    tolerance += real(other.Noise) * last / (real(other.CorrectedFullScale) - other.Zero) / x;
  tolerance = std::clamp(tolerance, 1.025L, 1.05L);
  std::int32_t p = 0;
  // Counts back from the end how many chunks agree with the last one's ratio.
  for (std::int32_t k = n - 1; k >= 0; --k) {
    real r = last != 0 ? q[std::size_t(k)] / last : 0;
    if (r < 1 / tolerance || r > tolerance) break;
    ++p;
  }
  // Moves from x toward 1 as more chunks agree: all agreeing gives 1, none gives x, and x = 0.25
  // with 5 of 10 agreeing gives 0.5.
  return static_cast<double>(std::pow(real(x), real(n - p) / n));
}

double TLinCode::Splice(const TLinCode* other, int type) {
  if (!other) return 1.0;
  // R converts the other pass's levels above zero into this pass's units. It starts at the nominal
  // value and is replaced only by a measured ratio that passes the checks below.
  real R = real(other->InverseFullScale) / InverseFullScale;
  const real R0 = R;
  real f = 0.95L, t = 1.1L;
  if (type >= 2) {
    f = 0.7L;
    t = 1.5L;
    real bound = other->CorrectedFullScale
                     ? Scale / other->Scale * (real(other->LowerLevel) - other->Zero) / other->CorrectedFullScale * 1.5L
                     : 0;
    real y = SaturationRatio(*other, static_cast<double>(bound));
    if (y > 0 && y < 0.7L) f = y;
  }
  bool good = false;
  if (type >= 1 && Count() > 0) {
    double ratio = 0;
    int c = MatchRatio(*other, static_cast<double>(f), static_cast<double>(t), ratio);
    // With too few matches, ten other bands from 0.1 to 0.95 are tried. The smallest deviation per
    // match wins, so a well-supported ratio can beat a slightly closer one with few samples.
    if (c < Count() / 20) {
      real bestScore = R;
      for (int i = 0; i < 10; ++i) {
        real fi = i == 0 ? 0.1L : 0.1L * i + 0.05L;
        double ri = 0;
        int ci = MatchRatio(*other, static_cast<double>(fi), static_cast<double>(t), ri);
        if (ci == 0) continue;
        real score = std::fabs(ri - R) / ci;
        if (score < bestScore) {
          bestScore = score;
          c = ci;
          ratio = ri;
          f = fi;
        }
      }
    }
    if (c != 0) {
      // A band shifted by 0.05 is taken if it has more matches; the first improvement ends the
      // search.
      for (real df : {-0.05L, 0.05L}) {
        double ri = 0;
        int ci = MatchRatio(*other, static_cast<double>(f + df), static_cast<double>(t), ri);
        if (ci > c) {
          c = ci;
          ratio = ri;
          f += df;
          break;
        }
      }
    }
    real dev = std::fabs(ratio - R) / R;
    // Type 1 accepts a measured ratio within 10 percent of the nominal one, type 2 within 50
    // percent. For other types the nominal ratio stays and good remains false.
    if (c != 0 && ((type == 1 && dev < 0.1L) || (type == 2 && dev < 0.5L))) {
      R = ratio;
      good = f >= 0.15L || c > Count() / 10;
    } else {
      f *= t;
    }
  }

  real g0 = R0 / R;
  Scale = static_cast<double>(Scale / g0);
  // Uses the Scale just corrected, and has to come before Scale is replaced by the other pass's at
  // the end.
  GainProduct = static_cast<double>(Scale / other->Scale * GainProduct);

  // Keeps the joined levels inside 32 bits. A corrected full scale of 1e9 with R = 8 would reach
  // 8e9, so s is 0.5, and the samples, levels and R are all halved together.
  if (real(other->CorrectedFullScale) * R > 4e9L) {
    real s = 4e9L / (real(other->CorrectedFullScale) * R);
    for (std::int32_t i = 0; i < Count(); ++i) SetAt(i, Sum(GetAt(i) * s));
    R *= s;
    Zero = Sum(Zero * s);
    Noise = Sum(Noise * s);
    FullScale = Sum(FullScale * s);
    CorrectedFullScale = Sum(CorrectedFullScale * s);
    InverseFullScale = static_cast<double>(InverseFullScale / s);
  }

  const real m95 = std::trunc(real(CorrectedFullScale) * 0.95L);
  const real m75 = std::trunc(real(CorrectedFullScale) * 0.75L);
  const real base = std::trunc((real(other->LowerLevel) - other->Zero) * R);
  const real A = real(other->Noise) * R;
  // A noise or base of 0 is not divided by: without noise the base itself bounds B.
  real B = (A == 0 || base / A > 200) ? std::trunc(base * 1.05L) : std::trunc(A * 200);
  if (base > 0 && std::trunc(B / base) < 2) B = 2 * base;
  const real noiseLimit = real(other->Zero) + 10.0L * other->Noise;

  for (std::int32_t i = 0; i < Count(); ++i) {
    real w = other->ValueAt(PositionOf(i));
    // Where the other pass is not clearly above its own noise, this pass's sample stays unchanged.
    if (w <= noiseLimit) continue;
    real o = (w - other->Zero) * R;
    real s = real(GetAt(i)) - Zero;
    if (s < Noise) s = Noise;
    // Near the top of this pass's range its own sample is no longer used, and the scaled other
    // pass replaces it.
    if (s > m95 || o > m95) {
      SetAt(i, Sum(o + Zero));
    } else if (s >= m75) {
      real span = m95 - m75;
      // Fades this pass out between the two thresholds. With m75 = 750, m95 = 950 and s = o = 850
      // the weight is 0.5, so s counts one third and o two thirds; at m95 it reaches 0.
      real weight = span > 0 && o > 0 ? (m95 - s) / span * s / o : 0;
      Blend(i, Trunc(s), Trunc(o), weight);
    } else if (good) {
      // s is at least the noise level; with no noise at all, o alone is taken.
      real ratio = s > 0 ? o / s : std::numeric_limits<real>::infinity();
      if (o > B)
        Blend(i, Trunc(o), Trunc(s), ratio);
      else if (o > base && B > base)
        Blend(i, Trunc(o), Trunc(s), (o - base) * ratio / (B - base));
    }
  }

  // The joined trace now spans the other pass's range, so it takes over that pass's scale and
  // levels, expressed in this pass's units. The thresholds above depend on the old values, so this
  // comes last.
  Scale = other->Scale;
  CorrectedFullScale = Sum(real(other->CorrectedFullScale) * R);
  FullScale = Sum((real(other->FullScale) - other->Zero) * R + Zero);
  LinearityGain = other->LinearityGain;
  return static_cast<double>(R);
}

// ---- TMLinCode ----

TMLinCode::TMLinCode(int columns, int rows)
    : columns(std::max(columns, 0)), rows(std::max(rows, 0)),
      entries(static_cast<std::size_t>(this->columns) * static_cast<std::size_t>(this->rows), nullptr) {}

TMLinCode::~TMLinCode() {
  for (TLinCode* e : entries) delete e;
}

// The grid keeps ownership of the returned entry. A null result means either an index out of range
// or a place not filled yet.
TLinCode* TMLinCode::Get(int column, int row) const {
  if (column < 0 || column >= columns || row < 0 || row >= rows) return nullptr;
  return entries[static_cast<std::size_t>(column + row * columns)];
}

// Row comes before column here, the reverse of Get. An index beyond the grid is ignored without
// notice.
void TMLinCode::Add(const TLinCode& acquisition, int row, int column) {
  if (column < 0) column = Column;
  if (column >= columns || row < 0 || row >= rows) return;
  TLinCode*& e = entries[static_cast<std::size_t>(column + row * columns)];
  if (!e) e = new TLinCode;
  e->Assign(acquisition);
}

std::uint32_t TMLinCode::SweepSum() const {
  std::uint32_t sum = 0;
  for (int c = 0; c < columns; ++c)
    if (const TLinCode* e = Get(c, 0)) sum += e->Sweeps;
  return sum;
}

int TMLinCode::Merge(TLinCode& out) const {
  const TLinCode* first = Get(0, 0);
  if (!first) return 0;
  const int n = columns;
  out.Assign(*first);
  // Starts are compared in units of 1/n sample, so a column's phase counts too: with n = 4, starts
  // of 100 in column 0 and 99 in column 1 give 400 and 397, and the result starts at 99.
  std::int64_t sMin = std::int64_t(first->Main.Start) * n;
  std::int32_t total = first->Main.Count;
  for (int r = 1; r < n; ++r)
    if (const TLinCode* e = Get(r, 0)) {
      sMin = std::min(sMin, std::int64_t(e->Main.Start) * n + r);
      total += e->Main.Count;
    }
  // Columns without an acquisition still take their places in the interleaved array.
  total = std::max<std::int32_t>(total, first->Main.Count * n);
  out.NoiseStart *= n;
  out.NoiseLength *= n;
  out.Main.Interleave = n;
  out.Main.Count = total;
  out.Main.Start = static_cast<std::int32_t>(sMin / n);
  out.Main.Allocate();
  std::fill(out.Main.Data.begin(), out.Main.Data.end(), out.LowerLevel);

  for (int r = 0; r < n; ++r) {
    const TLinCode* e = Get(r, 0);
    if (!e) continue;  // a missing phase keeps the lower level
    real k = r > 0 ? real(PhaseRatio(*first, *e, double(r) / n)) : 1;
    real d = real(out.Zero) - e->Zero;
    for (std::int32_t j = 0; j < e->Main.Count; ++j) {
      real sample = e->Main.Data[std::size_t(j)];
      real v = r == 0 ? sample : std::trunc((sample - e->Zero) * k + out.Zero);
      if (v > out.FullScale) v = d > 0 ? out.FullScale : out.LowerLevel;
      if (v < out.LowerLevel) v = out.LowerLevel;
      // Sample j of column r lands at j * n + r: with n = 4, sample 2 of column 3 goes to element
      // 11.
      std::int64_t at = std::int64_t(j) * n + r;
      if (at >= total) break;  // beyond the interleaved array
      out.Main.Data[std::size_t(at)] = Sum(v);
    }
  }
  return n;
}

double TMLinCode::PhaseRatio(const TLinCode& first, const TLinCode& other, double shift) {
  real x = real(other.Main.Start) - first.Main.Start + shift;
  real fraction = x - std::floor(x);
  // A first acquisition longer by two or more samples is not compared, and the ratio stays
  // neutral.
  if (first.Main.Count - other.Main.Count >= 2) return 1.0;
  // Differences of unsigned values: a sample below the zero level counts as very large.
  auto level = [&](std::int32_t i) { return real(std::uint32_t(first.Main.Data[std::size_t(i)] - first.Zero)); };
  const real top = 0.9L * (real(first.FullScale) - first.Zero);
  real sumL = 0, sumV = 0;
  bool used = false;
  for (std::int32_t i = 1; i <= first.Main.Count - 3; ++i) {
    real l = level(i), h = level(i - 1), g = level(i + 1);
    // Takes only samples below 90 percent of the range, well above the noise and without a sharp
    // bend. With a Noise of 0 the bend test cannot pass, so the result is 1.
    if (!(l < top && l >= 100.0L * first.Noise && std::fabs(2 * l - h - g) < 500.0L * first.Noise)) continue;
    std::int64_t m = std::max<std::int64_t>(0, Trunc(i - x));
    // Both neighbours must lie inside the other acquisition.
    if (m + 1 >= other.Main.Count) continue;
    real a = other.Main.Data[std::size_t(m)], b = other.Main.Data[std::size_t(m + 1)];
    real v = std::trunc(a * (1 - fraction) + fraction * b) - other.Zero;
    sumL += l;
    sumV += v;
    used = true;
  }
  if (!used || sumL == 0) return 1.0;
  return static_cast<double>(sumV / sumL);
}
