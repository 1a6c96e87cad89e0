// Grid, event strip, rubber band and the stand-alone marker strip.
#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "PlotFixture.h"
#include "ui/TImageList.h"
#include "view/TGrid.h"
#include "view/TMarkerBox.h"
#include "view/TRubberBand.h"
#include "view/TTrcEventBar.h"

namespace {

struct TImageCanvas {
  QImage image;
  TCanvas canvas;
  TImageCanvas(int w, int h) : image(w, h, QImage::Format_RGB32) {
    image.fill(ColorToRgb(clSilver));
    canvas.SetImage(&image, nullptr);
    canvas.Brush.Color = clSilver;
  }
  TColor At(int x, int y) const { return ColorFromRgb(image.pixel(x, y)); }
};

// A drawing surface 400 x 100 showing positions 0..4000, with an event bar of three marks
// (12 x 10 icons) at positions 1000, 2000 and 3000.
struct TBarFixture {
  TMarkersBox box{nullptr, 5};
  TImageList icons{12, 10};
  TTrcEventBar bar;
  std::vector<int> asked;
  TBarFixture() {
    box.resize(400, 100);
    box.SetReadyForDrawing();
    QImage icon(12, 10, QImage::Format_ARGB32);
    icon.fill(qRgb(0, 0, 200));
    icons.Add(icon);
    bar.Box = &box;
    bar.ImageList = &icons;
    bar.Visible = true;
    bar.SetVisiblePos(0, 4000);
    for (int i = 1; i <= 3; ++i) {
      auto mark = std::make_unique<TEventMarkItem>();
      mark->Position = 1000 * i;
      bar.Marks.push_back(std::move(mark));
    }
    box.OnBoxPaint = [this](TMarkersBox*) { bar.Paint(); };
    box.Repaint();
  }
};

}  // namespace

TEST(TGridLines, EvenLinesOfMarks) {
  TImageCanvas c(500, 500);
  TGridLines lines;
  lines.Pen.Color = clWhite;
  lines.Pen.Style = psDash;
  lines.MarksSize = 2;
  lines.PaintHorizontal(c.canvas, {0, 0, 500, 500}, 0, true);
  EXPECT_EQ(c.canvas.Pen, TPen{});  // the canvas pen is given back
  for (int y : {50, 100, 250, 450}) {
    EXPECT_EQ(c.At(9, y), clWhite) << y;   // first dash at 10 - 2/2
    EXPECT_EQ(c.At(10, y), clWhite) << y;
    EXPECT_EQ(c.At(11, y), clSilver) << y;  // a dash leaves out its end point
    EXPECT_EQ(c.At(19, y), clWhite) << y;
    EXPECT_EQ(c.At(14, y), clSilver) << y;
  }
  EXPECT_EQ(c.At(9, 49), clSilver);
  EXPECT_EQ(c.At(9, 0), clSilver);  // no border lines
  lines.DrawBorder = true;
  lines.Pen.Style = psSolid;
  lines.PaintVertical(c.canvas, {0, 0, 500, 500}, 0, true);
  EXPECT_EQ(c.At(0, 7), clWhite);
  EXPECT_EQ(c.At(499, 7), clWhite);
  EXPECT_EQ(c.At(50, 7), clWhite);  // solid: every pixel
  EXPECT_EQ(c.At(50, 8), clWhite);
  lines.Visible = false;
  const QImage before = c.image.copy();
  lines.PaintHorizontal(c.canvas, {0, 0, 500, 500}, 0, true);
  EXPECT_TRUE(c.image == before);
}

TEST(TGridLines, DottedLines) {
  TImageCanvas c(500, 100);
  TGridLines lines;
  lines.Pen = {clBlack, pmCopy, psDot, 1};
  lines.LinesCount = 1;
  lines.MarksCount = 49;
  lines.DrawHorLine(c.canvas, 0, 500, 50);
  // A dot in the box 8..9 x 49..50 around 10 - 2/2.
  for (int x : {8, 9})
    for (int y : {49, 50}) EXPECT_EQ(c.At(x, y), clBlack) << x << "," << y;
  EXPECT_EQ(c.At(10, 50), clSilver);
  EXPECT_EQ(c.At(9, 51), clSilver);
  EXPECT_EQ(c.At(18, 50), clBlack);  // the next one 10 pixels on
}

