// A stand-in analysis module for the plug-in manager's tests: answers from its service
// code, throws on request, and logs through the log it was handed.
#include <stdexcept>

#include "core/system/TLogFile.h"
#include "core/sor/TSorData.h"
#include "plugin/TAutoData.h"
#include "platform/ModuleExport.h"

QV_EXPORT TLogFile* _DllInit(TLogFile* log) {
  g_Log = log;
  if (g_Log) g_Log->Message('M', "fake auto:", "log received");
  return log;
}

QV_EXPORT int _GetModuleVersion(char* buffer, int size) {
  static const char text[] = "fake-auto 2.1";
  if (!buffer) return sizeof text;
  int n = size < static_cast<int>(sizeof text) ? size : static_cast<int>(sizeof text);
  for (int i = 0; i < n; ++i) buffer[i] = text[i];
  return n;
}

// 2: marks the trace as analysed; 5: answers the value + 1000; 7: logs a line through
// the log it holds; 66: throws a library exception, 67 a plain int.
QV_EXPORT int _ServiceFunction(unsigned char code, short* value, TAutoData* request) {
  switch (code) {
    case 2:
      if (!request || !request->trace) return 0;
      request->trace->SupParams->SR = "fake analysed";
      return 1;
    case 5: return value ? *value + 1000 : -1;
    case 7:
      if (g_Log) g_Log->Message('M', "fake auto:", "service 7");
      return 1;
    case 66: throw std::runtime_error("fake analysis failure");
    case 67: throw 67;
    default: return 0;
  }
}
