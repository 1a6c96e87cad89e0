// A module with _DllInit only: a utility entry naming it has no service to call.
#include "platform/ModuleExport.h"

class TLogFile;
QV_EXPORT void _DllInit(TLogFile*) {}
