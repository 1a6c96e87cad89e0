// Window statistics, level scans, the two-window detector and the loss estimate of TAuto.
#include <array>
#include <cmath>

#include "core/sor/TSorData.h"
#include "modules/analysis/AnalysisIndex.h"
#include "modules/analysis/AutoCalc.h"
#include "modules/analysis/TAuto.h"
#include "trace/TrcCalc.h"

namespace {

const double kNoLevel = -65.5;  // every point outside the data reads this

// The dB means of n-point windows at the places a walk jumps to, a fixed stride apart: taken
// several at a time (each the same sum a single take makes) and handed out as the walk
// reaches them.
class TAheadMeans {
public:
  TAheadMeans(const TAuto& a, int64_t jump) : owner(a), stride(jump) {}
  [[gnu::noinline]] double At(int64_t at, int64_t n) {
    const int64_t k = at >= start ? (at - start) / stride : kAhead;
    if (n == length && k < kAhead && start + k * stride == at) return means[static_cast<size_t>(k)];
    if (at < 0 || at > INT32_MAX || n > INT32_MAX) return owner.MeanLevel(Clamp32(at), Clamp32(n), 0);
    MeanLevelsOver(owner.trace, static_cast<int32_t>(at), static_cast<int32_t>(stride), kAhead,
                   static_cast<int32_t>(n), means.data());
    start = at;
    length = n;
    return means[0];
  }

private:
  static constexpr int32_t kAhead = 8;
  const TAuto& owner;
  int64_t stride;
  int64_t start = 0;
  int64_t length = -1;  // nothing taken ahead yet
  std::array<double, kAhead> means{};
};

[[gnu::noinline]] double FullMean(const TAuto& owner, int64_t at, int64_t n, bool linear) {
  return owner.MeanLevel(Clamp32(at), Clamp32(n), linear ? 1 : 0);
}

// One window of a walk: slid by one point when it moved by one point and was last taken in dB;
// taken in full at the start, for windows under 4 points, on the linear scale (near the noise)
// and after a jump (in dB from the means taken ahead, when the walk has them). Every window of
// one walk has the length of its table of steps. Its state lives in registers while the walk
// runs: nothing outside the window keeps its address.
class TWalkWindow {
public:
  TWalkWindow(const TAuto& a, TSlideSteps& s, TAheadMeans* jumps = nullptr) : owner(&a), steps(&s), ahead(jumps) {}
  [[gnu::always_inline]] double Take(int64_t at, int64_t n, bool linear) {
    if (valid && !linear && !wasLinear && n >= 4 && at == position + 1)
      mean = mean + steps->At(at);  // SlideMean's own sum, with the step it would compute
    else
      mean = ahead && !linear ? ahead->At(at, n) : FullMean(*owner, at, n, linear);
    valid = true;
    position = at;
    wasLinear = linear;
    return mean;
  }
  // This window becomes the one just taken at `at` with mean m (what a copy of that window
  // holds), set from the values at hand rather than copied through memory.
  void Follow(int64_t at, double m, bool linear) {
    valid = true;
    position = at;
    wasLinear = linear;
    mean = m;
  }

private:
  const TAuto* owner;
  TSlideSteps* steps;
  TAheadMeans* ahead;
  bool valid = false;
  bool wasLinear = false;
  int64_t position = 0;
  double mean = 0;
};

}  // namespace

// ---- window statistics ----

double TAuto::MeanLevel(int32_t i, int32_t n, int linear) const {
  return trace ? MeanLevelOver(trace, i, n, linear) : 0;
}

double TAuto::SlideLinearMean(int32_t i, int32_t n, double previous) const {
  const TSorBlockXKMParameters* x = trace->XKMParams;
  const double in = Level(static_cast<int64_t>(i) + n - 1), out = Level(static_cast<int64_t>(i) - 1);
  // previous is already stretched below the bottom: back to the linear scale without
  // stretching again; the points go through the scale as a linear mean takes them.
  const double sum = x->DbToLinear(previous, 1) + (x->DbToLinear(in, 0) - x->DbToLinear(out, 0)) / n;
  return x->ScaleBelowMax(x->LinearToLevel(sum));
}

double TAuto::WindowSlope(int32_t a, int32_t b, int32_t n, int linear) const {
  const int64_t gap = static_cast<int64_t>(b) - a - n;
  if (n <= 0 || n >= gap) return 0;
  return (MeanLevel(a, n, linear) - MeanLevel(Clamp32(static_cast<int64_t>(b) - n), n, linear)) / gap;
}

