// The export of a long trace: to an .xlsx workbook of 256k and of 1M points, with each step's
// time, and of 256k points to the tab-separated text table (goal: at most 200 ms), each into a
// file of a temporary folder. The workbook's steps are counted apart (cells_ms, close_ms,
// check_ms, replace_ms); the workbook goes through libxlsxwriter's own interface.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/files/TExcel.h"
#include "app/files/TraceText.h"
#include "core/sor/TSorData.h"

namespace {

std::unique_ptr<TSorData> LongTrace(int32_t n) {
  auto t = std::make_unique<TSorData>();
  TSorBlockFixedParameters* f = t->FxdParams;
  f->SetPulseCount(1);
  f->PWU[0] = 100;
  f->DS[0] = 2000000;
  f->NPPW[0] = n;
  f->SetGroupIndex(1.4682);
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = n;
  g->SF = 1000;
  g->values.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) g->values[static_cast<size_t>(i)] = static_cast<uint16_t>(2000 + i / 20 + (i * 7919) % 300);
  t->DataPts->AddGroup(std::move(g));
  t->DataPts->TSF = 1;
  t->DataPts->TNDP = n;
  t->AfterLoad();
  return t;
}

std::string TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void BM_ExportXlsx(benchmark::State& state) {
  auto trace = LongTrace(static_cast<int32_t>(state.range(0)));
  std::string folder = TempFolder();
  TExcel excel;
  double cells = 0, close = 0, check = 0, replace = 0;
  for (auto _ : state) {
    if (!excel.SaveTraceAs(*trace, folder + "/trace.xlsx")) state.SkipWithError(excel.GetLastError().c_str());
    cells += excel.LastSteps().cells;
    close += excel.LastSteps().close;
    check += excel.LastSteps().check;
    replace += excel.LastSteps().replace;
  }
  // Each step's mean, in ms: the cells into the temporary sheet, the zip step (the sheet read
  // back and deflated), the sheet inflated and checked, the workbook put in place of the target.
  const double n = static_cast<double>(state.iterations());
  state.counters["cells_ms"] = 1000 * cells / n;
  state.counters["close_ms"] = 1000 * close / n;
  state.counters["check_ms"] = 1000 * check / n;
  state.counters["replace_ms"] = 1000 * replace / n;
  std::filesystem::remove_all(folder);
}
// 1,000,000 points: a sheet holds 2^20 rows.
BENCHMARK(BM_ExportXlsx)->Arg(256 * 1024)->Arg(1000 * 1000)->Unit(benchmark::kMillisecond);

void BM_ExportText(benchmark::State& state) {
  auto trace = LongTrace(static_cast<int32_t>(state.range(0)));
  std::string folder = TempFolder();
  for (auto _ : state)
    if (WriteTraceTextFile(*trace, (folder + "/trace.txt").c_str()) != 0) state.SkipWithError("not written");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExportText)->Arg(256 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
