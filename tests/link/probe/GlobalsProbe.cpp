// A module that only reports its own log pointer: proof that a module's globals are its
// own copies, not the program's.
#include "core/system/TLogFile.h"
#include "platform/ModuleExport.h"

QV_EXPORT void _DllInit(TLogFile* log) { g_Log = log; }
QV_EXPORT TLogFile* _ProbeLog() { return g_Log; }
