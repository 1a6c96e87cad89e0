// Language texts used as printf formats: a text is taken only when its conversions are the
// built-in text's; otherwise the built-in text, with a log line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/text/TLanguageFormat.h"
#include "core/system/TLogFile.h"
#include "core/text/TStringResource.h"
#include "tests/support/TempDir.h"

namespace {

TEST(LanguageFormatTest, ConversionsMustMatch) {
  struct {
    const char* text;
    const char* builtIn;
    bool same;
  } cases[] = {
      {"mess%02d.sor", "meas%02d.sor", true},
      {"m%d.sor", "meas%02d.sor", true},          // width may differ
      {"m%i.sor", "meas%02d.sor", true},          // same kind
      {"m%s.sor", "meas%02d.sor", false},         // a text where a number is passed
      {"m%d%d.sor", "meas%02d.sor", false},       // one argument too many
      {"meas.sor", "meas%02d.sor", false},        // none
      {"100%% %d", "%d", true},                   // %% is no conversion
      {"%ld", "%d", false},                       // another width of argument
      {"%*d", "%d", false},                       // a '*' takes an argument
      {"%s #%s (%s)", "%s #%s (%s)", true},
      {"(%s) %s #%s", "%s #%s (%s)", true},        // same kinds, same order
      {"%d %s", "%s %d", false},                  // order counts
      {"%.2lf km", "%.3f km", true},              // 'l' changes nothing on a double
      {"%.2Lf km", "%.3f km", false},             // a long double is another argument
      {"%", "%d", false},                         // incomplete
      {"%y", "%y", false},                        // unknown
      {"no format", "no format", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameConversions(c.text, c.builtIn), c.same) << c.text << " / " << c.builtIn;
}

// A width or precision is printed as that many characters: a language text may not ask for more
// than 64 (the built-in texts never do), nor take one from the arguments ('*') where the
// built-in text does not.
TEST(LanguageFormatTest, WidthsAndPrecisionsStayWithinABound) {
  struct {
    const char* text;
    const char* builtIn;
    bool same;
  } cases[] = {
      {"Event Table - [%2000000000s]", "Event Table - [%s]", false},
      {"Event Table - [%64s]", "Event Table - [%s]", true},
      {"Event Table - [%65s]", "Event Table - [%s]", false},
      {"Info %-100000s", "Information - [%s]", false},
      {"%.64s", "%s", true},
      {"%.65s", "%s", false},
      {"%.2000000000f km", "%.3f km", false},
      {"%64.64f km", "%.3f km", true},
      {"%099999999999999999999999d", "%d", false},  // beyond any integer
      {"%.099999999999999999999999d", "%d", false},
      {"%0064d", "%d", true},                        // leading zeros are a flag, not a width
      {"%*s", "%s", false},                          // a width from the arguments
      {"%.*s", "%s", false},
      {"%*.*s", "%s", false},
      {"%.*d", "%.*d", true},                        // the program passes that one itself
      {"%s #%s (%1000s)", "%s #%s (%s)", false},
      {"Error code: %100d.", "Can't initialize hardware.\nError code: %d.", false},
      {"Error code: %10d.", "Can't initialize hardware.\nError code: %d.", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameConversions(c.text, c.builtIn), c.same) << c.text << " / " << c.builtIn;
}

// A refused width costs nothing: the built-in text is given, and it formats to its own size.
TEST(LanguageFormatTest, AWideLanguageTextGivesTheBuiltInOne) {
  TStringResource strings;
  g_StringResource = &strings;
  strings.SetString(27000, "Event Table - [%2000000000s]");
  strings.SetString(20000, "Info [%.100000s]");
  EXPECT_EQ(LanguageFormat(27000, "Event Table - [%s]"), "Event Table - [%s]");
  EXPECT_EQ(LanguageFormat(20000, "Information - [%s]"), "Information - [%s]");
  strings.SetString(20000, "Info [%20s]");
  EXPECT_EQ(LanguageFormat(20000, "Information - [%s]"), "Info [%20s]");
  g_StringResource = nullptr;
}

TEST(LanguageFormatTest, ABadLanguageTextFallsBackToTheBuiltInOneWithALogLine) {
  TTempDir folder;
  TLogFile log(folder.File("quorvex.log").c_str());
  log.SetLevel(7);
  g_Log = &log;
  TStringResource strings;
  g_StringResource = &strings;
  EXPECT_EQ(LanguageFormat(2520, "meas%02d.sor"), "meas%02d.sor");  // no text: built-in
  strings.SetString(2520, "mess%03d.sor");
  EXPECT_EQ(LanguageFormat(2520, "meas%02d.sor"), "mess%03d.sor");
  strings.SetString(2520, "mess%s.sor");
  EXPECT_EQ(LanguageFormat(2520, "meas%02d.sor"), "meas%02d.sor");
  g_StringResource = nullptr;
  EXPECT_EQ(LanguageFormat(2520, "meas%02d.sor"), "meas%02d.sor");
  g_Log = nullptr;
  std::ifstream in(folder.File("quorvex.log"));
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("R W\t language format refused: text 2520 \"mess%s.sor\" does not match \"meas%02d.sor\""),
            std::string::npos)
      << text.str();
}

}  // namespace
