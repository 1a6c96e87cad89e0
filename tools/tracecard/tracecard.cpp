// tracecard: shows the information dialog on one SOR file, as the desktop's "info" command
// of ".sor" files and from the shell:
//   tracecard <file> [/c <name shown in the caption>] [/e]
// Without "/e" the dialog is read-only. The dialog lives in tracecardlib.so beside the
// launcher; without it the launcher does not start.
//
// Exit codes: 0 after the dialog (or when there is nothing to show); 1 when the library or
// its entry point cannot be found; 2 when the file could not be read, or OK could not write
// it; 128 + the signal when asked to end while a window was open.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/ProgramFolder.h"
#include "tools/tracecard/LauncherSignals.h"
#include "tools/tracecard/TracecardArguments.h"
#include "tools/tracecard/TracecardExports.h"

#include <QApplication>

int main(int argc, char** argv) {
  HoldEndSignals();
  // The arguments as given: the application object takes away the ones it knows itself.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  WatchEndSignals(&app);

  // Unloaded before the application object goes: the dialog is destroyed while it may be.
  DynamicLibrary library;
  const std::string path = ProgramFile(kTracecardLibrary);
  if (!library.Open(path)) {
    std::fprintf(stderr, "tracecard: cannot load %s: %s\n", path.c_str(), library.Error().c_str());
    return 1;
  }
  auto show = reinterpret_cast<TShowTracecardFn>(library.Symbol("_ShowTracecard"));
  if (!show) {
    std::fprintf(stderr, "tracecard: %s has no _ShowTracecard\n", path.c_str());
    return 1;
  }
  std::setlocale(LC_NUMERIC, "C");

  TTracecardCall call = ParseTracecardArguments(arguments);
  int result = 0;
  if (call.show) {
    result = show(call.fileName.data(), call.hasDisplayName ? call.displayName.data() : nullptr, call.readOnly, 1);
  }
  if (EndSignal()) return 128 + EndSignal();
  return result < 0 ? 2 : 0;
}
