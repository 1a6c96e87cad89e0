// The marker side of the plot: regimes, fitted lines, colours, repeat steps and mouse presses.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "PlotFixture.h"

namespace {

// Collects indices in a set, so a regime can be compared in one step and a failure prints which
// markers were shown.
std::set<int> VisibleMarkers(const TPlot& plot) {
  std::set<int> v;
  for (int i = 0; i < 5; ++i)
    if (plot.Marker(i).GetVisible()) v.insert(i);
  return v;
}

// Reads the flag, not the pixels, and ignores visibility. A regime can show a marker without its
// dot.
std::set<int> Dots(const TPlot& plot) {
  std::set<int> v;
  for (int i = 0; i < 5; ++i)
    if (plot.Marker(i).ShowIntersection) v.insert(i);
  return v;
}

// A fit handler that counts requests and fits the trace's two end points.
struct TFitter {
  // Borrowed pointers in the order of the requests. They serve to count the fits and to tell by
  // identity which line was asked for.
  std::vector<TApproxLine*> requests;
  // The handler keeps the addresses of this fitter and of the plot, so both must stay in place for
  // as long as the plot can ask for a fit.
  void Attach(TPlot& plot) {
    plot.Box->OnApproxLineNeedData = [this, &plot](TApproxLine* line) {
      requests.push_back(line);
      const double v1 = plot.Trace.ValueAt(line->Position1), v2 = plot.Trace.ValueAt(line->Position2);
      // One operand is made double before the subtraction, so the difference can't overflow 32
      // bits.
      const double dp = double(line->Position2) - line->Position1;
      // Two markers on one position would divide by zero, so such a line is taken as flat.
      // Otherwise, with values 10000 at 30000 and 7000 at 60000, the slope is -3000 / 30000 = -0.1
      // and the offset, the line's value at position 0, is 10000 + 0.1 x 30000 = 13000.
      line->PlotSlope = dp == 0 ? 0 : (v2 - v1) / dp;
      line->PlotOffset = v1 - line->PlotSlope * line->Position1;
    };
  }
};

// Marker 3 moves first because marker 1 can't pass it. In the other order a high m1 would be
// stopped at the old place of marker 3.
void PlaceMainMarkers(TPlot& plot, int32_t m1, int32_t m3) {
  plot.Surface().SetMarkerPosition(3, m3);
  plot.Surface().SetMarkerPosition(1, m1);
}

}  // namespace

TEST(TTrcBoxMarkers, RegimesShowTheirMarkers) {
  struct Case {
    TTrcRegime regime;
    std::set<int> visible, dots;
  };
  // Three groups: the measuring regimes show markers 1 and 3 with dots, the ones with fitted lines
  // show their markers without dots, and the landmark regime keeps marker 1 alone with its dot.
  const Case cases[] = {
      {rgLength, {1, 3}, {1, 3}},       {rgReflection, {1, 3}, {1, 3}}, {rgORL, {1, 3}, {1, 3}},
      {rgElLog, {1, 3}, {1, 3}},        {rgElLin, {1, 3}, {1, 3}},      {rgLengthT, {1, 3}, {1, 3}},
      {rgDampingT, {1, 3}, {1, 3}},     {rgApprox, {1, 3}, {}},         {rgDamping, {0, 1, 2, 3, 4}, {}},
      {rgDeadZone, {0, 1, 3}, {}},      {rgLandmark, {1}, {1}},
  };
  for (const Case& c : cases) {
    TPlot plot;
    TFitter fitter;
    fitter.Attach(plot);
    PlaceMainMarkers(plot, 30000, 60000);
    plot.Box->SetRegime(rgDamping);  // from a regime with every marker, to see them go
    plot.Box->SetRegime(c.regime);
    EXPECT_EQ(plot.Box->GetRegime(), c.regime);
    EXPECT_EQ(VisibleMarkers(plot), c.visible) << c.regime;
    EXPECT_EQ(Dots(plot), c.dots) << c.regime;
  }
}

