#include "modules/analysis/AutoCalc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/sor/TSorData.h"
#include "modules/analysis/AnalysisIndex.h"
#include "trace/TrcCalc.h"

namespace {

const double kNoLevel = -65.5;  // what the data points answer outside the trace

int64_t PointCount(const TSorData* t) { return PointsHeld(t); }

[[gnu::always_inline]] inline double Level(const TSorData* t, int64_t i) {
  return i < INT32_MIN || i > INT32_MAX ? kNoLevel : t->GetLevel(static_cast<int32_t>(i));
}

// A level as the window means see it (stretched below the bottom of the linear scale).
[[gnu::always_inline]] inline double ScaledLevel(const TSorData* t, int64_t i) { return t->XKMParams->ScaleBelowMax(Level(t, i)); }

double Mean(const TSorData* t, int64_t i, int64_t n, bool linear) {
  if (n <= 0) return 0;
  return MeanLevelOver(t, Clamp32(i), Clamp32(n), linear ? 1 : 0);
}

// Truncation toward zero into 64 bits; NaN gives 0 and the ends of the range hold.
int64_t Trunc64(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return INT64_MAX / 4;
  if (x <= -9.2e18) return INT64_MIN / 4;
  return static_cast<int64_t>(x);
}

double Square(double x) { return x * x; }

}  // namespace

// ---- sliding windows ----

double TSlideSteps::Fill(int64_t p) {
  const TSorBlockXKMParameters* x = trace->XKMParams;
  const double M = x->GetMaxLevel();
  const int factor = x->GetScaleFactor();
  const double* levels = trace->decoded;
  const int64_t end = p + kBlock;
  // The places whose two points are both decoded: their levels straight from the array,
  // scaled as ScaleBelowMax does; the places before and after them through the trace.
  const int64_t lo = std::clamp<int64_t>(1, p, end);
  const int64_t hi = std::clamp<int64_t>(trace->decodedCount - length + 1, lo, end);
  const auto slow = [&](int64_t q) {
    const size_t k = static_cast<size_t>(q) & (kSize - 1);
    places[k] = q;
    steps[k] = (ScaledLevel(trace, q + length - 1) - ScaledLevel(trace, q - 1)) / length;
  };
  for (int64_t q = p; q < lo; ++q) slow(q);
  for (int64_t q = lo; q < hi; ++q) {
    const size_t k = static_cast<size_t>(q) & (kSize - 1);
    const double in = levels[q + length - 1], out = levels[q - 1];
    places[k] = q;
    steps[k] = ((in >= M ? in : M + factor * (in - M)) - (out >= M ? out : M + factor * (out - M))) / length;
  }
  for (int64_t q = hi; q < end; ++q) slow(q);
  return steps[static_cast<size_t>(p) & (kSize - 1)];
}

// ---- lines ----

int LineFitPoints(const TSorData* trace, int32_t a, int32_t b, double& rms, double& levelA, double& levelB) {
  if (!trace) return 0;
  const int64_t n = PointCount(trace);
  if (static_cast<int64_t>(b) - a < 3 || a < 0 || b > n) return 0;
  // Points without distance between them carry no line.
  if (!(trace->PointToTime(b) > trace->PointToTime(a))) return 0;
  // A stretch ending at the point count has no point b: the fit takes the points it holds.
  const int32_t last = b < n ? b : static_cast<int32_t>(n - 1);
  double slope = 0, intercept = 0;
  // The fit is asked for by times a quarter point in, so that the rounding of a time cannot
  // move its range by one point.
  LeastSquaresLineAt(trace, trace->PointToTime(a + 0.25), trace->PointToTime(last + 0.25), slope, intercept);
  const double la = slope * trace->PointToTime(a) + intercept;
  const double lb = slope * trace->PointToTime(b) + intercept;
  const double span = static_cast<double>(b) - a;
  double sum = 0;
  for (int64_t j = 0; j < static_cast<int64_t>(b) - a; ++j)
    sum += Square(Level(trace, a + j) - (la - j * (la - lb) / span));
  rms = std::sqrt(sum / span);
  levelA = la;
  levelB = lb;
  return 1;
}

void LineEndLevels(const TSorData* trace, double p1, double p2, double& level1, double& level2) {
  level1 = level2 = 0;
  if (!trace) return;
  const double t1 = p1, t2 = p2;
  // Positions given end first describe the same points.
  const double lo = t1 < t2 ? t1 : t2, hi = t1 < t2 ? t2 : t1;
  const int32_t a = SorTrunc(trace->TimeToPoint(lo)), b = SorTrunc(trace->TimeToPoint(hi));
  if (a != b && !(trace->PointToTime(b) > trace->PointToTime(a))) {
    // Several points at one time: no slope to fit, the level where the stretch starts.
    level1 = level2 = Level(trace, a);
    return;
  }
  double slope = 0, intercept = 0;
  LeastSquaresLineAt(trace, lo, hi, slope, intercept);
  level1 = slope * t1 + intercept;
  level2 = slope * t2 + intercept;
}

// ---- reflection heights ----

