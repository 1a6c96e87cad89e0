// tracecardlib: the trace information dialog as a library. The program loads it as its "info"
// module (_DllInit, _ServiceFunction); the launcher calls _ShowTracecard on a SOR file.
//
// The parameter clipboard is read from quorvex._sv when the library is loaded and written
// when it is unloaded. No widget may exist before the application object, so the dialog is
// made on the first call, and it is destroyed before the application object is (or when the
// library is unloaded first, whichever comes first).
#include <memory>

#include "core/config/TIni.h"
#include "core/system/TLogFile.h"
#include "platform/ModuleExport.h"
#include "platform/ProgramFolder.h"
#include "tools/tracecard/TTracecardClipboard.h"
#include "tools/tracecard/tc_Dlg.h"
#include "trace/TTrc.h"

#include <QApplication>

namespace {

class TTracecardLibrary {
public:
  TTracecardLibrary() { clipboard.Load(ProgramFile(TTracecardClipboard::kFileName).c_str()); }
  ~TTracecardLibrary() {
    if (dialog) {
      qRemovePostRoutine(&TTracecardLibrary::DestroyDialog);
      // Without an application object no widget may be touched: the process is ending anyway.
      if (QCoreApplication::instance()) DestroyDialog();
    }
    // A clipboard that cannot be written is not reported.
    clipboard.Save(ProgramFile(TTracecardClipboard::kFileName).c_str());
  }

  // The dialog, made on first use; null when the process has no widget application.
  TfrmTracecard* Dialog() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    if (!dialog) {
      dialog = new TfrmTracecard(clipboard);
      qAddPostRoutine(&TTracecardLibrary::DestroyDialog);
    }
    return dialog;
  }

  // Run by the application object's destructor (and by the library's unload).
  static void DestroyDialog();

  TTracecardClipboard clipboard;
  TfrmTracecard* dialog = nullptr;
};

TTracecardLibrary g_Library;

void TTracecardLibrary::DestroyDialog() {
  delete g_Library.dialog;
  g_Library.dialog = nullptr;
}

// The log of one _ShowTracecard call when the library has none: opened for the call at the
// level quorvex.ini sets for the program's log, closed and forgotten after it.
class TCallLog {
public:
  TCallLog() {
    if (!g_Log) {
      own.reset(new TLogFile(ProgramFile("quorvex.log").c_str()));
      TIni settings(ProgramFile("quorvex.ini").c_str());
      settings.Load();
      own->SetLevel(settings.ReadInteger("common", "loglevel", 0));
      g_Log = own.get();
    }
  }
  ~TCallLog() {
    if (own && g_Log == own.get()) g_Log = nullptr;
  }

private:
  std::unique_ptr<TLogFile> own;
};

}  // namespace

QV_EXPORT TLogFile* _DllInit(TLogFile* log) {
  g_Log = log;
  return log;
}

// type 1 editable, 2 read-only, on the document's trace (the program's copy); value is not
// used. 1 when the dialog was closed with OK, else 0 (other types too).
QV_EXPORT int _ServiceFunction(int type, int* /*value*/, TTrc* document) {
  if (type != 1 && type != 2) return 0;
  if (!document || !document->Data) return 0;
  TfrmTracecard* dialog = g_Library.Dialog();
  if (!dialog || !dialog->PrepareDocument(document, type == 2)) return 0;
  return dialog->exec() == TfrmTracecard::mrOk ? 1 : 0;
}

// The dialog on the SOR file fileName (blanks at its ends ignored); displayName (may be null)
// names it in the caption. 1 when OK wrote the file or fields were pasted, 0 when the dialog
// was closed otherwise, -1 when the file could not be read or OK could not write it (the box
// has said so), so that the caller can tell a failure from a cancel.
QV_EXPORT int _ShowTracecard(char* fileName, char* displayName, int readOnly, int toolWindow) {
  if (!fileName) return 0;
  TfrmTracecard* dialog = g_Library.Dialog();
  if (!dialog) return 0;
  TCallLog log;
  if (!dialog->PrepareFile(fileName, displayName, readOnly)) return -1;
  if (toolWindow) dialog->SetToolWindow(true);
  dialog->exec();
  return dialog->WriteFailed() ? -1 : dialog->Result();
}
