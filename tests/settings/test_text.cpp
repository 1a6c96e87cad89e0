// The text helpers the settings code stands on: trimming, numbers at the start of a text,
// and the one code page 1251 table that strings and language texts share.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/text/TStringResource.h"
#include "core/text/TString.h"

TEST(TStringTrim, OnlyBlanksAndControlBytesGo) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "\xCF\xF0\xE8\xE2\xE5\xF2"},  // a Cyrillic word in code page 1251
      {"  \xC0\xC1\xC2\t\r\n", "\xC0\xC1\xC2"},
      {"\xFF", "\xFF"},
      {"\xA0x\x98", "\xA0x\x98"},  // bytes above 127 are kept at both ends
      {"\x01\x1F x \x7F", "x \x7F"},
      {" \t\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TString(c.in).Trim(), c.out) << c.in;
}

TEST(TStringToInt, ReadsLikeADecimalScanAndRefusesOverflow) {
  struct Case {
    const char* in;
    int out;
  };
  const Case cases[] = {
      {"42", 42},
      {"  42xyz", 42},
      {"\t\n-7", -7},
      {"+15", 15},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"00012", 12},
      // not a number: 0
      {"x1", 0},
      {"", 0},
      {"-", 0},
      {"+-5", 0},
      {"- 5", 0},
      {"++5", 0},
      // beyond 32 bits: no number either, never a wrapped one
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TString(c.in).ToInt(), c.out) << c.in;

  int32_t kept = 5;
  EXPECT_FALSE(ParseDecimal("4294967296", kept));
  EXPECT_FALSE(ParseDecimal(nullptr, kept));
  EXPECT_EQ(kept, 5);
}

// A language text in code page 1251 decodes exactly as the same bytes do as a TString:
// every byte, 0x98 (which the code page leaves undefined) included.
TEST(Cp1251Table, LanguageTextsAndStringsAgreeOnEveryByte) {
  for (int b = 1; b < 256; ++b) {
    char bytes[2] = {static_cast<char>(b), 0};
    TwString viaString = TString(bytes).ToWString();
    TwString viaLanguage = TStringResource::Decode(TString(bytes), TString("1251"));
    ASSERT_EQ(viaString.Length(), 1) << b;
    ASSERT_EQ(viaLanguage.Length(), 1) << b;
    EXPECT_EQ(viaLanguage.c_str()[0], viaString.c_str()[0]) << "byte " << b;
  }
  EXPECT_EQ(TString("\x98").ToWString().c_str()[0], u'\u0098');
  EXPECT_EQ(TwString(u"\u0098").ToString(), "\x98");  // and back
}

TEST(Cp1251Case, SmallLettersOfEveryCapital) {
  struct Case {
    unsigned char capital, small;
  } cases[] = {
      {'A', 'a'},   {'Z', 'z'},   {0xC0, 0xE0}, {0xDF, 0xFF}, {0xA8, 0xB8}, {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A},
      {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xAA, 0xBA},
      {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1251ToLower(c.capital), c.small) << int(c.capital);
    EXPECT_EQ(Cp1251ToLower(c.small), c.small) << int(c.small);
  }
  // Bytes that are no capital letter stay as they are.
  for (int c : {0x30, 0x20, 0x2D, 0x61, 0x98, 0xB9, 0xAB, 0xB0, 0x96})
    EXPECT_EQ(Cp1251ToLower(static_cast<unsigned char>(c)), c) << c;
}
