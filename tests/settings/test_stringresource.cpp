#include <gtest/gtest.h>

#include <string>

#include "core/config/TIni.h"
#include "core/text/TStringResource.h"
#include "core/text/TextEncode.h"
#include "settings_util.h"

using namespace settings_test;

namespace {

std::u16string Wide(const TwString& s) { return std::u16string(s.c_str(), s.Length()); }

// Counts the occurrences of needle in text.
int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

}  // namespace

TEST(TStringResource, LanguageKeysTable) {
  CapturedLog log;
  TIni ini("");
  ini.ParseText(
      "[Buttons]\r\n"
      "1000=&OK\r\n"
      "1001abc=Cancel\r\n"
      "abc=ignored\r\n"
      "-1=ignored too\r\n"
      "1002=\r\n"
      "1003\r\n"
      "1004=Save\\nthe file\r\n"
      " 1005=leading blank\r\n"
      "-2=negative\r\n"
      ";1006=comment\r\n"
      "[More]\r\n"
      "1000=&Yes\r\n");
  TStringResource res;
  EXPECT_EQ(res.LoadFromIni(ini), 0);
  struct Case {
    int32_t id;
    const char* text;
  };
  const Case defined[] = {
      {1000, "&Yes"},              // a later definition replaces the earlier, in any section
      {1001, "Cancel"},            // "1001abc" defines 1001
      {1002, ""},                  // an empty text
      {1003, ""},                  // a bare key
      {1004, "Save \nthe file"},   // backslash n: a blank and a line feed, same length
      {1005, "leading blank"},     // read as "%d" reads it
      {-2, "negative"},
  };
  for (const Case& c : defined) EXPECT_EQ(res.GetString(c.id), c.text) << c.id;
  EXPECT_EQ(Count(log.Entries(), "string resource not found"), 0);

  // -1, names that are not numbers and comments define nothing.
  for (int32_t id : {-1, 1006}) EXPECT_EQ(res.GetString(id), "") << id;
  std::string entries = log.Entries();
  EXPECT_NE(entries.find("R E\t string resource not found, ID= -1\n"), std::string::npos);
  EXPECT_NE(entries.find("R E\t string resource not found, ID= 1006\n"), std::string::npos);
  EXPECT_NE(entries.find("R M\t string resources loaded from file: \n"), std::string::npos);
}

TEST(TStringResource, MissingIdLogsEveryCall) {
  CapturedLog log;
  TStringResource res;
  EXPECT_EQ(res.GetString(4242), "");
  EXPECT_EQ(res.GetString(4242), "");
  EXPECT_EQ(Count(log.Entries(), "R E\t string resource not found, ID= 4242\n"), 2);
}

TEST(TStringResource, NothingLoggedWithoutLog) {
  TLogFile* saved = g_Log;
  g_Log = nullptr;
  TStringResource res;
  res.FileName = "/nonexistent/x.lng";
  EXPECT_EQ(res.GetString(1), "");
  EXPECT_EQ(res.LoadFromFile(), -1);
  g_Log = saved;
}

TEST(TStringResource, BuiltInTablesThenLanguage) {
  CapturedLog log;
  static const TStringResourceItem first[] = {{1000, "&OK"}, {1001, "&Cancel"}, {2520, "meas%02d.sor"}};
  static const TStringResourceItem second[] = {{1001, "Cancel"}, {4100, "&File"}};
  TStringResource res;
  res.LoadFromArray(first, 3);
  res.LoadFromArray(second, 2);  // the second text of an id wins
  res.LoadFromArray(second, 0);  // nothing
  res.LoadFromArray(nullptr, 5);
  EXPECT_EQ(res.GetString(1001), "Cancel");
  EXPECT_EQ(res.GetString(2520), "meas%02d.sor");
  EXPECT_EQ(Count(log.Entries(), "R M\t string resources loaded from array \n"), 4);

  res.FileName = DataPath("ru.lng").c_str();
  EXPECT_EQ(res.LoadFromFile(), 0);
  EXPECT_EQ(res.GetString(4100), "&File");  // ids the language lacks keep their English text
  EXPECT_EQ(res.GetString(1000), "&\xCE\xF2\xEC\xE5\xED\xE0");  // the file's own bytes
  EXPECT_NE(log.Entries().find("R M\t string resources loaded from file: " + DataPath("ru.lng") + "\n"),
            std::string::npos);

  res.Clear();
  EXPECT_EQ(res.GetString(4100), "");
  EXPECT_EQ(res.GetCharset(), "1251");  // Clear keeps the language's texts
  EXPECT_EQ(res.GetFontName(), "Arial");
}

TEST(TStringResource, Cp1251FileDecodes) {
  TStringResource res;
  res.FileName = DataPath("ru.lng").c_str();
  ASSERT_EQ(res.LoadFromFile(), 0);
  EXPECT_EQ(res.GetVersion(), "1.0");
  EXPECT_EQ(res.GetCharset(), "1251");
  EXPECT_EQ(res.GetFontName(), "Arial");
  EXPECT_EQ(Wide(res.DecodeText(res.GetString(1000))), u"&Отмена");
  EXPECT_EQ(Wide(res.DecodeText(res.GetString(1001))), u"Сохранить \nфайл");
}

