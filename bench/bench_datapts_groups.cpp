// A trace of 960,000 points held in one DataPts group and in 32,000 groups of 30, side by
// side (argument: the number of groups). Its NPPW announces one group's 30 points, as some
// writers do, so the time base carries the rest and asks the data block for the points it
// holds on every call.
//   BM_GetLevel, BM_PointToTime, BM_TimeToPoint: one call, at points in order or spread over
//   the trace.
//   BM_Load, BM_Draw, BM_Analyse: the file read from disk as the program reads it, its strokes
//   onto a 1920-pixel plot, and the analysis module's service 2; BM_LoadDrawAnalyse all three.
// Goals: a call costs the same within 2x for 1 and 32,000 groups; the 32,000-group file loads,
// draws and is analysed in under 1 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFibre.h"
#include "core/sor/TSorData.h"
#include "platform/DynamicLibrary.h"
#include "plugin/TAutoData.h"
#include "sim/FibreModel.h"
#include "trace/TTrc.h"
#include "view/TMarkersBox.h"
#include "view/TrcDraw.h"

namespace {

const int32_t kPoints = 960000;
const int32_t kStride = 7919;  // a prime: the sample visits points all over the trace

// The fibre of the automat benchmark's 1M trace, cut to 960,000 points and held in `groups`
// groups of equal size.
std::unique_ptr<TSorData> MakeTrace(int32_t groups) {
  const TFibreDescription d = BenchFibre(kPoints, true);
  auto t = std::make_unique<TSorData>();
  BuildFibreTrace(d, *t);
  t->XKMParams->modes[0].BWU1 = 2000;
  std::vector<uint16_t> values = t->DataPts->Group(0)->values;
  values.resize(kPoints, values.back());
  const int32_t size = kPoints / groups;
  t->DataPts->ClearGroups();
  for (int32_t k = 0; k < groups; ++k) {
    auto g = std::make_unique<TSorBlockDataPoints1SF>();
    g->TPS = size;
    g->values.assign(values.begin() + k * size, values.begin() + (k + 1) * size);
    t->DataPts->AddGroup(std::move(g));
  }
  t->DataPts->TSF = static_cast<int16_t>(groups);
  t->DataPts->TNDP = kPoints;
  t->FxdParams->NPPW[0] = size < 30 ? size : 30;
  t->AfterLoad();
  return t;
}

TSorData& Trace(int32_t groups) {
  static std::map<int32_t, std::unique_ptr<TSorData>> made;
  std::unique_ptr<TSorData>& t = made[groups];
  if (!t) t = MakeTrace(groups);
  return *t;
}

// The trace saved once into the temporary folder.
const std::string& File(int32_t groups) {
  static std::map<int32_t, std::string> saved;
  std::string& path = saved[groups];
  if (path.empty()) {
    path = (std::filesystem::temp_directory_path() /
            ("qv-bench-datapts-" + std::to_string(::getpid()) + "-" + std::to_string(groups) + ".sor"))
               .string();
    if (Trace(groups).SaveToFile(path.c_str(), "wb") != 0) path.clear();
  }
  return path;
}

void RemoveFiles() {
  std::error_code ignored;
  for (int32_t groups : {1, 32000})
    std::filesystem::remove(std::filesystem::temp_directory_path() /
                                ("qv-bench-datapts-" + std::to_string(::getpid()) + "-" + std::to_string(groups) + ".sor"),
                            ignored);
}

void PerCall(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.counters["groups"] = static_cast<double>(state.range(0));
}

// Second argument: the step from one point to the next (1: in order, as a drawing or an
// export reads; 7919: spread over the trace, as marker and event reads are).
void BM_GetLevel(benchmark::State& state) {
  const TSorData& t = Trace(static_cast<int32_t>(state.range(0)));
  const int32_t step = static_cast<int32_t>(state.range(1));
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.GetLevel(i));
    i += step;
    if (i >= kPoints) i -= kPoints;
  }
  PerCall(state);
}

void BM_PointToTime(benchmark::State& state) {
  const TSorData& t = Trace(static_cast<int32_t>(state.range(0)));
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.FxdParams->PointToTime(i));
    i = (i + kStride) % kPoints;
  }
  PerCall(state);
}

