// Expanding a print set-up item template of 64 KB to 4 MB, as every print does on the window
// thread: the time grows with the text.
#include <benchmark/benchmark.h>

#include <string>

#include "app/print/ReportTemplate.h"

namespace {

void ExpandTemplate(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<size_t>(state.range(0))) text += "FN \"text\" *DTS,";
  const TReportFieldText field = [](int32_t code, bool) { return std::to_string(code); };
  for (auto _ : state) benchmark::DoNotOptimize(ExpandReportTemplate(text, field));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ExpandTemplate)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
