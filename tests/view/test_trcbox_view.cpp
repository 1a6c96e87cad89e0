// The view window of the plot: zoom, rubber-band zoom, scrolling and centring.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScrollBar>
#include <array>
#include <vector>

#include "PlotFixture.h"

namespace {

using TArea = std::array<int32_t, 8>;

// Records OnViewAreaChanged.
struct TAreaLog {
  // Each entry keeps the eight arguments in callback order. The tests below read index 0 and 1 as
  // the borders of the X window and index 3 as the upper end of the X data.
  std::vector<TArea> events;
  // The handler captures this log by pointer, so the log must stay alive and in place while the
  // box can still raise the event. Anything raised before Attach is not recorded, which is why
  // some tests attach only after their set-up.
  void Attach(TTrcBox& box) {
    box.OnViewAreaChanged = [this](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                                   int32_t h) { events.push_back({a, b, c, d, e, f, g, h}); };
  }
};

// Both borders are stored before AdjustBordersX runs, so the adjustment works on the finished pair
// and not on a half-set window. It brings the scroll bar in line as well, and it raises no view
// event, which the event counts below rely on.
void SetWindowX(TTrcBox& box, int32_t min, int32_t max) {
  box.SetXBorderMin(min);
  box.SetXBorderMax(max);
  box.AdjustBordersX();
}

}  // namespace

