#include <gtest/gtest.h>

#include "ui/TColor.h"

TEST(TColor, RedIsInTheLowByte) {
  struct Case {
    TColor color;
    int r, g, b;
  };
  const Case cases[] = {
      {0x0000FF, 255, 0, 0}, {0x00FF00, 0, 255, 0}, {0xFF0000, 0, 0, 255},
      {0x004080, 0x80, 0x40, 0}, {0xC0C0C0, 0xC0, 0xC0, 0xC0}, {0x123456, 0x56, 0x34, 0x12},
  };
  for (const Case& c : cases) {
    const QRgb rgb = ColorToRgb(c.color);
    EXPECT_EQ(qRed(rgb), c.r) << std::hex << c.color;
    EXPECT_EQ(qGreen(rgb), c.g) << std::hex << c.color;
    EXPECT_EQ(qBlue(rgb), c.b) << std::hex << c.color;
    EXPECT_EQ(qAlpha(rgb), 255);
    EXPECT_EQ(ColorFromRgb(rgb), c.color);
    EXPECT_EQ(ColorToQColor(c.color), QColor(c.r, c.g, c.b));
  }
}

TEST(TColor, XorOfColoursIsXorOfPixels) {
  // The XOR pen colour c ^ b drawn over b shows c: the byte order does not matter to XOR.
  const TColor b = 0xC0C0C0, c = 0x0000FF;
  EXPECT_EQ((ColorToRgb(c ^ b) ^ ColorToRgb(b)) & 0xFFFFFF, ColorToRgb(c) & 0xFFFFFF);
}