TEST(TGridLines, LabelsShowTheValuesWithTheirDecimals) {
  struct Case {
    const char* name;
    bool horizontal;
    double from, to;
    std::vector<const char*> texts;
  };
  // 10 labels over 500 pixels (9 lines): one every 50 pixels.
  const Case cases[] = {
      {"X in km, step 0.25", false, 0.0, 2.5, {"0.00", "0.25", "0.50", "0.75", "1.00", "1.25", "1.50", "1.75", "2.00", "2.25"}},
      {"X, step 2.5", false, 10.0, 35.0, {"10.0", "12.5", "15.0", "17.5", "20.0", "22.5", "25.0", "27.5", "30.0", "32.5"}},
      {"X, step 50", false, 0.0, 500.0, {"0", "50", "100", "150", "200", "250", "300", "350", "400", "450"}},
      {"Y shows the value negated", true, -3.0, 2.0, {"3.0", "2.5", "2.0", "1.5", "1.0", "0.5", "0.0", "-0.5", "-1.0", "-1.5"}},
      {"empty value range", false, 4.0, 4.0, {"4", "4", "4", "4", "4", "4", "4", "4", "4", "4"}},
  };
  for (const Case& c : cases) {
    TImageCanvas drawn(500, 500), expected(500, 500);
    TGridLines lines;
    if (c.horizontal)
      lines.PaintHorizontalGradMarks(drawn.canvas, 0, 500, 5, c.from, c.to, 0, false);
    else
      lines.PaintVerticalGradMarks(drawn.canvas, 0, 500, 400, c.from, c.to, 0, false);
    expected.canvas.Font = lines.GradMarkFont;
    for (size_t i = 0; i < c.texts.size(); ++i) {
      if (c.horizontal)
        expected.canvas.TextOut(5, int(i) * 50, c.texts[i]);
      else
        expected.canvas.TextOut(int(i) * 50, 400, c.texts[i]);
    }
    EXPECT_GT(DifferentPixels(drawn.image, TImageCanvas(500, 500).image), 0) << c.name;
    EXPECT_TRUE(drawn.image == expected.image) << c.name;
    EXPECT_EQ(drawn.canvas.Font, TFont{}) << c.name;  // the canvas font is given back
  }
}

TEST(TGrid, PaintsLinesThenLabels) {
  TImageCanvas c(500, 500);
  TGrid grid;
  grid.HorLines.Pen.Color = clWhite;
  grid.VertLines.Pen.Color = clWhite;
  grid.Paint(c.canvas, {0, 0, 500, 500}, 0.0, 10.0, -20.0, 0.0, 0, 0);
  EXPECT_EQ(c.At(50, 20), clWhite);   // a vertical line
  EXPECT_EQ(c.At(200, 100), clWhite);  // a horizontal line (its start is under a label)
  // X labels sit two thirds of a row above the bottom: 500 - 50 * 2 / 3 = 467.
  TImageCanvas label(500, 500);
  label.canvas.TextOut(100, 467, "2.0");
  bool same = true;
  const QSize size = label.canvas.TextExtent("2.0");
  for (int y = 467; y < 467 + size.height(); ++y)
    for (int x = 100; x < 100 + size.width(); ++x) same &= c.image.pixel(x, y) == label.image.pixel(x, y);
  EXPECT_TRUE(same);
}

TEST(TTrcEventBar, MarkRectangles) {
  TBarFixture f;
  EXPECT_EQ(f.bar.PosToPix(1000), 100);
  EXPECT_EQ(f.bar.PixToPos(100), 1000);
  EXPECT_EQ(f.bar.GetEventMarkRect(0), (TRect{100, 90, 112, 100}));
  f.bar.MarkAlign = emaRight;
  EXPECT_EQ(f.bar.GetEventMarkRect(0), (TRect{88, 90, 100, 100}));
  f.bar.MarkAlign = emaCenter;
  EXPECT_EQ(f.bar.GetEventMarkRect(0), (TRect{94, 90, 106, 100}));
  f.bar.Marks[0]->VertOffset = 4;  // raised by 4
  EXPECT_EQ(f.bar.GetEventMarkRect(0), (TRect{94, 86, 106, 96}));
  f.bar.Marks[0]->VertOffset = 40;  // no higher than the strip
  EXPECT_EQ(f.bar.GetEventMarkRect(0).Top, 100 - 16);
  EXPECT_EQ(f.bar.GetEventMarkRect(3), TRect{});
  EXPECT_EQ(f.bar.GetEventMarkRect(-1), TRect{});
  f.bar.ImageList = nullptr;
  EXPECT_EQ(f.bar.GetEventMarkRect(0), TRect{});
  EXPECT_EQ(TTrcEventBar::RectToPolyline({1, 2, 3, 4})[2], QPoint(3, 4));
}