// Markers and fitted lines are drawn in XOR, so entering a regime and leaving it again must cancel
// out pixel by pixel. A line drawn once and erased at another place would show as a difference.
TEST(TTrcBoxMarkers, RegimeRoundTripsLeaveThePictureAsItWas) {
  for (TTrcRegime r : {rgApprox, rgDamping, rgDeadZone, rgLandmark}) {
    TPlot plot;
    TFitter fitter;
    fitter.Attach(plot);
    // Offsets other than zero keep the extra markers apart from markers 1 and 3, so their lines
    // have a length that can go wrong.
    plot.Box->ApproxMarkerOffset = 5000;
    plot.Box->DeadZoneMarkerOffset = 4000;
    // The stored colour is already XORed with the background. Drawn in XOR over silver it gives
    // 0x00FF00 again.
    plot.Box->DeadZoneLineColor = 0x00FF00 ^ clSilver;
    PlaceMainMarkers(plot, 30000, 60000);
    plot.Box->Repaint();
    const QImage before = plot.Image();
    plot.Box->SetRegime(r);
    // Rules out the trivial pass in which the regime draws nothing and so leaves nothing to erase.
    EXPECT_GT(DifferentPixels(plot.Image(), before), 0) << r;
    // Moving a marker redraws the fitted lines in XOR too.
    plot.Surface().SetMarkerPosition(1, 31000);
    plot.Surface().SetMarkerPosition(1, 30000);
    plot.Box->SetRegime(rgLength);
    EXPECT_TRUE(plot.Image() == before) << r;
    // And the picture the regime left matches a fresh paint of it.
    plot.Box->SetRegime(r);
    const QImage drawn = plot.Image();
    plot.Box->Repaint();
    EXPECT_TRUE(plot.Image() == drawn) << r;
  }
}

// The first paint switches the plot into its first regime, whose markers are drawn in XOR
// over the picture being built: that picture is wiped and painted again, so the markers show
// once, as any later paint draws them.
TEST(TTrcBoxMarkers, TheFirstPaintShowsTheMarkersOnce) {
  // The second argument holds back the drawing, so the first paint happens in this test and not in
  // the fixture.
  TPlot plot(QSize(640, 480), false);
  EXPECT_EQ(plot.Box->GetRegime(), rgNone);
  plot.Box->SetReadyForDrawing(1);  // paints the picture for the first time
  EXPECT_EQ(plot.Box->GetRegime(), rgLength);
  const QImage first = plot.Image();
  plot.Box->Repaint();
  // Markers left in XOR on the picture and then drawn once more would have vanished, and the
  // repaint would differ from the first image.
  EXPECT_EQ(DifferentPixels(plot.Image(), first), 0);
}

// Into the landmark regime from a regime without dots: marker 1 gets its dot before it is
// shown, so that the picture is the one a fresh paint gives and leaving the regime erases
// exactly what was drawn.
TEST(TTrcBoxMarkers, LandmarkFromARegimeWithoutDots) {
  // These regimes show marker 1 without a dot, so the change to landmark has to add the dot to a
  // marker that is already on the picture.
  for (TTrcRegime from : {rgApprox, rgDamping, rgDeadZone}) {
    TPlot plot;
    TFitter fitter;
    fitter.Attach(plot);
    PlaceMainMarkers(plot, 30000, 60000);
    plot.Box->SetRegime(from);
    // Gives a freshly painted picture to compare with, so leftovers from entering the first regime
    // can't hide in it.
    plot.Box->Repaint();
    const QImage before = plot.Image();
    plot.Box->SetRegime(rgLandmark);
    const QImage drawn = plot.Image();
    plot.Box->Repaint();
    EXPECT_EQ(DifferentPixels(plot.Image(), drawn), 0) << from;
    plot.Box->SetRegime(from);
    EXPECT_EQ(DifferentPixels(plot.Image(), before), 0) << from;
  }
}

