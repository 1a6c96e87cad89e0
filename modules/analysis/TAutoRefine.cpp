// Refinement of the segment list of TAuto after the forward search: events the coarse search
// stepped over are looked for inside each stretch (split), neighbouring stretches are joined
// by their lines, events too small to report are merged away, the fibre is cut at the first
// loss above the end threshold, and the largest accepted fibre slope is tightened.
#include <cmath>

#include "core/sor/TSorData.h"
#include "modules/analysis/AnalysisIndex.h"
#include "modules/analysis/AutoCalc.h"
#include "modules/analysis/TAuto.h"
#include "trace/TrcCalc.h"

namespace {

double Length(const TEventLine& s) { return s.end - s.start; }

}  // namespace

void TAuto::LimitMaxSlope(double slope) {
  if (std::isnan(slope)) return;  // no slope to judge by
  const double limit = 10 * slope;
  if (limit < maxSlope) maxSlope = limit;
  if (maxSlope < 1.0) maxSlope = 1.0;
}

void TAuto::SplitSegments() {
  if (!trace || lines->Count() == 0) return;
  int32_t i = 0;
  char ch = '_';
  do {
    TEventLine* S = lines->Get(i);
    TEventLine C = *S;
    const int32_t before = IndexOfDistance(S->start);
    const double startBefore = S->start;
    const int64_t points = static_cast<int64_t>(IndexOfDistance(S->end)) - before;
    ch = ClassifySegment(C, *S);
    // A stretch classified long enough to walk had its line refitted when nothing was found.
    bool fitted = ch == '_' && points >= th.MinPin;
    // A stretch whose start did not move past where it began would be classified again alike,
    // and found the same event, for ever: the event is taken as not there.
    if (ch != '_' && IndexOfDistance(S->start) <= before) {
      S->start = startBefore;
      ch = '_';
      fitted = false;
    }
    if (ch == '_') {
      // The one-point stretch the search puts between two close events keeps the line through
      // its two points: refitted from its distances, whose positions are truncated, the fit
      // can slip one point back onto the edge of the reflection before it.
      if (!fitted && points >= 2) FitSegmentLine(*S);
    } else {
      lines->Insert(new TEventLine(C), i);
    }
    ++i;
  } while (ch != '_' || i < lines->Count());
}

char TAuto::ClassifySegment(TEventLine& C, TEventLine& S) {
  // 1. A stretch too short to hold an event.
  const int32_t ia = IndexOfDistance(S.start), ib = IndexOfDistance(S.end);
  if (static_cast<int64_t>(ib) - ia < th.MinPin) return '_';

  // 2-3. One event inside it, or none.
  int32_t k = 0;
  double step = 0;
  const int32_t r = WalkSegment(ia, ib, k, step);
  if (r == 0) {
    FitSegmentLine(S);
    return '_';
  }
  const char kind = step >= 0 ? 'R' : 'N';

  // 4. The stretch up to the event.
  C.start = S.start;
  C.end = Distance(k);
  int32_t peakAt = k;
  C.peakLevel = MaxLevelAt(k, win2 + 2, peakAt);
  C.peakDistance = Distance(peakAt);
  C.loss = step;
  FitSegmentLine(C);

  // 5. Where the fibre resumes: after the pulse (and its recovery for a high peak or a
  // saturated one), then after the points the receiver needs to recover from the peak.
  int64_t j = static_cast<int64_t>(k) + (C.peakLevel - (C.endLevel - C.loss) >= 1.5 ? win2 : win1);
  if (C.peakLevel >= th.RefSat) j += win2;
  const double w = (Position(j + 1) - Position(j)) * recoverySlope;  // dB of recovery per point
  int64_t B = 0;
  if (w > 0) {
    const double m = MeanLevel(Clamp32(j + TruncIndex(2 * step / w + 0.5)), win2);
    B = TruncIndex(2 * (C.peakLevel - m) / w + 0.5);
  }
  j += B;

  // 6. Where the trace has settled into the slope of the stretch before.
  const double sc = C.Slope();
  j = FollowSlope(Clamp32(j), win2 / 2 + 1, Clamp32(j + 2 * static_cast<int64_t>(win2) + B), 1.2 * sc, 0.5 * sc);

  // 7. The rest of the stretch starts there, never past its end.
  S.start = Distance(j);
  if (S.start > S.end) S.start = Distance(static_cast<int64_t>(k) + win1);
  if (S.start > S.end) S.start = Distance(static_cast<int64_t>(k) + 1);
  return kind;
}

