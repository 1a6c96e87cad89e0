// trc_user.ini section "colors": the defaults, the index guard, the keys read and written.
#include "PrefsTestSupport.h"
#include "settings/TTraceColors.h"
#include "tests/support/TempDir.h"

using namespace prefs_test;

// Checks a table of twelve colours and its way to and from an ini file, where each is a decimal
// "red, green, blue" text. In memory red is the low byte, so 128, 64, 64 is 0x404080. Load
// replaces just the entries whose keys parse, so the tests start from known colours and look for
// those that must survive.
TEST(TTraceColors, DefaultsAreRedInTheLowByte) {
  TTraceColors c;
  EXPECT_EQ(c.GetColor(0), 0x0000FF);   // left marker: red
  EXPECT_EQ(c.GetColor(1), 0xFF0000);   // right marker: blue
  EXPECT_EQ(c.GetColor(3), 0x404080);   // central marker: 128, 64, 64
  EXPECT_EQ(c.GetColor(10), 0xB0E0E0);  // background: 224, 224, 176
  EXPECT_EQ(c.GetColor(11), 0x004080);  // grid marks: 128, 64, 0
}

TEST(TTraceColors, IndexGuard) {
  TTraceColors c;
  // Valid indexes run from 0 to 11. Outside them a write is ignored and a read gives 0, which is
  // also the value of black.
  for (int index : {-1, 12, 13, 1000, INT32_MIN}) {
    c.SetColor(index, 0x123456);
    EXPECT_EQ(c.GetColor(index), 0) << index;
  }
  EXPECT_EQ(c.GetColor(11), 0x004080);  // nothing written past the end
  c.SetColor(11, 0x123456);
  EXPECT_EQ(c.GetColor(11), 0x123456);
}

TEST(TTraceColors, LoadCases) {
  struct Case {
    const char* value;  // of color_04; null: no key
    TColor expected;
  };
  const TColor kept = TTraceColors().GetColor(4);
  // In the first case 30 is 0x1E, 20 is 0x14 and 10 is 0x0A, giving 0x1E140A. Numbers out of range
  // keep their low byte, so 300 becomes 300 - 256 = 44.
  const Case cases[] = {
      {"10, 20, 30", 0x1E140A},
      {"10,20,30", 0x1E140A},
      {"  10,  20,   30 trailing", 0x1E140A},
      {"300, 0, 0", 44},                // the low byte of 300
      {"-1, 0, 0", 0xFF},
      {"255, 0", kept},                 // blue missing
      {"1 , 2, 3", kept},               // the comma follows the number
      {"", kept},
      {"red, green, blue", kept},
      {nullptr, kept},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    std::string file = dir.File("trc_user.ini");
    WriteFile(file, std::string("[colors]\ncolor_00=1, 2, 3\n") + (c.value ? std::string("color_04=") + c.value + "\n" : ""));
    TTraceColors colors;
    colors.Load(file.c_str());
    EXPECT_EQ(colors.GetColor(4), c.expected) << (c.value ? c.value : "(no key)");
    // A bad color_04 must not stop the other keys from loading.
    EXPECT_EQ(colors.GetColor(0), 0x030201);
  }
}

TEST(TTraceColors, MissingFileOrSectionKeepsEveryColour) {
  TTempDir dir;
  TTraceColors colors;
  // A colour other than the default tells "kept" from "reset to defaults".
  colors.SetColor(2, 0x010203);
  colors.Load(dir.File("none.ini").c_str());
  WriteFile(dir.File("other.ini"), "[preferences]\ncolor_02=9, 9, 9\n");
  colors.Load(dir.File("other.ini").c_str());
  EXPECT_EQ(colors.GetColor(2), 0x010203);
}

TEST(TTraceColors, SaveWritesTheTwelveKeysAndKeepsTheRest) {
  TTempDir dir;
  std::string file = dir.File("trc_user.ini");
  WriteFile(file, "[preferences]\r\nShowGrid=0\r\n\r\n");
  TTraceColors colors;
  // The index is also put into the top byte, which the file has no place for; the loaded colours
  // must come back without it.
  for (int i = 0; i < TTraceColors::kCount; ++i) colors.SetColor(i, RgbColor(i, 2 * i, 255 - i) | (i << 24));
  ASSERT_EQ(colors.Save(file.c_str()), 0);
  std::string text = ReadFile(file);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("[preferences]\r\nShowGrid=0\r\n\r\n[colors]\r\ncolor_00=0, 0, 255\r\ncolor_01=1, 2, 254\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("color_11=11, 22, 244\r\n\r\n"), std::string::npos);
  TTraceColors loaded;
  loaded.Load(file.c_str());
  for (int i = 0; i < TTraceColors::kCount; ++i) EXPECT_EQ(loaded.GetColor(i), RgbColor(i, 2 * i, 255 - i)) << i;
}

TEST(TTraceColors, AssignCopiesAllTwelve) {
  TTraceColors a, b;
  // Every entry gets a different value, so a skipped or swapped one would show.
  for (int i = 0; i < TTraceColors::kCount; ++i) a.SetColor(i, i + 1);
  b.Assign(a);
  for (int i = 0; i < TTraceColors::kCount; ++i) EXPECT_EQ(b.GetColor(i), i + 1);
  b.SetDefaults();
  EXPECT_EQ(b.GetColor(0), 0x0000FF);
}