// An offset is taken over only where there is room for it. Marker 1 at 5 is too near the start for
// the left one, while the right one is used in full: 42 + 1000 = 1042.
TEST(TTrcBoxMarkers, FirstDampingNearTheStartKeepsMarkerZeroOnMarkerOne) {
  TPlot plot;
  plot.Box->ApproxMarkerOffset = 1000;
  PlaceMainMarkers(plot, 5, 42);
  plot.Box->SetRegime(rgDamping);
  EXPECT_EQ(plot.Box->DampOffsetLeft, 0);                 // within 10 of the start: not set
  EXPECT_EQ(plot.Marker(0).GetPosition(), 4);             // on marker 1, pushed off by the spacing
  EXPECT_EQ(plot.Box->DampOffsetRight, 1000);
  EXPECT_EQ(plot.Marker(4).GetPosition(), 1042);
  // Halfway in whole numbers: 37 / 2 is cut to 18, which puts marker 2 at 23.
  EXPECT_EQ(plot.Marker(2).GetPosition(), 5 + (42 - 5) / 2);
}

// The distances to the main markers are stored when damping is left and applied when it comes
// back, so the arrangement follows markers 1 and 3 instead of keeping absolute positions.
TEST(TTrcBoxMarkers, DampingArrangementIsRememberedAcrossRegimes) {
  TPlot plot;
  TFitter fitter;
  fitter.Attach(plot);
  plot.Box->ApproxMarkerOffset = 3000;
  PlaceMainMarkers(plot, 30000, 60000);
  plot.Box->SetRegime(rgDamping);
  // No distances are stored yet, so the outer markers stand 3000 outside the main ones and marker
  // 2 in the middle.
  EXPECT_EQ(plot.Marker(0).GetPosition(), 27000);
  EXPECT_EQ(plot.Marker(2).GetPosition(), 45000);
  EXPECT_EQ(plot.Marker(4).GetPosition(), 63000);
  plot.Surface().SetMarkerPosition(0, 25000);
  plot.Surface().SetMarkerPosition(2, 40000);
  plot.Surface().SetMarkerPosition(4, 70000);
  plot.Box->SetRegime(rgApprox);
  // The left and middle distances count from marker 1, 30000 - 25000 and 40000 - 30000. The right
  // one counts from marker 3, 70000 - 60000.
  EXPECT_EQ(plot.Box->DampOffsetLeft, 5000);
  EXPECT_EQ(plot.Box->DampOffsetMid, 10000);
  EXPECT_EQ(plot.Box->DampOffsetRight, 10000);
  // The main markers move while the other three are hidden. The stored distances then give 20000 -
  // 5000, 20000 + 10000 and 50000 + 10000.
  PlaceMainMarkers(plot, 20000, 50000);
  plot.Box->SetRegime(rgDamping);
  EXPECT_EQ(plot.Marker(0).GetPosition(), 15000);
  EXPECT_EQ(plot.Marker(2).GetPosition(), 30000);
  EXPECT_EQ(plot.Marker(4).GetPosition(), 60000);
}