double HeightFromReflectance(double r, double w, double bc) {
  if (!(w > 0)) return 0;  // no pulse: no height (the reflectance formula gives bc for height 0)
  double h = 5 * std::log10(std::pow(10.0, (r - bc) * 0.1) / w + 1);
  return std::isfinite(h) ? h : 0;
}

double TraceHeightForReflectance(const TSorData* trace, double position, double r) {
  if (!trace) return 0;
  return HeightFromReflectance(r, trace->GetPulseWidthAt(position), trace->FxdParams->GetBackscatter());
}

double SpliceReflectance(TSorData* trace, int32_t a, double la, int32_t c, double lc, double loss) {
  if (!trace) return 0;
  const TSorBlockFixedParameters* f = trace->FxdParams;
  const double spacing = f->GetPointSpacing(0);
  if (!(spacing > 0)) return 0;
  int64_t g = Trunc64(f->GetPulseWidthTimeAt(0) / spacing + 0.5);  // pulse length in points
  if (g < 2 || a >= c) return 0;
  // A pulse longer than the trace sees nothing past its end.
  const int64_t n = PointCount(trace);
  if (g > n + 1) g = n + 1;
  if (g < 2) return 0;
  const double d = loss / g + (la - lc - loss) / (static_cast<double>(c) - a);
  double sum = 0;
  for (int64_t j = 1; j < g; ++j) sum += Level(trace, static_cast<int64_t>(a) + j) - la + j * d;
  return EventReflectance(trace, trace->PointToTime(a), sum / (g - 1));
}

// ---- level scans ----

int32_t FirstPointAbove(const TSorData* trace, int32_t i, double v) {
  if (!trace) return 0;
  const int64_t n = PointCount(trace);
  int64_t k = i < 0 ? 0 : i;
  while (k < n && !(Level(trace, k) > v)) ++k;
  return static_cast<int32_t>(k < n ? k : n);
}

int32_t LastPointAbove(const TSorData* trace, int32_t i, double v) {
  if (!trace) return -1;
  const int64_t n = PointCount(trace);
  int64_t k = i < n ? i : n - 1;
  while (k >= 0 && !(Level(trace, k) > v)) --k;
  return static_cast<int32_t>(k < 0 ? -1 : k);
}

// ---- departure from a line ----

int32_t FindLineDeparture(TSorData* trace, int32_t start, int32_t end, int32_t c, double gainLimit,
                          double lossLimit, double noiseThreshold, double e, double& departure) {
  departure = 0;
  if (!trace) return end;
  const TSorBlockFixedParameters* f = trace->FxdParams;
  const double sp = f->GetPointSpacing(0);
  if (!(sp > 0)) return end;  // points without distance between them: no line to leave
  const double A = gainLimit, B = lossLimit, T = noiseThreshold;
  const int64_t cw = c < 1 ? 1 : c;
  const int64_t n = PointCount(trace);
  // A walk asked to start before the data starts at its first point.
  const int64_t from = start < 0 ? 0 : start;

  // Pulse length in points, and the points the receiver needs to recover 2A dB (computed in
  // single precision; a receiver without a recovery figure never recovers).
  const int64_t v = Trunc64(std::ceil(f->GetPulseWidthTimeAt(f->PointToTime(static_cast<double>(from))) / sp + 1));
  const float recoveryPerPoint = static_cast<float>(RecoverySlope(trace)) * static_cast<float>(sp);
  const int32_t rec =
      recoveryPerPoint > 0 ? SorTrunc(static_cast<float>(2 * A) / recoveryPerPoint) : INT32_MAX;

  // D: the window at i (current), C: the reference window at G, E: the window one pulse
  // length beyond the current one. Away from the noise both windows are slid by one point
  // whenever no run holds them; near it they are taken in full on the linear scale.
  TSlideSteps steps(trace, cw);
  double D = Mean(trace, from, cw, false), C = D;
  double E = Mean(trace, from + cw + v, cw, false);
  double H = (cw + v) * e / 2;
  int64_t G = from;
  int64_t run = 0;
  double sum = 0;
  bool linear = false;

  // Past the data every level is the same: the walk stops at the last point.
  const int64_t stop = (end < n ? end : n) - cw - 1;
  for (int64_t i = from + 1; i < stop; ++i) {
    if (run == 0) {
      linear = D <= T;
      if (cw > 3 && !linear) {
        D += steps.At(i);
        E += steps.At(i + cw + v);
      } else {
        D = Mean(trace, i, cw, linear);
        E = Mean(trace, i + cw + v, cw, linear);
      }
      if (i - G > 5 * cw) {
        G = i - 4 * cw;
        C = Mean(trace, G, cw, C <= T);
        e = (C - D) / (4 * cw);
        H = (cw + v) * e / 2;
      }
    }

    // The line's level at the point i + c, carried on from the window where the run began.
    const double line = D - (run + (cw + 1) / 2) * e;
    double O = line - Level(trace, i + cw);
    const int64_t c100 = cw / 100;
    if (O > B / 2 && c100 >= 1) O = line - Mean(trace, i + cw - c100, 2 * c100, false);

    // A large step: the window one pulse length on lies below the line by more than B.
    if (O > B / 2 && i + 2 * cw + v <= end && i >= from + cw / 2) {
      const double Q = D - (2 * H + E);
      if (Q > B) {
        departure = Q;
        return FitStepPosition(trace, Clamp32(i), Clamp32(v), Clamp32(cw), e);
      }
    }

    const double S = run == 0 ? O : (O + sum) / (run + 1);
    departure = S;
    run = S > B || S < -A ? run + 1 : 0;
    sum = run != 0 ? O + sum : 0;

    // A rise of at least two points: kept only when it stands above the line for as long as
    // a reflection of its height would. (Here and below the run, rarely long, is asked first:
    // the sign of S flips with the noise and would cost a mispredicted branch a point.)
    if (run > 1 && S < 0) {
      const double V = Mean(trace, i - run - 1, cw, linear) - Mean(trace, i + cw - run + v - 1, cw, linear) -
                       (cw + v) * e;
      int64_t width = 1;
      if (V > 0) width = Trunc64((std::pow(10.0, -0.2 * S) - 1) / (1 - std::pow(10.0, -0.2 * V)) * v);
      if (width > v) width = v;
      if (width > 2) {
        if (line + A / 2 - ((width + 1) / 2) * e >= Mean(trace, i + cw - run, width, linear)) run = 0;
      } else if (rec == 0 && -S < 2 * A) {
        const int64_t k = i + cw - run;
        const double lk = Level(trace, k) - A / 2;
        if (lk < Level(trace, k - 1) - e && lk < Level(trace, k - 2) - 2 * e) run = 0;
      }
      if (run != 0) return Clamp32(i + cw - run);
    }
    // A drop held for more than eight points and half a window.
    if (run > 8 && S > 0 && run > cw / 2) return Clamp32(i + cw - run);
  }
  return end;
}

