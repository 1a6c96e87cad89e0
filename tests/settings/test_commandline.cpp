#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/TCommandLine.h"

namespace {

std::vector<std::string> Tokens(const char* line) {
  std::string buffer(line);
  TCommandLine cl(buffer.data());
  std::vector<std::string> out;
  while (char* token = cl.NextToken()) out.emplace_back(token);
  EXPECT_EQ(cl.NextToken(), nullptr);  // and stays at the end
  return out;
}

}  // namespace

TEST(TCommandLine, TokenTable) {
  using V = std::vector<std::string>;
  struct Case {
    const char* line;
    V tokens;
  };
  const Case cases[] = {
      {"/opt/q/quorvex a.sor /AUTO", V{"/opt/q/quorvex", "a.sor", "/AUTO"}},
      {"  prog   a    b  ", V{"prog", "a", "b"}},  // blanks in a row separate like one
      {"prog \"my trace.sor\" x", V{"prog", "\"my trace.sor\"", "x"}},
      {"prog \"open end", V{"prog", "\"open end"}},  // no closing quote: to the end
      {"prog \"a b\"c d", V{"prog", "\"a b\"", "d"}},  // the character after the quote is lost
      {"prog \"\"", V{"prog", "\"\""}},
      {"a\tb c", V{"a\tb", "c"}},  // tabs do not separate
      {"", V{}},
      {"    ", V{}},
      {"\"", V{"\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
}

TEST(TCommandLine, SplitsInPlace) {
  char line[] = "prog arg";
  TCommandLine cl(line);
  char* first = cl.NextToken();
  EXPECT_EQ(first, line);
  char* second = cl.NextToken();
  EXPECT_EQ(second, line + 5);
  EXPECT_EQ(line[4], '\0');
  EXPECT_EQ(cl.NextToken(), nullptr);
  TCommandLine none(nullptr);
  EXPECT_EQ(none.NextToken(), nullptr);
}
