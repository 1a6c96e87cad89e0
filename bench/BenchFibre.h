#pragma once
// What several benchmarks share: their synthetic fibre and the analysis module's entry.
#include <clocale>
#include <cstdint>
#include <string>

#include "platform/DynamicLibrary.h"
#include "plugin/TAutoData.h"
#include "sim/FibreModel.h"

// A fibre whose trace holds `points` points: 2 m points, 100 ns pulses, 8 events spread along
// it and 10 dB of fibre loss in all; the trace is 1.25 fibre lengths and two pulses long. With
// `launch`, a launch connector at its start too.
inline TFibreDescription BenchFibre(int64_t points, bool launch) {
  TFibreDescription d;
  d.spacingKm = 0.002;
  d.pulseWidth = 100;
  d.launchLevel = -15;
  d.noiseFloor = -35;
  d.seed = 1;
  d.length = points * d.spacingKm / 1.25 - 0.03;
  d.attenuation = 10 / d.length;
  if (launch) d.events.push_back({0.0, 0.0, -40});
  for (int k = 1; k <= 8; ++k) d.events.push_back({d.length * k / 9.0, 0.3, k % 2 ? -45.0 : 0.0});
  return d;
}

using ServiceFunctionFn = int (*)(unsigned char, short*, TAutoData*);

// The analysis module's _ServiceFunction, loaded once from the program folder; null when it
// does not load.
inline ServiceFunctionFn AnalysisService(const std::string& programFolder) {
  static DynamicLibrary library;
  static ServiceFunctionFn service = nullptr;
  if (!service && library.Open(programFolder + "/automat.so")) {
    service = reinterpret_cast<ServiceFunctionFn>(library.Symbol("_ServiceFunction"));
    std::setlocale(LC_NUMERIC, "C");
  }
  return service;
}