TEST(TTrcBoxMarkers, MarkerMovesRefitTheirLines) {
  TPlot plot;
  TFitter fitter;
  fitter.Attach(plot);
  std::vector<std::pair<int, int32_t>> reports;
  plot.Box->OnMarkerPositionChanged = [&](TMarker* m, int32_t p) { reports.emplace_back(m->Index, p); };
  PlaceMainMarkers(plot, 30000, 60000);
  plot.Box->SetRegime(rgDamping);
  // Placing the markers and entering the regime may already have asked for fits and sent reports,
  // so counting starts here.
  fitter.requests.clear();
  reports.clear();
  plot.Surface().SetMarkerPosition(2, 41000);  // marker 2 has no line
  EXPECT_TRUE(fitter.requests.empty());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], std::make_pair(2, 41000));
  plot.Surface().SetMarkerPosition(0, 20000);
  ASSERT_EQ(fitter.requests.size(), 1u);
  // In damping the first line runs from marker 0 to marker 1 and the second from marker 3 to
  // marker 4. Moving an end refits just the line that it belongs to.
  EXPECT_EQ(fitter.requests[0], plot.Box->ApproxLine1.get());
  EXPECT_EQ(plot.Box->ApproxLine1->Position1, 20000);
  EXPECT_EQ(plot.Box->ApproxLine1->Position2, 30000);
  plot.Surface().SetMarkerPosition(4, 80000);
  ASSERT_EQ(fitter.requests.size(), 2u);
  EXPECT_EQ(fitter.requests[1], plot.Box->ApproxLine2.get());
  EXPECT_EQ(plot.Box->ApproxLine2->Position2, 80000);

  plot.Box->SetRegime(rgDeadZone);
  fitter.requests.clear();
  plot.Surface().SetMarkerPosition(3, 65000);
  // One request for two lines: the dead zone line isn't fitted but takes slope and offset from the
  // first line, as the checks below show. It ends at marker 1, while the fitted one reaches marker
  // 3.
  ASSERT_EQ(fitter.requests.size(), 1u);
  EXPECT_EQ(plot.Box->ApproxLine1->Position2, 65000);
  EXPECT_EQ(plot.Box->DeadZoneLine->Position2, plot.Marker(1).GetPosition());
  EXPECT_EQ(plot.Box->DeadZoneLine->PlotSlope, plot.Box->ApproxLine1->PlotSlope);
  EXPECT_EQ(plot.Box->DeadZoneLine->PlotOffset, plot.Box->ApproxLine1->PlotOffset);
}

TEST(TTrcBoxMarkers, LinesNeedTheTraceValues) {
  TPlot plot;
  TFitter fitter;
  fitter.Attach(plot);
  int clipCalls = 0;
  // Called when a line is about to be drawn, so the count tells whether drawing was tried. The
  // handler supplies both heights itself and returns 1 to have the line drawn.
  plot.Box->OnClipLine = [&](TApproxLine* line, TRect) {
    ++clipCalls;
    line->Y1 = line->Y2 = 100;
    return 1;
  };
  PlaceMainMarkers(plot, 30000, 60000);
  plot.Box->SetRegime(rgApprox);
  EXPECT_GT(clipCalls, 0);
  plot.Box->SetRegime(rgLength);
  plot.Box->SetOnNeedValueForPosition(nullptr);
  plot.Box->Repaint();  // the dots move to a third of the height without trace values
  // Reset after the repaint, so that only calls made by entering the regime without trace values
  // are counted.
  clipCalls = 0;
  const QImage before = plot.Image();
  plot.Box->SetRegime(rgApprox);
  EXPECT_EQ(clipCalls, 0);
  EXPECT_FALSE(fitter.requests.empty());
  // Only the markers lost their dots; no line was drawn.
  plot.Box->SetRegime(rgLength);
  EXPECT_TRUE(plot.Image() == before);
}

TEST(TTrcBoxMarkers, ClippedLineIsDrawnWhereTheOwnerSays) {
  TPlot plot;
  TFitter fitter;
  fitter.Attach(plot);
  // One pixel wide, so that row 41 must stay clear and the row can be checked exactly.
  plot.Box->ApproxLineWidth = 1;
  plot.Box->OnClipLine = [](TApproxLine* line, TRect clip) {
    EXPECT_EQ(clip.Left, 0);
    // The fraction is cut off, not rounded: 40.7 is drawn in row 40, and row 41 must still be
    // background.
    line->Y1 = line->Y2 = 40.7;  // a horizontal line at row 40
    return 1;
  };
  PlaceMainMarkers(plot, 30000, 60000);
  plot.Box->SetRegime(rgApprox);
  const QImage image = plot.Image();
  // Midway between the two markers, where neither of their vertical lines can cover the fitted
  // one.
  const int x = (plot.PixelOf(30000) + plot.PixelOf(60000)) / 2;
  EXPECT_EQ(ColorFromRgb(image.pixel(x, 40)), plot.Box->ApproxLineColor ^ clSilver);
  EXPECT_EQ(ColorFromRgb(image.pixel(x, 41)), clSilver);
}

