// Program start in process, offscreen, up to the first paint of the first trace: the main
// window built from a program folder (its settings, the analysis module, the language),
// shown, its first activation with the largest corpus trace on the command line (read,
// completed by the analysis, a trace window made and fitted), and the window loop run until
// the trace's plot has been painted on screen. The clock stops at that paint; closing the
// window is not timed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/main/TUnattendedPrompter.h"
#include "app/main/sd_Main.h"
#include "ui/TPrompter.h"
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

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every module file an ini names: the pieces of its values ending in ".so".
std::set<std::string> ModulesNamedIn(const fs::path& ini) {
  std::set<std::string> modules;
  for (const std::string& line : Lines(ini)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::istringstream value(line.substr(eq + 1));
    for (std::string piece; std::getline(value, piece, '|');) {
      while (!piece.empty() && (piece.back() == '\r' || piece.back() == ' ')) piece.pop_back();
      if (piece.size() > 3 && piece.compare(piece.size() - 3, 3, ".so") == 0) modules.insert(piece);
    }
  }
  return modules;
}

// The program folder of a start: the build's settings and every module they name, with the
// device check at start-up off. Empty, with `error` set, when something is missing.
std::string MakeProgramFolder(std::string& error) {
  std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error = "no temporary folder";
    return {};
  }
  const fs::path folder = pattern, bin = QV_BIN_DIR;
  std::set<std::string> files = ModulesNamedIn(bin / "quorvex.ini");
  files.insert({"quorvex.ini", "ThresH.ini"});
  for (const std::string& name : files) {
    std::error_code ec;
    fs::copy_file(bin / name, folder / name, ec);
    if (ec) {
      error = "the program folder lacks " + name + " (" + ec.message() + ")";
      fs::remove_all(folder);
      return {};
    }
  }
  std::ofstream user(folder / "trc_user.ini");
  bool set = false;
  for (const std::string& line : Lines(bin / "trc_user.ini")) {
    if (line.rfind("CheckDevice=", 0) == 0) continue;
    user << line << "\n";
    if (!set && line.rfind("[preferences]", 0) == 0) user << "CheckDevice=0\n", set = true;
  }
  if (!set) user << "[preferences]\nCheckDevice=0\n";
  return folder.string();
}

// Answers every box as an unattended run does and keeps the first one's text: a start that
// asks anything has gone wrong. Any other modal window (one that does not ask through the
// prompter) is closed as soon as it runs, and noted the same way.
class TBoxWatch final : public TPrompter {
public:
  TBoxWatch() {
    QObject::connect(&modalCheck, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      if (first.isEmpty()) first = "modal window " + QString(modal->metaObject()->className()) + " " + modal->windowTitle();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
    });
    modalCheck.start(50);
  }
  TPromptAnswer Ask(QWidget*, const TPromptRequest& request) override {
    if (first.isEmpty()) first = request.caption + ": " + request.text;
    return TUnattendedPrompter::AnswerFor(request.buttons);
  }
  QString first;

private:
  QTimer modalCheck;
};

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
  std::string error;
  const fs::path folder = MakeProgramFolder(error);
  if (folder.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string trace = LargestCorpusFile();
  if (trace.empty()) {
    state.SkipWithError("no SOR corpus");
    fs::remove_all(folder);
    return;
  }
  TFirstPaint watch;
  qApp->installEventFilter(&watch);
  TBoxWatch boxes;
  TPrompter::Install(&boxes);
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
    if (!boxes.first.isEmpty()) {
      state.SkipWithError(("a box was shown: " + boxes.first).toStdString().c_str());
      break;
    }
    if (!watch.painted || window.TraceWindowCount() != 1) {
      state.SkipWithError("the trace was not drawn");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  TPrompter::Install(nullptr);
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
