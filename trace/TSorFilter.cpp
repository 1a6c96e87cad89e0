#include "trace/TSorFilter.h"

#include <cmath>

#include "trace/TrcCalc.h"

namespace {

// Writes a level only when it is a number: a failed computation leaves the point as it was.
void StoreLevel(TSorData* d, int32_t i, double level) {
  if (std::isfinite(level)) d->DataPts->SetLevel(i, level);
}

int32_t PointCount(const TSorData* d) { return PointsHeld(d); }

}  // namespace

// ---- TFilter ----

void TFilter::SetLength(int32_t n) {
  weights.clear();
  if (n == 1 || n < 0) n = 0;
  if (n > kMaxLength) n = kMaxLength;
  length = n;
  if (n == 0) return;
  weights.resize(n);
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    weights[i] = std::pow(0.125, static_cast<double>(i + 1) / n);
    sum += weights[i];
  }
  for (double& w : weights) w /= sum;
}

// ---- TSorFilter ----

const double TSorFilter::kStrengths[3] = {0.0, 0.5, 0.8};

// The pulse length in points plus 10.5. A trace without a pulse width or a point spacing
// counts as a pulse of no points, so P is never below 10.5 (and its logarithm never 0).
double TSorFilter::PulseFactor() const {
  double points = 0;
  if (trace) {
    double pw = trace->FxdParams->GetPulseWidthTimeAt(0);
    double spacing = trace->FxdParams->GetPointSpacing(0);
    if (pw > 0 && spacing > 0) points = pw / spacing;
  }
  return points + 10.5;
}

double TSorFilter::KernelLengthFor(double x) const { return std::pow(PulseFactor(), x); }

void TSorFilter::SetStrength(double x) {
  double n = KernelLengthFor(x) + 0.75;
  TFilter::SetLength(n < kMaxLength ? static_cast<int32_t>(n) : kMaxLength);
}

double TSorFilter::GetStrength() const {
  if (!trace) return 0;
  const TSorBlockXKMParameters* x = trace->XKMParams;
  if (x->TMC <= 0 || !x->IsFiltered()) return 0;
  return std::log(static_cast<double>(x->TMC)) / std::log(PulseFactor());
}

void TSorFilter::StoreKernel(TSorData* data) {
  TSorData* d = data ? data : trace;
  if (!d) return;
  d->XKMParams->SetMCCount(static_cast<int16_t>(length));
  for (int32_t i = 0; i < length; ++i) d->XKMParams->SetMC(weights[i], i);
}

void TSorFilter::LoadKernel(TSorData* data) {
  TSorData* d = data ? data : trace;
  if (!d) return;
  // Only the coefficients really held: a count set apart from the list never reaches past it.
  const TSorBlockXKMParameters* x = d->XKMParams;
  int32_t n = x->TMC;
  if (n > static_cast<int32_t>(x->MC.size())) n = static_cast<int32_t>(x->MC.size());
  TFilter::SetLength(n);
  for (int32_t i = 0; i < length; ++i) weights[i] = x->GetMC(i);
}

void TSorFilter::Apply(int mode) {
  if (!trace) return;
  if (mode == -1) mode = trace->XKMParams->IsFiltered() ? 1 : 0;
  if (mode != 0) {
    // Smoothing always starts from the unsmoothed points.
    if (trace->UnsmoothedPts) trace->DataPts->Assign(*trace->UnsmoothedPts);
    else trace->UnsmoothedPts = new TSorBlockDataPoints();
    trace->UnsmoothedPts->Assign(*trace->DataPts);
    if (mode == 5) SmoothAdaptive(nullptr);
    else SmoothFir(nullptr);
  } else if (trace->UnsmoothedPts) {
    trace->DataPts->Assign(*trace->UnsmoothedPts);
    delete trace->UnsmoothedPts;
    trace->UnsmoothedPts = nullptr;
  }
  trace->XKMParams->SetFiltered(mode != 0);
}

int TSorFilter::NextStrength(int advance) {
  double s = GetStrength();
  int index = 0;
  while (index < 2 && (kStrengths[index] + kStrengths[index + 1]) / 2 <= s) ++index;
  if (!advance || !trace) return index;
  index = (index + 1) % 3;
  double x = kStrengths[index];
  trace->XKMParams->SetFilterLevel(1.0, 0);
  SetStrength(x);
  StoreKernel(trace);
  Apply(x > 0 ? 1 : 0);
  return index;
}

int TSorFilter::ReapplyStored() {
  if (!trace || !trace->XKMParams->IsFiltered()) return 0;
  Apply(5);
  return 1;
}