// The background comes from entry 10, yet the XOR pens depend on it. It has to be in place before
// the other entries are used, or their colours would be mixed with the old background.
TEST(TTrcBoxMarkers, ColourTableSetsTheBackgroundFirst) {
  TPlot plot;
  PlaceMainMarkers(plot, 30000, 60000);
  TColor table[12] = {0x0000FF, 0xFF0000, 0x00FF00, 0xFF00FF, 0x808080, 0x00FFFF,
                      0x112233, 0x445566, 0x778899, 0, 0x202020, 0};
  plot.Box->UpdateMarkersColors(12, table);
  const TColor b = 0x202020;
  EXPECT_EQ(plot.Box->Color, b);
  EXPECT_EQ(plot.Surface().Color, b);
  // An XOR pen holds colour ^ background, here 0x0000FF ^ 0x202020 = 0x2020DF. Drawn over 0x202020
  // it gives 0x0000FF on the screen.
  EXPECT_EQ(plot.Marker(1).Pen.Color, 0x0000FF ^ b);
  EXPECT_EQ(plot.Marker(3).Pen.Color, 0xFF0000 ^ b);
  // Markers 4 and 0 share entry 2, so the outer pair has one colour.
  EXPECT_EQ(plot.Marker(4).Pen.Color, 0x00FF00 ^ b);
  EXPECT_EQ(plot.Marker(0).Pen.Color, 0x00FF00 ^ b);
  EXPECT_EQ(plot.Marker(2).Pen.Color, 0xFF00FF ^ b);
  // The grid takes its entry as it is, with no XOR against the background, and so does the frame
  // colour of the active mark below.
  EXPECT_EQ(plot.Box->Grid->HorLines.Pen.Color, 0x808080);
  EXPECT_EQ(plot.Box->Grid->VertLines.Pen.Color, 0x808080);
  EXPECT_EQ(plot.Box->ApproxLineColor, 0x00FFFF ^ b);
  EXPECT_EQ(plot.Surface().Intersection()->Pen.Color, 0x112233 ^ b);
  EXPECT_EQ(plot.Box->EventBar->ActiveMarkColor, 0x445566);
  EXPECT_EQ(plot.Box->DeadZoneLineColor, 0x778899 ^ b);
  // On the new background the marker shows its exact colour.
  const QImage image = plot.Image();
  EXPECT_EQ(ColorFromRgb(image.pixel(3, 3)), b);
  EXPECT_EQ(ColorFromRgb(image.pixel(plot.PixelOf(plot.Marker(1).GetPosition()), 3)), 0x0000FF);
}

TEST(TTrcBoxMarkers, ShortColourTablesAndDefaults) {
  TPlot plot;
  const TColor one[1] = {0x00FF00};
  // A table with one entry recolours marker 1 and nothing else. It has no background entry, so
  // silver stays and is the value to XOR with.
  plot.Box->UpdateMarkersColors(1, one);
  EXPECT_EQ(plot.Marker(1).Pen.Color, 0x00FF00 ^ clSilver);
  EXPECT_EQ(plot.Marker(3).Pen.Color, 0xFF0000 ^ clSilver);  // left as it was
  // A null table means the defaults whatever the count says, so the 5 must not lead to a read.
  plot.Box->UpdateMarkersColors(5, nullptr);                  // no table: defaults
  EXPECT_EQ(plot.Marker(1).Pen.Color, 0x0000FF ^ clSilver);
  EXPECT_EQ(plot.Marker(2).Pen.Color, 0x404080 ^ clSilver);
  EXPECT_EQ(plot.Box->ApproxLineColor, plot.Surface().Intersection()->Pen.Color);
}

