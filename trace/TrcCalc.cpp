#include "trace/TrcCalc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

const double kNoLevel = -65.5;  // what the data points answer outside the trace
const double kSteepestFibre = 20.0;  // dB/km: no fibre's backscatter falls faster

int32_t PointCount(const TSorData* t) { return PointsHeld(t); }

// One past the last point whose level is held anywhere (the decoded levels or any group):
// every point from here on answers the level of a point not held.
int64_t HeldEnd(const TSorData* t) {
  return std::max<int64_t>(t->DataPts->ValuesHeldEnd(), t->decodedCount);
}
double Level(const TSorData* t, int64_t i) {
  return i < INT32_MIN || i > INT32_MAX ? kNoLevel : t->GetLevel(static_cast<int32_t>(i));
}

// Key events both counted by TNKE and held by the list.
int32_t KeyCount(const TSorData* t) {
  int32_t n = t->KeyEvents->TNKE > 0 ? t->KeyEvents->TNKE : 0;
  return n < t->KeyEvents->events.Count() ? n : t->KeyEvents->events.Count();
}
TSorBlockKeyEvents1E* KeyEvent(const TSorData* t, int32_t i) { return t->KeyEvents->events.Get(i); }

int32_t MakerCount(const TSorData* t) {
  int32_t n = t->XKMEvents->TNE > 0 ? t->XKMEvents->TNE : 0;
  return n < t->XKMEvents->events.Count() ? n : t->XKMEvents->events.Count();
}

char CodeChar(const TString& code, int pos) { return pos < code.Length() ? code.c_str()[pos] : '\0'; }

// Replaces one character of an event code; a short code is first completed from the code a
// new event carries.
void SetCodeChar(TString& code, int pos, char c) {
  static const char kDefault[] = "0F9999";
  std::vector<char> text(code.c_str(), code.c_str() + code.Length());
  while (static_cast<int>(text.size()) <= pos) text.push_back(kDefault[text.size() < 6 ? text.size() : 5]);
  text[pos] = c;
  code = TString(text.data(), static_cast<int32_t>(text.size()));
}

// A value in dB stored as 0.001 dB, truncated toward zero. A sum of stored values carries the
// binary error of its decimal parts; it is snapped to the whole 0.001 dB it stands for so that
// truncation does not take one off.
int32_t TruncMilli(double dB) {
  double v = dB * 1000;
  double r = std::nearbyint(v);
  if (std::fabs(v - r) < 1e-6) v = r;
  return SorTrunc(v);
}

int32_t Round(double x) { return SorTrunc(x + 0.5); }

// A 16-bit field held at its limits: wrapping would turn a huge attenuation into a gain.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); }

bool Finite(double x) { return std::isfinite(x); }

}  // namespace

// ---- level statistics and lines ----

double MeanLevelOver(const TSorData* trace, int32_t first, int32_t n, int linear) {
  if (!trace || n <= 0) return 0;
  const TSorBlockXKMParameters* x = trace->XKMParams;
  double sum = 0;
  int64_t i = first;
  int64_t end = static_cast<int64_t>(first) + n;
  // Past the points the trace holds every point answers one level: 0 up to the announced
  // count, -65.5 after it. Those are counted, not walked one by one (the announced count may
  // be two thousand million points in a file of a few hundred bytes).
  const int64_t held = HeldEnd(trace), announced = trace->DataPts->TNDP;
  if (end > held) {
    auto add = [&](int64_t from, int64_t to, double level) {
      if (to > from) sum += static_cast<double>(to - from) * (linear ? x->DbToLinear(level, 0) : x->ScaleBelowMax(level));
    };
    const int64_t tailStart = std::max<int64_t>(i, held);
    add(tailStart, std::min(end, std::max(announced, tailStart)), Level(trace, tailStart));
    add(std::max(tailStart, announced), end, Level(trace, std::max(tailStart, announced)));
    end = std::max<int64_t>(i, held);
  }
  if (!linear && i >= 0) {
    // The decoded levels straight from their array, stretched as ScaleBelowMax does: the
    // same sum without the checks each point would make.
    const double M = x->GetMaxLevel();
    const int factor = x->GetScaleFactor();
    const int64_t stop = end < trace->decodedCount ? end : trace->decodedCount;
    for (; i < stop; ++i) {
      const double level = trace->decoded[i];
      sum += level >= M ? level : M + factor * (level - M);
    }
  }
  for (; i < end; ++i) {
    double level = Level(trace, i);
    sum += linear ? x->DbToLinear(level, 0) : x->ScaleBelowMax(level);
  }
  double mean = sum / n;  // over all n points, the counted ones included
  return linear ? x->ScaleBelowMax(x->LinearToLevel(mean)) : mean;
}

