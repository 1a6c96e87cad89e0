// A stand-in file-format module: code 1 reads a one-line text file into the document's
// cable id, code 2 writes the cable id into the named file; other codes answer 0.
#include <cstdio>
#include <cstring>

#include "core/sor/TSorData.h"
#include "platform/ModuleExport.h"

class TLogFile;
#include "trace/TTrc.h"

QV_EXPORT void _DllInit(TLogFile*) {}

QV_EXPORT int _ServiceFunction(int code, int* index, TTrc* document) {
  if (!document || !index) return 0;
  if (code == 1) {
    FILE* f = std::fopen(document->FileName.c_str(), "rb");
    if (!f) return 0;
    char line[64] = {};
    size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    document->Data->GenParams->CID = line;
    return 1;
  }
  if (code == 2) {
    FILE* f = std::fopen(document->FileName.c_str(), "wb");
    if (!f) return 0;
    std::fputs(document->Data->GenParams->CID.c_str(), f);
    return std::fclose(f) == 0 ? 1 : 0;
  }
  return 0;
}
