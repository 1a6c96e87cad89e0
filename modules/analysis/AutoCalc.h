#pragma once
// Trace computations of the event search that the trace windows do not need: the steps of
// windows sliding along a walk, the line fit with its scatter, the levels at the ends of a
// fitted line, the height a reflection of a given reflectance shows, the reflectance of a
// small peak on a splice, two level scans, and where the trace leaves a fitted line and where
// inside a pulse length a step begins.
//
// Units: an index is a data point number; a position is trace time in 100 ps of one-way
// travel as the trace's PointToTime gives it (0 at the launch connector: the user offset UO
// taken off the instrument's time); a level is the dB value of a data point (negative; larger is stronger; -65.5 outside the data). Levels are read
// through the trace, so no index, however far outside the data, reads outside the points.
#include <array>
#include <cstddef>
#include <cstdint>

class TSorData;

// The steps of dB windows of n points sliding along a trace: the step to start at p is
// (scaled level of p + n - 1 - scaled level of p - 1) / n, what the window's mean gains when it
// slides there (levels scaled as the window means take them, stretched below the bottom of
// the linear scale). A walk passes each place more than once (a window ahead passes it before
// the current one does): steps are worked out sixteen places at a time and kept in a small
// table, tagged with their places, until the last window has come by.
class TSlideSteps {
public:
  TSlideSteps(const TSorData* t, int64_t n) : trace(t), length(n) { places.fill(INT64_MIN); }
  [[gnu::always_inline]] double At(int64_t p) {
    const size_t k = static_cast<size_t>(p) & (kSize - 1);
    return places[k] == p ? steps[k] : Fill(p);
  }

private:
  // Works out the steps of p and the places after it; answers the step of p.
  [[gnu::noinline]] double Fill(int64_t p);

  static constexpr size_t kSize = 256;
  static constexpr int64_t kBlock = 16;
  const TSorData* trace;
  int64_t length;
  std::array<int64_t, kSize> places;
  std::array<double, kSize> steps;
};

// Least-squares line over the points a..b and the RMS of the points a..b-1 about the straight
// interpolation between its end levels. 0 (outputs untouched) when b - a < 3, a < 0 or b is
// beyond the point count; else 1. A stretch that ends at the point count is fitted over the
// points it holds.
int LineFitPoints(const TSorData* trace, int32_t a, int32_t b, double& rms, double& levelA, double& levelB);

// Levels at p1 and p2 of the least-squares line over the points between the two positions.
void LineEndLevels(const TSorData* trace, double p1, double p2, double& level1, double& level2);

// The height (dB) of a reflection of reflectance r (dB) seen with a pulse of w ns on fibre of
// backscatter coefficient bc (dB): the inverse of the reflectance formula. 0 without a pulse.
double HeightFromReflectance(double r, double w, double bc);
// The same with the pulse width at a position and the backscatter coefficient of the trace.
double TraceHeightForReflectance(const TSorData* trace, double position, double r);

// Reflectance of a small peak just after a splice between index a (level la) and index c
// (level lc) with the splice's loss; 0 when it cannot be formed.
double SpliceReflectance(TSorData* trace, int32_t a, double la, int32_t c, double lc, double loss);

// First index >= i whose level is above v; the point count when none. Only data points count.
int32_t FirstPointAbove(const TSorData* trace, int32_t i, double v);
// Last index <= i whose level is above v; -1 when none. Only data points count.
int32_t LastPointAbove(const TSorData* trace, int32_t i, double v);

// Walks a c-point window from start and answers where the trace leaves the line through it
// (slope e dB per point): a run of points more than lossLimit below it or gainLimit above it.
// departure gets the departure in dB (positive a drop). Answers end when it never does.
// Windows are taken on the linear scale while they lie at or below the noise threshold.
int32_t FindLineDeparture(TSorData* trace, int32_t start, int32_t end, int32_t c, double gainLimit,
                          double lossLimit, double noiseThreshold, double e, double& departure);

// Places a step found near index i inside one pulse length (v points) by least squares over
// candidate offsets, with windows of c points and a fibre slope of e dB per point. Answers the
// index of the step's first point.
int32_t FitStepPosition(const TSorData* trace, int32_t i, int32_t v, int32_t c, double e);
