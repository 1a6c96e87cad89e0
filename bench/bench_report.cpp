// The single-trace report of the largest corpus trace (when the corpus is present) and of a
// synthetic 10 km trace, built, laid out and written as a PDF, offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/print/sd_Print.h"
#include "core/sor/TSorFile.h"
#include "sim/FibreModel.h"
#include "ui/report/TReportRender.h"
#include "trace/TTrcList.h"

namespace fs = std::filesystem;

namespace {

// Returns an empty string when the folder cannot be opened or holds no .sor file: with ec given,
// the iterator starts at its end instead of throwing. Of equal sizes the first one met stays.
std::string LargestCorpusFile() {
  std::string best;
  uintmax_t size = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(QV_SOR_CORPUS, ec))
    if (e.path().extension() == ".sor" && e.file_size() > size) size = e.file_size(), best = e.path();
  return best;
}

// The first rectangle spans the list's full extent and the second the left half of its X range:
// for X from 0 to 12, the view runs from 0 to 6.
void ReportToPdf(benchmark::State& state, TTrcList& list) {
  TRect value{list.XMin, list.YMin, list.XMax, list.YMax};
  TRect view{list.XMin, list.YMin, list.XMin + (list.XMax - list.XMin) / 2, list.YMax};
  std::string path = (fs::temp_directory_path() / "bench_report.pdf").string();
  for (auto _ : state) {
    // A new form on every pass puts its construction and destruction into the measured time too.
    TfrmPrint frm;
    frm.Build(&list, &value, 1, &view);
    bool ok = WriteReportPdf(frm.RunReport(), QString::fromStdString(path));
    benchmark::DoNotOptimize(ok);
  }
  fs::remove(path);
}

void CorpusReport(benchmark::State& state) {
  std::string file = LargestCorpusFile();
  if (file.empty()) {
    state.SkipWithError("no SOR corpus");
    // SkipWithError does not leave the function, so the return is needed.
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto* trc = new TTrc(file.c_str());
  TSorFile stream(nullptr, "m");
  // The stream reads these bytes in place, so the vector must outlive the read.
  stream.BorrowBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  trc->Data->Read(stream);
  TTrcList list;
  list.Add(trc);
  state.counters["points"] = trc->Data->DataPts->TNDP;
  ReportToPdf(state, list);
}
BENCHMARK(CorpusReport)->Unit(benchmark::kMillisecond);

void SyntheticReport(benchmark::State& state) {
  TFibreDescription d;
  d.length = 10;
  // The range leaves 2 km past the fibre's end.
  d.rangeKm = 12;
  d.events = {{2.5, 0.12, 0}, {5, 0.5, -52}, {7.5, -0.05, -14}};
  auto* trc = new TTrc("synthetic.sor");
  BuildFibreTrace(d, *trc->Data);
  TTrcList list;
  list.Add(trc);
  ReportToPdf(state, list);
}
BENCHMARK(SyntheticReport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin while being constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