TEST(TTrcEventBar, IconsOutsideTheVisibleRangeAreNotDrawnButStillHit) {
  TBarFixture f;
  EXPECT_EQ(f.box.Image().pixel(105, 95), qRgb(0, 0, 200));
  f.bar.SetVisiblePos(1500, 5500);  // mark 0 left of the range
  f.box.Repaint();
  const TRect r = f.bar.GetEventMarkRect(0);
  EXPECT_LT(r.Left, 0);
  EXPECT_EQ(f.box.Image().pixel(0, 95), ColorToRgb(clSilver));
  EXPECT_TRUE(f.bar.DoMouseDown(Qt::LeftButton, r.Right, r.Bottom));  // edges included
  EXPECT_EQ(f.bar.ActiveMark, 0);
}

TEST(TTrcEventBar, HitTest) {
  TBarFixture f;
  EXPECT_FALSE(f.bar.DoMouseDown(Qt::LeftButton, 105, 83));  // above the strip
  EXPECT_TRUE(f.bar.DoMouseDown(Qt::RightButton, 205, 95));  // any button
  EXPECT_EQ(f.bar.ActiveMark, 1);
  EXPECT_FALSE(f.bar.DoMouseDown(Qt::LeftButton, 150, 95));  // between icons
  EXPECT_EQ(f.bar.ActiveMark, 1);
  f.bar.Visible = false;
  EXPECT_FALSE(f.bar.DoMouseDown(Qt::LeftButton, 305, 95));
}

TEST(TTrcEventBar, SelectionHandler) {
  TBarFixture f;
  std::vector<int> asked;
  bool allow = true;
  f.bar.OnEventMarkSelected = [&](int mark, bool& canDraw) {
    asked.push_back(mark);
    canDraw = allow;
  };
  const QImage plain = f.box.Image().copy();
  f.bar.SetActiveMark(1);
  EXPECT_EQ(f.bar.ActiveMark, 1);
  f.bar.SetActiveMark(3);  // beyond the list: nothing, not even a question
  EXPECT_EQ(asked, (std::vector<int>{1}));
  allow = false;  // the handler refuses: the old frame goes, none comes
  f.bar.SetActiveMark(2);
  EXPECT_EQ(f.bar.ActiveMark, -1);
  EXPECT_TRUE(f.box.Image() == plain);
  allow = true;
  f.bar.SetActiveMark(0);
  f.bar.SetActiveMark(-1);  // asks with -1, then removes the frame
  EXPECT_EQ(asked.back(), -1);
  EXPECT_EQ(f.bar.ActiveMark, -1);
  EXPECT_TRUE(f.box.Image() == plain);
}

TEST(TTrcEventBar, SelectingFromTheHandlerChangesThePendingMark) {
  TBarFixture f, other;
  int depth = 0;
  f.bar.OnEventMarkSelected = [&](int mark, bool&) {
    ++depth;
    if (mark == 0) f.bar.SetActiveMark(2);  // only redirects the running selection
  };
  f.bar.SetActiveMark(0);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(f.bar.ActiveMark, 2);
  // Through another bar: the pending index is shared by every bar.
  f.bar.OnEventMarkSelected = [&](int, bool&) { other.bar.SetActiveMark(1); };
  f.bar.SetActiveMark(0);
  EXPECT_EQ(f.bar.ActiveMark, 1);
  EXPECT_EQ(other.bar.ActiveMark, -1);
  // A handler that throws leaves selection possible afterwards.
  f.bar.OnEventMarkSelected = [](int, bool&) { throw 1; };
  EXPECT_THROW(f.bar.SetActiveMark(0), int);
  f.bar.OnEventMarkSelected = nullptr;
  f.bar.SetActiveMark(0);
  EXPECT_EQ(f.bar.ActiveMark, 0);
}

