// Program start in process, offscreen, up to the first paint of the first trace: the main
// window built from a program folder (its settings, the analysis module, the language),
// shown, its first activation with the largest corpus trace on the command line (read,
// completed by the analysis, a trace window made and fitted), and the window loop run until
// the trace's plot has been painted on screen. The clock stops at that paint; closing the
// window is not timed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/main/sd_Main.h"
#include "view/TMarkersBox.h"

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

// Notes the first paint event that reaches a plot surface.
class TFirstPaint : public QObject {
public:
  bool painted = false;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && qobject_cast<TMarkersBox*>(watched)) painted = true;
    return false;
  }
};

void BM_StartToFirstTracePaint(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path folder = pattern;
  for (const char* name : {"quorvex.ini", "trc_user.ini", "ThresH.ini", "automat.so"})
    fs::copy_file(fs::path(QV_BIN_DIR) / name, folder / name);
  const std::string trace = LargestCorpusFile();
  if (trace.empty()) {
    state.SkipWithError("no SOR corpus");
    fs::remove_all(folder);
    return;
  }
  TFirstPaint watch;
  qApp->installEventFilter(&watch);
  for (auto _ : state) {
    watch.painted = false;
    const auto start = std::chrono::steady_clock::now();
    TfrmMain window(folder.string());
    window.SetCommandLine({trace});
    window.resize(1024, 768);
    window.show();  // the first activation is queued by the showing, as in the program
    QElapsedTimer limit;
    limit.start();
    while (!watch.painted && limit.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto end = std::chrono::steady_clock::now();
    if (!watch.painted || window.TraceWindowCount() != 1) {
      state.SkipWithError("the trace was not drawn");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  qApp->removeEventFilter(&watch);
  state.SetLabel(fs::path(trace).filename().string() + ", " + std::to_string(fs::file_size(trace) / 1024) + " KB");
  fs::remove_all(folder);
}
BENCHMARK(BM_StartToFirstTracePaint)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
