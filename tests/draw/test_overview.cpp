// The overview painter: the whole trace in its target (recorded and painted), the zoom
// frame and cursor lines drawn and erased in XOR, the linear view that turns them off, the
// dotted grid and the event glyphs.
#include <gtest/gtest.h>

#include "DrawFixture.h"
#include "view/TTrcOverview.h"

using namespace draw_test;

namespace {

struct TStrip {
  QImage image{200, 100, QImage::Format_RGB32};
  TCanvas canvas;
  TTrcOverview overview;
  TStrip() {
    image.fill(Qt::white);
    canvas.SetImage(&image, nullptr);
    canvas.Brush = TBrush{clWhite, bsSolid};
    overview.SetTarget(&canvas, {0, 0, 200, 100});
  }
  void Draw(const TTrc& trc, const TRect* zoom = nullptr) {
    overview.DrawTrace(&trc, nullptr, true, true, true, 0, 1000, 10000, zoom);
  }
  TColor At(int x, int y) const { return ColorFromRgb(image.pixel(x, y)); }
};

// A falling trace of 4000 points (8 km), -3 dB to -23 dB, its lowest level the bottom.
std::unique_ptr<TTrc> Slope() { return MakeTrc(4000, [](int32_t i) { return 3000 + i * 5; }, 0x800000); }

}  // namespace

TEST(Overview, WholeTraceInTwoStrokesPerColumnFromTheBottomEdge) {
  TStrip s;
  auto trc = Slope();
  TStrokeRecorder r;
  s.overview.StrokeSink = &r;
  s.Draw(*trc);
  ASSERT_GE(r.Strokes.size(), 2u);
  EXPECT_EQ(r.Strokes[0], "C 800000");
  EXPECT_EQ(r.Strokes[1], "M 0,100");
  const auto lines = r.LinePoints();
  ASSERT_EQ(lines.size(), 2u * 200);
  for (size_t k = 0; k < lines.size(); k += 2) EXPECT_EQ(lines[k].first, int(k / 2));
  // Whole trace: -3 dB near the top, the lowest level (-22.995 dB) at the bottom edge.
  EXPECT_EQ(s.overview.OriginX, 0);
  EXPECT_EQ(s.overview.OriginY, -22995);
  EXPECT_NEAR(lines.front().second, 100 * 3000 / 22995, 1);
  EXPECT_GE(lines.back().second, 99);

  // Painted: the trace colour in every column, on the filled background.
  s.overview.StrokeSink = nullptr;
  s.image.fill(Qt::black);
  s.Draw(*trc);
  for (int x = 0; x < 200; x += 7) {
    int found = 0;
    for (int y = 0; y < 100; ++y) found += s.At(x, y) == 0x800000;
    EXPECT_GT(found, 0) << x;
  }
  EXPECT_EQ(s.At(199, 0), clWhite);
}

// Nothing to draw: asked to fill the background, the strip is emptied (no trace drawn before is
// left on it, and no cursor or zoom frame is put on it); otherwise it is left as it is.
TEST(Overview, NoTraceDrawnForAnEmptyValueRectangleOrNoPointsOnlyTheBackground) {
  auto trc = Slope();
  TTrc empty;
  const TRect flat{100, -20000, 100, 0}, thin{0, -5000, 8000, -5000};
  const struct {
    const char* name;
    const TTrc* trc;
    const TRect* value;
  } cases[] = {{"zero width", trc.get(), &flat}, {"zero height", trc.get(), &thin}, {"no points", &empty, nullptr}};
  for (const auto& c : cases) {
    TStrip s;
    s.Draw(*trc);  // the strip shows a trace, with its cursors
    s.overview.DrawCursors(2000, 6000, true);
    const QImage drawn = s.image.copy();
    s.overview.DrawTrace(c.trc, c.value, false, true, true, 0, 1000, 10000, nullptr);
    EXPECT_EQ(s.image, drawn) << c.name << ": drawn without filling the background";

    const TRect zoom{1000, -10000, 3000, -5000};
    s.overview.DrawTrace(c.trc, c.value, true, true, true, 0, 1000, 10000, &zoom);
    s.overview.DrawCursors(3000, 7000, true);
    s.overview.DrawZoomFrame(true, zoom);
    QImage blank(s.image.size(), s.image.format());
    blank.fill(Qt::white);
    EXPECT_EQ(s.image, blank) << c.name;
  }
  TStrip s;
  s.image.fill(Qt::black);
  const QImage before = s.image.copy();
  s.overview.DrawTrace(nullptr, nullptr, true, false, true, 0, 1000, 10000, nullptr);
  EXPECT_EQ(s.image, before);  // no trace at all: nothing happens
}

