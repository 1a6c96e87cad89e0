#include <gtest/gtest.h>

#include <string>

#include "core/TProjectRCVersion.h"

namespace {
void SomeFunctionOfThisBinary() {}
}  // namespace

TEST(TProjectRCVersion, ReadsTheBinarysRecord) {
  TProjectRCVersion v;
  const char* text = nullptr;
  ASSERT_TRUE(v.GetFileVersion(text));
  EXPECT_STREQ(text, "1.2.3.4");
  ASSERT_TRUE(v.GetLegalCopyright(text));
  EXPECT_STREQ(text, "Copyright \"Q\" 2024");
  ASSERT_TRUE(v.GetWebSite(text));
  EXPECT_STREQ(text, "https://example.org/q");
  ASSERT_TRUE(v.GetEMail(text));
  EXPECT_STREQ(text, "support@example.org");
  text = "unchanged";
  EXPECT_FALSE(v.GetComments(text));  // not given to the build
  EXPECT_STREQ(text, "unchanged");
}

TEST(TProjectRCVersion, ModulePath) {
  const char* path = nullptr;
  TProjectRCVersion program;
  ASSERT_TRUE(program.GetModulePath(path));
  std::string self = path;
  EXPECT_EQ(self.substr(self.rfind('/') + 1), "settings_tests");
  TProjectRCVersion module(reinterpret_cast<const void*>(&SomeFunctionOfThisBinary));
  ASSERT_TRUE(module.GetModulePath(path));
  EXPECT_EQ(std::string(path).substr(std::string(path).rfind('/') + 1), "settings_tests");
}
