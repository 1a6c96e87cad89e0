/*
 * Checks that without a version record the getters for its texts answer false and leave the
 * caller's pointer alone, while the module path is still found.
 */
#include <gtest/gtest.h>

#include "core/system/TProjectRCVersion.h"

// This suite is built without a version record.
TEST(TProjectRCVersion, BinaryWithoutRecordAnswersFalse) {
  TProjectRCVersion v;
  const char* text = "unchanged";
  EXPECT_FALSE(v.GetFileVersion(text));
  EXPECT_FALSE(v.GetLegalCopyright(text));
  EXPECT_FALSE(v.GetWebSite(text));
  EXPECT_FALSE(v.GetEMail(text));
  EXPECT_FALSE(v.GetComments(text));
  EXPECT_STREQ(text, "unchanged");
  EXPECT_TRUE(v.GetModulePath(text));
}
