// DrawTrace of a synthetic fibre of 16k to 1M points onto a plot 1920 pixels wide, the whole
// trace in view (column mode), as every paint of a trace window does. BM_DrawTrace includes
// the painting onto the plot's image; BM_DrawTraceStrokes only the strokes (the scan over
// the points). BM_DrawTraceWidth keeps 1M points and varies the plot's width: the cost
// follows the points, not the pixels. Goals: 1M points at most 16 ms, 256k at most 5 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <clocale>
#include <cstdint>
#include <memory>

#include "bench/BenchFibre.h"
#include "view/TMarkersBox.h"
#include "view/TrcDraw.h"
#include "trace/TTrc.h"

namespace {

std::unique_ptr<TTrc> Fibre(int64_t points) {
  const TFibreDescription d = BenchFibre(points, false);
  auto trc = std::make_unique<TTrc>();
  BuildFibreTrace(d, *trc->Data);
  trc->Color = 0x800000;
  return trc;
}

struct TPlot {
  TMarkersBox box{nullptr, 4};
  TPlot(const TTrc& trc, int width) {
    box.resize(width, 600);
    const int32_t end = TruncToInt(trc.Data->GetEndDistance() * 10000);
    box.SetValueRect({0, -40000, end, 0});
    box.SetBorderRect({0, -40000, end, 0});
    box.Repaint();
  }
};

void Report(benchmark::State& state, const TTrc& trc) {
  const int32_t n = trc.Data->DataPts->TNDP;
  state.counters["points"] = n;
  state.counters["per_point"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DrawTrace(benchmark::State& state) {
  auto trc = Fibre(state.range(0));
  TPlot plot(*trc, 1920);
  for (auto _ : state) DrawTrace(nullptr, trc.get(), &plot.box, 0, 1000, 10000);
  Report(state, *trc);
}

struct TCountingSink : TStrokeSink {
  int64_t n = 0;
  void PenColor(TColor) override {}
  void MoveTo(int x, int y) override { n += x + y; }
  void LineTo(int x, int y) override { n += x + y; }
};

void BM_DrawTraceStrokes(benchmark::State& state) {
  auto trc = Fibre(state.range(0));
  TPlot plot(*trc, 1920);
  TTraceView view;
  view.Map = plot.box.Mapping();
  view.YValueMin = -40000;
  for (auto _ : state) {
    TCountingSink sink;
    DrawTraceStrokes(*trc, view, 0, 1000, 10000, sink);
    benchmark::DoNotOptimize(sink.n);
  }
  Report(state, *trc);
}

void BM_DrawTraceWidth(benchmark::State& state) {
  auto trc = Fibre(1000000);
  TPlot plot(*trc, int(state.range(0)));
  for (auto _ : state) DrawTrace(nullptr, trc.get(), &plot.box, 0, 1000, 10000);
  Report(state, *trc);
}

}  // namespace

// The fibre model makes at most 1,000,000 points.
BENCHMARK(BM_DrawTrace)->Arg(1 << 14)->Arg(1 << 16)->Arg(1 << 18)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTraceStrokes)->Arg(1 << 14)->Arg(1 << 16)->Arg(1 << 18)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTraceWidth)->Arg(960)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
