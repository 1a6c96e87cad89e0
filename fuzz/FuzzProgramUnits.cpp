// Every fuzz target, like the program, makes its one distance unit object at its start: code
// that formats distances uses the program's object and makes none of its own.
#include "core/config/TLenUnit.h"

namespace {

struct TProgramUnits {
  TLenUnit units;
  TProgramUnits() {
    if (!g_LenUnit) g_LenUnit = &units;
  }
} programUnits;

}  // namespace
