#include "view/events/AvrMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/sor/TSorData.h"
#include "trace/TrcCalc.h"

namespace {

// The ideal gain of averaging: 10 log10(2) / 4 dB, i.e. 0.75 dB per doubling, in 0.001 dB.
const double kIdealGain = 2500 * std::log10(2.0);

std::string Printed(const char* format, auto... values) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// log2 of a count of averages counted from the first step (1 at the first step). A table whose
// counts fall below the first step's would give the log of 0 or less: such a point sits at 0.
double Log2Of(int64_t count) { return count >= 1 ? std::log2(static_cast<double>(count)) : 0.0; }

int Trunc(double x) {
  if (!(x == x)) return 0;
  if (x > 2e9) return 2000000000;
  if (x < -2e9) return -2000000000;
  return static_cast<int>(x);
}

}  // namespace

// ---- noise table -----------------------------------------------------------------------

TNoiseSums::TNoiseSums(const TSorBlockXKMParameters& x) : nasf(x.NASF), count(x.TNL) {
  const size_t held = std::min<size_t>(x.TNL, x.noiseSteps.size());
  levels.resize(held + 1);
  averages.resize(held + 1);
  int16_t snrSum = 0;  // a 16-bit sum, as the block's own GetNoiseSum keeps it
  int32_t navrSum = 0;
  for (size_t n = 0; n <= held; ++n) {
    if (n > 0) {
      snrSum = static_cast<int16_t>(snrSum + x.noiseSteps[n - 1].SNR);
      navrSum += x.noiseSteps[n - 1].NAVR;
    }
    levels[n] = static_cast<uint16_t>(static_cast<int64_t>(snrSum) * x.NLSF + x.SNL);
    averages[n] = static_cast<int32_t>(static_cast<int64_t>(x.NASF) * navrSum);
  }
}

uint16_t TNoiseSums::Level(uint32_t n) const { return levels[std::min<size_t>(n, levels.size() - 1)]; }

int32_t TNoiseSums::Averages(uint32_t n) const { return averages[std::min<size_t>(n, averages.size() - 1)]; }

int32_t TNoiseSums::Steps(uint32_t n) const {
  // NASF comes from the file: a scale of 0 leaves no count of averages to show.
  return nasf ? Averages(n) / nasf : 0;
}

// ---- the quantile of the last third ------------------------------------------------------

void MergeDescending(std::vector<double>& list, double v) {
  // The first entry not above v (the list is in descending order).
  size_t i = std::lower_bound(list.begin(), list.end(), v, [](double entry, double x) { return entry > x; }) -
             list.begin();
  for (; i < list.size() && list[i] < v; ++i) std::swap(list[i], v);
}

std::string Dr98Text(const TSorData& d, double marker1Km, double marker3Km) {
  const int32_t points = PointsHeld(&d);
  const int32_t third = points / 3;
  const int32_t k = static_cast<int32_t>(third * 0.02);
  // Below 150 points there is no 2 % of the last third to take a level from.
  if (k <= 0) return "DR98 = ?, DR98(+1.5) = ?";
  std::vector<double> highest(static_cast<size_t>(k), d.DataPts->GetMinLevel());
  for (int32_t i = 2 * third; i < points; ++i) MergeDescending(highest, d.GetLevel(i));
  const double n98 = highest.back();
  double slope = 0, intercept = 0;
  LeastSquaresLineAt(&d, d.DistanceToTime(marker1Km), d.DistanceToTime(marker3Km), slope, intercept);
  const double p = slope * d.GetStartTime() + intercept;
  return Printed("DR98(%.2lf dB) = %.2lf dB, DR98(+1.5) = %.2lf dB", n98, p - n98, p - n98 + 1.5);
}

// ---- labels and plot -----------------------------------------------------------------------

