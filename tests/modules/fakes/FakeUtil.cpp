// A stand-in utility module: logs what its service 1 was given (which of the request's
// pointers are set) and answers 0 without an instrument, as the memory reader does.
#include <string>

#include "plugin/TUtilModuleArgs.h"
#include "core/system/TLogFile.h"
#include "platform/ModuleExport.h"

QV_EXPORT void _DllInit(TLogFile* log) { g_Log = log; }

QV_EXPORT int _ServiceFunction(int code, int* value, TUtilModuleArgs* request) {
  if (code != 1) return 0;
  std::string seen = "value=" + std::to_string(value ? *value : -1);
  seen += request && request->Port ? " port" : " -";
  seen += request && request->DevInfo ? " record" : " -";
  seen += request && request->Device ? " device" : " -";
  if (g_Log) g_Log->Message('M', "fake util:", seen.c_str());
  return request && request->Port && request->DevInfo ? 1 : 0;
}
