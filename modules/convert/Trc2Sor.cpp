// trc2sor: the file-format module of the older ".trc" trace format. The export table only;
// the format and its conversions are TTrcData.
#include <cstdio>
#include <cstdlib>

#include "core/system/TFileReplace.h"
#include "core/system/TLogFile.h"
#include "core/sor/TSorData.h"
#include "modules/convert/TTrcData.h"
#include "platform/ModuleExport.h"
#include "trace/TTrc.h"

namespace {

// The program's log: kept, nothing is written to it.
TLogFile* g_ProgramLog = nullptr;

// The record of the last file read or trace converted, for as long as the module is loaded.
TTrcData g_Record;

// Service 1: the document's file into its trace. 1 read; 0 refused (the caller then reads
// the file as SOR).
int ReadDocument(TTrc* document) {
  if (g_Record.Read(document->FileName.c_str()) != 0) return 0;
  return g_Record.ToSor(document->Data) ? 1 : 0;
}

// Service 2: the document's trace into its file. 1 written; 0 when the trace does not fit the
// format or the file cannot be written (the old file is then kept; the caller saves as SOR).
int WriteDocument(TTrc* document) {
  if (!g_Record.FromSor(document->Data)) return 0;
  return g_Record.Write(document->FileName.c_str()) == 0 ? 1 : 0;
}

// Service 3: the text dump of the document's trace, without the data points, the foreign
// blocks and the checksum block. 1 written; -2 when the file cannot be created or written.
// The dump is made in memory and replaces the file whole: a full disk leaves the previous
// dump as it was, never a part of either.
int DumpDocument(TTrc* document) {
  char* text = nullptr;
  size_t length = 0;
  FILE* out = ::open_memstream(&text, &length);
  if (!out) return -2;
  try {
    document->Data->Dump(out, 1);
  } catch (...) {
    std::fclose(out);
    std::free(text);
    throw;
  }
  const bool made = !std::ferror(out);
  const bool closed = std::fclose(out) == 0;
  const bool written = made && closed && ReplaceFileWith(document->FileName.c_str(), text, length, TFileReplaceAccess::AsUser) == frOk;
  std::free(text);
  return written ? 1 : -2;
}

}  // namespace

QV_EXPORT TLogFile* _DllInit(TLogFile* log) {
  g_ProgramLog = log;
  return log;
}

// code: the service; the int (the format's table index) is not read; document: the trace
// and the file it names. Unknown codes, a missing document and failures inside answer 0.
QV_EXPORT int _ServiceFunction(int code, int* /*formatIndex*/, TTrc* document) {
  if (!document || !document->Data) return 0;
  try {
    switch (code) {
      case 1: return ReadDocument(document);
      case 2: return WriteDocument(document);
      case 3: return DumpDocument(document);
      default: return 0;
    }
  } catch (...) {  // nothing may escape into the caller
    return code == 3 ? -2 : 0;
  }
}
