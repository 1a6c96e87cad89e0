// Every test program, like the program itself, makes its one distance unit object at its start
// (code that formats distances uses the program's object and makes none of its own). A suite
// with a main of its own that already made one keeps it.
#include <gtest/gtest.h>

#include "core/config/TLenUnit.h"

namespace {

class ProgramUnits : public ::testing::Environment {
public:
  void SetUp() override {
    if (g_LenUnit) return;
    g_LenUnit = &units;
    units.LoadNames();
  }
  void TearDown() override {
    if (g_LenUnit == &units) g_LenUnit = nullptr;
  }

private:
  TLenUnit units;
};

[[maybe_unused]] ::testing::Environment* const kProgramUnits = ::testing::AddGlobalTestEnvironment(new ProgramUnits);

}  // namespace
