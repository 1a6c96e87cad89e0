#include <gtest/gtest.h>

#include <string>

#include "core/sor/TArray.h"
#include "core/text/TString.h"

TEST(TString, NullAndEmpty) {
  TString s(static_cast<const char*>(nullptr));
  EXPECT_EQ(s.Length(), 0);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_TRUE(s == static_cast<const char*>(nullptr));
  EXPECT_TRUE(TString() == "");
  s = "abc";
  s.Assign(nullptr);
  EXPECT_EQ(s.Length(), 0);
  TString t("x");
  t += static_cast<const char*>(nullptr);
  EXPECT_EQ(t, "x");
  EXPECT_EQ(TString('Q').Length(), 1);
  EXPECT_EQ(TString('Q'), "Q");
}

TEST(TString, AppendCompareConvert) {
  TString a("Ab");
  TString b = a + "c" + TString("D");
  EXPECT_EQ(b, "AbcD");
  EXPECT_EQ(b.Length(), 4);
  const TString& same = a;
  a = same;  // self-assignment leaves the text
  EXPECT_EQ(a, "Ab");
  a = a.c_str();  // assigning its own buffer
  EXPECT_EQ(a, "Ab");
  EXPECT_EQ(TString("abcd").CompareNoCase(TString("ABCD")), 0);
  EXPECT_LT(TString("abc").CompareNoCase(TString("ABD")), 0);
  EXPECT_EQ(TString("  42xyz").ToInt(), 42);
  EXPECT_EQ(TString("-7").ToInt(), -7);
  EXPECT_EQ(TString("x1").ToInt(), 0);
}

TEST(TString, FindDeleteSubStringTrim) {
  TString s("hello");
  EXPECT_EQ(s.Find("l", 0), 2);
  EXPECT_EQ(s.Find("l", 3), 3);
  EXPECT_EQ(s.Find("lo", 4), -1);
  EXPECT_EQ(s.Find("", 5), -1);  // start at the length: -1 even for an empty pattern
  EXPECT_EQ(s.Find("", 0), -1);
  EXPECT_EQ(s.Find(nullptr, 0), -1);
  EXPECT_EQ(s.Find("h", -1), -1);

  struct Case { int pos, count; const char* left; };
  const Case cases[] = {{2, 100, "he"}, {0, 1, "ello"}, {4, 1, "hell"}, {-1, 2, "hello"},
                        {5, 1, "hello"}, {1, 0, "hello"}, {1, -3, "hello"}, {1, 3, "ho"}};
  for (const Case& c : cases) {
    TString t("hello");
    t.Delete(c.pos, c.count);
    EXPECT_EQ(t, c.left) << c.pos << "," << c.count;
  }

  TString four("abcd");
  EXPECT_EQ(four.SubString(1, 2), "bc");
  EXPECT_EQ(four.SubString(4, 1), "");
  EXPECT_EQ(four.SubString(2, 99), "cd");
  EXPECT_EQ(four.SubString(-1, 2), "");
  EXPECT_EQ(four.SubString(0, -1), "");

  EXPECT_EQ(TString("   \t ").Trim(), "");
  EXPECT_EQ(TString(" \tab c\r\n").Trim(), "ab c");
  EXPECT_EQ(TString("\xA0x\xFF").Trim(), "\xA0x\xFF");  // bytes above 127 are letters, not blanks
}

// Short texts live inside the object and long ones in a buffer of their own: every operation
// keeps its bytes whichever side of that limit the texts before and after it lie on.
TEST(TString, TextsAcrossTheInlineLimit) {
  const std::string pattern = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH";
  for (size_t n : {0u, 1u, 14u, 15u, 16u, 17u, 31u, 40u}) {
    const std::string want = pattern.substr(0, n);
    TString s(want.c_str());
    ASSERT_EQ(s.Length(), static_cast<int32_t>(n));
    EXPECT_STREQ(s.c_str(), want.c_str());

    TString copy(s);
    TString moved(std::move(copy));
    EXPECT_STREQ(moved.c_str(), want.c_str()) << n;
    EXPECT_STREQ(copy.c_str(), "") << n;  // a moved-from text is empty
    EXPECT_EQ(copy.Length(), 0);

    for (size_t m : {0u, 3u, 15u, 16u, 33u}) {
      const std::string other = pattern.substr(pattern.size() - m);
      TString a(want.c_str()), b(other.c_str());
      a = std::move(b);  // the two trade places
      EXPECT_STREQ(a.c_str(), other.c_str()) << n << "/" << m;
      EXPECT_STREQ(b.c_str(), want.c_str()) << n << "/" << m;
      TString c(want.c_str());
      c = a;
      EXPECT_EQ(c, a);
      EXPECT_STREQ(c.c_str(), other.c_str());
      TString d(want.c_str());
      d += TString(other.c_str());
      EXPECT_STREQ(d.c_str(), (want + other).c_str()) << n << "+" << m;
      EXPECT_EQ(d.Length(), static_cast<int32_t>(n + m));
    }

    TString twice(want.c_str());
    twice += twice;  // appending itself
    EXPECT_STREQ(twice.c_str(), (want + want).c_str()) << n;

    // Assigning a tail of its own bytes, long or short: the bytes are read before the old
    // buffer goes.
    for (size_t from = 0; from <= n; from += 5) {
      TString t(want.c_str());
      t = t.c_str() + from;
      EXPECT_STREQ(t.c_str(), want.substr(from).c_str()) << n << "@" << from;
    }
  }
  // A text may hold zero bytes inside it; they stay, and equality compares all its bytes.
  TString zeros("ab\0cd", 5);
  EXPECT_EQ(zeros.Length(), 5);
  EXPECT_FALSE(zeros == TString("ab\0ce", 5));
  EXPECT_TRUE(zeros == TString("ab\0cd", 5));
}

