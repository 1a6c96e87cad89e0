#pragma once
// The export table of a USB identification module. The module source names its transport
// class once:
//   QV_USB_IDENT_EXPORTS(TMyTransport)
// and gets the module globals (made when the library is loaded and gone when it is
// unloaded: the library's own path and version text, read from its version record at
// load, and the exchange) and the five exports, each with the C calling convention and an
// undecorated name.
#include <new>

#include "core/system/TLogFile.h"
#include "core/system/TProjectRCVersion.h"
#include "core/text/TString.h"
#include "instrument/TXKMDevInfo.h"
#include "modules/ident/common/IdentModule.h"
#include "plugin/TIdentDevCom.h"
#include "platform/ModuleExport.h"

#define QV_USB_IDENT_EXPORTS(TransportClass)                                                                   \
  namespace {                                                                                                  \
  struct TModuleGlobals {                                                                                      \
    TModuleGlobals() {                                                                                         \
      TProjectRCVersion version(reinterpret_cast<const void*>(&ReadAnchor));                                  \
      const char* text = nullptr;                                                                              \
      if (version.GetModulePath(text)) ModulePath = text;                                                      \
      if (version.GetFileVersion(text)) ModuleVersion = text;                                                  \
    }                                                                                                          \
    static void ReadAnchor() {}                                                                                \
    TString ModulePath;                                                                                        \
    TString ModuleVersion;                                                                                     \
    TIdentDevCom IdentDevCom;                                                                                  \
  };                                                                                                           \
  TModuleGlobals g_Module;                                                                                     \
  }                                                                                                            \
  QV_EXPORT void _DllInit(TLogFile* log) { g_Log = log; }                                                      \
  QV_EXPORT int _GetModuleVersion(char* buffer, int size) {                                                    \
    return CopyModuleVersion(g_Module.ModuleVersion.c_str(), buffer, size);                                    \
  }                                                                                                            \
  QV_EXPORT int _Connect(TPort** port, const char* name, int rate, int timeOutMs) {                           \
    return ConnectPort(new (std::nothrow) TransportClass, port, name, rate, timeOutMs);                       \
  }                                                                                                            \
  QV_EXPORT int _GetDevInfo(TPort* port, TXKMDevInfo* info) { return g_Module.IdentDevCom.GetDevInfo(port, info); } \
  /* No service is offered. */                                                                                 \
  QV_EXPORT int _ServiceFunction(unsigned char, int*, void*) { return 0; }
