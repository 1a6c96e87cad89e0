// The launcher's command line as the desktop and the shell pass it: split, without quotes.
#include <gtest/gtest.h>

#include "tools/tracecard/TracecardArguments.h"

namespace {

// A table of command lines is run through ParseTracecardArguments, and each field of the resulting
// call is compared with the row's expectation. The first argument is the file name; options are
// looked for after it. Rows fill the struct by position, so a member added in the middle shifts
// the values of each row behind it. The text in what becomes part of the test's name.
struct ArgumentCase {
  const char* what;
  std::vector<std::string> arguments;
  bool show;
  std::string fileName;
  bool hasDisplayName;
  std::string displayName;
  int readOnly;
};

class LauncherArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(LauncherArguments, Call) {
  const ArgumentCase& c = GetParam();
  TTracecardCall call = ParseTracecardArguments(c.arguments);
  EXPECT_EQ(call.show, c.show);
  EXPECT_EQ(call.fileName, c.fileName);
  EXPECT_EQ(call.hasDisplayName, c.hasDisplayName);
  EXPECT_EQ(call.displayName, c.displayName);
  EXPECT_EQ(call.readOnly, c.readOnly);
}

// The length rule counts the name after its quotes became blanks: "a" in quotes is three
// characters, so it ends without a dialog. readOnly starts at 1 and turns 0 on /e, unless that
// token was taken as the name after /c.
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherArguments,
    ::testing::Values(
        ArgumentCase{"nothing", {}, false, "", false, "", 1},
        ArgumentCase{"file alone is read-only", {"/data/a.sor"}, true, "/data/a.sor", false, "", 1},
        ArgumentCase{"four characters are shown", {"x.sr"}, true, "x.sr", false, "", 1},
        ArgumentCase{"three characters end without a dialog", {"a.b"}, false, "a.b", false, "", 1},
        ArgumentCase{"empty name", {""}, false, "", false, "", 1},
        ArgumentCase{"editable", {"a.sor", "/e"}, true, "a.sor", false, "", 0},
        ArgumentCase{"display name then editable", {"a.sor", "/c", "Span 7", "/e"}, true, "a.sor", true, "Span 7", 0},
        ArgumentCase{"a display name that says /e stays a name", {"a.sor", "/c", "/e"}, true, "a.sor", true, "/e", 1},
        ArgumentCase{"/c at the end names nothing", {"a.sor", "/e", "/c"}, true, "a.sor", false, "", 0},
        ArgumentCase{"contains, not equals", {"a.sor", "x/cy", "name", "-/e-"}, true, "a.sor", true, "name", 0},
        ArgumentCase{"a token with both is /c", {"a.sor", "/c/e", "n"}, true, "a.sor", true, "n", 1},
        ArgumentCase{"the last of two names", {"a.sor", "/c", "one", "/c", "two"}, true, "a.sor", true, "two", 1},
        ArgumentCase{"unknown tokens are ignored", {"a.sor", "-x", "y"}, true, "a.sor", false, "", 1},
        ArgumentCase{"quoted name: quotes become blanks", {"\"a.sor\""}, true, " a.sor ", false, "", 1},
        ArgumentCase{"quoted name of three characters", {"\"a\""}, false, " a ", false, "", 1},
        ArgumentCase{"the file name is not looked at for options", {"/e/c.sor"}, true, "/e/c.sor", false, "", 1}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in a test name, so other characters
      // turn into underscores. Descriptions that differ in punctuation alone would collide and
      // stop the run.
      std::string name;
      for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace
