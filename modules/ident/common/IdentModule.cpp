/*
 * Opens a new transport on behalf of a caller, and copies version text within a size limit.
 */
#include "modules/ident/common/IdentModule.h"

#include <cstring>

int ConnectPort(TPort* created, TPort** port, const char* name, int rate, int timeOutMs) {
  if (port == nullptr) {
    delete created;  // nobody could ever own or delete it
    return TPort::kOpenFailed;
  }
  *port = created;
  if (created == nullptr) return TPort::kOpenFailed;
  created->SetParams(name, rate, timeOutMs);
  created->Open();
  return static_cast<std::int8_t>(created->Error);
}

int CopyModuleVersion(const char* text, char* buffer, int size) {
  if (text == nullptr) text = "";
  int needed = static_cast<int>(std::strlen(text)) + 1;
  if (buffer == nullptr) return needed;
  if (size < 1) return 0;
  // For the text "1.2" needed is 4: a size of 10 copies 4 characters, a size of 3 copies 3 without
  // the terminator.
  int n = size < needed ? size : needed;
  std::memcpy(buffer, text, static_cast<std::size_t>(n));
  return n;
}
