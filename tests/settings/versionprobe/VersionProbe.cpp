// A module built several times with different version records (or none): the version tests
// load each and ask for its record from outside and from inside.
#include <cstring>

#include "core/system/TProjectRCVersion.h"
#include "platform/ModuleExport.h"

namespace {
void Copy(bool found, const char* text, char* out, int size) {
  if (size <= 0) return;
  std::strncpy(out, found ? text : "", static_cast<size_t>(size) - 1);
  out[size - 1] = 0;
}
}  // namespace

// The FileVersion this module reads for an address of its own, or for the program (null).
QV_EXPORT int _ProbeFileVersion(int ofProgram, char* out, int size) {
  TProjectRCVersion version(ofProgram ? nullptr : reinterpret_cast<const void*>(&Copy));
  const char* text = nullptr;
  bool found = version.GetFileVersion(text);
  Copy(found, text, out, size);
  return found;
}