TEST(TTrcBoxMarkers, ViewMarkersAtThirds) {
  TPlot plot;
  plot.Box->SetXBorderMin(30000);
  plot.Box->SetXBorderMax(60000);
  plot.Box->AdjustBordersX();
  plot.Box->SetViewMarkers();
  // The view is 30000 wide, so its thirds lie at 30000 + 10000 and 30000 + 20000.
  EXPECT_EQ(plot.Marker(1).GetPosition(), 40000);
  EXPECT_EQ(plot.Marker(3).GetPosition(), 50000);
  plot.Box->SetRegime(rgDamping);
  plot.Box->SetViewMarkers();
  // In damping the outer markers go one position outside markers 1 and 3, and marker 2 halfway
  // between those. The offsets used on entering the regime no longer count.
  EXPECT_EQ(plot.Marker(0).GetPosition(), 39999 - 0);
  EXPECT_EQ(plot.Marker(1).GetPosition(), 40000);
  EXPECT_EQ(plot.Marker(2).GetPosition(), 45000);
  EXPECT_EQ(plot.Marker(3).GetPosition(), 50000);
  EXPECT_EQ(plot.Marker(4).GetPosition(), 50001);
}

TEST(TTrcBoxMarkers, RepeatButtonStepsAccelerate) {
  TPlot plot(QSize(1018, 300));  // a drawing surface 1000 pixels wide over 0..100000
  // The steps checked below hold only for this width, so a different layout has to stop the test
  // here.
  ASSERT_EQ(plot.Surface().width(), 1000);
  PlaceMainMarkers(plot, 30000, 60000);
  std::vector<int32_t> moves;
  // Thirteen steps without a reset: eleven slow ones, then two fast, the same delay as for a held
  // arrow key.
  for (int i = 0; i < 13; ++i) {
    const int32_t before = plot.Marker(3).GetPosition();
    plot.Box->ShiftMarker(3, +1);
    moves.push_back(plot.Marker(3).GetPosition() - before);
  }
  // Slow: 100000 x 0.1 / 1000 + 1 = 11; fast: 100000 x 1 / 1000 + 1 = 101.
  const std::vector<int32_t> expected = {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 101, 101};
  EXPECT_EQ(moves, expected);
  // Puts the count back to zero, so the next step is slow again: 11 and not 101.
  plot.Box->SetRepeatMouse(0);
  plot.Box->ShiftMarker(-1, -1);  // all markers
  EXPECT_EQ(plot.Marker(1).GetPosition(), 30000 - 11);
  plot.Box->ShiftMarker(-1, 0);  // no step: re-clamps marker 1 only, no count
  // Moving the whole set counted as one step, and the call without a step added nothing.
  EXPECT_EQ(plot.Box->RepeatMouse, 1);
}

// The jump and the step both happen in a single call here. Marker 3 goes from 90000 to the edge at
// 60000 and on to 59997, marker 1 from 10000 to 40000 and on to 40003.
TEST(TTrcBoxMarkers, RepeatStepFromOutsideTheWindowJumpsToItsEdge) {
  TPlot plot(QSize(1018, 300));
  PlaceMainMarkers(plot, 10000, 90000);
  plot.Box->SetXBorderMin(40000);
  plot.Box->SetXBorderMax(60000);
  plot.Box->AdjustBordersX();
  plot.Box->AutoMarkerJamp = true;
  plot.Box->ShiftMarker(3, -1);  // right of the window, stepped left: edge, then the step
  EXPECT_EQ(plot.Marker(3).GetPosition(), 60000 - 3);  // 20000 x 0.1 / 1000 + 1 = 3
  plot.Box->ShiftMarker(1, +1);
  EXPECT_EQ(plot.Marker(1).GetPosition(), 40000 + 3);
}