TEST(Overview, ZoomFrameIsDrawnAndMovedInXor) {
  TStrip s;
  auto trc = Slope();
  s.Draw(*trc);
  const QImage plain = s.image.copy();
  const TRect zoom{20000, -20000, 40000, -5000};
  s.Draw(*trc, &zoom);
  EXPECT_EQ(s.overview.Cursor1, -1);
  EXPECT_EQ(s.overview.Cursor2, -1);
  const TRect& z = s.overview.ZoomRect;
  EXPECT_EQ(z.Left, s.overview.PixelX(20000));
  EXPECT_EQ(z.Right, s.overview.PixelX(40000));
  EXPECT_NE(s.image, plain);
  // Moving the frame erases the old one: the picture is that of a frame at the new place.
  const TRect moved{50000, -15000, 70000, -2000};
  s.overview.DrawZoomFrame(true, moved);
  s.overview.DrawZoomFrame(false, moved);  // a second frame removes it again
  EXPECT_EQ(s.image, plain);
}

TEST(Overview, CursorsOnOnePixelAreDrawnApartAndErasedWhenMoved) {
  TStrip s;
  auto trc = Slope();
  s.Draw(*trc);
  const QImage plain = s.image.copy();
  s.overview.DrawCursors(30000, 30000, true);
  EXPECT_EQ(s.overview.Cursor2, s.overview.Cursor1 + 1);
  int changed1 = 0, changed2 = 0;
  for (int y = 0; y < 100; ++y) {
    changed1 += s.image.pixel(s.overview.Cursor1, y) != plain.pixel(s.overview.Cursor1, y);
    changed2 += s.image.pixel(s.overview.Cursor2, y) != plain.pixel(s.overview.Cursor2, y);
  }
  EXPECT_GE(changed1, 30);  // dotted: about every other pixel
  EXPECT_GE(changed2, 30);
  // A black cursor (not-xor) inverts: white background becomes black.
  int black = 0;
  for (int y = 0; y < 100; ++y) black += s.At(s.overview.Cursor1, y) == clBlack;
  EXPECT_GE(black, 30);

  const QImage withFirst = s.image.copy();
  s.overview.DrawCursors(60000, 70000, true);
  s.overview.DrawCursors(30000, 30000, true);
  EXPECT_EQ(s.image, withFirst);
  // Put where they are drawn again: nothing changes.
  s.overview.DrawCursors(30000, 30000, true);
  EXPECT_EQ(s.image, withFirst);
}

TEST(Overview, AfterTheLinearViewCursorsAndFrameWaitForTheNextTrace) {
  TStrip s;
  auto trc = Slope();
  trc->Data->XKMParams->ZERO = 65535;
  s.Draw(*trc);
  s.overview.DrawLinear(trc.get());
  EXPECT_EQ(s.overview.LinearMode, 1);
  const QImage linear = s.image.copy();
  s.overview.DrawCursors(10000, 20000, true);
  s.overview.DrawZoomFrame(false, {10000, -20000, 20000, -1000});
  EXPECT_EQ(s.image, linear);
  // Drawn: the caption (zero level 255.94) and the trace colour somewhere.
  int traced = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) traced += s.At(x, y) == 0x800000;
  EXPECT_GT(traced, 100);

  s.Draw(*trc);
  EXPECT_EQ(s.overview.LinearMode, 0);
  const QImage redrawn = s.image.copy();
  s.overview.DrawCursors(10000, 20000, true);
  EXPECT_NE(s.image, redrawn);
}

