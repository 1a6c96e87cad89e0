// The analysis module as the program calls it: automat.so loaded from the program folder,
// services 2 (analyse) and 5 (complete a trace without events) on a synthetic 256k-point trace,
// and service 2 on the fibres of the search benchmark (16k, 256k and 1M points at the same
// resolution, the fibre growing with the trace), whose time per point shows whether the
// cost grows linearly. Goal: at most 50 ns a point at 256k and 1M points, and no more a point
// at 1M than at 16k.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchFibre.h"
#include "core/sor/TSorData.h"
#include "plugin/TAutoData.h"
#include "platform/DynamicLibrary.h"
#include "sim/FibreModel.h"

namespace {

// 65.536 km at 25 cm points: 262144 points; a 50 km fibre with a splice, a connector and the
// end into noise.
TSorData& Fibre() {
  static TSorData trace;
  static bool made = false;
  if (!made) {
    TFibreDescription d;
    d.length = 50;
    d.attenuation = 0.2;
    d.pulseWidth = 100;
    d.spacingKm = 0.00025;
    d.rangeKm = 65.536;
    d.launchLevel = -15;
    d.noiseFloor = -40;
    d.events = {{15.0, 0.3, 0}, {30.0, 0.5, -45}};
    BuildFibreTrace(d, trace);
    trace.XKMParams->modes[0].BWU1 = 2000;
    trace.FxdParams->SetReflectionThreshold(-60);
    trace.FxdParams->SetEndThreshold(6);
    made = true;
  }
  return trace;
}

// The search benchmark's fibre of `points` points: 2 m points, 100 ns pulses, 8 events spread
// along it and 10 dB of fibre loss in all. Made once for each size.
TSorData& ScaledFibre(int32_t points) {
  static std::map<int32_t, std::unique_ptr<TSorData>> made;
  std::unique_ptr<TSorData>& t = made[points];
  if (!t) {
    const TFibreDescription d = BenchFibre(points, true);
    t = std::make_unique<TSorData>();
    BuildFibreTrace(d, *t);
    t->XKMParams->modes[0].BWU1 = 2000;  // receiver recovery, dB/km
  }
  return *t;
}

ServiceFunctionFn Module() { return AnalysisService(QV_BIN_DIR); }

void RunService(benchmark::State& state, unsigned char code, const TSorData& fibre) {
  ServiceFunctionFn service = Module();
  if (!service) {
    state.SkipWithError("automat.so did not load");
    return;
  }
  TSorData t;
  int16_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.Assign(fibre);  // each call starts from the trace without events
    state.ResumeTiming();
    short argument = -1;
    TAutoData request;
    request.trace = &t;
    benchmark::DoNotOptimize(service(code, &argument, &request));
    events = t.KeyEvents->TNKE;
  }
  state.counters["points"] = fibre.DataPts->TNDP;
  state.counters["events"] = events;
  state.counters["ns_per_point"] =
      benchmark::Counter(static_cast<double>(fibre.DataPts->TNDP), benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
}

void BM_Service2Analyse256k(benchmark::State& state) { RunService(state, 2, Fibre()); }
void BM_Service5Complete256k(benchmark::State& state) { RunService(state, 5, Fibre()); }
void BM_Service2Scaled(benchmark::State& state) {
  RunService(state, 2, ScaledFibre(static_cast<int32_t>(state.range(0))));
}

// Service 2 on a trace whose DataPts announces 2^31 - 1 points while holding ten: the walks
// stop at the points held.
void BM_Service2AnnouncedButNotHeld(benchmark::State& state) {
  ServiceFunctionFn service = Module();
  if (!service) {
    state.SkipWithError("automat.so did not load");
    return;
  }
  TFibreDescription d;
  d.length = 0.01;
  d.spacingKm = 0.002;
  d.rangeKm = 0.02;  // ten points
  TSorData held;
  BuildFibreTrace(d, held);
  held.DataPts->TNDP = INT32_MAX;
  held.FxdParams->NPPW[0] = INT32_MAX;
  TSorData t;
  for (auto _ : state) {
    state.PauseTiming();
    t.Assign(held);
    state.ResumeTiming();
    short argument = -1;
    TAutoData request;
    request.trace = &t;
    benchmark::DoNotOptimize(service(2, &argument, &request));
  }
}

BENCHMARK(BM_Service2Analyse256k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Service2Scaled)->Arg(16384)->Arg(262144)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Service5Complete256k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Service2AnnouncedButNotHeld)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
