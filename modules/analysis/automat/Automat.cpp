// automat: the analysis module. The export table only; the analysis is TAuto.
#include <cstdint>
#include <string>

#include "core/system/TLogFile.h"
#include "core/text/TString.h"
#include "modules/analysis/TAuto.h"
#include "plugin/TAutoData.h"
#include "platform/DynamicLibrary.h"
#include "platform/ModuleExport.h"

namespace {

// Nothing fills the version text of this module: it stays empty.
TString g_ModuleVersion;

}  // namespace

QV_EXPORT TLogFile* _DllInit(TLogFile* log) {
  g_Log = log;
  return log;
}

// With no buffer: the room the text needs (its length and the terminator). Otherwise copies
// min(size, length + 1) bytes, the terminator included when it fits, and returns that count;
// a size below 1 copies nothing.
QV_EXPORT int32_t _GetModuleVersion(char* buffer, int32_t size) {
  const int32_t need = g_ModuleVersion.Length() + 1;
  if (!buffer) return need;
  const int32_t n = size < 0 ? 0 : size < need ? size : need;
  const char* text = g_ModuleVersion.c_str();
  for (int32_t i = 0; i < n; ++i) buffer[i] = text[i];
  return n;
}

// One service on the request's trace with a fresh analysis object. ThresH.ini is the one
// beside this module's file (the program folder), whatever the current folder is.
QV_EXPORT int _ServiceFunction(unsigned char code, short* argument, TAutoData* request) {
  if (!request) return 0;
  TAuto analysis;
  analysis.SetProgramFolder(DynamicLibrary::FolderOf(reinterpret_cast<const void*>(&_ServiceFunction)).c_str());
  return analysis.Service(code, argument, request->trace, request->th);
}
