#pragma once
// The loader of the program's modules: the analysis and information modules (loaded at
// start), the identification and measurement modules of the instrument (loaded by the
// connection), and the common load that the utility menu and the file formats use too.
//
// The settings files name the modules: a full path ("/...") is loaded as it stands, any
// other name from the program folder, never from the current folder (ModulePath). The
// settings files are the user's own and may place a module anywhere, so no name is refused.
//
// Objects a module makes outlive its calls on the program's side (the port of the
// identification module, blocks hung on a trace): a module's code therefore stays mapped
// once loaded, and releasing a module only drops its slot.
#include <memory>
#include <string>

#include "plugin/TModuleExports.h"
#include "platform/DynamicLibrary.h"

// One loaded module file.
struct TModuleHandle {
  DynamicLibrary library;
  std::string path;
  void* Symbol(const char* name) const { return library.Symbol(name); }
};
// A handle slot: null when no module is loaded there.
using TModuleSlot = std::unique_ptr<TModuleHandle>;

class TModuleDll {
public:
  // baseDir: the program folder (tests give a fixture folder).
  TModuleDll();
  explicit TModuleDll(const std::string& baseDir);
  // Releases the analysis, identification, information and measurement modules.
  ~TModuleDll();
  TModuleDll(const TModuleDll&) = delete;
  TModuleDll& operator=(const TModuleDll&) = delete;

  // The common load: releases the slot's module, loads the file ModulePath names,
  // hands it the program's log through _DllInit (when callInit and the module exports it),
  // puts the number format back to the C locale and logs the load. On failure: box 3204
  // captioned with the path, a log line, an empty slot. 1 loaded, 0 not.
  int LoadModule(TModuleSlot& slot, const char* fileName, int callInit);
  // Empties the slot. A module that was handed the log gets a null log first, so that
  // nothing it runs while or after it is unloaded writes to a log that may be gone.
  static void ReleaseModule(TModuleSlot& slot);

  // Into their slots, with _DllInit, then bind _ServiceFunction. 1 when the file loaded.
  int LoadAutoModule(const char* fileName);
  int LoadInfoModule(const char* fileName);
  // Into their slots, with _DllInit, then bind the entry points into the instrument's
  // table (null when absent). 1 when the file loaded. The slot's earlier module is
  // released either way, so its entries are cleared first: a failed load leaves them null.
  int LoadIdentModule(const char* fileName, TDeviceEntries& device);
  int LoadMeasureModule(const char* fileName, TDeviceEntries& device);

  // The file a module name stands for: a full path ("/...") as it stands, any other name
  // in the program folder (never the current folder). The names come from the user's own
  // settings file, which may place a module anywhere.
  std::string ModulePath(const char* fileName) const;

  std::string FBaseDir;  // the program folder with its trailing '/'
  TModuleSlot FAutoModule;
  TModuleSlot FInfoModule;
  TModuleSlot FIdentModule;
  TModuleSlot FMeasModule;
  TAutoServiceFn FAutoService = nullptr;
  TInfoServiceFn FInfoService = nullptr;
};
