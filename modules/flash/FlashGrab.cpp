// flashgrab.so: the utility module that copies traces out of a QN handheld's flash memory.
//   _DllInit(log)                      keeps the program's log; returns it
//   _ServiceFunction(code, value, request)  code 1 shows the copy dialog: 1 when it was closed
//                                      with OK, else 0; other codes do nothing and answer 0
#include <clocale>
#include <exception>

#include "plugin/TUtilModuleArgs.h"
#include "core/system/TLogFile.h"
#include "modules/flash/fg_Dlg.h"
#include "modules/flash/fg_Msg.h"
#include "platform/ModuleExport.h"

namespace {
TfrmMsg* g_frmMsg = nullptr;
TfrmFileQN2* g_frmFileQN2 = nullptr;
}  // namespace

extern "C" {

QV_EXPORT TLogFile* _DllInit(TLogFile* log) {
  g_Log = log;
  return log;
}

QV_EXPORT int _ServiceFunction(int code, int* /*value*/, TUtilModuleArgs* request) {
  if (code != 1) return 0;
  int result = 0;
  try {
    g_frmMsg = new TfrmMsg;
    g_frmFileQN2 = new TfrmFileQN2(request, g_frmMsg);
    if (g_frmFileQN2->Ready()) result = g_frmFileQN2->exec() == 1 ? 1 : 0;
  } catch (const std::exception& e) {
    // Nothing may leave the module: the program would not know what to do with it.
    if (g_Log) g_Log->Error('E', "flashgrab:", e.what());
    result = 0;
  }
  delete g_frmFileQN2;
  g_frmFileQN2 = nullptr;
  delete g_frmMsg;
  g_frmMsg = nullptr;
  std::setlocale(LC_NUMERIC, "C");
  return result;
}

}  // extern "C"