double TAuto::LevelToPower(double x) { return std::pow(10.0, 0.2 * (x < 65.535 ? x : 65.535)); }

double TAuto::SnrFigure(double x, int32_t n) {
  if (!(x > 0)) x = 0.001;
  if (n < 1) n = 1;
  return -5 * std::log10(LevelToPower(x) - 1) - 2.5 * std::log10(static_cast<double>(n)) + 2;
}

int32_t TAuto::PointsForSnr(double x, double target) {
  const double points = std::pow(10.0, 0.4 * (SnrFigure(target, 1) - x));
  return SorTrunc((points < 32767 ? points : 32767) + 0.999);
}

double TAuto::NoiseTerm(double x, int32_t n) {
  if (n < 1) n = 1;
  const double t = 5 * std::log10(LevelToPower(2 - x) / std::sqrt(static_cast<double>(n)) + 1) + 0.002;
  return t > 0.002 ? t : 0.002;
}

int32_t TAuto::AdaptiveWindow(double level, double target, int32_t lo, int32_t hi) const {
  int32_t e = PointsForSnr(level - noiseFloor, target);
  if (e > 20) e = 20 + (e - 20) / 2;
  if (e < lo) e = lo;
  if (e > hi) e = hi;
  return e;
}

double TAuto::MinLossResolution() const {
  double w = trace ? trace->FxdParams->GetPulseWidthAtTime(0) : 0;
  if (w < 1) w = 1;  // a pulse of under 1 ns resolves no better than one of 1 ns
  return 0.5 / std::sqrt(w) + 0.002;
}

void TAuto::FitSegmentLine(TEventLine& segment) const {
  if (!trace) return;
  const double p1 = SorTrunc(trace->DistanceToTime(segment.start));
  const double p2 = SorTrunc(trace->DistanceToTime(segment.end));
  LineEndLevels(trace, p1, p2, segment.startLevel, segment.endLevel);
}

// ---- level scans ----

double TAuto::MaxLevelAt(int32_t i, int32_t n, int32_t& at) const {
  at = i;
  if (!trace) return kNoLevel;
  // From past the data the range holds no point: the level there, without a scan.
  if (i >= trace->DataPts->TNDP) return Level(i);
  double lo = 0, hi = 0;
  int32_t loAt = i;
  trace->DataPts->FindMinMax(i, Clamp32(static_cast<int64_t>(i) + n), lo, loAt, hi, at);
  return hi;
}

double TAuto::MinLevelAt(int32_t i, int32_t n, int32_t& at) const {
  at = i;
  if (!trace) return kNoLevel;
  if (i >= trace->DataPts->TNDP) return Level(i);
  double lo = 0, hi = 0;
  int32_t hiAt = i;
  trace->DataPts->FindMinMax(i, Clamp32(static_cast<int64_t>(i) + n), lo, at, hi, hiAt);
  return lo;
}

double TAuto::MaxLevel(int32_t i, int32_t n) const {
  int32_t at = 0;
  return MaxLevelAt(i, n, at);
}

void TAuto::FindPeak(int32_t i, int32_t n, TEventLine& segment) const {
  int32_t at = i;
  segment.peakLevel = MaxLevelAt(i, n, at);
  segment.peakDistance = Distance(at);
}

int32_t TAuto::FindHump(int32_t a, int32_t b, int32_t n, double x) const {
  if (static_cast<int64_t>(b) - a < 2 * static_cast<int64_t>(n)) return 0;
  int32_t at1 = 0, at2 = 0, atV = 0;
  const double p1 = MaxLevelAt(a, n, at1);
  const double p2 = MaxLevelAt(Clamp32(static_cast<int64_t>(b) - n - 1), n, at2);
  const double v = MinLevelAt(at1, Clamp32(static_cast<int64_t>(at2) - at1), atV);
  return atV < at2 && (p1 - v > x || p2 - v > x / 2) ? atV : 0;
}