void MeanLevelsOver(const TSorData* trace, int32_t first, int32_t stride, int32_t count, int32_t n, double* out) {
  int32_t k = 0;
  if (trace && n > 0 && first >= 0 && stride >= 0) {
    // Each window's sum is its own chain of additions in point order, as MeanLevelOver makes
    // it; eight chains run side by side instead of one after the other.
    const TSorBlockXKMParameters* x = trace->XKMParams;
    const double M = x->GetMaxLevel();
    const int factor = x->GetScaleFactor();
    const auto scaled = [&](double level) { return level >= M ? level : M + factor * (level - M); };
    for (; k + 8 <= count; k += 8) {
      const int64_t start = first + static_cast<int64_t>(k) * stride;
      if (start + 7 * static_cast<int64_t>(stride) + n > trace->decodedCount) break;
      const double* p = trace->decoded + start;
      const int64_t s = stride;
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
      for (int32_t j = 0; j < n; ++j, ++p) {
        s0 += scaled(p[0]);
        s1 += scaled(p[s]);
        s2 += scaled(p[2 * s]);
        s3 += scaled(p[3 * s]);
        s4 += scaled(p[4 * s]);
        s5 += scaled(p[5 * s]);
        s6 += scaled(p[6 * s]);
        s7 += scaled(p[7 * s]);
      }
      out[k] = s0 / n;
      out[k + 1] = s1 / n;
      out[k + 2] = s2 / n;
      out[k + 3] = s3 / n;
      out[k + 4] = s4 / n;
      out[k + 5] = s5 / n;
      out[k + 6] = s6 / n;
      out[k + 7] = s7 / n;
    }
  }
  for (; k < count; ++k) {
    const int64_t start = first + static_cast<int64_t>(k) * stride;
    out[k] = MeanLevelOver(trace, static_cast<int32_t>(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX)), n, 0);
  }
}

double MeanLevelOverTime(const TSorData* trace, double t, double span, int linear) {
  if (!trace) return 0;
  int32_t i = SorTrunc(trace->TimeToPoint(t));
  int32_t n = SorTrunc(trace->TimeToPoint(t + span) - i + 0.5);
  return MeanLevelOver(trace, i, n, linear);
}

double MeanLevelAround(const TSorData* trace, int32_t i, int32_t half) {
  if (!trace || i < 0 || i >= PointCount(trace)) return 0;
  double sum = Level(trace, i);
  int32_t pairs = 0;
  for (int64_t k = 1; k <= half; ++k) {
    if (i - k < 0 || i + k >= PointCount(trace)) break;
    sum += Level(trace, i - k) + Level(trace, i + k);
    ++pairs;
  }
  return sum / (2.0 * pairs + 1);
}

namespace {
struct TLineSums {
  double x = 0, y = 0, xx = 0, xy = 0;
};
// The sums of a line fit over the points from to stop of the first segment, from their
// decoded levels. A function of its own, not inlined, so that the sums stay in registers:
// inlined, the compiler kept them in memory (the caller's sums live across its calls), and
// every addition waited on a store.
[[gnu::noinline]] TLineSums SumDecodedLine(const double* levels, int64_t from, int64_t stop, double origin,
                                           double spacing, double offset) {
  TLineSums s;
  for (int64_t i = from; i <= stop; ++i) {
    const double x = (origin + spacing * static_cast<double>(i)) - offset;
    const double y = levels[i];
    s.x += x;
    s.y += y;
    s.xx += x * x;
    s.xy += x * y;
  }
  return s;
}
}  // namespace