void TSorFilter::SmoothFir(TSorData* data) {
  TSorData* d = data ? data : trace;
  if (!d) return;
  const TSorBlockXKMParameters* x = d->XKMParams;
  if (x->TMC != 0) LoadKernel(d);
  if (length == 0) return;
  int32_t n = PointCount(d);
  double passes = x->GetFilterLevel();
  std::vector<double> ring(static_cast<size_t>(length));
  for (int pass = 0; pass < passes; ++pass) {
    // A causal FIR on the linear scale; before point 0 the trace continues at point 0.
    ring.assign(static_cast<size_t>(length), d->GetLinearLevel(0));
    for (int32_t j = 1; j < n; ++j) {
      ring[j % length] = d->GetLinearLevel(j);
      double sum = 0;
      for (int32_t k = 0; k < length; ++k) {
        int32_t slot = (j - k) % length;
        if (slot < 0) slot += length;
        sum += weights[k] * ring[slot];
      }
      StoreLevel(d, j, x->LinearToLevel(sum));
    }
  }
  StoreKernel(d);
}

void TSorFilter::SmoothAdaptive(TSorData* data) {
  TSorData* d = data ? data : trace;
  if (!d) return;
  const TSorBlockXKMParameters* x = d->XKMParams;
  int32_t n = PointCount(d);
  double dx = d->FxdParams->GetPointSpacingKm();
  double L = x->GetFilterLevel();
  double w = d->GetPulseWidthAt(0);
  double f = std::sqrt((w + 0.1) * 0.00005);
  double span1 = 0.067 * f * L;
  double span2 = 0.18 * f * L * L;
  // No spacing, no pulse or no level: there is no smoothing length, and the points stay.
  if (!(dx > 0) || !(span1 > 0) || !(span2 > 0) || !std::isfinite(dx / span1) || !std::isfinite(dx / span2)) return;
  double h = std::exp(-dx / span1);
  if (!(h < 1)) return;  // a length too long to tell from no smoothing at all

  if (h > 0.05) {
    double m = 1 - h;
    double out = 0, lin = 0;
    bool stepping = false;
    for (int32_t i = 1; i < n; ++i) {
      double r = d->GetLevel(i);
      if (std::fabs(out - r) * m >= 0.1) {
        // A step: follow it on the linear scale, from the point before as already smoothed.
        if (!stepping) {
          lin = d->GetLinearLevel(i - 1);
          stepping = true;
        }
        lin = m * d->GetLinearLevel(i) + h * lin;
        out = x->LinearToLevel(lin);
      } else {
        stepping = false;
        out = m * r + h * out;
      }
      StoreLevel(d, i, out);
    }
  }

  // Below the noise: a stronger smoothing on the linear scale, eased in near the threshold.
  double T = NoiseFloor(d) + 2.5;
  double q = 2 * h - 1;
  double u = 4 / (1 - q);
  double r = q > 0 ? q : 0;
  double g = std::exp(-dx / span2);
  double previous = 0, lin = 0;
  bool inside = false;
  for (int32_t i = 10; i < n; ++i) {
    double D = d->GetLevel(i);
    if (D >= T) {
      inside = false;
    } else if (!inside) {
      previous = D;
      lin = d->GetLinearLevel(i);
      inside = true;
    } else {
      double F = g;
      if (previous > T - 4) {
        double eased = g * (T - previous) / u + r;
        if (eased < F) F = eased;
      }
      lin = (1 - F) * d->GetLinearLevel(i) + F * lin;
      double level = x->LinearToLevel(lin);
      StoreLevel(d, i, level);
      previous = level;
    }
  }
}

bool TSorFilter::ZeroOffset(double nearer, double farther, double& offset) {
  offset = 0;
  if (!(2.5 * nearer < farther)) return std::isfinite(nearer) && std::isfinite(farther);
  // Two samples in the ratio 2 leave nothing to divide by, and an overflowing square is no
  // offset either: an infinite one would turn the whole tail into non-numbers.
  const double c = -nearer * nearer / (farther - 2 * nearer);
  if (!std::isfinite(c)) return false;
  offset = c;
  return true;
}