int32_t TAuto::LocalMinimum(int32_t i, int32_t end) const {
  if (i < 0) i = 0;  // a walk asked to start before the data starts at its first point
  const double reference = Level(i);
  const int64_t last = static_cast<int64_t>(end) - 2;
  // Once both next points lie past the data every place answers alike: one look is enough.
  const int64_t n = PointsHeld();
  const int64_t stop = last < (i > n ? i : n) + 1 ? last : (i > n ? i : n) + 1;
  for (int64_t k = i; k < stop; ++k)
    if (Level(k + 1) < reference && Level(k + 2) < reference) return Clamp32(k);
  return Clamp32(last);
}

int32_t TAuto::BackOffNoise(int32_t i, int32_t lo, double x) const {
  // The comparisons are made in single precision.
  const float step = static_cast<float>(x);
  const int64_t n = PointsHeld();
  const int64_t floor = static_cast<int64_t>(lo) + 1;
  int64_t k = i;
  while (k > floor) {
    if (k < 0 || k - 2 >= n) {
      // The point and the two before it lie outside the data and read alike: the walk goes on
      // to the edge of the data (or the limit) exactly when a flat stretch lets it.
      if (!(0.0f >= 1.5f * step)) break;
      const int64_t edge = k < 0 ? floor : (n + 1 > floor ? n + 1 : floor);
      k = edge;
      continue;
    }
    const float here = static_cast<float>(Level(k));
    const bool one = static_cast<float>(Level(k - 1)) - here >= 1.5f * step;
    const bool two = k > floor + 1 && static_cast<float>(Level(k - 2)) - here >= 4.5f * step;
    if (!one && !two) break;
    --k;
  }
  return Clamp32(k);
}

int32_t TAuto::FindEventStart(int32_t i, int32_t lo, double x) const {
  if (!trace) return i;
  // The foot of an event lies on the trace: the walk back starts no further out than the
  // point count and stops no further back than just before the first point.
  const int32_t n = PointsHeld();
  if (i > n) i = n;
  if (lo < -1) lo = -1;
  return FindEventFoot(trace, i, lo, x);
}

int32_t TAuto::FirstAbove(int32_t i, double v) const {
  if (!trace) return 0;
  const int32_t n = PointsHeld();
  const int32_t k = FirstPointAbove(trace, i, v);
  return k < n ? k : n;
}

int32_t TAuto::LastAbove(int32_t i, double v) const {
  if (!trace) return -1;
  const int32_t n = PointsHeld();
  return LastPointAbove(trace, i < n ? i : n - 1, v);
}

int32_t TAuto::LastBelow(int32_t i, double v) const {
  if (!trace) return -1;
  // Only data points count: a place past the last point is not a point of the trace.
  const int32_t n = PointsHeld();
  const int32_t k = LastPointBelow(trace, i < n ? i : n - 1, v);
  return k < 0 ? -1 : k;
}

int32_t TAuto::FindLevelExit(int32_t i, double v, int32_t n, double low) const {
  const int64_t count = PointsHeld();
  if (low >= 0) low = noiseFloor - 2.4;
  int64_t k = i < 0 ? 0 : i;
  if (n <= 1) {
    // The decoded points straight from their array (Level gives the same), then the rest.
    const int64_t held = trace && trace->decodedCount < count ? trace->decodedCount : count;
    for (; k < held; ++k) {
      const double level = trace->decoded[k];
      if (level < v || level < low) return Clamp32(k);
    }
    for (; k < count; ++k) {
      const double level = Level(k);
      if (level < v || level < low) return Clamp32(k);
    }
    return Clamp32(count);
  }
  // The last window that fits in the data; a window longer than the trace has none.
  const int64_t last = count - n > 0 ? count - n : 0;
  if (k >= last) return Clamp32(last);
  bool linear = false;
  double m = MeanLevel(Clamp32(k), n, 0);
  if (m <= low + 3) {
    linear = true;
    m = MeanLevel(Clamp32(k), n, 1);
  }
  TSlideSteps steps(trace, n);  // the steps SlideMean adds in dB, worked out a block at a time
  for (;;) {
    if (m < v || m < low) return Clamp32(k);
    if (++k >= last) break;
    m = linear ? SlideMean(Clamp32(k), n, 1, m) : m + steps.At(k);
    // Near the noise a mean of dB values reads low: from here on the windows are linear.
    if (!linear && m <= low + 3) {
      linear = true;
      m = MeanLevel(Clamp32(k), n, 1);
    }
  }
  return Clamp32(last);
}

