#include <gtest/gtest.h>

#include <string>

#include "core/config/TIni.h"
#include "core/config/TLenUnit.h"
#include "core/config/TTH.h"
#include "settings_util.h"

using namespace settings_test;

// Settings files and shown numbers use a decimal point even when the process runs under a
// locale whose decimal separator is a comma.
TEST(CLocaleNumbers, UnderCommaLocale) {
  CommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";

  TIni ini("");
  ini.WriteDouble("s", "x", 0.25);
  ini.WriteDouble("s", "y", -1234567.0);
  ini.WriteDouble("s", "z", 1e-5);
  EXPECT_EQ(ini.SaveText(), "[s]\r\nx=0.25\r\ny=-1.23457e+06\r\nz=1e-05\r\n\r\n");
  ini.ParseText("[s]\r\na=2.75\r\nb=2,75\r\nc= -0.5e1\r\n");
  EXPECT_EQ(ini.ReadDouble("s", "a", 0), 2.75);
  EXPECT_EQ(ini.ReadDouble("s", "b", 0), 2);  // a comma ends the number, as in every file
  EXPECT_EQ(ini.ReadDouble("s", "c", 0), -5);

  TLenUnit u;
  char buf[64];
  ASSERT_TRUE(u.Format(buf, sizeof buf, 1.23456789, 0, 1));
  EXPECT_STREQ(buf, "1.2346 km");
  ASSERT_TRUE(u.FormatDb(buf, sizeof buf, -0.5, 0));
  EXPECT_STREQ(buf, "-0.500");
  ASSERT_TRUE(u.FormatNice(buf, sizeof buf, 1234.5, 0.5, 0));
  EXPECT_STREQ(buf, "1234.50");
  ASSERT_TRUE(u.FormatNice(buf, sizeof buf, 2.5, 2.5, 1));
  EXPECT_STREQ(buf, "2.5");

  TTempDir dir;
  std::string path = dir.File("ThresH.ini");
  TTH th(path.c_str());
  th.THRef = -65.5;
  th.dBkm = 0.35;
  ASSERT_EQ(th.ReadWrite("SM", "w"), 0);
  EXPECT_NE(ReadFile(path).find("THRef=-65.5\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(path).find("dBkm=0.35\r\n"), std::string::npos);
  TTH back(path.c_str());
  ASSERT_EQ(back.ReadWrite("SM", "r"), 1);
  EXPECT_EQ(back.THRef, -65.5);
  EXPECT_EQ(back.dBkm, 0.35);
}