TEST(TStringResource, Gb2312FileDecodes) {
  TStringResource res;
  res.FileName = DataPath("zh.lng").c_str();
  ASSERT_EQ(res.LoadFromFile(), 0);
  EXPECT_EQ(res.GetVersion(), "2.0");
  EXPECT_EQ(res.GetCharset(), "2312");
  EXPECT_EQ(res.GetFontName(), "SimSun");
  EXPECT_EQ(res.GetString(1000), "\xC8\xA1\xCF\xFB");
  EXPECT_EQ(Wide(res.DecodeText(res.GetString(1000))), u"取消");
  EXPECT_EQ(Wide(res.DecodeText(res.GetString(1001))), u"保存文件");
}

TEST(TStringResource, DecodeByCharsetTable) {
  struct Case {
    const char* charset;
    const char* bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"1251", "\xCF\xF0\xE8\xE2\xE5\xF2 ok", u"Привет ok"},
      {" 1251 ", "\xE4\xE0", u"да"},
      {"204", "\xE4\xE0", u"да"},
      {"", "\xE4\xE0", u"да"},          // no language: Cyrillic
      {"nonsense", "\xE4\xE0", u"да"},  // the default character set
      {"2312", "\xB1\xA3\xB4\xE6", u"保存"},
      {"134", "\xB1\xA3\xB4\xE6", u"保存"},
      {"2312", "\x81\x40", u"\u4E02"},    // GBK beyond GB2312, as Windows writes code page 936
      {"0", "caf\xE9", u"café"},          // ANSI: code page 1252
      {"238", "\xB9", u"ą"},              // East European: code page 1250
      {"1251", "a\x98z", u"a\u0098z"},  // undefined in the code page: kept as U+0098, as strings keep it
      {"2312", "ok\xC8", u"ok\uFFFD"},    // half a character at the end
      {"2312", "\xFF\xB1\xA3", u"\uFFFD保"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Wide(TStringResource::Decode(TString(c.bytes), TString(c.charset))), c.text) << c.charset;
}

// A font's character-set number (a print set-up item's) decodes as the same number in a
// language's "charset" key; numbers that name no set are code page 1251.
TEST(TStringResource, DecodeByCharsetNumber) {
  struct Case {
    int charset;
    const char* bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {134, "\xB2\xE2\xCA\xD4\xB1\xA8\xB8\xE6", u"测试报告"},
      {204, "\xE4\xE0", u"да"},
      {1, "\xE4\xE0", u"да"},  // the default set
      {0, "caf\xE9", u"café"},
      {136, "\xA4\xA4", u"中"},  // Big5
      {256, "\xE4\xE0", u"да"},
      {-134, "\xE4\xE0", u"да"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wide(TStringResource::DecodeCharset(TString(c.bytes), c.charset)), c.text) << c.charset;
    if (c.charset >= 0 && c.charset <= 255) {
      EXPECT_EQ(Wide(TStringResource::DecodeCharset(TString(c.bytes), c.charset)),
                Wide(TStringResource::Decode(TString(c.bytes), TString(std::to_string(c.charset).c_str()))));
    }
  }
}

// The way back: a text goes to the bytes its character set decodes back to the same text, or
// is refused (the bytes left as they were) when the set has no bytes for one of its characters.
TEST(TextEncode, BytesOfTheCharacterSetOrARefusal) {
  struct Case {
    int charset;
    std::u16string text;
    const char* bytes;  // null: refused
  };
  const Case cases[] = {
      {204, u"Муфта 7", "\xCC\xF3\xF4\xF2\xE0 7"},
      {1, u"Муфта", "\xCC\xF3\xF4\xF2\xE0"},  // the default set is code page 1251
      {204, u"接头", nullptr},
      {204, u"a?b", "a?b"},  // a written question mark is a character like any other
      {134, u"接头 Муфта", "\xBD\xD3\xCD\xB7 \xA7\xAE\xA7\xE5\xA7\xE6\xA7\xE4\xA7\xD1"},
      {134, u"Ω한", nullptr},  // no Hangul in the Chinese set
      {134, u"a😀", nullptr},   // nor a character beyond 16 bits
      {0, u"café", "caf\xE9"},
      {0, u"да", nullptr},
      {204, u"", ""},
  };
  for (const Case& c : cases) {
    const TwString wide(c.text.c_str(), static_cast<int32_t>(c.text.size()));
    TString out("untouched");
    const bool ok = EncodeCharset(wide, c.charset, out);
    if (!c.bytes) {
      EXPECT_FALSE(ok) << c.charset;
      EXPECT_EQ(std::string(out.c_str()), "untouched");
      continue;
    }
    ASSERT_TRUE(ok) << c.charset;
    EXPECT_EQ(std::string(out.c_str(), size_t(out.Length())), std::string(c.bytes)) << c.charset;
    EXPECT_EQ(Wide(TStringResource::DecodeCharset(out, c.charset)), c.text) << c.charset;
  }
}

