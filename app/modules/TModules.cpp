/*
 * Wires the module loader, the utility menu and the file-format manager together, and wraps the
 * analysis and information calls so that an unbound service or an exception reaches the caller as
 * a plain 0. The menu and the file-format manager are built on the same loader, so it is created
 * first and freed last. The desktop methods work from programPath and programFolder, which the
 * constructors set.
 */
#include "app/modules/TModules.h"

#include <QCursor>
#include <QGuiApplication>

#include <unistd.h>

#include <cerrno>

#include "app/files/TModuleFiles.h"
#include "core/system/TLogFile.h"
#include "plugin/TAutoData.h"
#include "platform/DesktopIntegration.h"
#include "platform/ProgramFolder.h"
#include "trace/TTrc.h"

TModules* g_Modules = nullptr;

namespace {

// The busy cursor for the length of a module call (only where there is a window system).
class BusyCursor {
public:
  BusyCursor() : shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (shown) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  // Qt stacks override cursors, so each set needs exactly one restore; the deleted copies keep
  // that balance.
  ~BusyCursor() {
    if (shown) QGuiApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

private:
  bool shown;
};

void LogError(const char* text, const char* argument) {
  if (g_Log) g_Log->Error('M', text, argument);
}

// The running program's own file ("" when unknown).
std::string ExecutablePath() {
  char path[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The file name without folder and extension.
std::string BaseName(const std::string& path) {
  // Without a '/' rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  // "/opt/tool.bin" gives "tool", while ".tool" stays whole because its dot comes first.
  std::string name = path.substr(path.rfind('/') + 1);
  std::string::size_type dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

TModules::TModules() : TModules(ProgramFolder()) {
  // The delegated constructor has already set a path inside the program folder; it stays in force
  // when the real one can't be read.
  std::string self = ExecutablePath();
  if (!self.empty()) programPath = self;
}

// The initializer of FUtil dereferences FDll, so FDll must stay declared before FUtil in the
// class.
TModules::TModules(const std::string& baseDir)
    : FDll(std::make_unique<TModuleDll>(baseDir)), FUtil(std::make_unique<TModuleUtil>(*FDll, baseDir)) {
  programFolder = FDll->FBaseDir;
  FFiles = std::make_unique<TModuleFiles>(*FDll, programFolder);
  programPath = FolderFile(programFolder, "quorvex");
}

TModules::~TModules() {
  FFiles.reset();
  FUtil.reset();
  FDll.reset();
}

int TModules::CallAuto(int code, TAutoData* record, int value) {
  BusyCursor busy;
  int result = 0;
  try {
    // The service gets the address of this local, so whatever it writes there is dropped. The code
    // is cut to 8 bits: 262 would arrive as 6.
    short argument = static_cast<short>(value);
    if (FDll->FAutoService) result = FDll->FAutoService(static_cast<unsigned char>(code), &argument, record);
  } catch (...) {
    LogError("error doing auto.", "");
    result = 0;
  }
  return result;
}

int TModules::CallInfo(TTrc* trace, int readOnly) {
  if (!trace) return 0;
  try {
    // The module works on a copy, so one that throws or answers 0 leaves the caller's document
    // untouched.
    auto copy = std::make_unique<TTrc>();
    copy->Assign(*trace);
    int value = 0;
    int answer = FDll->FInfoService ? FDll->FInfoService(readOnly ? 2 : 1, &value, copy.get()) : 0;
    if (answer == 0) return 0;
    trace->Data->CopyIdentification(*copy->Data, 1);
    return 1;
  } catch (...) {
    LogError("error doing info.", "");
    return 0;
  }
}

void TModules::RegisterFileTypes(int, int) {
  TFileTypeRegistration registration;
  registration.dataHome = XdgDataHome();
  registration.program = programPath;
  registration.infoProgram = FolderFile(programFolder, "tracecard");
  TDesktopResult result = ::RegisterFileTypes(registration);
  if (!result.ok) LogError("error registering extensions.", result.error.c_str());
}

int TModules::CreateDesktopShortcut(const std::string& linkFile, const std::string& description,
                                    const std::string& arguments) {
  std::string base = BaseName(programPath);
  std::string link = linkFile;
  if (link.empty()) {
    std::string desktop = XdgDesktopFolder();
    // Without a desktop folder there is nowhere to put the link, and nothing is written.
    if (desktop.empty()) return ENOENT;
    link = desktop + "/" + base + ".desktop";
  }
  return CreateShellLink(programPath, link, programFolder, arguments, description.empty() ? base : description);
}

int TModules::CreateShellLink(const std::string& target, const std::string& linkFile,
                              const std::string& workingFolder, const std::string& arguments,
                              const std::string& description) {
  // The leading :: is essential: without it the name would find this method, which would call
  // itself without end.
  return ::CreateShellLink(target, linkFile, workingFolder, arguments, description);
}

void TModules::UpdateCaptions() {
  FUtil->UpdateCaptions();
  FFiles->BuildFilters();
}
