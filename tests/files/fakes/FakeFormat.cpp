// A stand-in file-format module for the file-format manager's tests. A file of its format is
// one line, "FAKE <wavelength> <cable id>". Codes: 1 reads such a file (0 for anything else),
// 2 writes one (0 when it cannot); 3 answers success and writes nothing, as a converter that
// ignores its write's failure would; 4 declines (0); 5 answers an error (-2).
#include <cstdio>
#include <cstring>

#include "core/sor/TSorData.h"
#include "platform/ModuleExport.h"
#include "trace/TTrc.h"

class TLogFile;

QV_EXPORT void _DllInit(TLogFile*) {}

QV_EXPORT int _ServiceFunction(int code, int*, TTrc* document) {
  if (!document) return 0;
  switch (code) {
    case 1: {
      FILE* f = std::fopen(document->FileName.c_str(), "rb");
      if (!f) return 0;
      int nw = 0;
      char cid[64] = {};
      int fields = std::fscanf(f, "FAKE %d %63s", &nw, cid);
      std::fclose(f);
      if (fields < 1) return 0;
      document->Data->GenParams->NW = static_cast<int16_t>(nw);
      document->Data->GenParams->CID = cid;
      return 1;
    }
    case 2: {
      FILE* f = std::fopen(document->FileName.c_str(), "wb");
      if (!f) return 0;
      std::fprintf(f, "FAKE %d %s\n", document->Data->GenParams->NW, document->Data->GenParams->CID.c_str());
      return std::fclose(f) == 0 ? 1 : 0;
    }
    case 3:
      return 1;
    case 5:
      return -2;
    default:
      return 0;
  }
}
