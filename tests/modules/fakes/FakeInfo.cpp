// A stand-in information module: "edits" every field it is given a copy of, and answers
// 1 for an editable call (the dialog's OK), 0 for a read-only one. A document named
// "throw" makes it throw.
#include <cstring>
#include <stdexcept>

#include "core/sor/TSorData.h"
#include "platform/ModuleExport.h"

class TLogFile;
#include "trace/TTrc.h"

QV_EXPORT void _DllInit(TLogFile*) {}

QV_EXPORT int _ServiceFunction(int code, int*, TTrc* document) {
  if (!document || (code != 1 && code != 2)) return 0;
  if (std::strcmp(document->FileName.c_str(), "throw") == 0) throw std::runtime_error("fake info failure");
  TSorData& t = *document->Data;
  t.GenParams->CID = "cable 7";
  t.GenParams->FID = "fibre 12";
  t.GenParams->OP = "operator";
  t.GenParams->CMT = "edited";
  t.SupParams->OMSN = "OM-42";
  t.SupParams->OMID = "not copied back";
  t.GenParams->NW = 1625;
  document->FileName = "renamed.sor";
  return code == 1 ? 1 : 0;
}