TEST(TStringResource, HeaderKeysOnlyFromLinesBeforeFirstSection) {
  TStringResource res;
  TIni withHead("");
  withHead.ParseText("charset=2312\r\nfontname=SimSun\r\nversion=3\r\n");
  res.LoadFromIni(withHead);
  EXPECT_EQ(res.GetCharset(), "2312");

  // No lines before the first header: version, charset and font stay as they were.
  TIni noHead("");
  noHead.ParseText("[Buttons]\r\n1000=x\r\n");
  res.LoadFromIni(noHead);
  EXPECT_EQ(res.GetVersion(), "3");
  EXPECT_EQ(res.GetCharset(), "2312");
  EXPECT_EQ(res.GetFontName(), "SimSun");

  // A head without them gives the defaults.
  TIni otherHead("");
  otherHead.ParseText("version=4\r\n[Buttons]\r\n1000=x\r\n");
  res.LoadFromIni(otherHead);
  EXPECT_EQ(res.GetVersion(), "4");
  EXPECT_EQ(res.GetCharset(), "1251");
  EXPECT_EQ(res.GetFontName(), "MS Sans Serif");
}

TEST(TStringResource, FileAndResourceFailures) {
  CapturedLog log;
  TStringResource res;
  res.SetString(7, "kept");
  res.FileName = "/nonexistent/folder/de.lng";
  EXPECT_EQ(res.LoadFromFile(), -1);
  res.FileName = "NOSUCH";
  EXPECT_EQ(res.LoadFromResource(nullptr, "NOSUCH", "RESLANG"), -1);
  std::string entries = log.Entries();
  EXPECT_NE(entries.find("R E\t error reading string resources file: /nonexistent/folder/de.lng\n"), std::string::npos);
  EXPECT_NE(entries.find("R E\t error reading string resources file: NOSUCH\n"), std::string::npos);
  EXPECT_EQ(res.GetString(7), "kept");
}

TEST(TStringResource, EmbeddedLanguage) {
  static const char kLanguage[] = "charset=1251\r\nfontname=Tahoma\r\n[Buttons]\r\n1000=\xC4\xE0\r\n";
  static TIniResourceRegistrar registrar("RUSSIAN", "RESLANG", kLanguage, sizeof kLanguage - 1);
  TStringResource res;
  res.SetString(2000, "dB");
  res.FileName = "RUSSIAN";
  EXPECT_EQ(res.LoadFromResource(nullptr, "RUSSIAN", "RESLANG"), 0);
  EXPECT_EQ(res.GetFontName(), "Tahoma");
  EXPECT_EQ(Wide(res.DecodeText(res.GetString(1000))), u"Да");
  EXPECT_EQ(res.GetString(2000), "dB");
}

TEST(TStringResource, SetStringEdges) {
  TStringResource res;
  res.SetString(1, nullptr);
  EXPECT_EQ(res.GetString(1), "");
  res.SetString(2, "a\\\\nb\\n");  // the first pair that is backslash n turns
  EXPECT_EQ(res.GetString(2), "a\\ \nb \n");
  res.SetString(3, "\\");
  EXPECT_EQ(res.GetString(3), "\\");
}

// Ids are looked up by an index: the later definition of an id still wins wherever it
// stands, every id of a large language is found, and Clear forgets the index with the texts.
TEST(TStringResource, IndexedIdsKeepTheirAnswers) {
  std::string text = "version=1\r\n[A]\r\n";
  for (int id = 0; id < 5000; ++id) text += std::to_string(id * 7 - 9000) + "=t" + std::to_string(id) + "\r\n";
  text += "[B]\r\n5=late\r\n-2147483648=lowest\r\n2147483647=highest\r\n-1=never\r\n";
  TIni ini("");
  ini.ParseText(text.c_str());
  TStringResource res;
  res.SetString(5, "early");
  res.SetString(-9000, "built-in");
  ASSERT_EQ(res.LoadFromIni(ini), 0);
  EXPECT_EQ(res.GetString(5), "late");
  EXPECT_EQ(res.GetString(-9000), "t0");  // the language replaces the built-in text
  EXPECT_EQ(res.GetString(4993 * 7 - 9000), "t4993");
  EXPECT_EQ(res.GetString(INT32_MIN), "lowest");
  EXPECT_EQ(res.GetString(INT32_MAX), "highest");
  EXPECT_EQ(res.GetString(-1), "");

  res.Clear();
  EXPECT_EQ(res.GetString(5), "");
  EXPECT_EQ(res.GetString(INT32_MAX), "");
  res.SetString(INT32_MAX, "again");
  res.SetString(5, "first");
  res.SetString(5, "second");
  EXPECT_EQ(res.GetString(INT32_MAX), "again");
  EXPECT_EQ(res.GetString(5), "second");
}
