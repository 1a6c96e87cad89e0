// "._sa" set-up files of the extended save dialog and the name composed from them.
#include "PrefsTestSupport.h"
#include "settings/TSaveAsSetup.h"
#include "core/config/TIni.h"
#include "tests/support/TempDir.h"

using namespace prefs_test;

namespace {

TSaveAsSetup FromText(const std::string& text) {
  TIni ini("");
  ini.ParseText(text.c_str());
  TSaveAsSetup setup;
  setup.Read(ini);
  return setup;
}

}  // namespace

TEST(TSaveAsSetup, ShippedSampleGivesItsItems) {
  TSaveAsSetup s;
  s.Load(QV_DATA_DIR "/route._sa");
  EXPECT_EQ(s.Caption, "Save trace");
  EXPECT_EQ(s.BrowseTitle, "Folder for the traces");
  ASSERT_EQ(s.Items.size(), 3u);
  EXPECT_EQ(s.VisibleCount(), 3);
  EXPECT_EQ(s.Items[0].ItemCount, 3);
  EXPECT_EQ(s.Items[0].IsDirEnd, 1);
  EXPECT_EQ(s.Items[0].Description, "Route:");
  EXPECT_EQ(s.Items[0].Labels[2], "Backbone");
  EXPECT_EQ(s.Items[0].Values[2], "BB");
  EXPECT_TRUE(s.Items[1].IsFreeText());
  // North, cable1, 1550 nm in the folder /data.
  EXPECT_EQ(ComposeSaveAsName("/data", s, {{"", 0}, {"cable1", 0}, {"", 1}}, ".sor"), "/data/N/cable1_1550.sor");
}

TEST(TSaveAsSetup, ComposeCases) {
  TSaveAsSetup s = FromText(
      "[global]\nCount=2\n"
      "[1]\nItems=2\nIsDirEnd=1\nItem01=North|N\nItem02=Plain\n"
      "[2]\nDescription=Cable\n");
  struct Case {
    const char* what;
    const char* folder;
    std::vector<TSaveAsEntry> entries;
    const char* name;
  };
  const Case cases[] = {
      {"a choice that ends a folder level, then free text", "/data", {{"", 0}, {"cable1", 0}}, "/data/N/cable1.sor"},
      {"a choice without '|' stands for 0", "/data", {{"", 1}, {"c", 0}}, "/data/0/c.sor"},
      {"an empty text adds nothing", "/data", {{"", 0}, {"", 0}}, "/data/N/.sor"},
      {"a folder ending in a separator gives it twice", "/data/", {{"", 0}, {"c", 0}}, "/data//N/c.sor"},
      {"a choice out of range adds nothing", "/data", {{"", 5}, {"c", 0}}, "/data//c.sor"},
      {"a negative choice adds nothing", "/data", {{"", -1}, {"c", 0}}, "/data//c.sor"},
      {"missing entries add nothing", "/d", {{"", 0}}, "/d/N/.sor"},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeSaveAsName(c.folder, s, c.entries, ".sor"), c.name) << c.what;
}

TEST(TSaveAsSetup, InvisibleItemsAddNothing) {
  TSaveAsSetup s = FromText("[global]\nCount=3\n[1]\nVisible=0\nIsDirEnd=1\n[2]\nItems=1\nItem01=A|a\n[3]\nVisible=0\n");
  EXPECT_EQ(s.Items.size(), 3u);
  EXPECT_EQ(s.VisibleCount(), 1);
  EXPECT_EQ(ComposeSaveAsName("/f", s, {{"hidden", 0}, {"", 0}, {"hidden", 0}}, ".sor"), "/f/a.sor");
  TSaveAsSetup none = FromText("[global]\nCount=2\n[1]\nVisible=0\n[2]\nVisible=0\n");
  EXPECT_EQ(none.VisibleCount(), 0);  // counts as not set up
}

TEST(TSaveAsSetup, CountsAreHeldToWhatTheDialogShows) {
  TSaveAsSetup huge = FromText("[global]\nCount=2000000000\n[1]\nItems=2147483647\nItem01=a|1\nItem99=z|99\n");
  EXPECT_EQ(huge.Items.size(), static_cast<size_t>(TSaveAsSetup::kMaxItems));
  EXPECT_EQ(huge.Items[0].ItemCount, TSaveAsSetup::kMaxChoices);
  EXPECT_EQ(huge.Items[0].Values.size(), static_cast<size_t>(TSaveAsSetup::kMaxChoices));
  EXPECT_EQ(huge.Items[0].Values[98], "99");
  EXPECT_EQ(huge.Items[0].Labels[1], "");  // a missing choice is an empty entry

  TSaveAsSetup negative = FromText("[global]\nCount=-5\n[1]\nItems=3\n");
  EXPECT_TRUE(negative.Items.empty());
  TSaveAsSetup freeText = FromText("[global]\nCount=1\n[1]\nItems=-7\n");
  ASSERT_EQ(freeText.Items.size(), 1u);
  EXPECT_TRUE(freeText.Items[0].IsFreeText());
  EXPECT_TRUE(freeText.Items[0].Values.empty());
}

TEST(TSaveAsSetup, MissingOrBrokenFilesGiveNoItems) {
  TTempDir dir;
  TSaveAsSetup s;
  s.Load(dir.File("none._sa").c_str());
  EXPECT_EQ(s.VisibleCount(), 0);
  s.Load("");
  EXPECT_EQ(s.VisibleCount(), 0);
  s.Load(dir.Path().c_str());  // a folder
  EXPECT_EQ(s.VisibleCount(), 0);
  const char* broken[] = {"", "\x01\x02\xFF[[[", "[global]\nCount=abc\n", "[global\nCount=3\n", "Count=3\n"};
  for (const char* text : broken) {
    WriteFile(dir.File("b._sa"), text);
    s.Load(dir.File("b._sa").c_str());
    EXPECT_EQ(s.VisibleCount(), 0) << text;
  }
}

TEST(TSaveAsSetup, ChoiceSplitsAtTheFirstBar) {
  TSaveAsSetup s = FromText("[global]\nCount=1\n[1]\nItems=3\nItem01=a|b|c\nItem02=|x\nItem03=y|\n");
  ASSERT_EQ(s.Items[0].Values.size(), 3u);
  EXPECT_EQ(s.Items[0].Labels[0], "a");
  EXPECT_EQ(s.Items[0].Values[0], "b|c");
  EXPECT_EQ(s.Items[0].Labels[1], "");
  EXPECT_EQ(s.Items[0].Values[1], "x");
  EXPECT_EQ(s.Items[0].Labels[2], "y");
  EXPECT_EQ(s.Items[0].Values[2], "");
}
