#pragma once
// Traces for the analysis tests: hand-made ones from a list of levels, and the synthetic fibre
// model; and a TAuto prepared on a trace the way the event search prepares its run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/sor/TSorData.h"
#include "modules/analysis/TAuto.h"
#include "sim/FibreModel.h"
#include "trace/TrcCalc.h"

namespace analysis_test {

struct Layout {
  int32_t spacing = 1000000;  // DS: 100 time units between points
  int16_t pulseNs = 100;      // 500 time units: 5 points
  double groupIndex = 1.5;
  int32_t offset = 0;         // AO
  int32_t userOffset = 0;     // GenParams UO
  int16_t bandwidth = 0;      // XKMParams BWU1 of the first mode; 0 leaves it unset
};

// A trace whose point i holds levels[i] dB, on the 0.001 dB grid of the data points.
inline std::unique_ptr<TSorData> MakeTrace(const std::vector<double>& levels, const Layout& l = Layout()) {
  auto t = std::make_unique<TSorData>();
  const int32_t n = static_cast<int32_t>(levels.size());
  TSorBlockFixedParameters* f = t->FxdParams;
  f->SetPulseCount(1);
  f->PWU[0] = l.pulseNs;
  f->DS[0] = l.spacing;
  f->NPPW[0] = n;
  f->AO = l.offset;
  f->SetGroupIndex(l.groupIndex);
  t->GenParams->UO = l.userOffset;
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = n;
  g->SF = 1000;
  g->values.resize(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) g->values[i] = FibreLevelToValue(levels[i]);
  t->DataPts->AddGroup(std::move(g));
  t->DataPts->TSF = 1;
  t->DataPts->TNDP = n;
  if (l.bandwidth != 0 && !t->XKMParams->modes.empty()) t->XKMParams->modes[0].BWU1 = l.bandwidth;
  t->AfterLoad();
  return t;
}

inline std::vector<double> Levels(int32_t n, const std::function<double(int32_t)>& level) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = level(i);
  return v;
}

// The link most tests use: 10 km at 0.2 dB/km, 100 ns pulses, 2 m points, receiver recovery
// given by a bandwidth figure so that it does not depend on the launch edge.
inline TFibreDescription Link() {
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

inline std::unique_ptr<TSorData> MakeFibre(const TFibreDescription& d, TFibreLevels* out = nullptr) {
  auto t = std::make_unique<TSorData>();
  TFibreLevels levels = BuildFibreTrace(d, *t);
  t->XKMParams->modes[0].BWU1 = 2000;  // dB/km of receiver recovery
  if (out) *out = levels;
  return t;
}

// What the event search sets before it walks a trace: point count, bottom of the linear
// scale, noise floor, recovery slope and span, and the three windows.
inline void Prepare(TAuto& a, TSorData* t) {
  a.trace = t;
  const TSorBlockFixedParameters* f = t->FxdParams;
  a.pointCount = f->GetPointCount();
  const double nw = t->GenParams->NW;
  a.expectedAttenuation = nw == 1550 ? 0.2 : nw == 1310 ? 0.33 : 0.2 * std::pow(1550 / nw, 3);
  a.th.Event = a.th.THLoss;
  a.noiseFloor = NoiseFloor(t);
  TSorBlockXKMParameters* x = t->XKMParams;
  if (x->MAX == 0) x->MAX = static_cast<uint16_t>(SorTrunc(t->DataPts->GetMinLevel() * -1000));
  a.noiseFloor = std::max(a.noiseFloor, x->MAX * -0.001);
  const double spacing = f->GetPointSpacing(0);
  const double pulse = NsToTime(f->GetPulseWidthAtTime(0));
  a.recoverySlope = RecoverySlope(t);
  a.recoverySpan = a.recoverySlope > 0 ? 1.5 / a.recoverySlope : 0;
  a.win1 = static_cast<int32_t>(std::ceil(pulse / spacing + 1));
  a.win2 = static_cast<int32_t>(std::ceil((a.recoverySpan + pulse) / spacing + 1));
  a.win3 = static_cast<int32_t>(std::ceil((3 * a.recoverySpan + pulse) / spacing + 1));
  if (a.win1 > a.th.MaxWindow) a.th.MaxWindow = a.win1;
}

// A sound index answer of a scan over n points: inside the trace or one of its two ends.
inline bool IndexInTrace(int64_t i, int64_t n) { return i >= -1 && i <= n; }

}  // namespace analysis_test