TEST(Overview, DottedGridDashesEveryFourPixelsAlongTheRows) {
  TStrip s;
  s.overview.DrawGrid(9, 9, 0x00FF00);
  for (int row = 10; row <= 90; row += 10) {
    for (int x = 0; x < 200; ++x) {
      const bool dash = x % 4 < 2;
      // The column dashes (also horizontal, 2 pixels) fall on the rows at multiples of 2.
      const bool columnDash = (x % 20 == 0 || x % 20 == 1) && x > 0;
      if (dash || columnDash)
        EXPECT_EQ(s.At(x, row), 0x00FF00) << x << "," << row;
      else
        EXPECT_EQ(s.At(x, row), clWhite) << x << "," << row;
    }
  }
  // Between the rows only the column dashes: at x = 20, 40, ... every 2 pixels down.
  EXPECT_EQ(s.At(20, 2), 0x00FF00);
  EXPECT_EQ(s.At(21, 2), 0x00FF00);
  EXPECT_EQ(s.At(22, 2), clWhite);
  EXPECT_EQ(s.At(20, 3), clWhite);
  EXPECT_EQ(s.At(50, 5), clWhite);
}

TEST(Overview, EventGlyphsByCodeAndMakerBrackets) {
  TStrip s;
  auto trc = Slope();
  auto add = [&](int32_t ept, const char* code) {
    auto* e = new TSorBlockKeyEvents1E();
    e->EPT = ept;
    e->EC = code;
    trc->Data->KeyEvents->events.Add(e);
    trc->Data->KeyEvents->TNKE = int16_t(trc->Data->KeyEvents->events.Count());
  };
  add(0, "1F9999");        // the launch: no glyph
  add(160000, "0F9999");   // non-reflective at 1.6 km
  add(480000, "1F9999");   // reflective at 4.8 km
  add(720000, "1E9999");   // reflective end at 7.2 km
  auto* m = new TSorBlockXKMEvents1E();
  m->ML[0] = 200000;
  m->ML[1] = 400000;
  trc->Data->XKMEvents->events.Add(m);
  trc->Data->XKMEvents->TNE = 1;
  s.Draw(*trc);
  const QImage plain = s.image.copy();
  s.overview.DrawEventGlyphs(trc.get(), true, true);

  const int B = 100 - 11;
  auto x = [&](int32_t t) { return s.overview.PixelX(TruncToInt(trc->Data->TimeToDistance(t) * 10000)); };
  // Non-reflective: (x-2,B+2) (x,B+2) (x,B+5) (x+3,B+5).
  const int a = x(160000);
  EXPECT_EQ(s.At(a - 2, B + 2), clBlack);
  EXPECT_EQ(s.At(a, B + 4), clBlack);
  EXPECT_EQ(s.At(a + 2, B + 5), clBlack);
  EXPECT_NE(s.At(a, B), clBlack);
  // Reflective: rises to B and steps right to x+4 at B+6.
  const int b = x(480000);
  EXPECT_EQ(s.At(b, B + 1), clBlack);
  EXPECT_EQ(s.At(b + 1, B + 3), clBlack);
  EXPECT_EQ(s.At(b + 3, B + 6), clBlack);
  // Maker's section: brackets at both ends.
  const int xs = x(200000), xe = x(400000);
  EXPECT_EQ(s.At(xs, B + 3), clBlack);
  EXPECT_EQ(s.At(xs + 2, B + 7), clBlack);
  EXPECT_EQ(s.At(xe, B + 3), clBlack);
  EXPECT_EQ(s.At(xe - 2, B + 7), clBlack);
  // The launch event left nothing at the left edge's glyph rows.
  for (int y = B; y <= B + 7; ++y) EXPECT_EQ(s.image.pixel(1, y), plain.pixel(1, y)) << y;
}
