// The status-bar progress bar: the filled width, the text made from a mask by our own code
// (one integer conversion, nothing read beyond it), and the painted picture.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <set>

#include "view/TQProgressBar.h"
#include "tests/support/TempDir.h"

TEST(ProgressBar, FilledWidth) {
  struct Case {
    int width, min, max, position, fill;
  } cases[] = {
      {200, 0, 100, 10, 20},  {200, 0, 100, 150, 200}, {200, 0, 100, 100, 200}, {200, 0, 100, -5, 0},
      {200, 5, 5, 3, 0},      // no range: nothing to divide by
      {200, 10, 5, 3, 0},     // a range the wrong way round
      {2000, 0, 2147483647, 2147483647, 2000},  // no overflow in width x position
      {200, 50, 150, 10, 20},  // the minimum is not subtracted from the position
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressFillWidth(c.width, c.min, c.max, c.position), c.fill)
        << c.width << " " << c.min << " " << c.max << " " << c.position;
}

TEST(ProgressBar, TextMaskFillsOnlyOneIntegerConversion) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"", 10, "10"},
      {"%d", -7, "-7"},
      {"%d %%", 10, "10 %"},
      {"Pass %d of 5", 3, "Pass 3 of 5"},
      {"%5d|", 10, "   10|"},
      {"%-4d|", 10, "10  |"},
      {"%03d", 7, "007"},
      {"%03d", -5, "-05"},
      {"%.3d", 10, "010"},
      {"%+d", 10, "+10"},
      {"%ld%%", 42, "42%"},
      {"%i", 9, "9"},
      // Conversions that would read arguments that are not there are shown as written.
      {"%s %d", 10, "%s 10"},
      {"%d %d", 10, "10 %d"},
      {"%n%d", 1, "%n1"},
      {"%x %p", 1, "%x %p"},
      {"50%", 1, "50%"},
  };
  for (const auto& [mask, value, text] : cases)
    EXPECT_EQ(FormatProgressText(QString::fromLatin1(mask), value), QString::fromLatin1(text)) << mask;
  // A huge width is held to a sane length instead of filling memory.
  EXPECT_EQ(FormatProgressText("%999999999d", 1).size(), 255);
}

namespace {

std::set<TColor> Colours(const QImage& image, int x0, int x1) {
  std::set<TColor> out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = x0; x < x1; ++x) out.insert(ColorFromRgb(image.pixel(x, y)));
  return out;
}

}  // namespace

TEST(ProgressBar, PaintsTwoPartsAndTheTextInXor) {
  TQProgressBar bar;
  bar.resize(200, 20);
  bar.SetClrBackground(0xC0C0C0);
  bar.SetShowText(false);
  QImage plain = bar.Picture();
  EXPECT_EQ(Colours(plain, 0, 20), (std::set<TColor>{0xFF0000}));
  EXPECT_EQ(Colours(plain, 20, 200), (std::set<TColor>{0xC0C0C0}));

  bar.SetShowText(true);
  bar.SetPosition(80);  // the text, centred, lies on the filled part
  bar.SetTextMask("%d%%");
  const QImage text = bar.Picture();
  // Over the blue part the white text shows as blue XOR white; the rest stays blue.
  const std::set<TColor> middle = Colours(text, 70, 130);
  EXPECT_TRUE(middle.count(0xFF0000 ^ 0xFFFFFF));
  EXPECT_EQ(Colours(text, 0, 40), (std::set<TColor>{0xFF0000}));
  EXPECT_EQ(Colours(text, 160, 200), (std::set<TColor>{0xC0C0C0}));
  // The widget as shown, grabbed offscreen: the same picture.
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  TTempDir dir;
  const QString png = QString::fromStdString(dir.File("progress_bar.png"));
  ASSERT_TRUE(bar.grab().save(png, "PNG"));
  EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32), text);

  // No range: drawn empty, without a division by zero.
  bar.SetMax(0);
  bar.SetShowText(false);
  EXPECT_EQ(Colours(bar.Picture(), 0, 200), (std::set<TColor>{0xC0C0C0}));
}
