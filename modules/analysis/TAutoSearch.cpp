// The event search of TAuto: the set-up of a run, the launch region, the forward search that
// closes a fibre stretch at each event it meets, and the levels taken at the fibre end.
//
// Index arithmetic runs in 64 bits and is cut back to 32 bits only where a helper is called
// (Clamp32); every conversion of a real number into an index goes through TruncIndex, so a
// huge or infinite quotient (a spacing or recovery of almost nothing) stops at a bound
// instead of being undefined.
#include <algorithm>
#include <cmath>

#include "core/sor/TSorData.h"
#include "modules/analysis/AnalysisIndex.h"
#include "modules/analysis/AutoCalc.h"
#include "modules/analysis/TAuto.h"
#include "trace/TrcCalc.h"

namespace {

// A window length in points from a real number of points: at least 1 and no longer than the
// trace plus one point (a window longer than that sees nothing more).
int32_t WindowOf(double points, int64_t count) {
  int64_t w = TruncIndex(std::ceil(points));
  const int64_t most = (count > 0 ? count : 0) + 1;
  if (w > most) w = most;
  if (w < 1) w = 1;
  return static_cast<int32_t>(w);
}

// A thousandth-of-a-unit field of 16 bits from a value: trunc(x * 1000 + 0.5), held to 0..65535.
uint16_t Thousandths(double x) {
  const int64_t v = TruncIndex(x * 1000 + 0.5);
  return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

struct TMinMax {
  double lo = 0, hi = 0;
  int32_t loAt = 0, hiAt = 0;
};

// Lowest and highest level over [a, b) and the first index of each.
TMinMax MinMaxOver(const TSorData* t, int64_t a, int64_t b) {
  TMinMax m;
  t->DataPts->FindMinMax(Clamp32(a), Clamp32(b), m.lo, m.loAt, m.hi, m.hiAt);
  return m;
}

}  // namespace

namespace {

// Decodes the points a search reads into the analysis object's cache and lends it to the
// trace, so that every level read of the search (its own and the shared calculations') is a
// plain load; takes it back when the search returns (the trace's points may change afterwards).
class TLevelCache {
public:
  explicit TLevelCache(TAuto& owner) : owner(owner), trace(owner.trace) {
    const TSorData* t = owner.trace;
    const int32_t held = owner.PointsHeld();  // never more than the groups really hold
    owner.levelCache.resize(held > 0 ? static_cast<size_t>(held) : 0);
    double* cache = owner.levelCache.data();
    int32_t i = 0;
    // The points of the first group, as GetLevel decodes them (-value x SF / 1000000), two at
    // a time.
    const TSorBlockDataPoints* p = t->DataPts;
    if (t->decodedCount <= 0 && p->GroupCount() > 0 && p->Group(0)->SF != 0) {
      const TSorBlockDataPoints1SF* g = p->Group(0);
      const int64_t direct = std::min<int64_t>({held, p->TNDP, g->TPS, static_cast<int64_t>(g->values.size())});
      using Pair = double __attribute__((vector_size(16)));
      const double sf = g->SF;
      const Pair scale = {sf, sf}, million = {1000000.0, 1000000.0};
      const uint16_t* raw = g->values.data();
      for (; i + 1 < direct; i += 2) {
        const Pair levels = Pair{-static_cast<double>(raw[i]), -static_cast<double>(raw[i + 1])} * scale / million;
        cache[i] = levels[0];
        cache[i + 1] = levels[1];
      }
    }
    // The rest in one walk over the groups (or from the levels already lent to the trace).
    if (t->decodedCount <= 0 && i < held) p->GetLevels(i, held - i, cache + i);
    else
      for (; i < held; ++i) cache[i] = t->GetLevel(i);
    trace->decoded = owner.levelCache.data();
    trace->decodedCount = held > 0 ? held : 0;
  }
  ~TLevelCache() {
    if (owner.keepLevels) return;  // Run takes them back
    trace->decoded = nullptr;
    trace->decodedCount = 0;
    owner.levelCache.clear();
  }

private:
  TAuto& owner;
  TSorData* trace;
};

}  // namespace

int32_t TAuto::Analyse(TSorData* t, int launch) {
  trace = t;
  if (!trace) return 0;
  pointCount = trace->FxdParams->GetPointCount();
  TLevelCache cache(*this);
  // 1. A fresh run: the thresholds it works with, an empty list and no results yet.
  maxSlope = 20.0;
  th.Event = th.THLoss;
  if (th.THEnd < 1.0) th.THEnd = 1.0;
  lines->Clear();
  searchStart = searchEnd = launchPeakLevel = launchPeakPosition = 0;
  endPeakLevel = launchLevel = endLevel = totalLoss = 0;

  // 2. Point count, spacing, pulse and the attenuation the fibre should show.
  TSorBlockFixedParameters* f = trace->FxdParams;
  TSorBlockXKMParameters* x = trace->XKMParams;
  pointCount = f->GetPointCount();
  pointSpacing = f->GetPointSpacing(0);
  pulseLength = NsToTime(f->GetPulseWidthAtTime(0));
  const double nw = trace->GenParams->NW;
  if (nw == 850)
    expectedAttenuation = 3.0;
  else if (nw == 1300)
    expectedAttenuation = 1.0;
  else if (nw == 1310)
    expectedAttenuation = 0.33;
  else if (nw == 1550)
    expectedAttenuation = 0.2;
  else if (nw == 1625)
    expectedAttenuation = 0.21;
  else
    expectedAttenuation = nw > 0 ? 0.2 * std::pow(1550 / nw, 3) : 0.2;  // no wavelength: as 1550 nm

  // 3. Noise floor, never below the bottom of the linear scale.
  noiseFloor = NoiseFloor(trace);
  if (x->MAX == 0) {
    const int64_t bottom = TruncIndex(trace->DataPts->GetMinLevel() * -1000);
    x->MAX = static_cast<uint16_t>(bottom < 0 ? 0 : bottom > 65535 ? 65535 : bottom);
  }
  if (noiseFloor < x->MAX * -0.001) noiseFloor = x->MAX * -0.001;

  // 4. Without a spacing or a receiver recovery nothing can be measured.
  if (!(pointSpacing > 0)) return 0;
  recoverySlope = RecoverySlope(trace);
  // A recovery that is not a positive number would give windows of no or negative length.
  if (!(recoverySlope > 0) || !std::isfinite(recoverySlope)) return 0;

  // 5. A filtered trace: the filter lowered the noise and widened the pulse.
  if (x->IsFiltered()) {
    const double p = pulseLength / pointSpacing;
    if (!(p > 0)) return 0;
    noiseFloor -= 0.5 * LinearToDb5(p);
    pulseLength *= 1.6;
  }

  // 6. Recovery span and the three windows.
  recoverySpan = 1.5 / recoverySlope;
  const int64_t N = PointsHeld();
  win1 = WindowOf(pulseLength / pointSpacing + 1, N);
  win2 = WindowOf((recoverySpan + pulseLength) / pointSpacing + 1, N);
  win3 = WindowOf((3 * recoverySpan + pulseLength) / pointSpacing + 1, N);
  if (win1 > th.MaxWindow) th.MaxWindow = win1;

  // 7. The launch region, and the short stretch it may hold before a first reflection.
  TEventLine launchLine;
  int64_t s = FindBackscatterStart(0, Clamp32(N), recoverySlope * pointSpacing, launchLine);
  if (launchLine.start >= 0) lines->Add(new TEventLine(launchLine));

  // 8. Where the trace settles into a plausible fibre slope.
  s = FollowSlope(Clamp32(s), win2, Clamp32(s + 3 * static_cast<int64_t>(win2)), 20.0, 0.16);

  // 9. Does the trace stay above the expected fibre line for long after s?
  const int64_t h = win2 / 3 + 1;
  const double perPoint = trace->TimeToDistance(pointSpacing);  // km per point
  const double v = MeanLevel(Clamp32(s), Clamp32(h)) + h * perPoint * 0.5 * expectedAttenuation;
  const int64_t c =
      FindLineCrossing(Clamp32(s), Clamp32(s + 4 * static_cast<int64_t>(win2)), v, expectedAttenuation, Clamp32(h));

  // 10. It still falls steeply (a long recovery tail): follow the slope it shows, at most
  // three times.
  if (c > s + 3 * static_cast<int64_t>(win2) + h) {
    const double fileFloor = f->GetNoiseFloor();
    for (int pass = 0; pass < 3; ++pass) {
      const double m = MeanLevel(Clamp32(s), win2);
      const int32_t w = AdaptiveWindow(m, 0.05, win2 / 2 + 2, th.MaxWindow);
      if (m < fileFloor + 7.5) break;
      double d = perPoint > 0 ? WindowSlope(Clamp32(s + win2), Clamp32(s + 2 * static_cast<int64_t>(win2) + 4), w) /
                                    perPoint
                              : 0;
      if (!(d >= 0.2)) d = 0.2;
      const int64_t u = FollowSlope(Clamp32(s), win2, Clamp32(s + 3 * static_cast<int64_t>(win3)), d, d * 0.5);
      if (u == s) break;
      s = u;
    }
  }

  // 11. A launch region that reaches the last point leaves no fibre to search.
  if (s >= N - 1) return 0;

  // 12. The launch peak.
  int32_t peakAt = 0;
  launchPeakLevel = MaxLevelAt(0, Clamp32(s), peakAt);
  launchPeakPosition = Position(peakAt);

  // 13. The forward search.
  TEventLine last;
  SearchEvents(last, Clamp32(s));

  // 14. Without the launch event the launch stretch is dropped and the first fibre stretch
  // begins where it began. Only the launch stretch goes: the stretches the forward search
  // closed at reflections after it are events of the fibre and stay.
  if (!launch && launchLine.start >= 0 && lines->Count() > 0) {
    TEventLine* next = lines->Count() > 1 ? lines->Get(1) : &last;
    next->start = lines->Get(0)->start;
    next->startLevel = lines->Get(0)->startLevel;
    lines->Delete(0);
  }
  lines->Add(new TEventLine(last));

  // 15-16. Refinement.
  if (launch && static_cast<int64_t>(IndexOfDistance(searchEnd)) - IndexOfDistance(searchStart) >= 2 * th.MinPin)
    SplitSegments();
  FilterEvents(th.THLoss, th.THLoss);

  // 17. Launch level, end level and the loss between them.
  if (lines->Count() > 0) {
    const TEventLine* first = lines->Get(0);
    launchLevel = first->startLevel + first->Slope() * (first->start - Distance(0));
    if (launchLevel < noiseFloor) launchLevel = noiseFloor;
    if (launchLevel > 1.0) launchLevel = 1.0;
    if (endLevel > launchLevel) endLevel = launchLevel;
    totalLoss = launchLevel - lines->Get(lines->Count() - 1)->endLevel;
  }

  // 18. The thresholds of the run, on the working copy.
  f->LT = Thousandths(th.THLoss);
  f->RT = Thousandths(-th.THRef);
  f->ET = Thousandths(th.THEnd);
  return 1;
}

int32_t TAuto::FindBackscatterStart(int32_t a, int32_t end, double x, TEventLine& out) {
  // No stretch unless one is found (the launch region that gives up early describes none).
  out.start = -1.0;
  if (!trace) return a;
  const int64_t w1 = win1, w3 = win3;
  const double bottom = trace->XKMParams->GetMaxLevel();

  // 1. The peak of the pulse or reflection at a.
  int64_t z = IndexOfDistance(0);
  if (z < a) z = 0;
  TMinMax m = MinMaxOver(trace, a, a + w3 + z);
  const double lo = m.lo;
  double P = m.hi;
  int64_t p = m.hiAt;
  // 2. A launch peak lost in the bottom: look further on.
  if (P <= bottom + 5 && a == 0) {
    m = MinMaxOver(trace, p, p + 2 * w3);
    P = m.hi;
    p = m.hiAt;
  }
  const int64_t firstPeak = p;
  // 3. The low after the peak.
  m = MinMaxOver(trace, p, p + w3);
  double lo2 = m.lo;
  int64_t q = m.loAt;
  P = m.hi;
  p = m.hiAt;
  // 4. The foot of the launch pulse; any later region starts at a.
  const int64_t c = a < w3 ? LastBelow(Clamp32(p), (lo2 + lo) / 2) : a;
  // 5. How many pulse lengths the top stays within 0.5 dB: saturation.
  int64_t t = 0;
  if (P > -0.5) t = (FindLevelExit(Clamp32(p), P - 0.5, 1) - p) / w1;
  // 6. A flat top: the region after it.
  if (q == p) {
    m = MinMaxOver(trace, firstPeak + w3, firstPeak + 2 * w3 + 10);
    lo2 = m.lo;
    q = m.loAt;
    P = m.hi;
    p = m.hiAt;
  }
  // 7. A saturated pulse that ends in the noise: the peak after it.
  if (lo2 < noiseFloor && t > 1) {
    const int64_t r = LastBelow(Clamp32(q + 2 * w1 * (t - 1)), noiseFloor);
    m = MinMaxOver(trace, r + 1, r + w3 + 11);
    m = MinMaxOver(trace, m.hiAt, m.hiAt + w3 + 10);
    lo2 = m.lo;
    q = m.loAt;
    P = m.hi;
    p = m.hiAt;
  }
  // 8. The falling edge.
  if (lo2 < noiseFloor) lo2 = noiseFloor;
  const int64_t V = FindLevelExit(Clamp32(p), (P + lo2) / 2, 1);
  // 9. The span the receiver needs to recover from the peak to the bottom, widened while the
  // trace still falls at its end. Each pass lowers lo2 by at least x, which widens the span
  // by at least one point, and a lowest point can only be the last of the span inside the
  // data: the passes end.
  int64_t w = 0, e = 0, pm = p;
  for (;;) {
    w = TruncIndex(std::ceil((P - lo2 + 0.5) / x));
    e = TruncIndex(0.1 * w1 + static_cast<double>(V) + static_cast<double>(w) + 10);
    const double previous = lo2;
    m = MinMaxOver(trace, p, e);
    lo2 = m.lo;
    if (lo2 < noiseFloor) lo2 = noiseFloor;
    q = m.loAt;
    P = m.hi;
    pm = m.hiAt;
    if (!(e == q + 1 && lo2 <= previous - x)) break;
  }
  // 10. Where the top ends; a span that reaches the end leaves nothing after it.
  int64_t G = FindLevelExit(Clamp32(p), P - 0.1, 1);
  if (e >= end) return end - 1;
  // 11. Past the lowest point when the top ends after it. The two corrections after it hold
  // for every G, so the place found always lies after a (at least win3 after it, or past a
  // reflection found below) and a search that starts again from it moves on.
  if (q >= G) G = e == q + 1 ? e : static_cast<int64_t>(LastAbove(Clamp32(q), lo2 + 0.1)) + 1;
  if (Level(G) > Level(G + 1)) G = G + 1;
  if (G < a + w3) G = a + w3;
  // 12. A second rise after the recovery.
  if (pm < q) pm = q;
  m = MinMaxOver(trace, pm, q - c + pm + w);
  const int64_t q3 = m.loAt, p3 = m.hiAt;
  const double P3 = m.hi;
  // 13. A reflection at least a pulse long: the fibre between the recovery and its foot is a
  // stretch of its own.
  if (q3 - p3 >= w1) {
    const double H = TraceHeightForReflectance(trace, 0, th.THRef);
    double D = P3 - lo2;
    int64_t K = static_cast<int64_t>(LastBelow(Clamp32(p3), lo2 + 0.05 * D + th.THLoss)) - 1;
    int64_t fk = 0;
    if (K > q) {
      lo2 = Level(K);
      D = P3 - lo2;
      fk = (p3 - K) / 3;
    } else {
      K = q;
      fk = (p3 - q) / 3;
    }
    // fk is 0 whenever p3 - K is below 3, so the quotient below always has a divisor.
    if (D > 0.5 * H && D > th.THLoss &&
        (P3 >= -0.1 || fk == 0 || Level(K + fk) > D / static_cast<double>(p3 - K) * fk + lo2)) {
      out.peakLevel = P3;
      out.peakDistance = Distance(p3);
      G = q3;
      m = MinMaxOver(trace, p, q);
      q = m.loAt;
      p = m.hiAt;
      const int64_t exit = FindLevelExit(Clamp32(p), Level(q) + th.THLoss, 1);
      if (exit < q) q = exit;
      out.start = Distance(q);
      out.end = Distance(K);
      out.startLevel = out.endLevel = lo2;
      out.loss = 0;
    }
  }
  // 14. The first place from G where the trace falls for good.
  const int64_t k1 = w1 / 5 + 1;
  for (int64_t i = G;; ++i) {
    const double here = Level(i);
    if (here > Level(i + 1)) {
      int64_t k = 1;
      while (k < k1 && here >= Level(i + k + 1)) ++k;
      if (here > Level(i + k + 1)) {
        double s1 = 0, s2 = 0;
        for (int64_t j = 0; j < k1; ++j) {
          s1 += Level(i + j);
          s2 += Level(i + k + 1 + j);
        }
        if (s1 > s2) return Clamp32(i);
      }
    }
    if (i + 1 >= static_cast<int64_t>(end) - 2) return Clamp32(i + 1);
  }
}

void TAuto::SearchEvents(TEventLine& L, int32_t s0) {
  if (!trace) return;
  const int64_t N = PointsHeld();
  const double T = noiseFloor + th.NoiseOffset;  // below it a window counts as noise

  // 1. The place where the trace first falls to the end threshold above the noise.
  endLevel = noiseFloor + th.THEnd;
  int64_t idx = FindLevelExit(s0, noiseFloor + th.THEnd, 1);
  const double dt = Position(idx) - Position(idx - 1);
  const double delta = trace->TimeToDistance(dt);  // km per point

  // 2. The fibre's own drop per point, or the expected one when the trace disagrees.
  int32_t n = win2;
  const double m0 = MeanLevel(s0, n);
  const double m1 = MeanLevel(Clamp32(static_cast<int64_t>(s0) + n), n);
  const double expected = expectedAttenuation * delta;
  double slope = (m0 - m1) / n;
  if (slope < 0.8 * expected || slope > 1.5 * expected) slope = expected;

  // 3. The first stretch.
  L.start = Distance(s0);
  int64_t cur = s0;
  double A = 0, step = 0;
  double previousBase = m0;  // the level the slope is measured from: m0, then each event's base
  const double x = recoverySlope * dt;
  int64_t lastCur = -1;

  bool walk = m1 > T;
  while (walk) {
    // Every pass starts after the one before it: once the start stops moving (only at the
    // last points of the trace) the search ends there.
    if (cur <= lastCur) break;
    lastCur = cur;

    // 4. The window before the current place must hold signal.
    double m = MeanLevel(Clamp32(cur - n), n);
    if (m < T) break;

    // 5. A window that sees half the end threshold at this level, and the allowance of a rise.
    n = AdaptiveWindow(m - th.THEnd / 2, th.THEnd / 2, win2, th.MaxWindow);
    const double A0 = NoiseTerm(m - noiseFloor, n) + th.Event;

    // 6. The next event, with a finer window close to the start.
    idx = DetectEvent(th.THEnd, A0, Clamp32(cur), Clamp32(N), n, win1, win3, slope);
    if (idx - s0 < 3 * static_cast<int64_t>(n))
      idx = DetectEvent(th.THEnd, A0, Clamp32(cur), Clamp32(N), n / 3 + 1, win1, win3, slope);

    // 7. Refine: where the trace leaves the line fitted before the place found. Each
    // repetition needs the place to move forward, and every place found lies within a window
    // and a pulse of the trace's end: the repetitions end.
    int64_t e = idx - 2 * static_cast<int64_t>(n);
    for (;;) {
      const int64_t prev = idx;
      m = MeanLevel(Clamp32(idx - n), n, 1);
      if (m < T) break;
      A = NoiseTerm(m - T - win1 * slope, 4);
      if (e < cur) e = cur;
      TLineLoss fit = EstimateLoss(Clamp32(e), Clamp32(idx));
      if (cur + n < e) {
        const TLineLoss fit2 = EstimateLoss(Clamp32(e - n), Clamp32(idx));
        if (fit2.slope < fit.slope || fit2.loss < fit.loss) fit = fit2;
      }
      slope = fit.slope;
      A += fit.loss;
      idx = FindLineDeparture(trace, Clamp32(e), Clamp32(N), n, A, th.THEnd, T, slope, step);
      if (step > 0) idx = FindLineDeparture(trace, Clamp32(e), Clamp32(N), n, A, A, T, slope, step);
      if (!(idx > prev)) break;
    }

    // 8. The event starts at the foot of its edge.
    const double dI = Distance(idx);
    cur = FindEventStart(Clamp32(idx), Clamp32(cur), A);

    // 9. The backscatter level just before the event, and the slope since the last one.
    if (slope < 0.2 * delta) slope = 0.2 * delta;
    const double base = MeanLevel(Clamp32(cur - n), n, 1) - (n / 2) * slope;
    endLevel = base;
    const double run = dI - Distance(static_cast<int64_t>(s0) + win2 / 2);
    if (run > 0) {
      const double slope2 = (previousBase - base) / run * delta;
      if (slope2 < slope) slope = slope2;
    }
    if (slope < 0.2 * delta) slope = 0.2 * delta;
    previousBase = base;
    const int64_t kE = slope > 0 ? TruncIndex(th.THEnd / (10 * slope)) : TruncIndex(INFINITY);

    // 10. An event whose base lies in the noise ends the fibre.
    if (base - th.Event < T) break;

    // 11. Where the trace falls by the end threshold below the base.
    const int32_t nw = AdaptiveWindow(base - th.THEnd, th.THEnd / 2, n, th.MaxWindow);
    idx = FindLevelExit(Clamp32(idx), base - th.THEnd, nw, T);
    if (idx == cur) break;

    // 12. The level after it, the stretch that stays above the base and the peak of the event.
    const double lv = std::fmin(MeanLevel(Clamp32(idx), nw), MeanLevel(Clamp32(idx - n), n, 1));
    const int64_t r1 = LastAbove(Clamp32(idx), base);
    const int64_t r2 = FindLevelExit(Clamp32(cur + win1), base, 1);
    FindPeak(Clamp32(cur), Clamp32(r2 - cur + nw / 2), L);
    bool big = launchPeakLevel - 3.0 <= L.peakLevel;

    // 13. The trace comes back to the base for long after the event.
    if (r1 - r2 > 2 * static_cast<int64_t>(n) * (1 + (big ? 1 : 0)) + win1) {
      if (-step > 3 * A) {
        // A strong rise: a reflection that starts a new stretch.
        L.end = Distance(cur);
        FitSegmentLine(L);
        lines->Add(new TEventLine(L));
        TEventLine M;
        idx = FindBackscatterStart(Clamp32(cur), Clamp32(N), x, M);
        if (M.start >= 0) lines->Add(new TEventLine(M));
        L.start = Distance(idx);
        cur = idx;
      } else {
        cur = r2;
      }
      continue;
    }

    // 14. How far the receiver needs to recover from the peak.
    const double b2 = std::fmax(lv, T);
    if (L.peakLevel - b2 > 15.0) big = true;
    const double perPoint = dt != 0 ? recoverySpan / dt : INFINITY;
    const int64_t rec = TruncIndex((L.peakLevel - b2) * 2 / 3 * perPoint + 1);
    int64_t span = big ? kE + win1 : 3 * rec;
    const int64_t rec2 = TruncIndex((L.peakLevel - base) * 2 / 3 * perPoint + 1);
    span += rec2;

    // 15. Two events close together: a hump between them closes the stretch at the first, a
    // one-point stretch at the hump carries the second, and the next stretch starts where the
    // backscatter resumes after the second. (Starting it at idx instead, the place where the
    // trace falls by the end threshold, would drop all the fibre in between.)
    if (!big) {
      const int32_t hump = FindHump(Clamp32(cur), Clamp32(r1), win2, 0.5);
      if (hump != 0) {
        L.end = Distance(cur);
        FitSegmentLine(L);
        lines->Add(new TEventLine(L));
        TEventLine between;
        between.start = Distance(static_cast<int64_t>(hump) - 1);
        between.end = Distance(hump);
        between.loss = 0;
        FindPeak(hump, win2, between);
        // Its line is the one through its two points. (Fitted from its distances, the
        // truncation of their positions can move the fit one point back, onto the falling
        // edge of the first reflection, and the line's end then lies far below the trace.)
        between.startLevel = Level(static_cast<int64_t>(hump) - 1);
        between.endLevel = Level(hump);
        lines->Add(new TEventLine(between));
        TEventLine M;
        idx = FindBackscatterStart(hump, Clamp32(N), x, M);
        L.start = Distance(idx);
        cur = idx;
        continue;
      }
    }

    // 16-17. Enough trace after the event to be fibre: the search goes on after its recovery,
    // closing the stretch at a strong rise.
    const int64_t hw = 2 * A < L.peakLevel - base || span >= win1 ? win1 / 2 : win1 / 10;
    if (idx - cur > span + win1 + hw + rec2) {
      TEventLine M;
      idx = FindBackscatterStart(Clamp32(cur), Clamp32(N), x, M);
      if (-step > 3 * A) {
        L.end = Distance(cur);
        FitSegmentLine(L);
        lines->Add(new TEventLine(L));
        L.start = Distance(idx);
      }
      cur = idx;
      continue;
    }

    // 18. A small event with fibre after it.
    const double lv2 = std::fmin(MeanLevel(Clamp32(idx), nw, 1), MeanLevel(Clamp32(idx + nw), nw, 1));
    if (base - lv2 < th.THEnd && lv2 >= T && !big) {
      cur = idx;
      continue;
    }

    // 19. The fibre end.
    if (step >= 0) {
      // A drop: the last point before the trace leaves the base for the noise, or the start
      // of its steepest one-point drop less a pulse; the start of the step when it was one.
      idx = BackOffNoise(Clamp32(r1), Clamp32(cur - win1), slope);
      if (base > noiseFloor && !big) {
        const int32_t q = FirstPointBelow(trace, Clamp32(r1), trace->XKMParams->GetMaxLevel());
        int32_t qd = Clamp32(r1);
        MaxDropSlope(trace, Clamp32(r1), q, 1, qd);
        const int64_t pl = TruncIndex(std::ceil(pulseLength / pointSpacing + 0.99));
        if (qd - pl < idx) idx = qd - pl;
      }
      if (step > 0) idx = cur;
    } else {
      // A rise: an end reflection, from the foot of its edge.
      if (L.peakLevel - base > A)
        idx = FirstAbove(Clamp32(cur), (base + L.peakLevel) / 2);
      else
        idx = cur;
      idx = FindEventStart(Clamp32(idx), Clamp32(cur - 2), A);
      if (Level(idx + 1) <= base - (cur - idx - 1) * slope) idx = idx + 1;
    }
    break;
  }

  // 20. Close the last stretch: its line and the step down into the noise.
  L.end = Distance(idx);
  FitSegmentLine(L);
  LimitMaxSlope(L.Slope());
  L.loss = L.endLevel - MeanLevel(Clamp32(N - n), n, 1);

  // 21. The span searched and the peak at the end.
  searchStart = Distance(s0);
  searchEnd = Distance(idx);
  FindPeak(Clamp32(idx), win3, L);
  endPeakLevel = L.peakLevel;

  // 22. A place found in the noise while the trace rises out of it further on: the end is
  // the last point in the noise before that rise.
  const double u = MeanLevel(Clamp32(idx - n), n, 1);
  if (u - noiseFloor <= -1.0) {
    const int64_t f = FirstAbove(Clamp32(idx), noiseFloor + 3.0);
    if (f < N) {
      const int64_t f2 = LastBelow(Clamp32(f), noiseFloor);
      searchEnd = Distance(f2);
      endPeakLevel = MaxLevel(Clamp32(f2), win2);
      endLevel = u;
      if (f2 - idx < n) {
        L.end = searchEnd;
        L.peakLevel = endPeakLevel;
      }
    }
  }
}