void TSorFilter::CorrectZero() {
  if (!trace) return;
  TSorData* d = trace;
  const TSorBlockFixedParameters* f = d->FxdParams;
  const TSorBlockXKMParameters* x = d->XKMParams;
  const double AR = f->AR;
  if (!(AR > 0)) return;  // no acquisition range: nothing to sample
  const double s = 0.05 * AR;
  const double M = x->GetMaxLevel();
  auto lin = [x](double level) { return x->DbToLinear(level, 1); };
  if (f->DistanceToTime(70) > AR || M > -1.0 || f->GetFirstTime() > 0.4 * AR || f->GetLastTime() < 0.4 * AR + s)
    return;

  // 1. Samples over the far part of the range, the latest first. The range is the instrument's:
  // times here are on its own axis, turned to the trace's (less the user offset) to read levels.
  const double q = 0.25 * s;
  std::vector<double> v, centre;
  for (int k = 0; k < 0.6 * AR / q; ++k) {
    double t = AR - q - k * q;
    centre.push_back(t);
    v.push_back(MeanLevelOverTime(d, d->FixedToTraceTime(t - q), 0.5 * s, 1));
  }
  const int ns = static_cast<int>(v.size());

  // 2. The lowest sample below the bottom, and the highest above it later in time.
  int iMin = -1;
  for (int k = 0; k < ns; ++k)
    if (v[k] < M && (iMin < 0 || v[k] < v[iMin])) iMin = k;
  if (iMin < 0) return;
  const double tMin = centre[iMin];
  int iMax = -1;
  for (int k = 0; k < iMin; ++k)
    if (v[k] > M && (iMax < 0 || v[k] > v[iMax])) iMax = k;
  if (iMax < 0) return;
  const double vmax = v[iMax];
  if (iMin - iMax < 2) return;
  // The slopes below start from the sample after the high one; the latest sample has none.
  if (iMax < 1) return;

  // 3. Low point: the steepest line from the sample after the high one.
  double best = (v[iMax - 1] - v[iMin]) / (iMax - 1 - iMin);
  int jB = iMin;
  for (int k = iMin; k > iMin / 2 && k > 2; --k) {
    if (k == iMax - 1) continue;
    double slope = (v[iMax - 1] - v[k]) / (iMax - 1 - k);
    if (slope > best && v[k] < M) {
      best = slope;
      jB = k;
    }
  }
  // 4. High point: the steepest line to the low point.
  for (int k = iMax; k < jB / 2; ++k) {
    double slope = (v[k] - v[jB]) / (k - jB);
    if (slope > best && v[k] > v[jB]) {
      best = slope;
      iMax = k;
    }
  }
  // 5. Where the samples cross the bottom level going down.
  auto crossing = [&](int k) { return v[k + 1] <= M && v[k + 1] <= v[k] && v[k] >= M; };
  int a = 0;
  for (int k = 0; k < iMax; ++k)
    if (crossing(k)) a = k;
  int a2 = a;
  for (int k = a + 1; k < jB; ++k)
    if (crossing(k)) a2 = k;
  if (a2 > iMax) {
    iMax = a2;
    a = a2;
    jB = iMin;
  }
  if (jB - a < 2 || jB - iMax < 2) return;

  // 6. The offset of the zero level.
  int half = (jB - a) / 2;
  double c = 0;
  if (!ZeroOffset(-lin(v[a + half]), -lin(v[a + 2 * half]), c)) return;
  c -= lin(v[a]);
  for (double& sample : v) sample = x->ScaleBelowMax(x->LinearToLevel(lin(sample) + c));

  // 7. The rise as a parabola in the sample index through v[a].
  double B = (v[a] - v[jB]) / (a - jB);
  double A = 0;
  if (jB > 5) {
    best = -100;
    for (int k = static_cast<int>(0.15 * jB); k < 0.8 * jB; ++k) {
      if (k <= a) continue;  // no slope from v[a] to itself
      double slope = (v[a] - v[k]) / (a - k);
      if (slope > best) {
        best = slope;
        iMax = k;
      }
    }
    double d1 = jB - a, d2 = iMax - a;
    // Three distinct samples make a parabola; otherwise the straight line stays.
    if (d2 != 0 && d2 != d1) {
      B = ((v[jB] - v[a]) * d2 * d2 - (v[iMax] - v[a]) * d1 * d1) / (d2 * d1 * (d2 - d1));
      A = ((v[iMax] - v[a]) - d2 * B) / (d2 * d2);
    }
  }

  // 8. The model must stay near the samples.
  const int halfMin = iMin / 2;
  for (int k = 0; k <= iMin; ++k) {
    double model = v[a] + B * (k - a) + A * (k - a) * (k - a);
    if (!std::isfinite(model) || model > vmax + 2) return;
    double tol = k <= halfMin ? 0 : 20 * std::pow(static_cast<double>(k - halfMin) / iMin, 2);
    if (x->LinearToLevel(lin(v[k]) - lin(model)) > vmax + tol) return;
  }
  if (v[jB] >= M - 1) return;

  // 9. The correction: a constant before the low sample, the model from there on until the
  // model no longer lifts the trace.
  const double tA = AR - a * q;
  const double Bt = B / q, At = A / (q * q);
  const int32_t n = PointCount(d);
  // Points and times on the instrument's axis, as the samples.
  const int32_t pMin = SorTrunc(f->TimeToPoint(tMin));
  int32_t p = SorTrunc(f->TimeToPoint(0));
  if (p < 0) p = 0;
  const double before = lin(v[jB]) - c;
  for (; p < pMin && p < n; ++p) StoreLevel(d, p, x->LinearToLevel(d->GetLinearLevel(p) - before));
  for (p = pMin > 0 ? pMin : 0; p < n; ++p) {
    double t = f->PointToTime(p);
    double dt = tA - t;
    double off = lin(v[a] + Bt * dt + At * dt * dt) - c;
    if (!(t < tA + 0.5 * s || off >= 0)) break;
    StoreLevel(d, p, x->LinearToLevel(d->GetLinearLevel(p) - off));
  }
}
