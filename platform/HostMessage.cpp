#include "platform/HostMessage.h"

#include <dlfcn.h>

bool HostMessage(const char* text, const char* caption, THostMessageIcon icon) {
  using Show = void (*)(const char*, const char*, int);
  // A module keeps its own copy of this code: the program's function is looked up by name.
  auto show = reinterpret_cast<Show>(dlsym(RTLD_DEFAULT, "QvHostMessage"));
  if (show == nullptr) return false;
  show(text ? text : "", caption ? caption : "", static_cast<int>(icon));
  return true;
}
