/*
 * Loads module files into slots, looks up their exported functions by name and releases them
 * again. Each load first empties the slot, then opens the file, counts it by path, passes it the
 * log and only then fills the slot; the typed loaders bind the entry points afterwards. The count
 * is shared by the loaders of the whole process, because slots outside this class can hold the
 * same file. Function pointers taken from a slot are cleared before that slot is released or
 * loaded anew.
 */
#include "plugin/TModuleDll.h"

#include <clocale>
#include <cstring>
#include <map>
#include <mutex>

#include <QString>

#include "core/system/TLogFile.h"
#include "platform/ProgramFolder.h"
#include "ui/TLanguageBox.h"

namespace {

// How many slots hold each module file: one file may sit in several slots (a utility entry
// and a file format naming the same module), and only the last release detaches its log.
std::mutex g_countLock;
std::map<std::string, int> g_slotCount;

void CountSlot(const std::string& path, int delta) {
  std::lock_guard<std::mutex> hold(g_countLock);
  // A path seen for the first time starts at 0 here, and its entry is removed when the count falls
  // back to 0.
  int& n = g_slotCount[path];
  n += delta;
  if (n <= 0) g_slotCount.erase(path);
}

bool LastSlot(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_countLock);
  auto it = g_slotCount.find(path);
  // Asked before the count is lowered, so 1 means the caller's own slot is the only one left.
  return it == g_slotCount.end() || it->second <= 1;
}

void LogMessage(const char* text, const std::string& argument) {
  if (g_Log) g_Log->Message('M', text, argument.c_str());
}

void LogError(const char* text, const std::string& argument) {
  if (g_Log) g_Log->Error('M', text, argument.c_str());
}

// The module's own version text, when it tells one.
std::string ModuleVersion(const TModuleHandle& module) {
  auto version = reinterpret_cast<TGetModuleVersionFn>(module.Symbol("_GetModuleVersion"));
  if (!version) return {};
  // The call without a buffer asks for the size. A size of 1 or less is taken as no text, and one
  // above 4096 is refused before anything is allocated.
  int32_t size = version(nullptr, 0);
  if (size <= 1 || size > 4096) return {};
  std::string text(static_cast<size_t>(size), '\0');
  version(text.data(), size);
  // Cuts the text at its first terminator. The string keeps a terminator of its own behind the
  // last byte, so the search ends even if the module wrote none.
  text.resize(std::strlen(text.c_str()));
  return text;
}

template <typename Fn>
Fn Bind(const TModuleSlot& slot, const char* name) {
  // An empty slot binds to null, which lets callers bind after a failed load without a check.
  return slot ? reinterpret_cast<Fn>(slot->Symbol(name)) : nullptr;
}

}  // namespace

TModuleDll::TModuleDll() : TModuleDll(ProgramFolder()) {}

TModuleDll::TModuleDll(const std::string& baseDir) : FBaseDir(baseDir) {
  // ModulePath joins by plain appending, so "/opt/app" has to become "/opt/app/".
  if (FBaseDir.empty() || FBaseDir.back() != '/') FBaseDir += '/';
}

TModuleDll::~TModuleDll() {
  FAutoService = nullptr;
  FInfoService = nullptr;
  ReleaseModule(FAutoModule);
  ReleaseModule(FIdentModule);
  ReleaseModule(FInfoModule);
  ReleaseModule(FMeasModule);
}

std::string TModuleDll::ModulePath(const char* fileName) const {
  const std::string name = fileName ? fileName : "";
  if (!name.empty() && name[0] == '/') return name;
  return FBaseDir + name;
}

void TModuleDll::ReleaseModule(TModuleSlot& slot) {
  if (!slot) return;
  // With the same file in two slots, the first release leaves the log attached for the other slot
  // and the second one detaches it. The test must stay ahead of the CountSlot call, and both need
  // the path before the reset frees it.
  if (LastSlot(slot->path)) {
    if (auto init = reinterpret_cast<TDllInitFn>(slot->Symbol("_DllInit"))) init(nullptr);
  }
  CountSlot(slot->path, -1);
  slot.reset();
}