int32_t FitStepPosition(const TSorData* trace, int32_t i, int32_t v, int32_t c, double e) {
  if (!trace) return i;
  // Windows and pulses longer than the trace are cut to it: past its end there is nothing to fit.
  const int64_t n = PointCount(trace) > 0 ? PointCount(trace) : 1;
  int64_t cw = c < 1 ? 1 : (c > n ? n : c);
  const int64_t pv = v < 1 ? 1 : (v > n ? n : v);

  const int64_t s0 = static_cast<int64_t>(i) - cw / 2, s1 = static_cast<int64_t>(i) + cw + pv;
  const double m0 = Mean(trace, s0, cw, false);
  double H = m0 - Mean(trace, s1, cw, false) - (s1 - s0) * e;
  const double H2 = m0 - Mean(trace, s1 + cw, cw, false) - (s1 + cw - s0) * e;
  if (H < H2) {
    cw = 2 * cw;
    H = H2;
  }
  const double p = std::pow(10.0, -0.2 * H);  // power left after the step
  const int64_t stride = cw < 300 ? 1 : cw / 300;

  // The two shapes of a large step over one pulse length: the signal dying out, and the
  // signal falling to p. Only a step above 1 dB uses them.
  std::vector<double> full, part;
  if (H > 1.0) {
    full.resize(static_cast<size_t>(pv));
    part.resize(static_cast<size_t>(pv));
    for (int64_t k = 0; k < pv; ++k) {
      full[k] = 5 * std::log10(1 - static_cast<double>(k) / pv);
      part[k] = 5 * std::log10((k * p + pv - k) / pv);
    }
  }
  const bool usePart = pv * p >= 1.0;

  // The search may go one offset further each time the last offset fits best, but by no more
  // than one pulse length: on a trace with nothing to tell offsets apart it would go on.
  const int64_t grown = cw + pv;
  double best = std::numeric_limits<double>::infinity();
  int64_t bestOffset = 0;
  for (int64_t o = 0; o < cw; o += stride) {
    int64_t x = i;
    double L = m0 + e * ((cw + 1) % 2);
    double err = 0;
    for (int64_t j = 0; j < o; ++j) {
      err += Square(Level(trace, x) - L);
      ++x;
      L -= e;
    }
    const double L0 = L;
    for (int64_t k = 0; k < pv; ++k) {
      L -= H / pv + e;
      if (H > 1.0) {
        L = L0 + (usePart ? part[k] : full[k]);
        L -= H >= 3.0 ? 0.3 * k / pv : e * p * k / pv;
      }
      if (L0 - L < 10) {
        err += Square(Level(trace, x) - L);
        ++x;
      }
      if (o > 0 && err >= best) break;
    }
    if (m0 - L < 10 && err <= best) {
      for (int64_t j = 0; j < cw - o && m0 - L < 10; ++j) {
        err += Square(Level(trace, x) - L);
        ++x;
        L -= e;
      }
    }
    if (err <= best) {  // ties go to the later offset
      best = err;
      bestOffset = o;
      if (o == cw - 1 && cw < grown) cw += 1;
    }
  }
  return Clamp32(static_cast<int64_t>(i) + bestOffset);
}
