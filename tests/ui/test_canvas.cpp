/*
 * Draws on small images through TCanvas and reads single pixels back to check which were touched
 * and in what colour. A test creates an image, hands its address to SetImage, sets the pen, brush
 * or font, then draws; the canvas writes into the caller's image, which must therefore outlive the
 * drawing. XOR figures are expected to vanish when drawn again, and rectangles to leave out their
 * right and bottom edges. Colours pass through ColorToRgb and ColorFromRgb because the canvas
 * keeps red in the low byte, unlike QRgb.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "ui/TCanvas.h"

namespace {

// Silver, with every third pixel of the middle row (row 15 at the default height) in another
// colour.
QImage Background(int w = 40, int h = 30) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(ColorToRgb(clSilver));
  // Some structure, so that XOR is tested against more than one colour.
  for (int x = 0; x < w; x += 3) image.setPixel(x, h / 2, ColorToRgb(0x102030));
  return image;
}

// Both images must have the same size: the loops follow a and read b at the same points.
int ChangedPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

// XOR with the same value twice gives back the original, but only if both passes touch exactly the
// same pixels with the same values. Blended, antialiased edges would break this.
TEST(TCanvas, XorFiguresDrawnTwiceLeaveThePictureAsItWas) {
  struct Case {
    const char* name;
    TPen pen;
    std::function<void(TCanvas&)> draw;
  };
  // The dot is a line whose two ends coincide. The last rectangle reaches past the 40 by 30 image
  // on three sides, so only its bottom row, 11, is visible.
  const Case cases[] = {
      {"thin vertical", {0xFFFFFF, pmXor, psSolid, 1}, [](TCanvas& c) { c.Line(10, 0, 10, 30); }},
      {"wide slanted", {0x00C0C0, pmXor, psSolid, 2}, [](TCanvas& c) { c.Line(3, 2, 35, 27); }},
      {"dot", {0x00C0C0, pmXor, psSolid, 5}, [](TCanvas& c) { c.Line(20, 15, 20, 15); }},
      {"frame width 3",
       {0x0000FF, pmXor, psSolid, 3},
       [](TCanvas& c) {
         const QPoint p[5] = {{5, 5}, {25, 5}, {25, 20}, {5, 20}, {5, 5}};
         c.Polyline(p, 5);
       }},
      {"focus rectangle", {}, [](TCanvas& c) { c.DrawFocusRect({4, 3, 30, 25}); }},
      {"focus rectangle beyond the edges", {}, [](TCanvas& c) { c.DrawFocusRect({-5, -5, 60, 12}); }},
  };
  for (const Case& c : cases) {
    QImage image = Background();
    // A deep copy, so that before shares no pixels with the image being drawn on.
    const QImage before = image.copy();
    TCanvas canvas;
    canvas.SetImage(&image, nullptr);
    canvas.Pen = c.pen;
    c.draw(canvas);
    // Without this check, a figure that drew nothing at all would pass the next one.
    EXPECT_GT(ChangedPixels(image, before), 0) << c.name;
    c.draw(canvas);
    EXPECT_TRUE(image == before) << c.name;
  }
}

TEST(TCanvas, XorPenShowsItsColourOverTheBackground) {
  QImage image = Background();
  TCanvas canvas;
  canvas.SetImage(&image, nullptr);
  // The background is folded into the pen colour: silver ^ (red ^ silver) leaves red.
  canvas.Pen = {clRed ^ clSilver, pmXor, psSolid, 1};
  canvas.Line(7, 0, 7, 10);
  EXPECT_EQ(ColorFromRgb(image.pixel(7, 0)), clRed);
  EXPECT_EQ(ColorFromRgb(image.pixel(7, 9)), clRed);
  // A one-pixel line leaves out its end point, so joined lines touch each pixel once.
  EXPECT_EQ(ColorFromRgb(image.pixel(7, 10)), clSilver);
}

TEST(TCanvas, DotIsRoundAndCentred) {
  QImage image = Background();
  TCanvas canvas;
  canvas.SetImage(&image, nullptr);
  canvas.Pen = {0x00C0C0 ^ clSilver, pmXor, psSolid, 5};
  // A pen 5 wide reaches two pixels to each side of the centre, so the dot spans columns 18..22
  // and rows 6..10.
  canvas.Line(20, 8, 20, 8);
  EXPECT_EQ(ColorFromRgb(image.pixel(20, 8)), 0x00C0C0);
  EXPECT_EQ(ColorFromRgb(image.pixel(18, 8)), 0x00C0C0);
  EXPECT_EQ(ColorFromRgb(image.pixel(22, 8)), 0x00C0C0);
  EXPECT_EQ(ColorFromRgb(image.pixel(20, 6)), 0x00C0C0);
  EXPECT_EQ(ColorFromRgb(image.pixel(18, 6)), clSilver);  // corners stay out
  EXPECT_EQ(ColorFromRgb(image.pixel(20, 11)), clSilver);
}

TEST(TCanvas, FocusRectangleInvertsEveryOtherOutlinePixel) {
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(ColorToRgb(clBlack));
  TCanvas canvas;
  canvas.SetImage(&image, nullptr);
  // The outline is 10 pixels wide and 8 high: 2 * 10 + 2 * 8 - 4 = 32 pixels, the corners counted
  // once. The pixels checked below are inverted where x + y is even.
  canvas.DrawFocusRect({2, 2, 12, 10});  // outline 2..11 x 2..9
  EXPECT_EQ(ColorFromRgb(image.pixel(2, 2)), clWhite);
  EXPECT_EQ(ColorFromRgb(image.pixel(3, 2)), clBlack);
  EXPECT_EQ(ColorFromRgb(image.pixel(4, 2)), clWhite);
  EXPECT_EQ(ColorFromRgb(image.pixel(11, 9)), clWhite);
  EXPECT_EQ(ColorFromRgb(image.pixel(12, 10)), clBlack);  // right and bottom edges excluded
  EXPECT_EQ(ColorFromRgb(image.pixel(6, 6)), clBlack);    // inside untouched
  int changed = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) changed += image.pixel(x, y) != ColorToRgb(clBlack);
  EXPECT_EQ(changed, 16);  // 32 outline pixels, every other one
  // An empty rectangle draws nothing.
  const QImage before = image.copy();
  // Left equals right, so the width is 0 although the height is 4.
  canvas.DrawFocusRect({5, 5, 5, 9});
  EXPECT_TRUE(image == before);
}

TEST(TCanvas, CopyPenTextAndPictures) {
  QImage image = Background(80, 30);
  TCanvas canvas;
  canvas.SetImage(&image, nullptr);
  canvas.Brush = {clWhite, bsSolid};
  canvas.Font.Color = clBlack;
  canvas.Font.Height = 12;
  const QSize extent = canvas.TextExtent("12.5");
  // Only lower bounds, as the exact size depends on the font in use.
  EXPECT_GT(extent.width(), 10);
  EXPECT_GT(extent.height(), 8);
  canvas.TextOut(2, 2, "12.5");
  int black = 0;
  for (int y = 2; y < 2 + extent.height(); ++y)
    for (int x = 2; x < 2 + extent.width(); ++x) black += ColorFromRgb(image.pixel(x, y)) == clBlack;
  EXPECT_GT(black, 5);  // glyphs were drawn
  // The top right corner of the text's cell has turned from silver to white, so the brush fills
  // the whole cell and not just the area behind the glyphs.
  EXPECT_EQ(ColorFromRgb(image.pixel(2 + extent.width() - 1, 2)), clWhite);  // on the brush colour

  QImage icon(4, 4, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  icon.setPixel(1, 1, qRgba(0, 0, 255, 255));
  canvas.Draw(60, 10, icon);
  EXPECT_EQ(ColorFromRgb(image.pixel(61, 11)), 0xFF0000);   // blue
  EXPECT_EQ(ColorFromRgb(image.pixel(60, 10)), clSilver);   // transparent pixel leaves the image

  canvas.Brush.Color = 0x00FF00;
  // Fills columns 70..74 and rows 20..24.
  canvas.FillRect({70, 20, 75, 25});
  EXPECT_EQ(ColorFromRgb(image.pixel(70, 20)), 0x00FF00);
  EXPECT_EQ(ColorFromRgb(image.pixel(74, 24)), 0x00FF00);
  EXPECT_EQ(ColorFromRgb(image.pixel(75, 25)), clSilver);
}

// SetImage is not called here. Line still moves PenPos to its end point, and the two calls after
// it leave it there.
TEST(TCanvas, NoImageDrawsNothingAndDoesNotCrash) {
  TCanvas canvas;
  canvas.Line(0, 0, 10, 10);
  canvas.DrawFocusRect({0, 0, 5, 5});
  canvas.TextOut(0, 0, "x");
  EXPECT_EQ(canvas.ClipRect(), TRect{});
  EXPECT_EQ(canvas.PenPos, QPoint(10, 10));
}