TEST(TTrcEventBar, ClearingRemovesTheFrameAndTheMarks) {
  TBarFixture f;
  f.bar.OnEventMarkSelected = [](int, bool&) {};
  f.bar.SetActiveMark(0);
  const QImage framed = f.box.Image().copy();
  f.bar.ClearEventList();
  EXPECT_EQ(f.bar.ActiveMark, -1);
  EXPECT_TRUE(f.bar.Marks.empty());
  EXPECT_GT(DifferentPixels(f.box.Image(), framed), 0);
  TTrcEventBar copy;
  f.bar.Height = 20;
  f.bar.MarkAlign = emaCenter;
  copy.Assign(f.bar);
  EXPECT_EQ(copy.Height, 20);
  EXPECT_EQ(copy.MarkAlign, emaCenter);
  EXPECT_EQ(copy.ImageList, &f.icons);
  EXPECT_TRUE(bool(copy.OnEventMarkSelected));
  EXPECT_EQ(copy.Box, nullptr);  // neither the surface nor the marks are copied
}

TEST(TRubberBand, ReportsTheBandEndRowFirst) {
  TMarkersBox box(nullptr, 0);
  box.resize(300, 200);
  box.Repaint();
  TRubberBand band(&box, box.Canvas());
  std::vector<int> got;
  band.OnRubberBand = [&](int xFrom, int xTo, int yFrom, int yTo) { got = {xFrom, xTo, yFrom, yTo}; };
  band.MouseDown(Qt::RightButton, Qt::NoModifier, 10, 10);  // left or middle button only
  EXPECT_FALSE(band.Banding);
  band.MouseDown(Qt::LeftButton, Qt::NoModifier, 50, 150);
  band.MouseMove(Qt::NoModifier, 400, -30);  // clamped to the control
  EXPECT_EQ(band.CurrentPoint(), QPoint(300, 0));
  band.MouseUp(Qt::LeftButton, Qt::NoModifier, 400, -30);
  EXPECT_EQ(got, (std::vector<int>{50, 300, 0, 150}));
  // XorRedraw draws the last released band once more; twice takes it away again.
  const QImage before = box.Image().copy();
  band.XorRedraw();
  EXPECT_GT(DifferentPixels(box.Image(), before), 0);
  band.XorRedraw();
  EXPECT_TRUE(box.Image() == before);
  band.Enabled = false;
  band.MouseDown(Qt::LeftButton, Qt::NoModifier, 5, 5);
  EXPECT_FALSE(band.Banding);
}

// A band dragged with the middle button ends when that button is let go, not another one.
TEST(TRubberBand, TheButtonThatStartedTheBandEndsIt) {
  TMarkersBox box(nullptr, 0);
  box.resize(300, 200);
  box.Repaint();
  TRubberBand band(&box, box.Canvas());
  std::vector<int> got;
  band.OnRubberBand = [&](int xFrom, int xTo, int yFrom, int yTo) { got = {xFrom, xTo, yFrom, yTo}; };
  band.MouseDown(Qt::MiddleButton, Qt::NoModifier, 40, 160);
  ASSERT_TRUE(band.Banding);
  band.MouseMove(Qt::NoModifier, 200, 20);
  band.MouseUp(Qt::LeftButton, Qt::NoModifier, 200, 20);
  EXPECT_TRUE(band.Banding);
  EXPECT_TRUE(got.empty());
  band.MouseUp(Qt::MiddleButton, Qt::NoModifier, 220, 30);
  EXPECT_FALSE(band.Banding);
  EXPECT_EQ(got, (std::vector<int>{40, 220, 30, 160}));
  // The left button's band is not ended by the middle button either.
  got.clear();
  band.MouseDown(Qt::LeftButton, Qt::NoModifier, 10, 10);
  band.MouseUp(Qt::MiddleButton, Qt::NoModifier, 100, 100);
  EXPECT_TRUE(band.Banding);
  band.MouseUp(Qt::LeftButton, Qt::NoModifier, 100, 100);
  EXPECT_EQ(got, (std::vector<int>{10, 100, 100, 10}));
}