TAvrFigures AvrFigures(const TSorData& d, double marker1Km, double marker3Km, int width, int height) {
  TAvrFigures f;
  if (PointsHeld(&d) < 10) return f;
  f.Done = true;
  const TSorBlockXKMParameters& x = *d.XKMParams;
  const TNoiseSums sums(x);
  const uint32_t tnl = sums.Count();

  // 1-2. The first and last steps, and a level range of whole dB, a multiple of 5 dB high,
  // centred on the measured levels.
  const int32_t y1 = sums.Level(1);
  const int32_t x1 = sums.Steps(1);
  const int32_t xn = sums.Steps(tnl);
  const int32_t yLast = sums.Level(tnl);
  int32_t ymin = y1, ymax = y1;
  for (uint32_t n = 2; n <= tnl; ++n) {
    const int32_t level = sums.Level(n);
    if (level < ymin)
      ymin = level;
    else if (level > ymax)
      ymax = level;
  }
  const int32_t span = 5 * static_cast<int32_t>((ymax - ymin) * 0.0002 + 1);
  ymax += (span * 1000 - (ymax - ymin)) / 2;
  ymax = (ymax / 1000) * 1000;
  ymin = ymax - span * 1000;

  // 3-4.
  f.LabelX = Printed("X1 = %d, X2 = %d rep,   Y1 = %.2lf, Y2 = %.2lf", x1, xn, ymin * 0.001, ymax * 0.001);
  const std::string y0 = x.LFPO != 0 ? Printed("Y0 = %.2lf dB / %.2lf dB", (y1 - x.LFPO) * 0.001, y1 * 0.001)
                                     : Printed("Y0 = %.2lf dB", y1 * 0.001);
  f.LabelY = Printed("%s  ENOB = %.2lf", y0.c_str(), d.GetENOB());

  // 5. The plot, on a log2 axis of the averages counted from the first step.
  const double w = Log2Of(static_cast<int64_t>(xn) - x1 + 1);
  if (x1 != xn && w > 0 && width > 0 && height > 0) {
    TAvrPlot& p = f.Plot;
    p.Drawn = true;
    const double sx = width / w;
    const double sy = height / static_cast<double>(ymax - ymin);
    auto px = [&](int32_t a) { return Trunc(Log2Of(static_cast<int64_t>(a) - x1 + 1) * sx); };
    auto py = [&](double level) { return Trunc((ymax - level) * sy); };
    for (int c = 0; c <= 5; ++c) {
      const int y = Trunc((ymax - ymin - c * span * 200.0) * sy);
      p.Grid.push_back({0, y, width, y});
    }
    for (int c = 0; c <= 5; ++c) {
      const int gx = Trunc(0.2 * c * w * sx);
      p.Grid.push_back({gx, 0, gx, height});
    }
    p.Curve.emplace_back(0, py(y1));
    for (uint32_t n = 2; n <= tnl; ++n) p.Curve.emplace_back(px(sums.Steps(n)), py(sums.Level(n)));
    const auto [lastX, lastY] = p.Curve.back();
    p.IdealFromLast = {lastX, lastY, 0, py(yLast - kIdealGain * w)};
    p.IdealFromFirst = {0, py(y1), Trunc(w * sx), py(y1 + kIdealGain * w)};
    f.LabelY += Printed(" dQ = %.2lf dB", (kIdealGain * w + y1 - yLast) * 0.001);
  }

  // 6. Dynamic ranges: the strongest level of the second half against the level at marker 1.
  const double end = std::trunc(d.GetEndTime());
  double atTime = 0;
  const double m = d.FindMaxLevel(std::trunc(0.5 * end), end, atTime);
  const double dM = d.TimeToDistance(atTime);
  const double p0 = d.GetLevelAtDistance(marker1Km, 1);
  f.LabelDB = Printed("P0 = %.2lf dB, DRs = %.2lf dB, DRp(%.3f) = %.2lf dB", p0, p0 + 0.001 * yLast, dM, p0 - m);

  // 7.
  f.LabelDR98 = Dr98Text(d, marker1Km, marker3Km);
  return f;
}