int32_t TAuto::FindLineCrossing(int32_t i, int32_t end, double v, double slope, int32_t n) const {
  const int64_t count = PointsHeld();
  const int64_t stop = end < count ? end : count;
  const int64_t w0 = n < 1 ? 1 : n;
  const double e = slope * (Distance(static_cast<int64_t>(i) + 1) - Distance(i));
  const int64_t last = stop - w0;
  const int64_t none = last < 0 ? 0 : last;
  int64_t w = i < 0 ? 0 : i;  // a walk asked to start before the data starts at its first point
  if (w >= last) return Clamp32(none);
  double m = MeanLevel(Clamp32(w), Clamp32(w0), 1);
  for (;;) {
    if (m > v - e * (w0 / 2 + w - i)) return Clamp32(w + w0 / 2);
    if (++w >= last) break;
    // Linear means are slid on the linear scale.
    m = w0 >= 4 ? SlideMean(Clamp32(w), Clamp32(w0), 1, m) : MeanLevel(Clamp32(w), Clamp32(w0), 1);
  }
  return Clamp32(none);
}

int32_t TAuto::FollowSlope(int32_t i, int32_t n, int32_t end, double max, double min) const {
  if (n < 1) n = 1;  // the two windows are at least one point apart
  const double span = Distance(static_cast<int64_t>(i) + n) - Distance(i);
  const int64_t h = n / 10 + 1;
  const int64_t last = static_cast<int64_t>(end) - n - h;
  const int64_t count = PointsHeld();
  if (i >= last) return i;
  int64_t k = i < 0 ? 0 : i;  // a walk asked to start before the data starts at its first point
  if (k >= last) return Clamp32(k);
  double m1 = MeanLevel(Clamp32(k), Clamp32(h), 0);
  double m2 = MeanLevel(Clamp32(k + n), Clamp32(h), 0);
  for (;;) {
    const double drop = m1 - m2;
    if (drop > min * span && drop < max * span) return Clamp32(k);
    // Both windows past the data read alike from here on: nothing further can settle.
    if (k >= count && k + n >= count) return Clamp32(last);
    if (++k >= last) break;
    if (h >= 4) {
      m1 = SlideMean(Clamp32(k), Clamp32(h), 0, m1);
      m2 = SlideMean(Clamp32(k + n), Clamp32(h), 0, m2);
    } else {
      m1 = MeanLevel(Clamp32(k), Clamp32(h), 0);
      m2 = MeanLevel(Clamp32(k + n), Clamp32(h), 0);
    }
  }
  return Clamp32(k);
}

// ---- detector ----

int32_t TAuto::DetectEvent(double limit1, double limit2, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                           double slope) const {
  double diff = 0;
  return DetectEvent(limit1, limit2, a, b, c, d, e, slope, diff);
}