TEST(TTrcBoxMarkers, MousePressesOnThePlot) {
  struct Case {
    const char* name;
    TTrcRegime regime;
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
    int moved;  // marker expected at the mouse, -1 none
    bool band;
  };
  // Without modifiers the button picks the main marker, with Shift it picks the outer one on that
  // side. A marker that the regime hides can't be moved, and such a press doesn't start a band
  // either.
  const Case cases[] = {
      {"left: marker 1", rgLength, Qt::LeftButton, Qt::NoModifier, 1, false},
      {"right: marker 3", rgLength, Qt::RightButton, Qt::NoModifier, 3, false},
      {"middle: rubber band", rgLength, Qt::MiddleButton, Qt::NoModifier, -1, true},
      {"middle in damping: rubber band", rgDamping, Qt::MiddleButton, Qt::NoModifier, -1, true},
      {"ctrl in damping: marker 2", rgDamping, Qt::LeftButton, Qt::ControlModifier, 2, false},
      {"shift left in damping: marker 0", rgDamping, Qt::LeftButton, Qt::ShiftModifier, 0, false},
      {"shift right in damping: marker 4", rgDamping, Qt::RightButton, Qt::ShiftModifier, 4, false},
      {"shift right in dead zone: nothing", rgDeadZone, Qt::RightButton, Qt::ShiftModifier, -1, false},
      {"shift left in dead zone: marker 0", rgDeadZone, Qt::LeftButton, Qt::ShiftModifier, 0, false},
      {"alt: rubber band", rgLength, Qt::LeftButton, Qt::AltModifier, -1, true},
      {"left in landmark: marker 1", rgLandmark, Qt::LeftButton, Qt::NoModifier, 1, false},
      {"right in landmark: marker 3 is hidden", rgLandmark, Qt::RightButton, Qt::NoModifier, -1, false},
  };
  for (const Case& c : cases) {
    TPlot plot;
    TFitter fitter;
    fitter.Attach(plot);
    plot.Box->ApproxMarkerOffset = 2000;
    // With the offset of 2000, damping puts markers 0 and 4 at 18000 and 82000 and marker 2 at
    // 50000.
    PlaceMainMarkers(plot, 20000, 80000);
    plot.Box->SetRegime(c.regime);
    int32_t before[5];
    for (int i = 0; i < 5; ++i) before[i] = plot.Marker(i).GetPosition();
    // The target lies on the free side of the marker: 15000 is left of markers 0 and 1, 85000
    // right of 3 and 4. No visible neighbour is in the way, so the marker must arrive exactly at
    // the mouse.
    const int x = plot.PixelOf(c.moved == 0 || c.moved == 1 ? 15000 : c.moved == 2 ? 50000 : 85000);
    plot.Box->DoMouseDown(plot.Box->MarkersBox, c.button, c.mods, x, 100);
    // Derived from the pixel, because 15000 or 85000 is lost when the position is cut to a whole
    // pixel.
    const int32_t p = TruncToInt(plot.Surface().PixelToPosition(x));
    for (int i = 0; i < 5; ++i) {
      if (i == c.moved)
        EXPECT_EQ(plot.Marker(i).GetPosition(), p) << c.name;
      else
        EXPECT_EQ(plot.Marker(i).GetPosition(), before[i]) << c.name << " marker " << i;
    }
    EXPECT_EQ(plot.Box->RubberBand->Banding, c.band) << c.name;
  }
  // A touch-screen plot bands with a plain press.
  TPlot touch;
  // The same plain left press that moves marker 1 in the first case starts a band in this mode.
  touch.Box->ExtRegime = erTouchScr;
  touch.Box->DoMouseDown(touch.Box->MarkersBox, Qt::LeftButton, Qt::NoModifier, 50, 50);
  EXPECT_TRUE(touch.Box->RubberBand->Banding);
}
