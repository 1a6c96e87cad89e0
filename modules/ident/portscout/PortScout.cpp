// portscout: the identification module for an instrument on a serial port. The export
// table only; the exchange is TIdentDevCom, the transport TCom.
#include <new>

#include "core/system/TLogFile.h"
#include "core/text/TString.h"
#include "instrument/TXKMDevInfo.h"
#include "modules/ident/common/IdentModule.h"
#include "plugin/TIdentDevCom.h"
#include "modules/ident/portscout/TCom.h"
#include "platform/ModuleExport.h"

namespace {

// Module globals, made when the library is loaded and gone when it is unloaded. This
// module reads no version of its own: its text stays empty.
TIdentDevCom g_IdentDevCom;
TString g_ModuleVersion;

}  // namespace

QV_EXPORT void _DllInit(TLogFile* log) { g_Log = log; }

QV_EXPORT int _GetModuleVersion(char* buffer, int size) {
  return CopyModuleVersion(g_ModuleVersion.c_str(), buffer, size);
}

QV_EXPORT int _Connect(TPort** port, const char* name, int rate, int timeOutMs) {
  return ConnectPort(new (std::nothrow) TCom, port, name, rate, timeOutMs);
}

QV_EXPORT int _GetDevInfo(TPort* port, TXKMDevInfo* info) { return g_IdentDevCom.GetDevInfo(port, info); }

// No service is offered.
QV_EXPORT int _ServiceFunction(unsigned char, int*, void*) { return 0; }