TEST(TString, Cp1251RoundTrip) {
  // "Привет" in code page 1251, and the punctuation row.
  const char cyr[] = "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8 \x85\x96\xB9";
  TwString w = TString(cyr).ToWString();
  ASSERT_EQ(w.Length(), 13);
  EXPECT_EQ(w.c_str()[0], u'\u041F');
  EXPECT_EQ(w.c_str()[5], u'\u0442');
  EXPECT_EQ(w.c_str()[7], u'\u0401');
  EXPECT_EQ(w.c_str()[8], u'\u0451');
  EXPECT_EQ(w.c_str()[10], u'\u2026');
  EXPECT_EQ(w.c_str()[11], u'\u2013');
  EXPECT_EQ(w.c_str()[12], u'\u2116');
  EXPECT_EQ(w.ToString(), cyr);
  for (int b = 1; b < 256; ++b) {
    char one[2] = {static_cast<char>(b), 0};
    EXPECT_EQ(TString(one).ToWString().ToString(), one) << b;
  }
  EXPECT_EQ(TwString(u"a\u4E2Db").ToString(), "a?b");  // no 1251 character: '?'
  EXPECT_EQ(TwString(static_cast<const char16_t*>(nullptr)).Length(), 0);
}

namespace {
struct Item {
  explicit Item(int v, int* live) : value(v), live(live) { ++*live; }
  ~Item() { --*live; }
  int value;
  int* live;
};
}  // namespace

TEST(TArray, ClampedAccessAndOwnership) {
  int live = 0;
  {
    TArray<Item> a;
    EXPECT_EQ(a.Get(0), nullptr);
    Item* loose = new Item(9, &live);
    a.Set(loose, 0);  // empty: nothing stored, the caller keeps it
    EXPECT_EQ(a.Count(), 0);
    delete loose;

    for (int i = 1; i <= 3; ++i) a.Add(new Item(i, &live));
    EXPECT_EQ(a.Get(7)->value, 3);
    a.Set(new Item(30, &live), 3);  // index equal to the count: the last slot
    EXPECT_EQ(a.Get(2)->value, 30);
    EXPECT_EQ(live, 3);
    a.Set(a.Get(2), 2);  // storing the element already there keeps it alive
    EXPECT_EQ(a.Get(2)->value, 30);

    a.Insert(new Item(0, &live), 0);
    a.Insert(new Item(99, &live), 99);
    ASSERT_EQ(a.Count(), 5);
    const int order[] = {0, 1, 2, 30, 99};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Get(i)->value, order[i]);

    a.Delete(1);
    a.Delete(50);  // past the end: the last
    ASSERT_EQ(a.Count(), 3);
    EXPECT_EQ(a.Get(1)->value, 2);
    EXPECT_EQ(live, 3);

    a.Resize(1);
    EXPECT_EQ(live, 1);
    a.Resize(3);
    EXPECT_EQ(a.Get(2), nullptr);
    a.Clear();
    EXPECT_EQ(live, 0);
    a.Add(new Item(5, &live));
  }
  EXPECT_EQ(live, 0);  // destruction clears
}

TEST(TArray, InsertIntoTwoAppends) {
  int live = 0;
  TArray<Item> a;
  a.Add(new Item(1, &live));
  a.Add(new Item(2, &live));
  a.Insert(new Item(3, &live), 99);
  ASSERT_EQ(a.Count(), 3);
  EXPECT_EQ(a.Get(2)->value, 3);
  TArray<Item> sized(4);
  EXPECT_EQ(sized.Count(), 4);
  EXPECT_EQ(sized.Get(3), nullptr);
}

TEST(TArray, GrowingAndShrinkingKeepsOrderAndOwnership) {
  // The slot array keeps room beyond the count: slots past the count never show old elements.
  int live = 0;
  TArray<Item> a;
  a.Reserve(8);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Get(0), nullptr);
  for (int i = 0; i < 1000; ++i) a.Add(new Item(i, &live));
  ASSERT_EQ(a.Count(), 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.Get(i)->value, i);
  for (int i = 0; i < 500; ++i) a.Delete(i);  // every other element, from the front
  ASSERT_EQ(a.Count(), 500);
  EXPECT_EQ(live, 500);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(a.Get(i)->value, 2 * i + 1);
  a.Resize(2);
  EXPECT_EQ(live, 2);
  a.Resize(600);
  EXPECT_EQ(a.Get(2), nullptr);
  EXPECT_EQ(a.Get(599), nullptr);
  a.Insert(new Item(-1, &live), 0);
  EXPECT_EQ(a.Get(0)->value, -1);
  EXPECT_EQ(a.Get(1)->value, 1);
  EXPECT_EQ(a.Count(), 601);
}
