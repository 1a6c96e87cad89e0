#pragma once
// Test stand-in for the program's side of an identification module: loads the module
// from a folder by file name, looks its exports up by name, and calls them in the order
// the connection thread does. Like the program, it closes and deletes the port (code of
// the module) before it unloads the module.
#include <string>

#include "platform/DynamicLibrary.h"

class TLogFile;
class TPort;
class TXKMDevInfo;

class IdentModuleHost {
public:
  using DllInitFn = void (*)(TLogFile*);
  using GetModuleVersionFn = int (*)(char*, int);
  using ConnectFn = int (*)(TPort**, const char*, int, int);
  using GetDevInfoFn = int (*)(TPort*, TXKMDevInfo*);
  using ServiceFunctionFn = int (*)(unsigned char, int*, void*);

  IdentModuleHost() = default;
  ~IdentModuleHost() { Unload(); }
  IdentModuleHost(const IdentModuleHost&) = delete;
  IdentModuleHost& operator=(const IdentModuleHost&) = delete;

  // Loads folder/name, binds the five exports and hands the module the log. False when
  // the file does not load or an export is missing (see Error). withVersion false: a
  // module without _GetModuleVersion (GetModuleVersion stays null).
  bool Load(const std::string& folder, const std::string& name, TLogFile* log = nullptr, bool withVersion = true);
  void Unload();
  const std::string& Error() const { return error; }
  DynamicLibrary& Library() { return library; }

  // _Connect with the given port settings; the port it makes is kept here either way.
  int Connect(const char* portName, int rate, int timeOutMs);
  int GetDevInfo(TXKMDevInfo* info);
  std::string ModuleVersion();
  TPort* Port() const { return port; }
  // Closes and deletes the port through its virtual operations.
  void ReleasePort();

  DllInitFn DllInit = nullptr;
  GetModuleVersionFn GetModuleVersion = nullptr;
  ConnectFn ConnectExport = nullptr;
  GetDevInfoFn GetDevInfoExport = nullptr;
  ServiceFunctionFn ServiceFunction = nullptr;

private:
  DynamicLibrary library;
  std::string error;
  TPort* port = nullptr;
};
