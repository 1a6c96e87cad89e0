#include "platform/HostMessage.h"

#include <dlfcn.h>
#include <unistd.h>

// A module keeps its own copy of this code: the program's functions are looked up by name.

bool HostMessage(const char* text, const char* caption, THostMessageIcon icon) {
  using Show = void (*)(const char*, const char*, int);
  auto show = reinterpret_cast<Show>(dlsym(RTLD_DEFAULT, "QvHostMessage"));
  if (show == nullptr) return false;
  show(text ? text : "", caption ? caption : "", static_cast<int>(icon));
  return true;
}

bool HostBeep() {
  using Beep = void (*)();
  auto beep = reinterpret_cast<Beep>(dlsym(RTLD_DEFAULT, "QvHostBeep"));
  if (beep != nullptr) {
    beep();
    return true;
  }
  // Only a terminal rings: into a file or a pipe (a log read line by line) the bell would be a
  // stray byte. Unbuffered, so the bell sounds now; a closed standard error stays silent.
  if (::isatty(STDERR_FILENO)) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, "\a", 1);
  }
  return false;
}
