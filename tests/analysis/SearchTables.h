#pragma once
// The tables the event-search tests share: the synthetic fibres with the events each must
// show, and the degenerate traces the search must survive.
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/analysis/AnalysisTestSupport.h"

namespace search_tables {

using analysis_test::Layout;
using analysis_test::Levels;
using analysis_test::Link;
using analysis_test::MakeTrace;

// A fibre of the table: the link of the analysis tests (10 km at 0.2 dB/km, 100 ns pulses,
// 2 m points) seen from -15 dB through a launch connector of -40 dB, with noise.
struct FibreCase {
  std::string name;
  std::vector<TFibreEvent> events;  // besides the launch connector
  std::vector<size_t> reported;     // the events that must be reported (indexes into events)
  double thLoss = 0.2;
  bool endReflective = false;
  bool saturate = false;
  bool checkLoss = true;  // each reported event's loss is checked too
  // A fibre other than the link: its length, point spacing and trace length in km (0 keeps
  // the link's), launch level and noise floors; and whether the receiver's recovery is left
  // for the search to measure on the trace (no bandwidth figure).
  double length = 0;
  double spacingKm = 0;
  double rangeKm = 0;
  double launchLevel = -15;
  std::vector<double> floors = {-40, -30};
  bool measuredRecovery = false;
};

inline void PrintTo(const FibreCase& c, std::ostream* os) { *os << c.name; }

inline const double kEventKm = 4.0;  // far enough from both ends for a strong reflection to be mid-fibre

// One pulse length of the link in km (the one-way distance of half the pulse's time).
inline double PulseKm() { return TimeToDistance(NsToTime(Link().pulseWidth), Link().groupIndex); }

// The reflectance whose reflection stands height dB above the link's backscatter.
inline double ReflectanceOfHeight(double height) {
  const TFibreDescription d = Link();
  return 10 * std::log10((std::pow(10.0, 0.2 * height) - 1) * d.pulseWidth) + d.backscatterCoefficient;
}

inline FibreCase LongFibre(const std::string& name, double km, double spacingKm, double spliceKm,
                           double connectorKm, double rangeKm) {
  FibreCase c{name, {{spliceKm, 0.35, 0}, {connectorKm, 0.5, ReflectanceOfHeight(7)}}, {0, 1}};
  c.length = km;
  c.spacingKm = spacingKm;
  c.rangeKm = rangeKm;
  c.launchLevel = -5;
  c.floors = {-20};
  c.measuredRecovery = true;
  return c;
}

inline std::vector<FibreCase> FibreCases() {
  const double pulse = PulseKm();
  return {
      {"LaunchOnly", {}, {}},
      {"Splice02", {{kEventKm, 0.2, 0}}, {0}, 0.1},
      {"Splice025AtDefaultThresholds", {{kEventKm, 0.25, 0}}, {0}},
      {"Splice015BelowThresholdMerged", {{kEventKm, 0.15, 0}}, {}},
      {"Splice005BelowThreshold", {{kEventKm, 0.05, 0}}, {}, 0.1},
      {"Connector45", {{kEventKm, 0.5, -45}}, {0}},
      {"Connector45WithoutLoss", {{kEventKm, 0.0, -45}}, {0}},
      {"Gainer", {{kEventKm, -0.3, 0}}, {0}},
      {"SaturatedReflection", {{kEventKm, 0.5, -20}}, {0}, 0.2, false, true},
      // 1.5 pulse lengths apart: reported as one event or as two, each within reach of both.
      {"TwoEventsCloserThanTwoPulses", {{kEventKm, 0.5, -45}, {kEventKm + 1.5 * pulse, 0.5, -45}}, {0, 1}, 0.2,
       false, false, false},
      {"SpliceAndConnector", {{3.0, 0.3, 0}, {6.0, 0.5, -45}}, {0, 1}},
      {"EndIntoReflection", {}, {}, 0.2, true},
      {"ConnectorAndEndIntoReflection", {{kEventKm, 0.5, -45}}, {0}, 0.2, true},
      // Longer fibres launched at -5 dB over a floor 15 dB lower, with the receiver's recovery
      // measured on the trace: a 0.35 dB splice and a 0.5 dB connector whose reflection stands
      // 7 dB above the fibre. The trace passes -8.5 dB (where a recovery measurement ends) on
      // the fibre, long after the launch pulse.
      LongFibre("Long38kmAt2m", 38, 0.002, 12, 25, 48),
      LongFibre("Long38kmAt1m", 38, 0.001, 12, 25, 48),
      LongFibre("Long38kmAt05m", 38, 0.0005, 12, 25, 48),
      LongFibre("Long28kmAt2m", 28, 0.002, 12, 20, 0),
  };
}

inline TFibreDescription Describe(const FibreCase& c, uint32_t seed, double noiseFloor) {
  TFibreDescription d = Link();
  if (c.length > 0) d.length = c.length;
  if (c.spacingKm > 0) d.spacingKm = c.spacingKm;
  d.rangeKm = c.rangeKm;
  d.launchLevel = c.launchLevel;
  d.noise = true;
  d.noiseFloor = noiseFloor;
  d.seed = seed;
  d.events.push_back({0.0, 0.0, -40});  // the launch connector
  for (const TFibreEvent& e : c.events) d.events.push_back(e);
  d.endReflective = c.endReflective;
  d.endReflectance = -20;
  d.saturate = c.saturate;
  d.saturationLevel = -6;
  return d;
}

// The trace of a row of the table.
inline std::unique_ptr<TSorData> MakeCase(const FibreCase& c, uint32_t seed, double noiseFloor,
                                          TFibreLevels* out = nullptr) {
  auto t = analysis_test::MakeFibre(Describe(c, seed, noiseFloor), out);
  if (c.measuredRecovery) t->XKMParams->modes[0].BWU1 = 0;
  return t;
}

struct Degenerate {
  std::string name;
  std::unique_ptr<TSorData> trace;
};

// Pure noise around a level, as the fibre model's noise would show it.
inline std::vector<double> Noise(int32_t n, double floor, uint32_t seed) {
  TFibreNoise noise(seed);
  const double sigma = std::pow(10.0, floor / 5);
  return Levels(n, [&](int32_t) {
    const double p = std::fabs(sigma * noise.Normal());
    return p > 0 ? std::max(5 * std::log10(p), -65.535) : -65.535;
  });
}

inline std::vector<Degenerate> DegenerateTraces() {
  std::vector<Degenerate> v;
  Layout plain;
  plain.bandwidth = 2000;
  Layout measured;  // no bandwidth figure: the recovery is measured on the trace, or 1000 dB/km
  v.push_back({"all equal", MakeTrace(Levels(4000, [](int32_t) { return -20.0; }), plain)});
  v.push_back({"all equal, recovery measured", MakeTrace(Levels(4000, [](int32_t) { return -20.0; }), measured)});
  v.push_back({"pure noise", MakeTrace(Noise(6000, -30, 1), plain)});
  v.push_back({"pure noise, recovery measured", MakeTrace(Noise(6000, -30, 2), measured)});
  v.push_back({"two points", MakeTrace({-10.0, -10.5}, plain)});
  v.push_back({"one point", MakeTrace({-10.0}, plain)});
  v.push_back({"no points", MakeTrace({}, plain)});
  v.push_back({"shorter than the windows", MakeTrace(Levels(6, [](int32_t i) { return -10.0 - i; }), plain)});
  v.push_back({"a few windows long", MakeTrace(Levels(30, [](int32_t i) { return i < 5 ? -3.0 : -15.0 - 0.01 * i; }), plain)});
  v.push_back({"all at 0 dB", MakeTrace(Levels(3000, [](int32_t) { return 0.0; }), plain)});
  v.push_back({"all at the bottom", MakeTrace(Levels(3000, [](int32_t) { return -65.535; }), plain)});
  v.push_back({"top and bottom", MakeTrace(Levels(3000, [](int32_t i) { return i % 2 ? 0.0 : -65.535; }), plain)});
  v.push_back({"top then bottom", MakeTrace(Levels(3000, [](int32_t i) { return i < 1500 ? 0.0 : -65.535; }), plain)});
  v.push_back({"a step down every 50 points",
               MakeTrace(Levels(3000, [](int32_t i) { return -5.0 - 1.0 * (i / 50); }), plain)});
  v.push_back({"saw teeth", MakeTrace(Levels(3000, [](int32_t i) { return -10.0 - 0.5 * (i % 40); }), plain)});
  v.push_back({"rising", MakeTrace(Levels(3000, [](int32_t i) { return -60.0 + 0.015 * i; }), plain)});
  Layout noSpacing = plain;
  noSpacing.spacing = 0;
  v.push_back({"no spacing", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), noSpacing)});
  Layout negativeSpacing = plain;
  negativeSpacing.spacing = -1000000;
  v.push_back({"negative spacing", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), negativeSpacing)});
  Layout tinySpacing = plain;
  tinySpacing.spacing = 1;  // 1e-4 time units: a pulse is millions of points
  v.push_back({"tiny spacing", MakeTrace(Levels(2000, [](int32_t i) { return -10.0 - 0.01 * i; }), tinySpacing)});
  Layout hugeSpacing = plain;
  hugeSpacing.spacing = 2000000000;
  v.push_back({"huge spacing", MakeTrace(Levels(2000, [](int32_t i) { return -10.0 - 0.01 * i; }), hugeSpacing)});
  Layout noPulse = plain;
  noPulse.pulseNs = 0;
  v.push_back({"no pulse", MakeTrace(Levels(3000, [](int32_t i) { return -10.0 - 0.001 * i; }), noPulse)});
  Layout longPulse = plain;
  longPulse.pulseNs = 20000;  // 1000 points a pulse, on a trace of 300
  v.push_back({"pulse longer than the trace", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), longPulse)});
  Layout slowReceiver = plain;
  slowReceiver.bandwidth = 1;  // 1 dB/km of recovery: windows of thousands of points
  v.push_back({"slow receiver", MakeTrace(Noise(3000, -25, 3), slowReceiver)});
  Layout offset = plain;
  offset.offset = -5000;
  offset.userOffset = 123456;
  v.push_back({"offsets", MakeTrace(Levels(3000, [](int32_t i) { return -10.0 - 0.002 * i; }), offset)});
  // A file that announces more points than it holds.
  auto shortHeld = MakeTrace(Levels(1000, [](int32_t i) { return -10.0 - 0.002 * i; }), plain);
  shortHeld->FxdParams->NPPW[0] = 100000;
  v.push_back({"more points announced than held", std::move(shortHeld)});
  // A filtered trace (the services clear the flag; Analyse itself still honours it).
  auto filtered = MakeTrace(Noise(3000, -30, 4), plain);
  filtered->XKMParams->SetFiltered(1);
  v.push_back({"filtered", std::move(filtered)});
  return v;
}

}  // namespace search_tables
