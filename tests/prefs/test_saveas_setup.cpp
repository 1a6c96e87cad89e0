// "._sa" set-up files of the extended save dialog and the name composed from them.
#include "PrefsTestSupport.h"
#include "settings/TSaveAsSetup.h"
#include "core/config/TIni.h"
#include "tests/support/TempDir.h"

using namespace prefs_test;

namespace {

// Reads a set-up from text held in memory, so the tests below can state it inline without writing
// a file.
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
  // An assertion that stops the test, because the lines below index into the items.
  ASSERT_EQ(s.Items.size(), 3u);
  EXPECT_EQ(s.VisibleCount(), 3);
  EXPECT_EQ(s.Items[0].ItemCount, 3);
  EXPECT_EQ(s.Items[0].IsDirEnd, 1);
  EXPECT_EQ(s.Items[0].Description, "Route:");
  // The lists start at 0 while the keys in the file start at 1, so index 2 is Item03.
  EXPECT_EQ(s.Items[0].Labels[2], "Backbone");
  EXPECT_EQ(s.Items[0].Values[2], "BB");
  EXPECT_TRUE(s.Items[1].IsFreeText());
  // North, cable1, 1550 nm in the folder /data.
  EXPECT_EQ(ComposeSaveAsName(u"/data", s, {{u"", 0}, {u"cable1", 0}, {u"", 1}}, u".sor"), u"/data/N/cable1_1550.sor");
}

TEST(TSaveAsSetup, ComposeCases) {
  // The first item offers three choices and closes a folder level; the second has no Items key and
  // so takes free text.
  TSaveAsSetup s = FromText(
      "[global]\nCount=2\n"
      "[1]\nItems=3\nIsDirEnd=1\nItem01=North|N\nItem02=Plain\nItem03=\xDE\xE3|\xDE\xE3\n"  // Юг in code page 1251
      "[2]\nDescription=Cable\n");
  struct Case {
    const char* what;
    const char16_t* folder;
    // One entry per item, in order: the typed text, then the index of the choice. Which half is
    // used depends on whether the item is free text.
    std::vector<TSaveAsEntry> entries;
    const char16_t* name;
  };
  // The name is the folder, a separator, the pieces in order and the extension, with another
  // separator after an item that has IsDirEnd. That separator is added even when the piece is
  // empty, so a choice of 5 out of three gives /data//c.sor.
  const Case cases[] = {
      {"a choice that ends a folder level, then free text", u"/data", {{u"", 0}, {u"cable1", 0}}, u"/data/N/cable1.sor"},
      {"a choice without '|' stands for 0", u"/data", {{u"", 1}, {u"c", 0}}, u"/data/0/c.sor"},
      {"an empty text adds nothing", u"/data", {{u"", 0}, {u"", 0}}, u"/data/N/.sor"},
      {"a folder ending in a separator gives it twice", u"/data/", {{u"", 0}, {u"c", 0}}, u"/data//N/c.sor"},
      {"a choice out of range adds nothing", u"/data", {{u"", 5}, {u"c", 0}}, u"/data//c.sor"},
      {"a negative choice adds nothing", u"/data", {{u"", -1}, {u"c", 0}}, u"/data//c.sor"},
      {"missing entries add nothing", u"/d", {{u"", 0}}, u"/d/N/.sor"},
      {"a piece of the set-up is read as code page 1251", u"/data", {{u"", 2}, {u"c", 0}}, u"/data/Юг/c.sor"},
      {"folders and typed texts of any script stay whole", u"/数据/Отчёты", {{u"", 2}, {u"光缆", 0}},
       u"/数据/Отчёты/Юг/光缆.sor"},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeSaveAsName(c.folder, s, c.entries, u".sor"), c.name) << c.what;
}

// A hidden item still takes up its place in the entries, so the visible one reads the second
// entry. Neither its text nor its IsDirEnd separator reaches the name.
TEST(TSaveAsSetup, InvisibleItemsAddNothing) {
  TSaveAsSetup s = FromText("[global]\nCount=3\n[1]\nVisible=0\nIsDirEnd=1\n[2]\nItems=1\nItem01=A|a\n[3]\nVisible=0\n");
  EXPECT_EQ(s.Items.size(), 3u);
  EXPECT_EQ(s.VisibleCount(), 1);
  EXPECT_EQ(ComposeSaveAsName(u"/f", s, {{u"hidden", 0}, {u"", 0}, {u"hidden", 0}}, u".sor"), u"/f/a.sor");
  TSaveAsSetup none = FromText("[global]\nCount=2\n[1]\nVisible=0\n[2]\nVisible=0\n");
  EXPECT_EQ(none.VisibleCount(), 0);  // counts as not set up
}

// Counts come straight from the file, so they are cut to fixed limits before the lists are sized;
// otherwise two billion items would be allocated. Items without a section of their own still
// exist, but empty.
TEST(TSaveAsSetup, CountsAreHeldToWhatTheDialogShows) {
  TSaveAsSetup huge = FromText("[global]\nCount=2000000000\n[1]\nItems=2147483647\nItem01=a|1\nItem99=z|99\n");
  EXPECT_EQ(huge.Items.size(), static_cast<size_t>(TSaveAsSetup::kMaxItems));
  EXPECT_EQ(huge.Items[0].ItemCount, TSaveAsSetup::kMaxChoices);
  EXPECT_EQ(huge.Items[0].Values.size(), static_cast<size_t>(TSaveAsSetup::kMaxChoices));
  EXPECT_EQ(huge.Items[0].Values[98], "99");
  EXPECT_EQ(huge.Items[0].Labels[1], "");  // a missing choice is an empty entry

  // A negative count of items gives none, while a negative count of choices turns the item into
  // free text.
  TSaveAsSetup negative = FromText("[global]\nCount=-5\n[1]\nItems=3\n");
  EXPECT_TRUE(negative.Items.empty());
  TSaveAsSetup freeText = FromText("[global]\nCount=1\n[1]\nItems=-7\n");
  ASSERT_EQ(freeText.Items.size(), 1u);
  EXPECT_TRUE(freeText.Items[0].IsFreeText());
  EXPECT_TRUE(freeText.Items[0].Values.empty());
}

// Load reports nothing here; a caller recognises a failed set-up by a visible count of 0. One
// object is reused for all the loads.
TEST(TSaveAsSetup, MissingOrBrokenFilesGiveNoItems) {
  TTempDir dir;
  TSaveAsSetup s;
  s.Load(dir.File("none._sa").c_str());
  EXPECT_EQ(s.VisibleCount(), 0);
  s.Load("");
  EXPECT_EQ(s.VisibleCount(), 0);
  s.Load(dir.Path().c_str());  // a folder
  EXPECT_EQ(s.VisibleCount(), 0);
  // These are an empty file, binary bytes, a count that is no number, a section header left open,
  // and a count outside any section.
  const char* broken[] = {"", "\x01\x02\xFF[[[", "[global]\nCount=abc\n", "[global\nCount=3\n", "Count=3\n"};
  for (const char* text : broken) {
    WriteFile(dir.File("b._sa"), text);
    s.Load(dir.File("b._sa").c_str());
    EXPECT_EQ(s.VisibleCount(), 0) << text;
  }
}

// Only the first bar separates label from value, so a value may contain bars itself: "a|b|c" gives
// a and "b|c". A bar with nothing after it gives an empty value, unlike a choice with no bar at
// all, which stands for 0.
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