int32_t TAuto::WalkSegment(int32_t a, int32_t b, int32_t& event, double& step) {
  event = a;
  step = 0;
  if (!trace) return 0;
  // 1. The walk's quantities.
  const double dt = Position(b) - Position(static_cast<int64_t>(b) - 1);
  const double delta = trace->TimeToDistance(dt);
  double slope = recoverySlope * dt * 0.125;
  const int32_t minWindow = win2 / 2 + 4;
  int32_t n = th.MaxWindow < win2 ? th.MaxWindow : win2;
  bool first = true;
  const double T = noiseFloor + th.NoiseOffset;
  int64_t pos = a;
  // A window never longer than the trace plus one point.
  const int64_t longest = static_cast<int64_t>(PointsHeld()) + 1;

  // 2. The reference window after the start.
  double m = MeanLevel(a, n);
  n = AdaptiveWindow(m, 0.05, minWindow, th.MaxWindow);
  const double mB = MeanLevel(Clamp32(static_cast<int64_t>(a) + win2), n);
  const double c1 = a + win2 + n / 2.0;
  if (mB < T) return 0;

  // 3. Passes: each looks for the departure from the line fitted just before the place the
  // last one found. The passes go on only while that place moves forward, and no place found
  // lies further than a window and a pulse past the walk's end: they end.
  double A = 0, Bl = 0;
  int64_t prev = pos;
  do {
    prev = pos;
    // 3.1 The window before the place.
    const int64_t back = pos - n;
    const double mA = back < a ? mB : MeanLevel(Clamp32(back), n);
    const double c2 = back + n / 2.0;
    // 3.2 A window long enough for a small step at that level.
    n = AdaptiveWindow(mA, 0.05, minWindow, th.MaxWindow);
    if (n * slope < 0.004) {
      const int64_t wanted = slope > 0 ? TruncIndex(0.004 / slope) : longest;
      n = Clamp32(wanted < 1 ? 1 : wanted > longest ? longest : wanted);
    }
    const int32_t nm = AdaptiveWindow(mA, 0.05, th.MinPin, th.MaxWindow);
    if (n <= nm) first = false;
    // 3.3 The first pass looks only just after the start, with the smaller window.
    int64_t lim = b;
    if (first) {
      lim = static_cast<int64_t>(a) + 2 * static_cast<int64_t>(n);
      n = nm;
    }
    // 3.4 Allowances for a rise and a drop.
    A = Bl = NoiseTerm(mA - T, 4);
    // 3.5 The line before the place, and the smallest loss its scatter lets one see.
    int64_t s = pos - (n < win2 ? static_cast<int64_t>(n) + win2 : 2 * static_cast<int64_t>(n));
    if (s < a) s = a;
    TLineLoss fit = EstimateLossBestWindow(Clamp32(s), 2 * n, a);
    if (first) {
      const TLineLoss earlier = EstimateLossBestWindow(Clamp32(s - n), 2 * n, Clamp32(static_cast<int64_t>(a) - n));
      if (earlier.loss < fit.loss) fit = earlier;
    }
    slope = fit.slope;
    // 3.6 Far from the start the slope between the two reference windows is steadier.
    if (2 * static_cast<int64_t>(n) < s - a && c2 != c1) slope = (mB - mA) / (c2 - c1);
    if (slope < 0.16 * delta) slope = 0.16 * delta;
    // 3.7 The allowances grow by that loss, and double near the end or on the first pass.
    Bl += fit.loss;
    A += fit.loss;
    if (b - s < 2 * static_cast<int64_t>(win1) || first) {
      Bl *= 2;
      A *= 2;
    }
    // 3.8 Where the trace leaves the line.
    pos = FindLineDeparture(trace, Clamp32(s), Clamp32(lim), n, A, Bl, T, slope, step);
    // 3.9 A moderate rise or a drop: look again just around it with the end threshold.
    if ((A < -step && -step < 2 * A) || step > Bl) {
      const int32_t w = n > win2 + th.MinPin ? n : win2 + th.MinPin;
      const double gl = step < 0 ? 2 * A : A;
      double step2 = 0;
      const int32_t pos2 = FindLineDeparture(trace, Clamp32(pos - n - 4), Clamp32(pos + w), n, gl, th.THEnd, T,
                                             slope, step2);
      if ((step > 0 && -step2 > step) || (step < 0 && -step2 > gl)) {
        pos = pos2;
        step = step2;
      } else if (step > 0 && pos - n - 4 >= a) {
        pos = FindLineDeparture(trace, Clamp32(pos - n - 4), Clamp32(lim), n, A, Bl / 2, T, slope, step);
      }
    }
    // 3.10 Nothing just after the start: the walk goes on over the whole stretch.
    if (pos >= lim && first) {
      first = false;
      pos = prev + 1;
    }
  } while (pos > prev && !first);

  // 4. Too close to the end, too small, or a rise.
  event = Clamp32(pos);
  if (b - pos < win2) return 0;
  if (step < Bl / 2) return step <= -A ? -1 : 0;

  // 5. A drop: its start, at the foot of the edge before the lowest point after it.
  int32_t k = LocalMinimum(Clamp32(pos), Clamp32(pos + n));
  k = BackOffNoise(k, Clamp32(pos - n), slope);
  const double E = NoiseTerm(Level(k) - T, 1);
  event = FindEventStart(k, Clamp32(pos - n - 1), 2 * E);
  return 1;
}

