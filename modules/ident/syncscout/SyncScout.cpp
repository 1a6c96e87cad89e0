// syncscout: the identification module for an instrument built into a handheld computer
// reached through ActiveSync. The export table only; the exchange is TIdentDevCom, the
// transport THZTQUsbSpi. This module has no version text and no _GetModuleVersion.
#include <new>

#include "core/system/TLogFile.h"
#include "instrument/TXKMDevInfo.h"
#include "modules/ident/common/IdentModule.h"
#include "plugin/TIdentDevCom.h"
#include "modules/ident/syncscout/THZTQUsbSpi.h"
#include "platform/ModuleExport.h"

namespace {

TIdentDevCom g_IdentDevCom;

}  // namespace

QV_EXPORT void _DllInit(TLogFile* log) { g_Log = log; }

QV_EXPORT int _Connect(TPort** port, const char* name, int rate, int timeOutMs) {
  return ConnectPort(new (std::nothrow) THZTQUsbSpi, port, name, rate, timeOutMs);
}

QV_EXPORT int _GetDevInfo(TPort* port, TXKMDevInfo* info) { return g_IdentDevCom.GetDevInfo(port, info); }

// No service is offered.
QV_EXPORT int _ServiceFunction(unsigned char, int*, void*) { return 0; }
