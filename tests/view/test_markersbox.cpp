/*
 * Checks a set of markers and the drawing surface that shows them, from plain lookups to
 * placement, painting and dragging. Most tests build a small surface with a simple scale, act on
 * it through its setters or mouse methods, and then compare marker positions, the recorded reports
 * or the image before and after. A surface has to be made ready before it paints, reports or
 * reacts to the mouse. Markers are drawn with XOR, so an image that returns to its earlier state
 * proves that each line was drawn and removed in pairs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PlotFixture.h"
#include "view/TMarkersBox.h"
#include "view/TMarkersSet.h"

namespace {

// A drawing surface 200 x 60 over positions 0..1000, ready, recording reports.
struct TSurface {
  // The window of 1000 positions over 200 pixels gives 5 positions per pixel, which the expected
  // pixels and spacings below rely on.
  TMarkersBox box{nullptr, 5};
  std::vector<std::pair<int, int32_t>> reports;
  explicit TSurface(bool ready = true) {
    box.resize(200, 60);
    box.SetXValueMax(1000);
    box.SetXBorderMax(1000);
    // The handler captures this, so a surface must stay where it was built. Each report is kept as
    // marker index and position, in the order of arrival.
    box.OnMarkerPositionChanged = [this](TMarker* m, int32_t p) { reports.emplace_back(m->Index, p); };
    if (ready) box.SetReadyForDrawing();
    // Painted once here, so that a test can take the image as its starting point.
    box.Repaint();
  }
  // GetMarker gives null for an index outside the set, so n must be 0..4 here.
  TMarker& M(int n) { return *box.GetMarker(n); }
};

}  // namespace

// Lookups outside the set give null instead of failing. Position searches and neighbour searches
// pass over hidden markers, so the neighbour of marker 1 is 3 and not 2.
TEST(TMarkersSet, CountsLookupsAndNeighbours) {
  TMarkersSet set(5);
  EXPECT_EQ(set.GetMarkersCount(), 5);
  EXPECT_EQ(set.GetMarker(-1), nullptr);
  EXPECT_EQ(set.GetMarker(5), nullptr);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(set.GetMarker(i)->Index, i);
    EXPECT_EQ(set.GetMarker(i)->ReadyForDrawing, 1);
  }
  set.GetMarker(1)->SetPosition(100);
  set.GetMarker(3)->SetPosition(102);
  EXPECT_EQ(set.FindMarkerAtPosition(101, 2), nullptr);  // hidden markers are not found
  set.GetMarker(1)->SetVisible(true);
  set.GetMarker(3)->SetVisible(true);
  // With tolerance 1 both 100 and 102 match position 101; the lower index wins, not the nearer
  // marker.
  EXPECT_EQ(set.FindMarkerAtPosition(101, 1), set.GetMarker(1));  // first in index order
  EXPECT_EQ(set.FindMarkerAtPosition(104, 2), set.GetMarker(3));  // ends included
  EXPECT_EQ(set.FindMarkerAtPosition(105, 2), nullptr);
  EXPECT_EQ(set.GetNextMarker(0), set.GetMarker(1));
  EXPECT_EQ(set.GetNextMarker(1), set.GetMarker(3));
  EXPECT_EQ(set.GetNextMarker(3), nullptr);
  EXPECT_EQ(set.GetPrevMarker(4), set.GetMarker(3));
  EXPECT_EQ(set.GetPrevMarker(3), set.GetMarker(1));
  EXPECT_EQ(set.GetPrevMarker(1), nullptr);
  // Markers added by growing the set are numbered on from the existing ones; an empty set still
  // answers neighbour queries with null.
  set.SetMarkersCount(7);
  EXPECT_EQ(set.GetMarker(6)->Index, 6);
  set.SetMarkersCount(0);
  EXPECT_EQ(set.GetMarkersCount(), 0);
  EXPECT_EQ(set.GetNextMarker(0), nullptr);
}

TEST(TMarkersBox, ConstructionDefaults) {
  TMarkersBox box(nullptr, 5);
  EXPECT_EQ(box.GetBorderRect(), (TRect{0, 0, 100, 30}));
  EXPECT_EQ(box.GetValueRect(), (TRect{0, 0, 100, 30}));
  EXPECT_EQ(box.ReadyForDrawing, 0);
  EXPECT_EQ(box.MinMarkersSpace, 0);
  EXPECT_EQ(box.Markers()->GetMarkersCount(), 5);
  // The same object, not an equal one: a change to the box's Intersection shows at this marker
  // too.
  EXPECT_EQ(box.GetMarker(2)->Intersection, box.Intersection());
  EXPECT_EQ(box.Intersection()->Pen.Color, 0x00C0C0);
  EXPECT_EQ(box.Intersection()->Pen.Width, 5);
  // The XOR pen is what lets a second drawing of the same line take it away again.
  EXPECT_EQ(box.GetMarker(0)->Pen, (TPen{clWhite, pmXor, psSolid, 1}));
}

// The gap kept to a visible neighbour is MinMarkersSpace x 5 + 1 positions. A space of 2 pixels
// gives 11, hence 600 - 11 = 589 and 400 + 11 = 411. With 20 pixels the gap is 101: the next
// marker allows at most 499, the previous at least 501, and the previous one has the last word.
TEST(TMarkersBox, MarkerPlacementClamps) {
  struct Case {
    const char* name;
    int space;            // MinMarkersSpace in pixels (5 positions per pixel)
    bool show1, show3;    // visible neighbours of marker 2
    int32_t p;
    int32_t expected;
  };
  // Marker 1 at 400, marker 3 at 600; marker 2 is placed.
  const Case cases[] = {
      {"free", 0, false, false, 500, 500},
      {"left of the range", 0, false, false, -300, 0},
      {"right of the range", 0, false, false, 5000, 1000},
      {"pushed off the next marker", 2, false, true, 599, 589},
      {"pushed off the previous marker", 2, true, false, 401, 411},
      {"between both, too tight: previous wins", 20, true, true, 500, 501},
      {"hidden neighbours do not count", 2, false, false, 599, 599},
      {"spacing 0 still keeps one position", 0, true, true, 400, 401},
  };
  for (const Case& c : cases) {
    TSurface s;
    s.box.MinMarkersSpace = c.space;
    s.box.SetMarkerPosition(1, 400);
    s.box.SetMarkerPosition(3, 600);
    s.M(1).SetVisible(c.show1);
    s.M(3).SetVisible(c.show3);
    s.box.SetMarkerPosition(2, c.p);
    EXPECT_EQ(s.M(2).GetPosition(), c.expected) << c.name;
  }
  TSurface s;
  s.box.SetMarkerPosition(7, 10);  // no such marker: nothing happens
  s.box.SetMarkerPosition(-1, 10);
  EXPECT_EQ(s.reports.size(), 0u);
}

// Narrowing the value range pulls the window and the markers in with it, while widening leaves the
// window alone. That asymmetry is why the fixture sets the border as well as the value maximum.
TEST(TMarkersBox, ValueRangeFollowsAndReclampsEveryMarker) {
  TSurface s;
  s.box.SetMarkerPosition(0, 100);
  s.box.SetMarkerPosition(4, 900);
  // Drops the reports of the two placements, so that only those caused by the range change are
  // counted.
  s.reports.clear();
  s.box.SetXValueMin(200);
  EXPECT_EQ(s.box.GetXBorderMin(), 200);
  EXPECT_EQ(s.M(0).GetPosition(), 200);
  // Every marker is reported, in index order, moved or not.
  ASSERT_EQ(s.reports.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.reports[size_t(i)].first, i);
  s.box.SetXValueMax(800);
  EXPECT_EQ(s.box.GetXBorderMax(), 800);
  EXPECT_EQ(s.M(4).GetPosition(), 800);
  s.box.SetXValueMax(5000);  // widening the range leaves the window
  EXPECT_EQ(s.box.GetXBorderMax(), 800);
  s.box.SetYValueMin(10);
  EXPECT_EQ(s.box.GetYBorderMin(), 10);
  s.box.SetValueRect({0, 0, 1000, 100});
  EXPECT_EQ(s.box.GetValueRect(), (TRect{0, 0, 1000, 100}));
  s.box.SetBorderRect({1, 2, 3, 4});  // plain stores
  EXPECT_EQ(s.box.GetBorderRect(), (TRect{1, 2, 3, 4}));
}

TEST(TMarkersBox, LargeShiftLeftPressesMarkersTogether) {
  TSurface s;
  s.box.MinMarkersSpace = 2;  // 10 positions
  const int32_t start[] = {100, 300, 500, 700, 900};
  for (int i = 0; i < 5; ++i) {
    s.box.SetMarkerPosition(i, start[i]);
    s.M(i).SetVisible(true);
  }
  // Last first, each against its neighbours as they stand at that moment: every marker but
  // the first stops the spacing (11 positions) right of where its left neighbour still is.
  s.box.ShiftMarkers(-600);
  // Marker 4 aims at 900 - 600 = 300 but marker 3 still stands at 700, so it stops at 711. Marker
  // 0 has no left neighbour and aims at -500, which the range limits to 0. Moving the first marker
  // first would give other positions.
  const int32_t expected[] = {0, 111, 311, 511, 711};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.M(i).GetPosition(), expected[i]) << i;
}

TEST(TMarkersBox, ShowingThenHidingAMarkerRestoresTheImage) {
  TSurface s;
  // Gives values of 12 and 17 for markers 1 and 2, inside the default vertical window of 0..30, so
  // that their intersections fall within the image.
  s.box.OnNeedValueForPosition = [](int32_t p) { return p / 40; };
  for (int n : {0, 1, 2}) {
    s.M(n).Length = n == 0 ? 0 : 20 * n;
    s.M(n).ShowIntersection = n > 0;
    s.M(n).Pen.Width = n + 1;
    s.box.SetMarkerPosition(n, 300 + 200 * n);
    // Taken after the marker is placed but while it is hidden. Line length, pen width and
    // intersection differ from marker to marker, so the drawing and its removal have to agree for
    // each combination.
    const QImage before = s.box.Image().copy();
    s.M(n).SetVisible(true);
    EXPECT_GT(DifferentPixels(s.box.Image(), before), 0) << n;
    s.M(n).SetVisible(false);
    EXPECT_TRUE(s.box.Image() == before) << n;
  }
}

// Drawing a line again at its old place would erase it under XOR, so an unchanged position must
// leave the image alone. The handler is told all the same.
TEST(TMarkersBox, SamePositionDrawsNothingButIsReported) {
  TSurface s;
  s.box.SetMarkerPosition(1, 500);
  s.M(1).SetVisible(true);
  const QImage before = s.box.Image().copy();
  s.reports.clear();
  s.box.SetMarkerPosition(1, 500);
  EXPECT_TRUE(s.box.Image() == before);
  ASSERT_EQ(s.reports.size(), 1u);
  EXPECT_EQ(s.reports[0], std::make_pair(1, 500));
}

TEST(TMarkersBox, MarkerFarOutsideTheWindowIsNotDrawn) {
  TSurface s;
  // Only the value range is widened; the window stays at 0..1000, so the scale is still 5
  // positions per pixel.
  s.box.SetXValueMin(-1000000);
  s.box.SetXValueMax(1000000);
  s.M(1).ShowIntersection = true;
  s.box.SetMarkerPosition(1, 200000);  // pixel 40000, beyond 32000
  s.box.Repaint();
  const QImage before = s.box.Image().copy();
  s.M(1).SetVisible(true);
  EXPECT_TRUE(s.box.Image() == before);
  EXPECT_EQ(s.M(1).PixelX, 40000);
  // The move starts and ends outside the image. Erasing a line that had not been drawn would leave
  // one behind, so neither step may touch the image.
  s.box.SetMarkerPosition(1, -5);  // pixel -1
  EXPECT_TRUE(s.box.Image() == before);
}

TEST(TMarkersBox, PaintDataGeometry) {
  TSurface s;
  TCanvas* canvas = nullptr;
  // Left unset because MarkerNeedPaintData fills all of them, and the canvas pointer, through
  // references.
  int x, y, top, bottom;
  s.box.SetMarkerPosition(2, 250);
  s.box.MarkerNeedPaintData(&s.M(2), canvas, x, y, top, bottom);
  EXPECT_EQ(canvas, s.box.Canvas());
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 20);  // no trace value: a third of the height
  EXPECT_EQ(top, 0);
  EXPECT_EQ(bottom, 60);
  s.box.SetYBorderMax(600);
  s.box.OnNeedValueForPosition = [](int32_t) { return 300; };
  s.M(2).Length = 21;
  s.box.MarkerNeedPaintData(&s.M(2), canvas, x, y, top, bottom);
  // The value 300 in a window of 0..600 falls at 300 x 60 / 600 = 30. Length 21 reaches 21 / 2 =
  // 10 pixels to either side, giving 20..40.
  EXPECT_EQ(y, 30);
  EXPECT_EQ(top, 20);
  EXPECT_EQ(bottom, 40);
}

// Before SetReadyForDrawing the surface drops paint calls, mouse presses and position reports.
// They are not kept for later: afterwards there is one paint and one press, those made after the
// switch.
TEST(TMarkersBox, NotReadyPaintsNothingAndIgnoresTheMouse) {
  TSurface s(false);
  int painted = 0, pressed = 0;
  s.box.OnBoxPaint = [&](TMarkersBox*) { ++painted; };
  s.box.OnBoxMouseDown = [&](TMarkersBox*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++pressed; };
  s.box.Repaint();
  s.box.MouseDown(Qt::RightButton, Qt::NoModifier, 10, 10);
  s.box.SetMarkerPosition(1, 500);
  EXPECT_EQ(painted, 0);
  EXPECT_EQ(pressed, 0);
  EXPECT_TRUE(s.reports.empty());
  s.box.SetReadyForDrawing();
  s.box.Repaint();
  s.box.MouseDown(Qt::RightButton, Qt::NoModifier, 10, 10);
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(pressed, 1);
}

// A press that grabs no marker goes to OnBoxMouseDown instead. The marker at pixel 100 is caught
// from 97 to 103, and only by the left button without modifiers.
TEST(TMarkersBox, MousePressGrabsAMarkerOnlyWithAPlainLeftButton) {
  TSurface s;
  s.box.SetMarkerPosition(1, 500);  // pixel 100
  s.M(1).SetVisible(true);
  std::vector<int> forwarded;
  s.box.OnBoxMouseDown = [&](TMarkersBox*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
    forwarded.push_back(int(b));
  };
  s.box.MouseDown(Qt::LeftButton, Qt::ShiftModifier, 100, 10);  // modifier: forwarded
  s.box.MouseDown(Qt::RightButton, Qt::NoModifier, 100, 10);    // right: forwarded
  s.box.MouseDown(Qt::LeftButton, Qt::NoModifier, 104, 10);     // 3 pixels tolerance: missed
  EXPECT_EQ(forwarded.size(), 3u);
  EXPECT_FALSE(s.box.Dragging);
  s.box.MouseDown(Qt::LeftButton, Qt::NoModifier, 102, 10);
  EXPECT_TRUE(s.box.Dragging);
  EXPECT_EQ(s.box.DragMarker, 1);
  s.box.MouseMove(Qt::NoModifier, 150, 10);
  // The marker goes to the mouse itself, 150 x 5 = 750; the 2 pixels between the press and the
  // line are not carried along.
  EXPECT_EQ(s.M(1).GetPosition(), 750);
  s.box.MouseUp(Qt::LeftButton, Qt::ControlModifier, 150, 10);  // a modified release keeps dragging
  EXPECT_TRUE(s.box.Dragging);
  s.box.MouseMove(Qt::NoModifier, 160, 10);
  EXPECT_EQ(s.M(1).GetPosition(), 800);
  s.box.MouseUp(Qt::LeftButton, Qt::NoModifier, 160, 10);
  EXPECT_FALSE(s.box.Dragging);
}
