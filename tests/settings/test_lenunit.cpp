/*
 * Checks how TLenUnit converts lengths held in kilometres to a unit chosen by a numeric code, and
 * how it writes them, decibel values and fibre names as text. Most tests walk a table of cases,
 * passing the code directly or storing it with SetType first for the calls that use the current
 * unit. Unit names are state of the object: they start from defaults and change when LoadNames
 * reads the table g_StringResource points to. That pointer is shared by the whole process, so a
 * scoped helper swaps it and puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"

namespace {

std::string Nice(TLenUnit& u, double x, double r, int trim) {
  char buf[64];
  EXPECT_TRUE(u.FormatNice(buf, sizeof buf, x, r, trim));
  return buf;
}

std::string Fmt(TLenUnit& u, double km, uint8_t code, int withName) {
  char buf[64];
  EXPECT_TRUE(u.Format(buf, sizeof buf, km, code, withName));
  return buf;
}

// Installs a string table with the built-in unit texts as g_StringResource.
class WithLanguage {
public:
  WithLanguage() {
    saved = g_StringResource;
    res.LoadFromArray(kLenUnitTexts, 9);
    g_StringResource = &res;
  }
  // The destructor body runs before res is destroyed, so the global never points to a dead table.
  ~WithLanguage() { g_StringResource = saved; }
  TStringResource res;

private:
  TStringResource* saved;
};

}  // namespace

TEST(TLenUnit, ConversionTable) {
  TLenUnit u;
  struct Case {
    uint8_t code;
    double fromKm;  // ToUnit(1, code)
    double toKm;    // FromUnit(1, code)
  };
  const Case cases[] = {
      {0, 1, 1},
      {1, 1000, 0.001},
      {2, 3280.84, 0.0003047999902464003},
      {3, 3.280839895013123, 0.3048},
      {4, 0.6213765977145769, 1.60933},
      {5, 1, 1},  // any other code leaves the value
      {255, 1, 1},
  };
  for (const Case& c : cases) {
    // Exact comparison works because multiplying by 1 or 2 adds no rounding error; other inputs
    // would need a tolerance.
    EXPECT_EQ(u.ToUnit(1, c.code), c.fromKm) << int(c.code);
    EXPECT_EQ(u.FromUnit(1, c.code), c.toKm) << int(c.code);
    u.SetType(c.code);
    EXPECT_EQ(u.ToCurrent(2), 2 * c.fromKm);
    EXPECT_EQ(u.FromCurrent(2), 2 * c.toKm);
  }
  // The feet and kilofeet factors are different roundings, not multiples of each other.
  EXPECT_NE(u.ToUnit(1, 2), u.ToUnit(1, 3) * 1000);
  // These take no code, so the type 255 left by the loop has no effect on them.
  EXPECT_EQ(u.KmToM(2), 2000);
  EXPECT_EQ(u.KmToFt(1), 3280.84);
  EXPECT_EQ(u.KmToKft(1), 3.280839895013123);
  EXPECT_EQ(u.KmToMi(1), 0.6213765977145769);
  EXPECT_EQ(u.MToKm(1), 0.001);
  EXPECT_EQ(u.FtToKm(1), 0.0003047999902464003);
  EXPECT_EQ(u.KftToKm(1), 0.3048);
  EXPECT_EQ(u.MiToKm(1), 1.60933);
}

TEST(TLenUnit, SmallUnitDecimalsAndKeys) {
  TLenUnit u;
  struct Case {
    uint8_t code;
    const char* key;
    int decimals;
    double small;  // ToSmallUnit(1)
    const char* smallName;
  };
  const Case cases[] = {{0, "km", 4, 1000, "m"},
                        {1, "mt", 0, 1000, "m"},
                        {2, "ft", 0, 3280.84, "ft"},
                        {3, "kf", 4, 3280.84, "ft"},
                        {4, "mi", 4, 3280.84, "ft"}};
  for (const Case& c : cases) {
    u.SetType(c.code);
    EXPECT_EQ(u.GetType(), c.code);
    EXPECT_STREQ(u.GetKey(), c.key);
    EXPECT_STREQ(u.GetKeyOf(c.code), c.key);
    EXPECT_EQ(u.GetDecimals(), c.decimals);
    // The argument is kilometres whatever the current type: with metres selected, 1 still gives
    // 1000. Kilofeet and miles both go down to feet with the 3280.84 factor.
    EXPECT_EQ(u.ToSmallUnit(1), c.small);
    EXPECT_STREQ(u.GetSmallUnitName(), c.smallName);
    EXPECT_EQ(u.ParseKey(c.key), c.code);
  }
  // Keys are case-sensitive, and an unknown, empty or null key gives 0, the same answer as "km".
  EXPECT_EQ(u.ParseKey("MT"), 0);
  EXPECT_EQ(u.ParseKey("m"), 0);
  EXPECT_EQ(u.ParseKey(""), 0);
  EXPECT_EQ(u.ParseKey(nullptr), 0);
}

TEST(TLenUnit, FormatTable) {
  TLenUnit u;
  struct Case {
    double km;
    uint8_t code;
    int withName;
    const char* text;
  };
  const Case cases[] = {
      // Before 0 (a launch cable ahead of the launch connector) as it is; no "-0".
      {-0.5, 1, 1, "-500 m"},
      {-0.50334, 0, 0, "-0.5033"},
      {-0.00004, 0, 0, "0.0000"},
      {-0.0004, 1, 0, "0"},
      {INFINITY, 0, 0, "0.0000"},
      {-INFINITY, 1, 0, "0"},
      {1.23456789, 0, 0, "1.2346"},
      {1.23456789, 0, 1, "1.2346 km"},
      {1.23456789, 1, 0, "1235"},
      {1, 2, 1, "3281 ft"},
      {1, 3, 0, "3.2808"},
      {1, 4, 1, "0.6214 ml"},  // the mile's name before the language is loaded
      {2.5, 9, 1, "2.5000 km"},
      {NAN, 0, 0, "0.0000"},
      {0, 1, 0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(u, c.km, c.code, c.withName), c.text) << c.km << " " << int(c.code);

  char buf[32];
  u.SetType(1);
  ASSERT_TRUE(u.FormatCurrent(buf, sizeof buf, 0.25, 1));
  EXPECT_STREQ(buf, "250 m");
  struct DbCase {
    double x;
    int withName;
    const char* text;
  };
  // Three decimals, rounded: -12.3456 becomes -12.346.
  const DbCase db[] = {{-12.3456, 1, "-12.346 dB"}, {0.0005, 0, "0.001"}, {3, 0, "3.000"}};
  for (const DbCase& c : db) {
    ASSERT_TRUE(u.FormatDb(buf, sizeof buf, c.x, c.withName));
    EXPECT_STREQ(buf, c.text);
  }
}

TEST(TLenUnit, FormatNiceTable) {
  TLenUnit u;
  struct Case {
    double x;
    double r;
    int trim;
    const char* text;
  };
  // The second number sets the precision for the first: 2000 rounds to hundreds, 150 to tens, 100
  // to units, while 9.4 gives one decimal, 0.5 two and 0.05 three. Exactly 1000 still means tens,
  // so 1250 stays, but 1000.5 makes it 1300. Negative results fit adding half a step and cutting
  // towards zero: -1234 + 50 = -1184 gives -1100. Trim drops trailing zeros only after the decimal
  // point, so 1200 keeps its own.
  const Case cases[] = {
      {1234.5, 1234.5, 0, "1200"},  {1234.5, 150, 0, "1230"},  {1234.5, 9.6, 0, "1235"},
      {1234.5, 9.4, 0, "1234.5"},   {1234.5, 0.5, 0, "1234.50"}, {1234.5, 0.05, 0, "1234.500"},
      {-1234, 2000, 0, "-1100"},    {-40, 2000, 0, "0"},          {1250, 1000, 0, "1250"},
      {1250, 1000.5, 0, "1300"},    {1234.5, 100, 0, "1235"},     {5, 1, 0, "5.00"},
      {0.1234, 0.1, 0, "0.123"},    {2.5, 2.5, 1, "2.5"},         {3, 0.5, 1, "3"},
      {1200, 1200, 1, "1200"},      {0.5, 0.05, 1, "0.5"},        {0, 0, 1, "0"},
      {10.2, 10.2, 1, "10"},
  };
  for (const Case& c : cases) EXPECT_EQ(Nice(u, c.x, c.r, c.trim), c.text) << c.x << " " << c.r << " " << c.trim;
  char buf[16];
  // The value serves as its own range, untrimmed: 0.5 gives "0.50".
  ASSERT_TRUE(u.FormatNiceSelf(buf, sizeof buf, 2.5));
  EXPECT_STREQ(buf, "2.5");
  ASSERT_TRUE(u.FormatNiceSelf(buf, sizeof buf, 0.5));
  EXPECT_STREQ(buf, "0.50");
  ASSERT_TRUE(u.FormatNiceSelf(buf, sizeof buf, 1234.5));
  EXPECT_STREQ(buf, "1200");
}

TEST(TLenUnit, TextThatDoesNotFit) {
  TLenUnit u;
  char buf[6] = "xxxxx";
  // A failed call leaves an empty string, neither the old content nor a cut number.
  EXPECT_FALSE(u.Format(buf, sizeof buf, 1.5, 0, 1));  // "1.5000 km"
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(u.Format(buf, sizeof buf, 1.5, 0, 0));  // "1.5000" needs 7 bytes
  char seven[7];
  EXPECT_TRUE(u.Format(seven, sizeof seven, 1.5, 0, 0));
  EXPECT_STREQ(seven, "1.5000");
  EXPECT_FALSE(u.FormatNice(buf, sizeof buf, 1e300, 2000, 0));
  EXPECT_FALSE(u.Format(nullptr, 0, 1, 0, 0));
  char big[400];
  ASSERT_TRUE(u.Format(big, sizeof big, 1e300, 1, 1));  // every digit, never cut
  // 1e300 km is 1e303 m, which has 304 digits; " m" adds two.
  EXPECT_EQ(std::string(big).size(), 304u + 2);
}

TEST(TLenUnit, NamesFollowTheLanguage) {
  TLenUnit u;
  EXPECT_STREQ(u.GetNameOf(4), "ml");
  // The fibre names 7 and 8 are empty until a language is loaded; 9 and -1 are out of range.
  EXPECT_STREQ(u.GetNameOf(7), "");
  EXPECT_STREQ(u.GetNameOf(8), "");
  EXPECT_STREQ(u.GetNameOf(9), "");
  EXPECT_STREQ(u.GetNameOf(-1), "");
  EXPECT_STREQ(u.GetDbName(), "dB");
  EXPECT_STREQ(u.GetNsName(), "ns");
  {
    WithLanguage lang;
    u.LoadNames();
    const char* expected[9] = {"km", "m", "ft", "kf", "mi", "dB", "ns", "MM", "SM"};
    for (int i = 0; i < 9; ++i) EXPECT_STREQ(u.GetNameOf(i), expected[i]) << i;
    char buf[32];
    ASSERT_TRUE(u.FormatFibre(buf, sizeof buf, 652, 1550));
    EXPECT_STREQ(buf, "SM-1550");
    ASSERT_TRUE(u.FormatFibre(buf, sizeof buf, 651, 850));
    EXPECT_STREQ(buf, "MM-850");
    u.SetType(4);
    EXPECT_STREQ(u.GetName(), "mi");

    // A language text longer than 15 characters is cut to 15.
    lang.res.SetString(2001, "kilometres-long-name");
    // Id 2000 holds the decibel name; an empty text replaces the old name too.
    lang.res.SetString(2000, "");
    u.LoadNames();
    EXPECT_STREQ(u.GetNameOf(0), "kilometres-long");
    EXPECT_STREQ(u.GetDbName(), "");
    // Puts "km" back while the table is still installed, as the last check expects it.
    lang.res.LoadFromArray(kLenUnitTexts, 9);
    u.LoadNames();
  }
  // Without a string table the names stay.
  u.LoadNames();
  EXPECT_STREQ(u.GetNameOf(0), "km");
}