TEST(TTrcBoxView, ConstructionDefaults) {
  TTrcBox box;
  EXPECT_EQ(box.GetRegime(), rgNone);
  EXPECT_EQ(box.GetReadyForDrawing(), 0);
  EXPECT_EQ(box.ZoomMode, zmLeft);
  EXPECT_EQ(box.AutoScrollLevel, -65535);
  EXPECT_EQ(box.HorzScrollBar->minimum(), 0);
  EXPECT_EQ(box.HorzScrollBar->maximum(), 1000);
  EXPECT_EQ(box.VertScrollBar->pageStep(), 10);
  EXPECT_EQ(box.HorzScrollBar->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(box.MarkersBox->GetMarker(1)->GetPosition(), 22);
  EXPECT_EQ(box.MarkersBox->GetMarker(3)->GetPosition(), 42);
  EXPECT_EQ(box.MarkersBox->GetMarker(0)->Length, 40);
  EXPECT_EQ(box.MarkersBox->GetMarker(4)->Length, 40);
  EXPECT_EQ(box.MarkersBox->GetMarker(2)->Length, 20);
  EXPECT_EQ(box.MarkersBox->GetMarker(2)->Pen.Width, 2);
  EXPECT_EQ(box.MarkersBox->GetMarker(1)->Length, 0);
  EXPECT_EQ(box.Grid->HorLines.Pen.Style, psDot);
  EXPECT_EQ(box.Grid->VertLines.Pen.Style, psDash);
  EXPECT_EQ(box.Grid->VertLines.MarksSize, 1);
  EXPECT_EQ(box.Grid->HorLines.LinesCount, 9);
  EXPECT_EQ(box.ApproxLine1->Position1, -1);
  EXPECT_EQ(box.ApproxLine1->Position2, -2);
  EXPECT_EQ(box.DeadZoneLine->Kind, 5);
  EXPECT_EQ(box.EventBar->Box, box.MarkersBox);
  // The default colours are applied against the silver panel.
  EXPECT_EQ(box.MarkersBox->GetMarker(1)->Pen.Color, clSilver ^ 0x0000FF);
  // XORing the stored colour with the panel colour once more gives back 0xFF0000, so the check
  // holds for the colour as mixed with the panel and not for the plain default.
  EXPECT_EQ(box.MarkersBox->GetMarker(3)->Pen.Color, clSilver ^ 0xFF0000);
  EXPECT_EQ(box.MarkersBox->Color, clSilver);
  EXPECT_EQ(box.Grid->HorLines.Pen.Color, 0x004080);
}

TEST(TTrcBoxView, FirstPaintSwitchesToTheLengthRegime) {
  TPlot plot;
  EXPECT_EQ(plot.Box->GetRegime(), rgLength);
  EXPECT_TRUE(plot.Marker(1).GetVisible());
  EXPECT_TRUE(plot.Marker(3).GetVisible());
  EXPECT_TRUE(plot.Marker(1).ShowIntersection);
  EXPECT_GT(plot.Paints, 0);
}

// The log is attached before the call, so a notification sent while the limits change would be
// caught.
TEST(TTrcBoxView, SetMinMaxValuesShowsEverythingSilently) {
  TPlot plot;
  TAreaLog log;
  log.Attach(*plot.Box);
  plot.Box->SetMinMaxValues(-500, 50000, -1000, 20000);
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(plot.Box->GetXBorderMin(), -500);
  EXPECT_EQ(plot.Box->GetXBorderMax(), 50000);
  EXPECT_EQ(plot.Box->GetYBorderMin(), -1000);
  EXPECT_EQ(plot.Box->GetYBorderMax(), 20000);
}

TEST(TTrcBoxView, ZoomCommands) {
  struct Case {
    const char* name;
    TZoomMode mode;
    int32_t min, max;
    TZoomCommand command;
    int32_t outMin, outMax;
  };
  // Small steps use a factor of 1.3 and large ones 5. In the first case 1000 / 1.3 gives a width
  // of 769 around 1500, hence 1115 to 1884. In the third, 10000 x 5 gives 50000, which ends at the
  // data end 100000.
  const Case cases[] = {
      {"in small, centred", zmCenter, 1000, 2000, 2, 1115, 1884},
      {"in large, left, widened to the greatest magnification", zmLeft, 1000, 1200, 3, 1000, 1100},
      {"out large past the end: moved inside", zmRight, 90000, 100000, 5, 50000, 100000},
      {"whole range", zmLeft, 1000, 2000, 1, 0, 100000},
      {"nothing", zmLeft, 1000, 2000, 0, 1000, 2000},
  };
  for (const Case& c : cases) {
    TPlot plot;
    TAreaLog log;
    log.Attach(*plot.Box);
    plot.Box->ZoomMode = c.mode;
    // The narrowest window is the data range divided by this scale, 100000 / 1000 = 100 positions.
    // This limit is what the second case runs into.
    plot.Box->MaxZoomScaleX = 1000;  // 100 positions at the most
    SetWindowX(*plot.Box, c.min, c.max);
    plot.Box->Zoom(c.command, 0);
    EXPECT_EQ(plot.Box->GetXBorderMin(), c.outMin) << c.name;
    EXPECT_EQ(plot.Box->GetXBorderMax(), c.outMax) << c.name;
    // This must be an ASSERT, because the next lines index the first event. Command 0 also reports
    // once, although its window stays the same.
    ASSERT_EQ(log.events.size(), 1u) << c.name;
    EXPECT_EQ(log.events[0][0], c.outMin);
    EXPECT_EQ(log.events[0][1], c.outMax);
    EXPECT_EQ(log.events[0][3], 100000);
  }
}

// The Y borders are set without an adjustment, since command 1 on both axes replaces the two
// windows with the full value range anyway.
TEST(TTrcBoxView, ZoomWholeRangeOnBothAxes) {
  TPlot plot;
  SetWindowX(*plot.Box, 5000, 6000);
  plot.Box->SetYBorderMin(100);
  plot.Box->SetYBorderMax(900);
  plot.Box->Zoom(1, 1);
  EXPECT_EQ(plot.Box->MarkersBox->GetBorderRect(), plot.Box->MarkersBox->GetValueRect());
}

TEST(TTrcBoxView, LongTraceZoomDoesNotOverflow) {
  TPlot plot;
  plot.Box->MaxZoomScaleX = 10000;
  plot.Box->SetMinMaxValues(0, 8000000, 0, 32000);  // 800 km
  SetWindowX(*plot.Box, 0, 5000000);
  // The product is 2,500,000,000, above the 32-bit limit of 2,147,483,647. The true width of
  // 25,000,000 would exceed the 8,000,000 of data too, so the whole range is the right answer.
  plot.Box->Zoom(5, 0);  // 5,000,000 x 500 does not fit 32 bits: the whole range
  EXPECT_EQ(plot.Box->GetXBorderMin(), 0);
  EXPECT_EQ(plot.Box->GetXBorderMax(), 8000000);
  plot.Box->ZoomMode = zmCenter;
  SetWindowX(*plot.Box, 0, 4000000);
  // 4,000,000 x 1.3 is 5,200,000. Around the centre 2,000,000 that spans -600,000 to 4,600,000,
  // and the shift by 600,000 keeps the width while bringing the start to 0.
  plot.Box->Zoom(4, 0);  // centred out by 130 %, then moved inside the data
  EXPECT_EQ(plot.Box->GetXBorderMin(), 0);
  EXPECT_EQ(plot.Box->GetXBorderMax(), 5200000);
  SetWindowX(*plot.Box, 3000000, 7000000);
  EXPECT_EQ(plot.Box->HorzScrollBar->value(), 750);  // 3e6 x 1000 / 4e6 in 64 bits
}

// The false argument keeps the plot from becoming ready. The border setters still work then, but
// Zoom(1, 1), which would otherwise show the whole range, leaves 1000 to 2000 in place.
TEST(TTrcBoxView, NothingHappensBeforeReady) {
  TPlot plot(QSize(640, 480), false);
  TAreaLog log;
  log.Attach(*plot.Box);
  SetWindowX(*plot.Box, 1000, 2000);
  plot.Box->Zoom(1, 1);
  plot.Box->ViewAreaChanged();
  EXPECT_EQ(plot.Box->GetXBorderMin(), 1000);
  EXPECT_EQ(plot.Box->GetXBorderMax(), 2000);
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(plot.Paints, 0);
  EXPECT_EQ(plot.Box->GetRegime(), rgNone);
}

TEST(TTrcBoxView, CanDoZoom) {
  TPlot plot;
  plot.Box->MaxZoomScaleX = 100;
  plot.Box->MaxZoomScaleY = 100;
  EXPECT_FALSE(plot.Box->CanDoZoom(1, 1));  // whole range shown
  EXPECT_TRUE(plot.Box->CanDoZoom(2, 0));
  EXPECT_FALSE(plot.Box->CanDoZoom(0, 0));
  // 100000 / 100 = 1000 positions is the narrowest window here, so X can only be zoomed out from
  // this point.
  SetWindowX(*plot.Box, 0, 1000);  // at the greatest magnification
  EXPECT_FALSE(plot.Box->CanDoZoom(2, 0));
  EXPECT_TRUE(plot.Box->CanDoZoom(4, 0));
  // X is at its narrowest and Y already shows its whole range, so neither command can act. The
  // next check shows that one axis able to zoom is enough when the other has command 0.
  EXPECT_TRUE(plot.Box->CanDoZoom(2, 4) == false);
  EXPECT_TRUE(plot.Box->CanDoZoom(0, 3));
}

TEST(TTrcBoxView, RubberBandZoomDirections) {
  struct Case {
    const char* name;
    int xFrom, xTo, yFrom, yTo;
    bool wholeX, wholeY, unchanged;
  };
  const Case cases[] = {
      {"right and up: zoom both", 100, 300, 50, 250, false, false, false},
      {"right to left: whole X", 300, 100, 50, 250, true, false, false},
      {"downwards (Y end first): whole Y", 100, 300, 250, 50, false, true, false},
      {"both backwards", 300, 100, 250, 50, true, true, false},
      {"under 5 pixels wide", 100, 104, 50, 250, false, false, true},
      {"under 5 pixels high", 100, 300, 50, 54, false, false, true},
  };
  for (const Case& c : cases) {
    TPlot plot;
    plot.Box->MaxZoomScaleY = 1000;
    SetWindowX(*plot.Box, 10000, 60000);
    plot.Box->SetYBorderMin(1000);
    plot.Box->SetYBorderMax(21000);
    plot.Box->AdjustBordersY();
    // Taken after both adjustments, so the cases that must change nothing are compared with the
    // window as the box really holds it.
    const TRect before = plot.Surface().GetBorderRect();
    // The pixels' positions, refitted around their middle as CheckBorders does.
    int32_t x1 = TruncToInt(plot.Surface().PixelToPosition(c.xFrom));
    int32_t x2 = TruncToInt(plot.Surface().PixelToPosition(c.xTo));
    int32_t y1 = TruncToInt(plot.Surface().PixelToValue(c.yFrom));
    int32_t y2 = TruncToInt(plot.Surface().PixelToValue(c.yTo));
    // The expected borders have to be worked out before RubberBandZoom, which changes the pixel
    // mapping. For a band drawn backwards x1 exceeds x2, but the checks then expect the whole
    // range and ignore these values.
    CheckBorders(x1, x2, (x1 + x2) / 2, 0, 100000, 1000);
    CheckBorders(y1, y2, (y1 + y2) / 2, 0, 32000, 1000);
    TAreaLog log;
    log.Attach(*plot.Box);
    plot.Box->RubberBandZoom(c.xFrom, c.xTo, c.yFrom, c.yTo);
    const TRect after = plot.Surface().GetBorderRect();
    // A band 4 pixels wide or high is dropped as a whole: the other axis, though long enough, does
    // not zoom either, and no event is raised.
    if (c.unchanged) {
      EXPECT_EQ(after, before) << c.name;
      EXPECT_TRUE(log.events.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(log.events.size(), 1u) << c.name;
    EXPECT_EQ(after.Left, c.wholeX ? 0 : x1) << c.name;
    EXPECT_EQ(after.Right, c.wholeX ? 100000 : x2) << c.name;
    // Top carries the lower Y border and Bottom the upper one, so a whole Y range reads 0 and
    // 32000.
    EXPECT_EQ(after.Top, c.wholeY ? 0 : y1) << c.name;
    EXPECT_EQ(after.Bottom, c.wholeY ? 32000 : y2) << c.name;
  }
}

TEST(TTrcBoxView, RubberBandOnOnePositionGetsTheGreatestMagnification) {
  TPlot plot;
  SetWindowX(*plot.Box, 1000, 1100);  // 100 positions over the width: 5 pixels < 1 position
  int x = -1;
  // Searches for the first pixel whose position, cut to an integer, equals that of the pixel 5
  // further on. The place depends on the width of the plot, so it is not written as a constant.
  for (int px = 0; px < 300 && x < 0; ++px)
    if (TruncToInt(plot.Surface().PixelToPosition(px)) == TruncToInt(plot.Surface().PixelToPosition(px + 5))) x = px;
  ASSERT_GE(x, 0);
  const int32_t p = TruncToInt(plot.Surface().PixelToPosition(x));
  // Five pixels is the shortest band that still zooms, and here both of its ends fall on one
  // position.
  plot.Box->RubberBandZoom(x, x + 5, 0, 200);
  EXPECT_EQ(plot.Box->GetXBorderMin(), p);  // width 1, then widened to 100 from its centre
  EXPECT_EQ(plot.Box->GetXBorderMax(), p + 100);
}

TEST(TTrcBoxView, ScrollingMovesTheWindowAndReportsOnlyChanges) {
  TPlot plot;
  TAreaLog log;
  log.Attach(*plot.Box);
  SetWindowX(*plot.Box, 0, 10000);
  EXPECT_EQ(plot.Box->HorzScrollBar->value(), 0);
  plot.Box->ScrollTo(0, true, true);  // already there: no event
  EXPECT_TRUE(log.events.empty());
  // The bar's 1000 units cover the data outside the window: (100000 - 10000) / 1000 = 90 positions
  // per unit, so 500 gives 45000. The same step gives 18000 for 200 and 9000 for 100 further down.
  plot.Box->ScrollTo(500, true, true);
  EXPECT_EQ(plot.Box->GetXBorderMin(), 45000);
  EXPECT_EQ(plot.Box->GetXBorderMax(), 55000);
  EXPECT_EQ(log.events.size(), 1u);
  plot.Box->ScrollBy(5000, true, true);  // clamped to the bar's end
  EXPECT_EQ(plot.Box->HorzScrollBar->value(), 1000);
  EXPECT_EQ(plot.Box->GetXBorderMax(), 100000);
  plot.Box->ScrollTo(200, true, false);  // no notification asked
  EXPECT_EQ(plot.Box->GetXBorderMin(), 18000);
  EXPECT_EQ(log.events.size(), 2u);
  // The user moving the bar scrolls too.
  plot.Box->HorzScrollBar->setValue(100);
  EXPECT_EQ(plot.Box->GetXBorderMin(), 9000);
  EXPECT_EQ(log.events.size(), 3u);
  // Vertical, in integers.
  plot.Box->SetYBorderMin(0);
  plot.Box->SetYBorderMax(3200);
  // With false as the second argument the vertical bar moves. (32000 - 3200) x 500 / 1000 = 14400,
  // and the height of 3200 is kept.
  plot.Box->ScrollTo(500, false, true);
  EXPECT_EQ(plot.Box->GetYBorderMin(), 14400);
  EXPECT_EQ(plot.Box->GetYBorderMax(), 17600);
}

TEST(TTrcBoxView, AutoScrollFollowsTheTraceWhenScrollingRight) {
  TPlot plot;
  plot.Box->AutoScrollV = true;
  SetWindowX(*plot.Box, 0, 10000);
  EXPECT_EQ(plot.Box->AutoScrollLevel, plot.Trace.ValueAt(5000));  // the clamp samples the centre
  plot.Box->SetYBorderMin(0);
  plot.Box->SetYBorderMax(2000);
  // Puts back the value a new box starts with, so the later check proves that ScrollTo itself
  // sampled the trace again.
  plot.Box->AutoScrollLevel = -65535;
  plot.Box->ScrollTo(500, true, true);  // window 45000..55000, trace at its centre 2000+10000+1500
  const int32_t centre = plot.Trace.ValueAt(50000);
  EXPECT_EQ(plot.Box->AutoScrollLevel, centre);
  // The Y window keeps its height of 2000 and is laid evenly around the sampled value, so 13500
  // gives 12500 to 14500.
  EXPECT_EQ(plot.Box->GetYBorderMin(), centre - 1000);
  EXPECT_EQ(plot.Box->GetYBorderMax(), centre + 1000);
}

TEST(TTrcBoxView, AltUpWithAnEmptyYWindowMovesNothing) {
  TPlot plot;
  plot.Box->SetYBorderMin(0);
  plot.Box->SetYBorderMax(0);
  plot.Box->VertScrollBar->setValue(100);  // the user scrolls the empty window to 3200
  ASSERT_EQ(plot.Box->GetYBorderMin(), 3200);
  ASSERT_EQ(plot.Box->GetYBorderMax(), 3200);
  // Attached only now, so the scroll that prepared the empty window is not counted.
  TAreaLog log;
  log.Attach(*plot.Box);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::AltModifier);
  bool handled = false;
  plot.Box->ProcessMessage(up, handled);
  // The key counts as handled even when there is nothing to move.
  EXPECT_TRUE(handled);
  EXPECT_EQ(plot.Box->GetYBorderMin(), 3200);
  EXPECT_EQ(plot.Box->VertScrollBar->value(), 100);
  EXPECT_TRUE(log.events.empty());
  // With a window, Alt+Up scrolls up by a quarter of it and Alt+Down back.
  plot.Box->SetYBorderMax(13000);  // 9800 of 32000: a quarter is 76 bar units
  plot.Box->AdjustBordersY();
  const int bar = plot.Box->VertScrollBar->value();
  // The window leaves 32000 - 9800 = 22200 free, and 3200 x 1000 / 22200 is 144 after truncation.
  // The scroll step is measured against the full range instead: 2450 x 1000 / 32000 = 76.
  EXPECT_EQ(bar, 144);
  plot.Box->ProcessMessage(up, handled);
  EXPECT_EQ(plot.Box->VertScrollBar->value(), bar - 76);
  EXPECT_EQ(log.events.size(), 1u);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
  plot.Box->ProcessMessage(down, handled);
  EXPECT_EQ(plot.Box->VertScrollBar->value(), bar);
}

TEST(TTrcBoxView, CentringOnTheOverviewFraction) {
  TPlot plot;
  SetWindowX(*plot.Box, 0, 10000);
  plot.Box->SetYBorderMin(0);
  plot.Box->SetYBorderMax(4000);
  TAreaLog log;
  log.Attach(*plot.Box);
  // The fractions refer to the whole data range: 0.5 puts the X centre at 50000 and the Y centre
  // at 16000, and each window keeps its size. Moving both axes raises a single event.
  plot.Box->SetViewCenter(0.5, 0.5);
  EXPECT_EQ(plot.Box->GetXBorderMin(), 45000);
  EXPECT_EQ(plot.Box->GetXBorderMax(), 55000);
  EXPECT_EQ(plot.Box->GetYBorderMin(), 14000);
  EXPECT_EQ(plot.Box->GetYBorderMax(), 18000);
  EXPECT_EQ(log.events.size(), 1u);
  plot.Box->SetViewCenter(0.5, 0.5);  // nothing moves: no event
  EXPECT_EQ(log.events.size(), 1u);
  // Centred on 100000 the X window would reach 105000, and centred on 0 the Y window would start
  // at -2000, so both are pushed back to the edge of the data.
  plot.Box->SetViewCenter(1.0, 0.0);  // clamped to the data
  EXPECT_EQ(plot.Box->GetXBorderMax(), 100000);
  EXPECT_EQ(plot.Box->GetYBorderMin(), 0);
}