int32_t TAuto::DetectEvent(double limit1, double limit2, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                           double slope, double& diffOut) const {
  // The difference is kept in a register while the walk runs and handed out on return.
  double diff = 0;
  diffOut = 0;
  if (!trace) return a;  // nothing to walk
  if (slope < 0) slope = 0;
  const int64_t cw = c < 1 ? 1 : c;
  const int64_t r0 = d, r1 = e < d ? d : e;
  const int64_t stepI = cw / 15 + 1, stepR = (r1 - r0) / 15 + 1;
  // Once the first window lies past the data every place answers alike: the walk ends there.
  int64_t stop = static_cast<int64_t>(b) - 2 * cw - r1;
  if (stop > static_cast<int64_t>(PointsHeld()) + 1) stop = static_cast<int64_t>(PointsHeld()) + 1;

  TSlideSteps steps(trace, cw);
  // Windows that jump by more than a point take their dB means ahead.
  TAheadMeans firstAhead(*this, stepI), secondAhead(*this, stepI);
  TWalkWindow first(*this, steps, stepI > 1 ? &firstAhead : nullptr);
  TWalkWindow secondAtD(*this, steps, stepI > 1 ? &secondAhead : nullptr), second(*this, steps);
  double previousSecond = 0;  // the last second-window mean; 0 before the first
  int64_t i = a < 0 ? 0 : a;  // a walk asked to start before the data starts at its first point
  for (; i < stop; i += stepI) {
    const double m1 = first.Take(i, cw, previousSecond - noiseFloor <= 1.5);
    // The spike test's drop to the point after the first window is the same for every second
    // window at this place: taken once, when first needed.
    bool spikeTaken = false;
    double spikeDrop = 0;
    int32_t found = 0;
    // Whether the second window at r, of mean m2, ends the walk (found: the answer).
    const auto ends = [&](int64_t r, double m2) __attribute__((always_inline)) {
      diff = m1 - m2 - (cw + r) * slope;
      // A drop larger than limit1.
      if (diff > limit1) {
        diffOut = diff;
        found = Clamp32(i);
        return true;
      }
      // A rise: its start, found back from the end of the second window.
      if (-diff > limit2) {
        diffOut = diff;
        const int32_t k = LastBelow(Clamp32(i + 2 * cw + r - 1), m1 + (m2 - m1) / 2);
        found = FindEventStart(k, a, NoiseTerm(m2 - noiseFloor, 1));
        return true;
      }
      // A spike just after the first window ahead of a drop: a reflection at i + c. The rare
      // test goes first, so that a difference hovering about 0 costs no mispredicted branch.
      if (diff >= limit2 && diff > 0 && m2 - noiseFloor > 1.5) {
        if (!spikeTaken) {
          spikeDrop = m1 - Level(i + cw + 1) - slope * (cw / 2 + 1);
          spikeTaken = true;
        }
        double C = spikeDrop;
        if (-C >= limit2) {
          const double single = Level(i + cw) - Level(i + cw + 1) - slope;
          if (single < C) C = single;
          const double noise = NoiseTerm(m2 - noiseFloor, Clamp32(cw));
          const double B = noise > limit2 ? noise : limit2;
          if (-C > B && diff > B) {
            diffOut = C;
            found = Clamp32(i + cw);
            return true;
          }
        }
      }
      return false;
    };

    // The second window d points on, taken on the scale the last second window calls for.
    bool linear = previousSecond - noiseFloor <= 1.5;
    double m2 = secondAtD.Take(i + cw + r0, cw, linear);
    previousSecond = m2;
    if (ends(r0, m2)) return found;
    int64_t r = r0 + stepR;
    // Point by point further on, the window slides in dB while it keeps clear of the noise:
    // its mean is carried from one place to the next.
    if (stepR == 1 && cw >= 4 && !linear) {
      for (; r <= r1 && !(m2 - noiseFloor <= 1.5); ++r) {
        m2 = m2 + steps.At(i + cw + r);
        previousSecond = m2;
        if (ends(r, m2)) return found;
      }
    }
    // Anything else (near the noise, or in jumps): taken as the window slid so far stands.
    if (r <= r1) {
      second.Follow(i + cw + r - stepR, m2, linear && r == r0 + stepR);
      for (; r <= r1; r += stepR) {
        linear = previousSecond - noiseFloor <= 1.5;
        m2 = second.Take(i + cw + r, cw, linear);
        previousSecond = m2;
        if (ends(r, m2)) return found;
      }
    }
  }
  diffOut = diff;
  return Clamp32(i);
}

// ---- loss estimate ----

TLineLoss TAuto::EstimateLoss(int32_t a, int32_t b) const {
  TLineLoss out;
  double rms = 0, la = 0, lb = 0;
  if (!LineFitPoints(trace, a, b, rms, la, lb)) return out;
  out.slope = (la - lb) / (static_cast<double>(b) - a);
  if (lb - rms >= noiseFloor + 3) {
    const double r2 = 2 * rms, z = Db5ToLinear(noiseFloor - 2.4);
    double loss = LinearToDb5(Db5ToLinear(lb + r2) - 2 * z) - LinearToDb5(Db5ToLinear(lb - r2) + 2 * z);
    if (!(loss >= 0.002)) loss = 0.002;
    if (loss > 0.25) loss = 0.25;
    out.loss = loss;
  }
  return out;
}

TLineLoss TAuto::EstimateLossBestWindow(int32_t a, int32_t n, int32_t lo) const {
  const int64_t e = static_cast<int64_t>(a) + n;
  const int64_t back = static_cast<int64_t>(a) - 4 * static_cast<int64_t>(n);
  const int64_t half = (static_cast<int64_t>(a) + lo) / 2;
  const int64_t from = half < (lo > back ? lo : back) ? half : (lo > back ? lo : back);
  TLineLoss out = EstimateLoss(Clamp32(from), Clamp32(e));
  if (MinLossResolution() < out.loss && n >= th.MinPin) {
    const TLineLoss near = EstimateLoss(a, Clamp32(e));
    if (near.loss < out.loss) out.loss = near.loss;
  }
  return out;
}