void LeastSquaresLineAt(const TSorData* trace, double t1, double t2, double& slope, double& intercept) {
  slope = 0;
  intercept = 0;
  if (!trace) return;
  const TSorBlockFixedParameters* f = trace->FxdParams;
  int32_t a = SorTrunc(trace->TimeToPoint(t1));
  int32_t b = SorTrunc(trace->TimeToPoint(t2));
  if (a == b) {
    intercept = Level(trace, a);
    return;
  }
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  int64_t i = a;
  if (i >= 0) {
    // Points of the first segment whose levels are decoded: their times and levels without
    // the checks PointToTime and GetLevel make per point (the same values, summed alike: the
    // fixed-parameters time of the point less the user offset, as PointToTime gives it).
    const int64_t held = f->FirstSegmentPoints() < trace->decodedCount ? f->FirstSegmentPoints() : trace->decodedCount;
    const int64_t stop = b < held - 1 ? b : held - 1;
    const double origin = static_cast<double>(f->AO), spacing = f->DS.empty() ? 0 : f->DS[0] * 0.0001;
    if (i <= stop) {
      const TLineSums s = SumDecodedLine(trace->decoded, i, stop, origin, spacing, trace->TraceToFixedTime(0));
      sx = s.x;  // the sums start at 0: the same values as summing into them
      sy = s.y;
      sxx = s.xx;
      sxy = s.xy;
      n = static_cast<double>(stop + 1 - i);  // what counting one by one reaches: whole numbers are exact
      i = stop + 1;
    }
  }
  for (; i <= b; ++i) {
    double x = trace->PointToTime(static_cast<double>(i));
    double y = Level(trace, i);
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  double d = sx * sx - n * sxx;
  if (d == 0) {
    slope = 1.0;
    intercept = 0;
    return;
  }
  slope = (sx * sy - n * sxy) / d;
  intercept = (sx * sxy - sxx * sy) / d;
}

void LeastSquaresLine(const TSorData* trace, int32_t t1, int32_t t2, double& slope, double& intercept) {
  LeastSquaresLineAt(trace, t1, t2, slope, intercept);
}

void LineThroughPoints(double x1, double y1, double x2, double y2, double& slope, double& intercept) {
  if (y1 == y2 || x1 == x2) {
    slope = 0;
    intercept = y1;
    return;
  }
  slope = (y1 - y2) / (x1 - x2);
  intercept = (y1 * x2 - y2 * x1) / (x2 - x1);
}

int ClipLineToRect(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int32_t xmin, int32_t ymin, int32_t xmax,
                   int32_t ymax) {
  double s, b;
  LineThroughPoints(x1, y1, x2, y2, s, b);
  if (y1 > y2) {
    int32_t t = y1;
    y1 = y2;
    y2 = t;
  }
  if (y1 > ymax || y2 < ymin) return 0;
  if (x1 < xmin) x1 = xmin;
  if (x2 > xmax) x2 = xmax;
  if (y1 < ymin) y1 = ymin;
  if (y2 > ymax) y2 = ymax;
  if (s != 0) {
    double xa = (y1 - b) / s, xb = (y2 - b) / s;
    if (xa > xb) {
      double t = xa;
      xa = xb;
      xb = t;
    }
    if (x1 < xa) x1 = SorTrunc(xa);
    if (x2 > xb) x2 = SorTrunc(xb);
  }
  if (x1 > xmax || x2 < xmin || x1 > x2) return 0;
  y1 = SorTrunc(s * x1 + b);
  y2 = SorTrunc(s * x2 + b);
  return 1;
}

// ---- reflectance ----

double ReflectanceFromHeight(double h, double pulseNs, double bc) {
  if (!(h > 0)) h = 0.001;
  // Without a pulse there is no reflectance to give: the backscatter alone, as for no height.
  if (!(pulseNs > 0)) return bc;
  double r = 10 * std::log10((std::pow(10.0, 0.2 * h) - 1) * pulseNs) + bc;
  return Finite(r) ? r : bc;
}

double EventReflectance(TSorData* trace, double t, double h) {
  if (!trace) return 0;
  double pulse = trace->GetPulseWidthAt(t);
  double bc = trace->FxdParams->GetBackscatter();
  if (h <= 0) return bc;
  const TSorBlockXKMParameters* x = trace->XKMParams;
  double c = 0;
  if (x->TMM > 0 && !x->modes.empty() && x->modes[0].BWU1 != 0) c = ReflectionHeightCorrection(trace, t);
  return ReflectanceFromHeight(h - c, pulse, bc);
}

double ReflectanceBetween(TSorData* trace, double tBase, double tPeak) {
  if (!trace) return 0;
  double h = trace->GetLevelAtTime(tPeak, 1) - trace->GetLevelAtTime(tBase, 1);
  return EventReflectance(trace, tPeak, h);
}

double ReflectionHeightCorrection(TSorData* trace, double t) {
  if (!trace) return 0;
  const TSorBlockFixedParameters* f = trace->FxdParams;
  int32_t p = SorTrunc(trace->TimeToPoint(t));
  double c = f->GetPointSpacingNs(f->GetSegmentOfPoint(p));
  double s = RecoverySlope(trace);
  double w = f->GetPulseWidthAtTime(trace->TraceToFixedTime(t));
  return LinearToDb5(BackscatterFactor(w, NsToTime(s), c));
}

double BackscatterFactor(double w, double s, double c) {
  double f = (5.0 / 6.0) * (c < w ? c : w);
  // No pulse or no spacing: no factor (and so no correction).
  if (!(w > 0) || !(f > 0)) return 0;
  double a = std::pow(10.0, -0.2 * w * s);
  double r = (1 - a) * (1 - std::exp(-f / w)) * (w / f);
  return Finite(r) ? r : 0;
}

double RecoverySlope(TSorData* trace) {
  if (!trace) return 0;
  const TSorBlockFixedParameters* f = trace->FxdParams;
  const TSorBlockXKMParameters* x = trace->XKMParams;
  double b1 = 0, b2 = 0;
  if (x->TMM > 0 && !x->modes.empty()) {
    b1 = x->modes[0].BWU1;
    b2 = x->modes[0].BWU2;
  }
  double pw = f->GetPulseWidthTimeAt(0);
  double pwNs = f->GetPulseWidthAtTime(0) + 100.0;
  double h = pwNs > 0 ? TSorBlockXKMParameters::LinearToDbOffset(10000 / pwNs, 1.0) : 0;
  double g;
  if (b2 > 0) {
    // Two receiver stages in series; a zero first stage passes nothing.
    double inv = b1 != 0 ? 1 / b1 + 1 / b2 : 0;
    g = inv != 0 ? 1 / inv : 0;
  } else {
    g = b1;
  }
  if (g <= 0) {
    if (f->GetFirstTime() > pw || h < 3.0) {
      g = 1000;
    } else {
      int32_t p1 = SorTrunc(trace->TimeToPoint(pw + trace->DistanceToTime(0.0075))) + 2;
      double lo, m;
      int32_t loAt, mAt;
      trace->DataPts->FindMinMax(0, p1, lo, loAt, m, mAt);
      int32_t w = FirstPointBelow(trace, SorTrunc(trace->TimeToPoint(pw)) + 1, m - 1.5);
      int32_t e = FirstPointBelow(trace, w, -h);
      int32_t at = 0;
      if (static_cast<int64_t>(e) - w > 2) {
        g = MaxDropSlope(trace, w, e, 1, at);
        if (g < 200) {
          double d = trace->PointToDistance(e) - trace->PointToDistance(w);
          g = d != 0 ? (Level(trace, w) - Level(trace, e)) / d : 0;
          // A trace that starts above the recovery's end level reaches it only far out on the
          // fibre: the fall measured is then the fibre's own attenuation. A fall no steeper
          // than any fibre's says nothing about the receiver, which is then taken as when it
          // cannot be measured.
          if (!(g > kSteepestFibre)) g = 1000;
        }
      } else {
        int32_t s = SorTrunc(trace->TimeToPoint(pw) + 1.0);
        g = MaxDropSlope(trace, s, FirstPointBelow(trace, s, NoiseFloor(trace) + 5.0), 1, at);
      }
    }
  }
  double km = trace->DistanceToTime(1.0);
  if (km == 0 || !Finite(g)) return 0;
  return g / km;
}

// ---- summary values ----

double BackscatterIntegral(const TSorData* trace, double ta, double tb) {
  if (!trace || !(ta < tb)) return 0;
  int32_t i0 = SorTrunc(trace->TimeToPoint(ta));
  int32_t i1 = SorTrunc(trace->TimeToPoint(tb));
  double t = trace->PointToTime(i0);
  double next = t + 1;
  double sum = 0;
  // Levels recur (the points are whole thousandths of a dB): the linear value of a level (a
  // power of ten) is kept in a small table by the level's bits and taken again rather than
  // computed again. Matched bit for bit, so that it is always exactly the level's value.
  const TSorBlockXKMParameters* x = trace->XKMParams;
  struct Known {
    uint64_t bits;
    double linear;
  };
  const Known zero{0, x->DbToLinear(0.0, 0)};  // every slot starts as level +0
  std::vector<Known> known(4096, zero);
  // Times of the first segment's points as PointToTime gives them, without its checks per point.
  const TSorBlockFixedParameters* f = trace->FxdParams;
  const int64_t firstSegment = f->FirstSegmentPoints();
  const double origin = static_cast<double>(f->AO), spacing = f->DS.empty() ? 0 : f->DS[0] * 0.0001;
  for (int64_t i = i0; i < i1; ++i) {
    const double place = static_cast<double>(i + 1);
    next = i + 1 < firstSegment ? trace->FixedToTraceTime(origin + spacing * place) : trace->PointToTime(place);
    const double level = trace->GetLevel(static_cast<int32_t>(i));
    const uint64_t bits = std::bit_cast<uint64_t>(level);
    Known& k = known[(bits * 0x9E3779B97F4A7C15ull) >> 52];
    if (k.bits != bits) k = {bits, x->DbToLinear(level, 0)};
    sum += k.linear * (next - t);
    t = next;
  }
  if (tb > next) sum += trace->GetLinearLevel(i1) * (tb - next);
  double pulse = trace->FxdParams->GetPulseWidthTimeAt(trace->TraceToFixedTime(trace->PointToTime(i0)));
  // Without a pulse width there is nothing to integrate against: no signal.
  if (!(pulse > 0)) return kNoLevel;
  return trace->XKMParams->LinearToLevel(sum / pulse);
}

double TraceOrl(const TSorData* trace, double ta, double tb) {
  if (!trace || KeyCount(trace) == 0) return 0;
  const TSorBlockFixedParameters* f = trace->FxdParams;
  const TSorBlockXKMParameters* x = trace->XKMParams;
  double pa = f->GetPulseWidthTimeAt(trace->TraceToFixedTime(ta));
  double pb = f->GetPulseWidthTimeAt(trace->TraceToFixedTime(tb));
  const TSorBlockKeyEvents1E* e1 = KeyEvent(trace, 0);
  const TSorBlockKeyEvents1E* en = KeyEvent(trace, KeyCount(trace) - 1);
  // The instrument's own zero on the trace's axis (before 0 by the user offset): the launch
  // reflection and the distances below are taken from there, so that an offset moves nothing.
  const double origin = trace->FixedToTraceTime(0);
  double start, base, L;
  if (e1->EPT != 0 || ta - origin >= pa) {
    start = ta;
    int32_t i = SorTrunc(trace->TimeToPoint(ta));
    int32_t n = SorTrunc(f->TimeToPoints(i, 0.5 * pa) + 1.0);
    base = MeanLevelOver(trace, i, n, 0);
    L = 0;
  } else {
    double at;
    double m = trace->FindMaxLevel(origin, e1->ML[2], at);
    L = x->DbToLinear(m, 0);
    start = e1->ML[2];
    base = trace->GetLevelAtTime(e1->ML[2], 0);
  }
  if (KeyCount(trace) >= 2) {
    if (en->EPT > tb) pb = 0;
    else tb = en->EPT;
    L += x->DbToLinear(BackscatterIntegral(trace, start, tb + pb), 0);
    base += trace->TimeToDistance(e1->ML[2] - origin) * KeyEvent(trace, 1)->GetAttenuation();
  }
  double bc = f->GetBackscatter();
  return 2 * (base - (TSorBlockXKMParameters::LinearToDbOffset(trace->GetPulseWidthAt(0), 1.0) + 0.5 * bc) -
              x->LinearToLevel(L));
}

void UpdateOrl(TSorData* trace) {
  if (!trace) return;
  TSorBlockKeyEvents* k = trace->KeyEvents;
  k->SetOpticalReturnLoss(TraceOrl(trace, k->ELMP1, k->ELMP2));
  k->RLMP1 = k->ELMP1;
  k->RLMP2 = k->ELMP2;
}

void UpdateEndToEndLoss(TSorData* trace) {
  if (!trace || KeyCount(trace) < 2) return;
  const int N = 4;
  const TSorBlockKeyEvents1E* e1 = KeyEvent(trace, 0);
  const TSorBlockKeyEvents1E* en = KeyEvent(trace, KeyCount(trace) - 1);
  // Spans and places from the instrument's own zero (before 0 by the user offset), so that an
  // offset moves the measuring places with the trace.
  const double origin = trace->FixedToTraceTime(0);
  double w = trace->PointToTime(N - 1) - origin;
  double t0 = trace->PointToTime(0);
  double d = trace->FixedToTraceTime(2 * (e1->ML[2] - t0));
  if (e1->ML[3] < d + w) d = e1->ML[3] - w;
  double start = MeanLevelOver(trace, SorTrunc(trace->TimeToPoint(d)), N, 0) +
                 trace->TimeToDistance(0.5 * w + d - trace->KeyEvents->ELMP1) * KeyEvent(trace, 1)->GetAttenuation();
  double end = MeanLevelOver(trace, SorTrunc(trace->TimeToPoint(en->EPT) - (N - 1)), N, 0) -
               trace->TimeToDistance(0.5 * w) * en->GetAttenuation();
  trace->KeyEvents->SetEndToEndLoss(start - end);
}

// ---- one event ----

void RecalcReflectance(TSorData* trace, TSorBlockKeyEvents1E* e) {
  if (!trace || !e) return;
  e->ER = 0;
  double m;
  if (e->ML[4] == 0) {
    double at = 0;
    m = trace->FindMaxLevel(e->ML[1], e->ML[2], at);
    e->ML[4] = SorTrunc(at);
  } else {
    m = trace->GetLevelAtTime(e->ML[4], 1);
  }
  double r = ReflectanceBetween(trace, e->ML[1], e->ML[4]);
  char cls;
  if (m >= -0.2) cls = '2';  // the receiver saturated
  else if (r > trace->FxdParams->GetReflectionThreshold()) cls = '1';
  else cls = CodeChar(e->EC, 0) == '1' && CodeChar(e->EC, 1) == 'A' ? '1' : '0';  // the user's own stays
  SetCodeChar(e->EC, 0, cls);
  e->SetReflectance(r);
}

namespace {

// The attenuation of the line before the event; `slope` is that line's fit, made only when
// there is a line (a known fit is passed, else it is made here).
void SetAttenuationOf(TSorData* trace, TSorBlockKeyEvents1E* e, const double* knownSlope) {
  double span = static_cast<double>(e->ML[1]) - e->ML[0];
  double km = trace->TimeToDistance(e->ML[1]) - trace->TimeToDistance(e->ML[0]);
  if (span > 0 && km != 0) {
    double slope, intercept;
    if (knownSlope) slope = *knownSlope;
    else LeastSquaresLine(trace, e->ML[0], e->ML[1], slope, intercept);
    e->SetAttenuation(-slope * span / km);
  } else {
    e->ACI = 0;
  }
}

}  // namespace

void RecalcAttenuation(TSorData* trace, TSorBlockKeyEvents1E* e) {
  if (!trace || !e) return;
  SetAttenuationOf(trace, e, nullptr);
}

void RecalcLoss(TSorData* trace, TSorBlockKeyEvents1E* e) {
  if (!trace || !e) return;
  e->EL = 0;
  if (e->ML[3] == 0) return;
  double s1, b1, s2, b2;
  LeastSquaresLine(trace, e->ML[0], e->ML[1], s1, b1);
  double end = trace->GetEndTime() - 10;
  if (e->IsEndCode() && e->ML[2] > end && e->ML[3] > end) {
    // After the end of the fibre there is no line to fit: the bottom of the trace.
    s2 = 0;
    b2 = trace->GetBottomLevel();
  } else {
    LeastSquaresLine(trace, e->ML[2], e->ML[3], s2, b2);
  }
  e->SetLoss(e->EPT * (s1 - s2) + b1 - b2);
  e->LMT = "LS";
  SetAttenuationOf(trace, e, &s1);  // the same line: not fitted twice
}

void RecalcEndEvent(TSorData* trace, TSorBlockKeyEvents1E* e) {
  if (!trace || !e) return;
  e->ML[4] = 0;
  e->ML[2] = e->ML[3] = SorTrunc(trace->GetEndTime());
  RecalcReflectance(trace, e);
  RecalcLoss(trace, e);
  trace->KeyEvents->ELMP2 = e->EPT;
  UpdateEndToEndLoss(trace);
  UpdateOrl(trace);
}

int RecalcEvent(TSorData* trace, TSorBlockKeyEvents1E* e) {
  if (!trace || !e) return 0;
  if (e->IsEndCode()) {
    RecalcEndEvent(trace, e);
    return 0;
  }
  if (CodeChar(e->EC, 0) != '0') {
    double at = 0;
    trace->FindMaxLevel(e->ML[1], e->ML[2], at);
    e->ML[4] = SorTrunc(at);
  }
  RecalcReflectance(trace, e);
  RecalcLoss(trace, e);
  return 0;
}

int RecalcXKMEventLoss(TSorData* trace, TSorBlockXKMEvents1E* e) {
  if (!trace || !e) return 0;
  double loss;
  if (e->LMT == "LS") {
    double slope, intercept;
    LeastSquaresLine(trace, e->ML[0], e->ML[1], slope, intercept);
    loss = (static_cast<double>(e->ML[0]) - e->ML[1]) * slope;
  } else {
    loss = trace->GetLevelAtTime(e->ML[0], 1) - trace->GetLevelAtTime(e->ML[1], 1);
  }
  e->SetLoss(loss);
  return 0;
}

// ---- event lists ----

namespace {

// The blocks with one entry per key event follow an event inserted at index i.
void AfterKeyEventInserted(TSorData* trace, int32_t i) {
  trace->KeyEvents->AfterInsert();
  trace->RFTSParams->OnEventInserted(i);
  trace->RFTSEvents->OnKeyEventInserted(i);
  trace->LnkParams->OnEventInserted(i);
}

bool InsideTrace(const TSorData* trace, double km) {
  return km >= trace->GetStartDistance() && km <= trace->GetEndDistance();
}

}  // namespace

int InsertKeyEvent(TSorData* trace, TSorBlockKeyEvents1E* e, int recalc) {
  if (!trace || !e) return 1;
  if (trace->TimeToDistance(static_cast<double>(e->EPT) + 1) < trace->GetStartDistance() ||
      trace->TimeToDistance(e->EPT) > trace->GetEndDistance())
    return 1;
  TSorBlockKeyEvents* k = trace->KeyEvents;
  int32_t n = KeyCount(trace);
  if (n >= INT16_MAX) return 1;  // TNKE could not count it
  int32_t i = 0;
  while (i < n && KeyEvent(trace, i)->EPT <= e->EPT) ++i;
  k->events.Insert(e, i);
  k->TNKE = static_cast<int16_t>(n + 1);
  e->EN = static_cast<int16_t>(i + 1);
  AfterKeyEventInserted(trace, i);
  if (recalc) RecalcEvent(trace, e);
  return 0;
}

int InsertXKMEvent(TSorData* trace, TSorBlockXKMEvents1E* e) {
  if (!trace || !e) return 1;
  for (int32_t m : e->ML)
    if (m != 0 && !InsideTrace(trace, trace->TimeToDistance(m))) return 1;
  TSorBlockXKMEvents* x = trace->XKMEvents;
  int32_t n = MakerCount(trace);
  if (n >= INT16_MAX) return 1;
  int32_t i = 0;
  while (i < n && x->events.Get(i)->ML[0] <= e->ML[0]) ++i;
  RecalcXKMEventLoss(trace, e);
  x->events.Insert(e, i);
  x->TNE = static_cast<int16_t>(n + 1);
  return 0;
}

void DeleteEvent(TSorData* trace, int32_t index, int keyEvent) {
  if (!trace) return;
  if (!keyEvent) {
    TSorBlockXKMEvents* x = trace->XKMEvents;
    int32_t n = MakerCount(trace);
    if (index < 0 || index >= n) return;  // the array would take its last event instead
    x->events.Delete(index);
    x->TNE = static_cast<int16_t>(n - 1);
    return;
  }
  int32_t n = KeyCount(trace);
  if (index <= 0 || index >= n) return;  // the launch event stays, and nothing beyond the list
  if (KeyEvent(trace, index)->IsEndCode()) return;
  TSorBlockKeyEvents* k = trace->KeyEvents;
  k->events.Delete(index);
  k->TNKE = static_cast<int16_t>(n - 1);
  RenumberKeyEvents(trace);
  k->AfterDelete();
  trace->RFTSParams->OnEventDeleted(index);
  trace->RFTSEvents->OnKeyEventDeleted(index);
  trace->LnkParams->OnEventDeleted(index);
  if (index < k->TNKE) RecalcAttenuation(trace, KeyEvent(trace, index));
}

bool KeyEventMarkerTimes(const TSorData* trace, int32_t index, int32_t times[5]) {
  for (int k = 0; k < 5; ++k) times[k] = 0;
  if (!trace || index < 0 || index >= trace->KeyEvents->events.Count()) return false;
  const TArraySBKEE& events = trace->KeyEvents->events;
  const TSorBlockKeyEvents1E& e = *events.Get(index);
  bool stored = false;
  for (int k = 0; k < 5; ++k) stored = stored || e.ML[k] != 0;
  if (stored) {
    for (int k = 0; k < 5; ++k) times[k] = e.ML[k];
    return false;
  }
  auto pulse = [&](int32_t t) { return NsToTime(trace->GetPulseWidthAt(t)); };
  // Markers stay on the trace: from 0, or from its start where a user offset puts that before 0.
  const double lowest = std::min(0.0, trace->GetStartTime());
  auto clamp = [lowest](double t) { return SorTrunc(std::max(lowest, std::min(t, 2147483647.0))); };
  const int32_t ept = e.EPT;
  const double left = index > 0 ? events.Get(index - 1)->EPT + pulse(events.Get(index - 1)->EPT) : trace->GetStartTime();
  times[0] = std::min(clamp(left), ept);
  times[1] = ept;
  times[2] = clamp(ept + pulse(ept));
  const double right = index + 1 < events.Count() ? events.Get(index + 1)->EPT : ept + 2 * pulse(ept);
  times[3] = std::max(clamp(right), times[2]);
  times[4] = ept;
  return true;
}

void RenumberKeyEvents(TSorData* trace) {
  if (trace) trace->KeyEvents->Renumber();
}

namespace {

// A template time mapped by distance onto the trace.
double MapTime(const TSorData* trace, const TSorData* templ, double t) {
  return trace->DistanceToTime(templ->TimeToDistance(t));
}

// Per-event threshold sets of the template's monitoring block, re-aligned with the events
// that were carried over: the set of template event source[j] for trace event j.
void AlignThresholdSets(TSorBlockRFTSParameters* p, const TSorBlockRFTSParameters& templ,
                        const std::vector<int32_t>& source) {
  for (int32_t l = 0; l < p->Levels.Count(); ++l) {
    TRFTSLevel* level = p->Levels.Get(l);
    const TRFTSLevel* from = l < templ.Levels.Count() ? templ.Levels.Get(l) : nullptr;
    level->ClearEventSets();
    for (size_t j = 0; j < source.size(); ++j) {
      int32_t s = source[j];
      const TThresholdsRFTSSet* set =
          from && s >= 0 && s < from->Sets.Count() && s < from->TNTS ? from->Sets.Get(s) : &level->DefaultSet;
      level->InsertEventSet(new TThresholdsRFTSSet(*set), static_cast<int32_t>(j));
    }
  }
}

}  // namespace

void ApplyEventTemplate(TSorData* trace, const TSorData* templ) {
  if (!trace || !templ || trace == templ) return;
  TSorBlockKeyEvents* k = trace->KeyEvents;

  // 1. Only the launch event stays.
  int32_t kept = KeyCount(trace) > 0 ? 1 : 0;
  k->events.Resize(kept);
  k->TNKE = static_cast<int16_t>(kept);

  // 2. The template's monitoring parameters, and every per-event entry rebuilt for the
  // launch event alone.
  trace->RFTSParams->Assign(*templ->RFTSParams);
  k->AfterClear();
  trace->RFTSParams->OnEventsCleared();
  if (kept) trace->RFTSParams->OnEventInserted(0);
  trace->RFTSEvents->OnKeyEventsCleared();
  if (kept) {
    k->AfterInsert();
    trace->RFTSEvents->OnKeyEventInserted(0);
  }
  trace->LnkParams->ClearEventLinks();
  if (kept) trace->LnkParams->OnEventInserted(0);

  // 3. The template's key events after its launch event, carried over by distance.
  std::vector<int32_t> source;  // template index of each trace event
  std::vector<int32_t> target(static_cast<size_t>(KeyCount(templ)), -1);
  if (kept) {
    source.push_back(0);
    if (!target.empty()) target[0] = 0;
  }
  double startKm = trace->GetStartDistance(), endKm = trace->GetEndDistance();
  for (int32_t j = 1; j < KeyCount(templ); ++j) {
    const TSorBlockKeyEvents1E* from = KeyEvent(templ, j);
    bool skip = false;
    if (!from->IsEndCode())
      for (int32_t m : from->ML)
        if (m != 0 && !InsideTrace(trace, templ->TimeToDistance(m))) skip = true;
    double km = templ->TimeToDistance(from->EPT);
    if (skip || km < startKm || km > endKm) continue;
    if (k->TNKE >= INT16_MAX) break;
    auto* e = new TSorBlockKeyEvents1E();
    e->Assign(*from);
    for (int32_t& m : e->ML) m = Round(MapTime(trace, templ, m));
    e->EPT = Round(MapTime(trace, templ, from->EPT));
    e->ML[4] = 0;
    e->EN = static_cast<int16_t>(k->TNKE + 1);
    k->events.Add(e);
    k->TNKE = static_cast<int16_t>(k->TNKE + 1);
    RecalcReflectance(trace, e);
    RecalcLoss(trace, e);
    if (e->IsEndCode()) RecalcEndEvent(trace, e);
    AfterKeyEventInserted(trace, k->TNKE - 1);
    target[j] = k->TNKE - 1;
    source.push_back(j);
  }

  // 4. The template's monitoring parameters again; their per-event sets follow the events
  // that were carried over, so that the block stays aligned when some were left out.
  trace->RFTSParams->Assign(*templ->RFTSParams);
  AlignThresholdSets(trace->RFTSParams, *templ->RFTSParams, source);

  // 5. The maker's events inside the trace, marked as coming from a template.
  TSorBlockXKMEvents* x = trace->XKMEvents;
  x->events.Clear();
  x->TNE = 0;
  for (int32_t j = 0; j < MakerCount(templ); ++j) {
    const TSorBlockXKMEvents1E* from = templ->XKMEvents->events.Get(j);
    bool skip = false;
    for (int32_t m : from->ML)
      if (m != 0 && !InsideTrace(trace, templ->TimeToDistance(m))) skip = true;
    if (skip || x->TNE >= INT16_MAX) continue;
    auto* e = new TSorBlockXKMEvents1E();
    e->Assign(*from);
    SetCodeChar(e->EC, 1, 'T');
    for (int32_t& m : e->ML) m = SorTrunc(MapTime(trace, templ, m));
    RecalcXKMEventLoss(trace, e);
    x->events.Add(e);
    x->TNE = static_cast<int16_t>(x->TNE + 1);
  }

  // 6. The template's landmarks; a link to a template event follows it to its place in the
  // trace, and a link to an event that was left out is dropped.
  trace->LnkParams->Assign(*templ->LnkParams);
  for (int32_t i = 0; i < trace->LnkParams->landmarks.Count() && i < trace->LnkParams->TNL; ++i) {
    TSorBlockLinkParamLandmark* m = trace->LnkParams->landmarks.Get(i);
    if (m->REN <= 0) continue;
    int32_t t = m->REN - 1 < static_cast<int32_t>(target.size()) ? target[m->REN - 1] : -1;
    m->REN = static_cast<int16_t>(t + 1);
  }
}

void ChangeBackscatter(TSorData* trace, double bc) {
  if (!trace) return;
  double old = trace->FxdParams->GetBackscatter();
  for (int32_t i = 0; i < KeyCount(trace); ++i) {
    TSorBlockKeyEvents1E* e = KeyEvent(trace, i);
    if (e->ER != 0) e->ER = TruncMilli(e->GetReflectance() - old + bc);
  }
  trace->FxdParams->SetBackscatter(bc);
  UpdateOrl(trace);
}

void ChangeGroupIndex(TSorData* trace, double gi) {
  if (!trace) return;
  double old = trace->FxdParams->GetGroupIndex();
  // Without an old index the attenuation cannot be rescaled; it stays as it is.
  if (old != 0)
    for (int32_t i = 0; i < KeyCount(trace); ++i) {
      TSorBlockKeyEvents1E* e = KeyEvent(trace, i);
      e->ACI = Clamp16(TruncMilli(e->GetAttenuation() / old * gi));
    }
  trace->FxdParams->SetGroupIndex(gi);
  UpdateOrl(trace);
}

// ---- noise and regions ----

double NoiseFloor(TSorData* trace) {
  if (!trace) return 0;
  double n = trace->XKMParams->GetNoiseMargin();
  if (n >= -65 && n < -5) return n;
  int32_t e = SorTrunc(trace->GetEndTime());
  double at;
  double m1 = trace->FindMaxLevel(SorTrunc(0.95 * e), e, at);
  double m2 = trace->FindMaxLevel(SorTrunc(0.90 * e), SorTrunc(0.95 * e), at);
  double floor = m1 < m2 ? m1 : m2;
  trace->FxdParams->SetNoiseFloor(floor);
  return floor;
}

int32_t PointsHeld(const TSorData* trace) {
  return trace ? trace->DataPts->ValuesHeldInOrder() : 0;
}

int32_t FirstPointBelow(const TSorData* trace, int32_t i, double v) {
  if (!trace) return 0;
  int32_t n = PointCount(trace);
  // Every index before the data answers the same level: no walk through them one by one.
  if (i < -1 && Level(trace, -1) >= v) i = -1;
  while (i < n && Level(trace, i) >= v) ++i;
  return i;
}

int32_t LastPointBelow(const TSorData* trace, int32_t i, double v) {
  if (!trace) return -1;
  int32_t n = PointCount(trace);
  // Every index after the data answers the same level: no walk through them one by one.
  if (i > n && Level(trace, n) >= v) i = n;
  while (i >= 0 && Level(trace, i) >= v) --i;
  return i;
}

int32_t FindEventFoot(const TSorData* trace, int32_t i, int32_t lower, double tol) {
  if (!trace) return 0;
  if (i < lower) return lower;
  double la = Level(trace, i);
  double previous = 0;
  while (static_cast<int64_t>(lower) + 1 < i) {
    double l1 = Level(trace, i - 1);
    double d = la - l1;
    if (0.5 * tol >= d) {
      double l2 = Level(trace, static_cast<int64_t>(i) - 2);
      if (la + d < 0.5 * tol + l2) return i;
      if ((d + tol) * 10 < Level(trace, static_cast<int64_t>(i) + 1) - la && 2 * tol >= l1 - l2) return i - 1;
    }
    if (d <= tol && 2 * tol > previous) return i;
    previous = d;
    la = l1;
    --i;
  }
  return i;
}

double MaxDropSlope(const TSorData* trace, int32_t first, int32_t last, int32_t step, int32_t& at) {
  at = first;
  if (!trace) return 0;
  double best = 0;
  for (int64_t i = first; i <= static_cast<int64_t>(last) - step; ++i) {
    double drop = Level(trace, i) - Level(trace, i + step);
    if (drop > best) {
      best = drop;
      at = static_cast<int32_t>(i);
    }
  }
  double km = trace->PointToDistance(static_cast<double>(first) + step) - trace->PointToDistance(first);
  // Points without distance between them: no slope to give.
  if (km == 0 || !Finite(km)) return 0;
  return best / km;
}

int32_t FindEventEnd(const TSorData* trace, double tFrom, double tTo) {
  if (!trace) return 0;
  int32_t end = PointCount(trace);
  if (tTo > 0) {
    int32_t p = SorTrunc(trace->TimeToPoint(tTo));
    if (p > 0 && p <= end) end = p;
  }
  int32_t i = SorTrunc(trace->TimeToPoint(tFrom));
  if (static_cast<int64_t>(i) + 3 >= end) return SorTrunc(trace->PointToTime(end));
  if (i < 0) i = 0;

  // Slope thresholds per point from dB/km.
  double perKm = DistanceToTime(1.0, trace->FxdParams->GetGroupIndex());
  double spacing = trace->FxdParams->GetPointSpacing(0);
  auto q = [&](double dBkm) { return perKm != 0 ? dBkm / perKm * spacing : 0; };
  const double rise = q(0.5), calmHigh = q(0.1), calmLow = q(-0.5), steep = q(-10);

  double l0 = MeanLevelAround(trace, i, 0), l1 = MeanLevelAround(trace, i + 1, 0),
         l2 = MeanLevelAround(trace, i + 2, 0);
  double d1 = l1 - l0, d2 = l2 - l1;
  const double ls = l0;
  bool rising = false, afterRise = false, fallen = false;
  int count = 0;
  while (static_cast<int64_t>(i) + 4 < end) {
    if (afterRise && fallen) {
      if (d1 > calmLow) return SorTrunc(trace->PointToTime(i));
    } else if (afterRise) {
      if (d1 < steep || l0 < ls) fallen = true;
    } else if (d1 > rise) {
      if (!rising) {
        rising = true;
        count = 1;
      } else {
        count += 1;
        if (count >= 2) afterRise = true;
      }
    } else if (calmLow < d2 && d2 < calmHigh) {
      if (rising) {
        rising = false;
        count = 1;
      } else {
        count += 1;
        if (count > 5) return SorTrunc(trace->PointToTime(i));
      }
    } else {
      count = 0;
    }
    ++i;
    l0 = l1;
    l1 = l2;
    l2 = Level(trace, static_cast<int64_t>(i) + 2);
    d1 = d2;
    d2 = l2 - l1;
  }
  return SorTrunc(trace->PointToTime(end));
}