int TModuleDll::LoadModule(TModuleSlot& slot, const char* fileName, int callInit) {
  ReleaseModule(slot);
  const char* name = fileName ? fileName : "";
  std::string path = ModulePath(name);
  auto module = std::make_unique<TModuleHandle>();
  const bool loaded = module->library.Open(path, true);
  if (!loaded) LogError("loader:", module->library.Error());
  // A module may have switched the number format to its own locale while loading.
  std::setlocale(LC_NUMERIC, "C");
  if (!loaded) {
    ShowLanguageError(nullptr, 3204, "Can't load file.\nSome features are disabled.", QString::fromLocal8Bit(path));
    LogError("error loading module:", path);
    return 0;
  }
  module->path = path;
  // Counted only after a successful open, so a failed load leaves nothing for a release to undo.
  CountSlot(path, +1);
  if (callInit) {
    if (auto init = reinterpret_cast<TDllInitFn>(module->Symbol("_DllInit"))) init(g_Log);
    // The module's own code has just run and may have changed the locale again. With a decimal
    // comma in force, strtod would read "1.5" as 1.
    std::setlocale(LC_NUMERIC, "C");
  }
  LogMessage("module loaded:", path);
  std::string version = ModuleVersion(*module);
  if (!version.empty()) LogMessage("module version:", version);
  slot = std::move(module);
  return 1;
}

int TModuleDll::LoadAutoModule(const char* fileName) {
  FAutoService = nullptr;
  int loaded = LoadModule(FAutoModule, fileName, 1);
  // Bound whatever the outcome: after a failed load the slot is empty and the service stays null.
  FAutoService = Bind<TAutoServiceFn>(FAutoModule, "_ServiceFunction");
  return loaded;
}

int TModuleDll::LoadInfoModule(const char* fileName) {
  FInfoService = nullptr;
  int loaded = LoadModule(FInfoModule, fileName, 1);
  FInfoService = Bind<TInfoServiceFn>(FInfoModule, "_ServiceFunction");
  return loaded;
}

int TModuleDll::LoadIdentModule(const char* fileName, TDeviceEntries& device) {
  // The earlier module of the slot is released by the load, whatever its outcome: its
  // entry points go with it.
  device.Connect = nullptr;
  device.GetDevInfo = nullptr;
  if (!LoadModule(FIdentModule, fileName, 1)) return 0;
  device.Connect = Bind<TConnectFn>(FIdentModule, "_Connect");
  device.GetDevInfo = Bind<TGetDevInfoFn>(FIdentModule, "_GetDevInfo");
  // Says that the file loaded, not that both functions were found: a missing export leaves its
  // entry null, so callers have to test the entry itself.
  return 1;
}

int TModuleDll::LoadMeasureModule(const char* fileName, TDeviceEntries& device) {
  // Cleared before the load, which releases the earlier module even when the new file cannot be
  // opened.
  device.InitDevice = nullptr;
  device.InitMeasure = nullptr;
  device.MeasFull = nullptr;
  device.MeasStep = nullptr;
  device.ServiceFunction = nullptr;
  if (!LoadModule(FMeasModule, fileName, 1)) return 0;
  device.InitDevice = Bind<TInitDeviceFn>(FMeasModule, "_InitDevice");
  device.InitMeasure = Bind<TInitMeasureFn>(FMeasModule, "_InitMeasure");
  device.MeasFull = Bind<TMeasFullFn>(FMeasModule, "_MeasFull");
  device.MeasStep = Bind<TMeasStepFn>(FMeasModule, "_MeasStep");
  device.ServiceFunction = Bind<TDeviceServiceFn>(FMeasModule, "_ServiceFunction");
  return 1;
}
