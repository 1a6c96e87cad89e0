#pragma once
// A synthetic fibre seen by an OTDR: the trace a described link gives, with its events at
// known points. Tests of the analysis and the simulated instruments use it as their fibre.
//
// The model, in trace distance z (km) and levels in the trace's dB (5 log10 of the power):
// - Backscatter falls linearly in dB from the launch level: launch - attenuation * z, less
//   the loss of every event passed. An event's loss is spread over one pulse length after its
//   position, in linear power, as a rectangular pulse straddling the event would see it; a
//   negative loss is a gainer.
// - A reflective event adds, in linear power, a rectangular peak over one pulse length (at
//   least one point spacing, so that a point always sees it) starting at its position. Its
//   height h above the backscatter just before the event comes from the reflectance R the
//   way the analysis reads it back: R = 10 log10((10^(0.2 h) - 1) * w) + BC, with w the pulse
//   width in ns and BC the backscatter coefficient.
// - The fibre end removes the backscatter over one pulse length; into a reflection it also
//   adds a peak. Past the end there is only noise; events past the end are ignored.
// - Noise is Gaussian and additive in linear power with RMS 10^(noiseFloor / 5), so it is
//   small next to strong backscatter and dominates below the noise floor. The level shown is
//   5 log10 of the magnitude of signal plus noise (a receiver shows noise as a band around
//   the floor, not as missing points).
// - Saturation, when on, clips every level above the saturation level to it. Every level
//   is then held in the 16-bit range of the data points (0 down to -65.535 dB, steps of
//   0.001 dB), exactly as the trace stores it.
#include <cstdint>
#include <random>
#include <vector>

class TSorData;

// One event of the link. A reflectance of 0 means a non-reflective event.
struct TFibreEvent {
  double position = 0;     // km from the launch point
  double loss = 0;         // dB; negative for a gainer
  double reflectance = 0;  // dB (negative, e.g. -45); 0: no reflection
};

struct TFibreDescription {
  double length = 10;        // km; the fibre end
  double attenuation = 0.2;  // dB/km
  double groupIndex = 1.4682;
  double wavelength = 1550;  // nm
  double pulseWidth = 100;   // ns; rounded to whole ns as FxdParams PWU holds it
  // Point spacing: spacingTime (100 ps units of one-way time) when above 0, else spacingKm.
  // Either is rounded to the data-spacing field's resolution (1e-4 time units).
  double spacingKm = 0.002;
  double spacingTime = 0;
  // Trace length in km; 0 chooses 1.25 x length plus two pulse lengths.
  double rangeKm = 0;
  double launchLevel = -5;           // dB at 0 km
  double backscatterCoefficient = -80;  // dB for a 1 ns pulse; also written to FxdParams BC

  std::vector<TFibreEvent> events;
  bool endReflective = false;     // false: the fibre ends into noise
  double endReflectance = -14;    // dB, when endReflective

  // Noise: off, or a noise floor in dB (the level of the noise RMS), or, when farEndRms is
  // above 0, the floor at which the noise RMS in dB just before the fibre end is farEndRms.
  bool noise = true;
  double noiseFloor = -35;
  double farEndRms = 0;
  uint32_t seed = 1;

  bool saturate = false;
  double saturationLevel = -1;  // dB

  uint32_t timeStamp = 0;  // FxdParams DTS: fixed, so that equal descriptions give equal files
};

// The trace of a description, as levels, and where its events landed.
struct TFibreLevels {
  std::vector<double> levels;     // dB, one per point, on the 0.001 dB grid of the data points
  std::vector<int32_t> eventPoints;  // per described event: its first point, -1 when not in the trace
  int32_t endPoint = -1;          // first point of the fibre end, -1 when past the trace
  double spacingTime = 0;         // time between points, 100 ps units
  double pulsePoints = 0;         // one pulse length in points
  double noiseFloor = 0;          // dB, as applied (the far-end form resolved)
};

// Gaussian numbers from a seeded Mersenne twister through Box-Muller, so that a seed gives
// the same sequence with every standard library (std::normal_distribution does not).
class TFibreNoise {
public:
  explicit TFibreNoise(uint32_t seed) : engine(seed) {}
  double Normal();

private:
  std::mt19937 engine;
  double spare = 0;
  bool hasSpare = false;
};

// The noise floor at which a trace at levelDb shows a noise RMS of rmsDb dB.
double FibreNoiseFloorForRms(double levelDb, double rmsDb);

// The 16-bit data-point value of a level: -level x 1000 rounded, held in 0..65535.
uint16_t FibreLevelToValue(double levelDb);

// The levels alone (what a simulated instrument sends point by point).
// Throws std::invalid_argument for a description that cannot make a trace.
TFibreLevels SimulateFibreLevels(const TFibreDescription& d);

// Replaces the trace's contents by a fresh trace of the description: FxdParams with one pulse
// segment (PWU, DS, NPPW, GI, AW, BC, NF; AO 0) and DataPts with one group of scale 1000.
// Returns the levels written. Throws std::invalid_argument as SimulateFibreLevels does.
TFibreLevels BuildFibreTrace(const TFibreDescription& d, TSorData& trace);