TEST(TRubberBand, NestedFramesComeAndGo) {
  TMarkersBox box(nullptr, 0);
  box.resize(100, 100);
  box.Repaint();
  TRubberBand band(&box, box.Canvas());
  band.BandWidth = 3;
  const QImage before = box.Image().copy();
  band.DrawRubberband(80, 70, 10, 20);  // corners in any order
  EXPECT_NE(box.Image().pixel(10, 20), before.pixel(10, 20));
  EXPECT_NE(box.Image().pixel(12, 22), before.pixel(12, 22));  // the third frame
  EXPECT_EQ(box.Image().pixel(14, 24), before.pixel(14, 24));
  band.DrawRubberband(10, 20, 80, 70);
  EXPECT_TRUE(box.Image() == before);
  int x = -7, y = 500;
  band.NormalizeXY(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 100);
}

TEST(TMarkerBox, StaysBetweenItsMargins) {
  TMarkerBox strip;
  strip.resize(100, 20);
  strip.Paint();
  int changes = 0;
  strip.OnPositionChanged = [&](TMarkerBox* sender) {
    EXPECT_EQ(sender, &strip);
    ++changes;
  };
  EXPECT_EQ(strip.GetMarkerPos(), 5);
  strip.SetMarkerPos(200);
  EXPECT_EQ(strip.GetMarkerPos(), 94);
  EXPECT_EQ(changes, 1);
  strip.SetMarkerPos(94);  // no change, no notice
  EXPECT_EQ(changes, 1);
  strip.SetMarkerPos(-3);
  EXPECT_EQ(strip.GetMarkerPos(), 5);
  strip.SetLeftMargin(97);  // refused: beyond width - right margin
  EXPECT_EQ(strip.GetLeftMargin(), 5);
  strip.SetLeftMargin(20);
  EXPECT_EQ(strip.GetMarkerPos(), 20);
  strip.SetRightMargin(85);  // 100 - 85 - 1 = 14 < 20: refused
  EXPECT_EQ(strip.GetRightMargin(), 5);
  strip.SetMarkerPos(90);
  strip.SetRightMargin(30);
  EXPECT_EQ(strip.GetMarkerPos(), 69);
  EXPECT_TRUE(strip.PointedOut(70, 10));
  EXPECT_FALSE(strip.PointedOut(71, 10));
  EXPECT_FALSE(strip.PointedOut(69, 0));  // on the edge
}

TEST(TMarkerBox, LineIsXorAndFollowsTheMouse) {
  TMarkerBox strip;
  strip.resize(100, 20);
  strip.Paint();
  QImage image = strip.Image().copy();
  EXPECT_EQ(ColorFromRgb(image.pixel(5, 10)), clSilver ^ clWhite);
  EXPECT_EQ(ColorFromRgb(image.pixel(6, 10)), clSilver);
  strip.SetMarkerPos(50);
  strip.SetMarkerPos(5);
  EXPECT_TRUE(strip.Image() == image);
  strip.MouseDown(Qt::LeftButton, 40, 10);  // jumps there and drags
  EXPECT_EQ(strip.GetMarkerPos(), 40);
  EXPECT_TRUE(strip.GetDragging());
  strip.MouseMove(60, 10);
  EXPECT_EQ(strip.GetMarkerPos(), 60);
  strip.MouseUp(Qt::LeftButton, 60, 10);
  EXPECT_FALSE(strip.GetDragging());
  strip.MouseMove(30, 10);                  // off the line
  strip.MouseDown(Qt::LeftButton, 2, 10);  // lands on the margin, not under the mouse: no drag
  EXPECT_EQ(strip.GetMarkerPos(), 5);
  EXPECT_FALSE(strip.GetDragging());
  strip.MouseMove(6, 10);  // resting on the line: the next press drags without a jump
  strip.MouseDown(Qt::LeftButton, 6, 10);
  EXPECT_EQ(strip.GetMarkerPos(), 5);
  EXPECT_TRUE(strip.GetDragging());
}