void BM_TimeToPoint(benchmark::State& state) {
  const TSorData& t = Trace(static_cast<int32_t>(state.range(0)));
  const double last = t.FxdParams->GetLastTime();
  double step = last / 7919.5, at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.FxdParams->TimeToPoint(at));
    at += step;
    if (at > last) at -= last;
  }
  PerCall(state);
}

// The file read as the program reads a trace from disk.
void Load(const std::string& path, TSorData& t) {
  TSorFile stream(path.c_str(), "rb");
  t.Read(stream);
}

struct TCountingSink : TStrokeSink {
  int64_t n = 0;
  void PenColor(TColor) override {}
  void MoveTo(int x, int y) override { n += x + y; }
  void LineTo(int x, int y) override { n += x + y; }
};

// The strokes of the whole trace onto a plot 1920 pixels wide, as a trace window's paint.
int64_t Draw(const TTrc& trc) {
  TMarkersBox box(nullptr, 4);
  box.resize(1920, 600);
  const int32_t end = TruncToInt(trc.Data->GetEndDistance() * 10000);
  box.SetValueRect({0, -40000, end, 0});
  box.SetBorderRect({0, -40000, end, 0});
  TTraceView view;
  view.Map = box.Mapping();
  view.YValueMin = -40000;
  TCountingSink sink;
  DrawTraceStrokes(trc, view, 0, 1000, 10000, sink);
  return sink.n;
}


ServiceFunctionFn Module() { return AnalysisService(QV_BIN_DIR); }

int Analyse(TSorData& t) {
  short argument = -1;
  TAutoData request;
  request.trace = &t;
  Module()(2, &argument, &request);
  return t.KeyEvents->TNKE;
}

bool Ready(benchmark::State& state, const std::string& path) {
  if (path.empty()) state.SkipWithError("the trace could not be saved");
  else if (!Module()) state.SkipWithError("automat.so did not load");
  else return true;
  return false;
}

void BM_Load(benchmark::State& state) {
  const std::string& path = File(static_cast<int32_t>(state.range(0)));
  if (!Ready(state, path)) return;
  for (auto _ : state) {
    TSorData t;
    Load(path, t);
    benchmark::DoNotOptimize(t.DataPts->TNDP);
  }
  state.counters["groups"] = static_cast<double>(state.range(0));
}

void BM_Draw(benchmark::State& state) {
  TTrc trc;
  trc.Data->Assign(Trace(static_cast<int32_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(Draw(trc));
  state.counters["groups"] = static_cast<double>(state.range(0));
}

void BM_Analyse(benchmark::State& state) {
  const std::string& path = File(static_cast<int32_t>(state.range(0)));
  if (!Ready(state, path)) return;
  TSorData& source = Trace(static_cast<int32_t>(state.range(0)));
  TSorData t;
  int events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.Assign(source);
    state.ResumeTiming();
    events = Analyse(t);
  }
  state.counters["groups"] = static_cast<double>(state.range(0));
  state.counters["events"] = events;
}

void BM_LoadDrawAnalyse(benchmark::State& state) {
  const std::string& path = File(static_cast<int32_t>(state.range(0)));
  if (!Ready(state, path)) return;
  int events = 0;
  for (auto _ : state) {
    TTrc trc;
    Load(path, *trc.Data);
    benchmark::DoNotOptimize(Draw(trc));
    events = Analyse(*trc.Data);
  }
  state.counters["groups"] = static_cast<double>(state.range(0));
  state.counters["events"] = events;
}

}  // namespace

BENCHMARK(BM_GetLevel)->Args({1, 1})->Args({32000, 1})->Args({1, kStride})->Args({32000, kStride});
BENCHMARK(BM_PointToTime)->Arg(1)->Arg(32000);
BENCHMARK(BM_TimeToPoint)->Arg(1)->Arg(32000);
BENCHMARK(BM_Load)->Arg(1)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw)->Arg(1)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analyse)->Arg(1)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDrawAnalyse)->Arg(1)->Arg(32000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveFiles();
  return 0;
}