void TAuto::JoinSegments() {
  for (int32_t i = 0; i + 1 < lines->Count(); ++i) {
    TEventLine& P = *lines->Get(i);
    TEventLine& Q = *lines->Get(i + 1);
    const double lenP = Length(P), lenQ = Length(Q);
    // 1. A short stretch after a long gap: its start level leans on the line before it.
    if (lenQ < Q.start - P.end && lenQ + lenP != 0) {
      double s = static_cast<float>(P.Slope());
      if (!(s > 0)) s = expectedAttenuation;
      Q.startLevel = (Q.startLevel * lenQ + (Q.endLevel + lenQ * s) * lenP) / (lenQ + lenP);
    }
    // 2. The drop between the two lines, carried back to P's end.
    P.loss = P.endLevel - (Q.startLevel + Q.Slope() * (Q.start - P.end));
  }
}

void TAuto::FilterEvents(double lo, double lr) {
  JoinSegments();
  int32_t i = 0;
  // Each merge removes a segment and each other step moves i on: the walk ends.
  for (;;) {
    const int32_t n = lines->Count();
    // 1. The last pair was reached: a last stretch that rises or falls too steeply is no fibre.
    if (i >= n - 1) {
      if (n > 1) {
        const TEventLine* last = lines->Get(n - 1);
        if (last->Slope() < 0 || last->Slope() > maxSlope) {
          lines->Delete(n - 1);
          const TEventLine* before = lines->Get(n - 2);
          searchEnd = before->end;
          endPeakLevel = before->peakLevel;
          endLevel = before->endLevel;
        }
      }
      return;
    }
    TEventLine& P = *lines->Get(i);
    TEventLine& Q = *lines->Get(i + 1);
    // 3. A loss above the end threshold ends the fibre.
    if (P.loss > th.THEnd) {
      lines->Resize(i + 1);
      searchEnd = P.end;
      endPeakLevel = P.peakLevel;
      endLevel = P.endLevel;
      return;
    }
    // 4. The reflectance of the event closing P.
    const double height = P.peakLevel - P.endLevel;
    double R = EventReflectance(trace, trace->DistanceToTime(P.peakDistance), P.loss < 0 ? P.loss + height : height);
    // 5. A small peak on a small event: measured as a splice's peak.
    if (R >= th.THRef && std::fabs(P.loss) < 0.4 && height < 0.4)
      R = SpliceReflectance(trace, IndexOfDistance(P.end), P.endLevel, IndexOfDistance(Q.start), Q.startLevel, P.loss);
    // 6. A steep stretch before a steeper one raises the slope accepted.
    const double sp = P.Slope(), sq = Q.Slope();
    if (sp > maxSlope && sp < sq) maxSlope = sp * 1.001;
    // 7. Too small and not reflective, lost in the slope change, or too steep: merged.
    const bool merge = (P.loss < lo && P.loss > -lr && R < th.THRef) ||
                       (sp < 0.1 && P.loss < lo + (sq - sp) * Length(P)) || (sp > maxSlope && R < th.THRef);
    if (merge) {
      if (sp < maxSlope) {
        Q.start = P.start;
        FitSegmentLine(Q);
      }
      lines->Delete(i);
      JoinSegments();
      i = 0;
      continue;
    }
    // 8. A stretch long enough for its own slope to matter tightens the slope accepted.
    if (lo < Length(P) * expectedAttenuation) LimitMaxSlope(sp);
    ++i;
  }
}
