// Program start in process, offscreen: the main window built from a program folder (its
// settings, the analysis module, the language), shown, and its first activation with the
// largest corpus trace on the command line. Until the trace window exists the trace is not
// drawn: this measures the frame's share of the start.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include <filesystem>
#include <string>

#include "app/main/sd_Main.h"

namespace fs = std::filesystem;

namespace {

std::string LargestCorpusFile() {
  std::string best;
  std::uintmax_t size = 0;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(QV_SOR_CORPUS, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".sor" && entry.file_size() > size) {
      size = entry.file_size();
      best = entry.path().string();
    }
  return best;
}

void BM_StartToFirstActivation(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path folder = pattern;
  for (const char* name : {"quorvex.ini", "trc_user.ini", "ThresH.ini", "automat.so"})
    fs::copy_file(fs::path(QV_BIN_DIR) / name, folder / name);
  const std::string trace = LargestCorpusFile();
  for (auto _ : state) {
    TfrmMain window(folder.string());
    if (!trace.empty()) window.SetCommandLine({trace});
    window.show();
    window.FormActivate();
    QApplication::processEvents();
    benchmark::DoNotOptimize(window.OpenedFiles().size());
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_StartToFirstActivation)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
