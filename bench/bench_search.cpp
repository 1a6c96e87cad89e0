// The event search (TAuto::Analyse with the launch flag) on synthetic fibres of 16k, 64k,
// 256k and 1M points. The resolution is the same at every size (2 m points, 100 ns pulses)
// and the fibre grows with the trace: 8 events spread along it, 10 dB of fibre loss in all,
// so that the work per point is alike and the time per point shows whether the cost grows
// linearly. Reports the time per point (per_point); the goal is at most 50 ns a point.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "core/sor/TSorData.h"
#include "modules/analysis/TAuto.h"
#include "bench/BenchFibre.h"

namespace {

std::unique_ptr<TSorData> Fibre(int64_t points) {
  const TFibreDescription d = BenchFibre(points, true);
  auto t = std::make_unique<TSorData>();
  BuildFibreTrace(d, *t);
  t->XKMParams->modes[0].BWU1 = 2000;  // receiver recovery, dB/km
  return t;
}

void BM_Search(benchmark::State& state) {
  auto trace = Fibre(state.range(0));
  const int32_t n = trace->FxdParams->GetPointCount();
  int32_t stretches = 0;
  for (auto _ : state) {
    // A run on the same trace again gives the same result: no copy is needed per run.
    TAuto a;
    benchmark::DoNotOptimize(a.Analyse(trace.get(), 1));
    stretches = a.lines->Count();
    a.trace = nullptr;
  }
  state.counters["points"] = n;
  state.counters["stretches"] = stretches;  // 9 when every event and the end were found
  state.counters["per_point"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Search)->Arg(16384)->Arg(65536)->Arg(262144)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
