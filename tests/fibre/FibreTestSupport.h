#pragma once
// Small measuring tools for the fibre-model tests: a plain least-squares line over a stretch
// of points, and the reflectance a peak height stands for.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/sor/TSorData.h"
#include "sim/FibreModel.h"

struct TFitLine {
  double slope = 0;      // dB per km
  double intercept = 0;  // dB at 0 km
  double rms = 0;        // RMS of the residuals, dB
  double slopeError = 0; // standard error of the slope, dB/km
  double At(double km) const { return intercept + slope * km; }
};

// Least squares of level against distance over the points a to b - 1.
inline TFitLine FitLevels(const TSorData& trace, int32_t a, int32_t b) {
  double n = b - a, sx = 0, sy = 0;
  for (int32_t i = a; i < b; ++i) {
    sx += trace.PointToDistance(i);
    sy += trace.GetLevel(i);
  }
  double mx = sx / n, my = sy / n, sxx = 0, sxy = 0;
  for (int32_t i = a; i < b; ++i) {
    double dx = trace.PointToDistance(i) - mx;
    sxx += dx * dx;
    sxy += dx * (trace.GetLevel(i) - my);
  }
  TFitLine line;
  line.slope = sxy / sxx;
  line.intercept = my - line.slope * mx;
  double sr = 0;
  for (int32_t i = a; i < b; ++i) {
    double r = trace.GetLevel(i) - line.At(trace.PointToDistance(i));
    sr += r * r;
  }
  line.rms = std::sqrt(sr / n);
  line.slopeError = std::sqrt(sr / (n - 2) / sxx);
  return line;
}

// The reflectance that a peak of height h (dB) stands for with a pulse of w ns and a
// backscatter coefficient bc (dB): how the analysis reads a peak.
inline double ReflectanceOfHeight(double h, double w, double bc) {
  return 10 * std::log10((std::pow(10.0, 0.2 * h) - 1) * w) + bc;
}

// A plain link used by several tests: 10 km at 0.2 dB/km, 100 ns pulses, 2 m points.
inline TFibreDescription PlainLink() {
  TFibreDescription d;
  d.length = 10;
  d.attenuation = 0.2;
  d.groupIndex = 1.4682;
  d.pulseWidth = 100;
  d.spacingKm = 0.002;
  d.launchLevel = -5;
  d.noise = false;
  return d;
}
