// The plot driven as a user drives it, offscreen: mouse drags and the arrow keys through the
// application-wide hook.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <vector>

#include "PlotFixture.h"
#include "ui/TImageList.h"
#include "ui/TKeyHook.h"

namespace {

// A window holding a line edit above a plot of the synthetic trace; the edit has the focus.
struct TPlotWindow {
  // Declared first, so it is destroyed after the trace below. It is also the Qt parent of the edit
  // and the plot and deletes both, which is why neither pointer is freed here.
  QWidget window;
  QLineEdit* edit;
  TTrcBox* box;
  TSyntheticTrace trace = TSyntheticTrace::Fibre();

  // Builds the plot in the order it needs: zoom limits, value source and data range first, then a
  // shown window, and only then the flag that lets it draw. The cursor is left at 3 in the middle
  // of the text, so a Left that reaches the edit shows up as 2 and a swallowed one leaves 3.
  TPlotWindow() {
    auto* layout = new QVBoxLayout(&window);
    edit = new QLineEdit("abcdef", &window);
    box = new TTrcBox(&window);
    layout->addWidget(edit);
    layout->addWidget(box, 1);
    window.resize(660, 520);
    box->MaxZoomScaleX = box->MaxZoomScaleY = 1000;
    // The handler captures this, so a TPlotWindow has to stay at the address where it was built
    // and must not be copied or moved.
    box->SetOnNeedValueForPosition([this](int32_t p) { return trace.ValueAt(p); });
    box->SetMinMaxValues(0, trace.MaxPosition(), 0, 32000);
    window.show();
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns from the function in a
    // way that a constructor doesn't allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->SetReadyForDrawing(1);
    // Marker 3 goes first. Marker 1 is held short of marker 3, so it could not reach 30000 while
    // marker 3 still stood below that.
    box->MarkersBox->SetMarkerPosition(3, 60000);
    box->MarkersBox->SetMarkerPosition(1, 30000);
    edit->setFocus();
    edit->setCursorPosition(3);
  }
  // The hook belongs to the application, not to this window, so it is taken out here before the
  // members go and the next test starts without one. This also runs when the plot has already been
  // deleted and the hook has no owner.
  ~TPlotWindow() { TKeyHook::Remove(); }

  // Null until the widget has a native window, which the show() in the constructor creates. Keys
  // sent here go through Qt's own routing to the focused widget, so the hook can step in before
  // the edit.
  QWindow* handle() { return window.windowHandle(); }
  TMarkersBox& surface() { return *box->MarkersBox; }
  int32_t pos(int n) { return box->MarkersBox->GetMarker(n)->GetPosition(); }
  // Truncates to a whole pixel, so converting the result back seldom gives the same position.
  // Tests that place the mouse with it work out the expected position from the pixel.
  int pixel(int32_t position) { return TruncToInt(surface().PositionToPixel(position)); }
  // One tenth of a pixel in positions. It depends on the laid-out width and on the visible range,
  // so ask for it again after a zoom instead of keeping an old value.
  int32_t slowStep() { return TruncToInt(surface().PositionsInPixels(0.1)); }
  int32_t fastStep() { return TruncToInt(surface().PositionsInPixels(1.0)); }
  // A key event as the windowing system delivers it: to the window first.
  void send(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false) {
    // The event can live on the stack because sendEvent delivers it before returning. The marker
    // has already moved when the next statement runs.
    QKeyEvent event(type, key, mods, QString(), autoRepeat);
    QCoreApplication::sendEvent(handle(), &event);
  }
};

}  // namespace

// Follows one drag through a free position, the limit set by marker 3 and the start of the data.
// The change handler must see the clamped positions, not the raw mouse ones.
TEST(TTrcBoxInput, DraggedMarkerIsClampedAndReported) {
  TPlotWindow w;
  w.box->SetMinMarkersSpace(10);
  std::vector<std::pair<int, int32_t>> reports;
  w.box->OnMarkerPositionChanged = [&](TMarker* m, int32_t p) { reports.emplace_back(m->Index, p); };
  // The minimum space is given in pixels but markers are held in positions, so the 10 pixels are
  // converted at the present zoom.
  const int32_t spacing = TruncToInt(w.surface().PositionsInPixels(10));
  const int y = 100;

  // Two pixels beside the line still grabs the marker. The offset isn't kept during the drag: the
  // marker goes to the exact pixel of the mouse, as the next check shows.
  QTest::mousePress(&w.surface(), Qt::LeftButton, Qt::NoModifier, QPoint(w.pixel(30000) + 2, y));
  ASSERT_TRUE(w.surface().Dragging);
  EXPECT_EQ(w.surface().DragMarker, 1);
  EXPECT_EQ(w.surface().cursor().shape(), Qt::SplitHCursor);

  QTest::mouseMove(&w.surface(), QPoint(w.pixel(45000), y));
  // Worked out from the pixel and not taken as 45000, since the truncated pixel maps back to a
  // slightly different position.
  const int32_t free = TruncToInt(w.surface().PixelToPosition(w.pixel(45000)));
  EXPECT_EQ(w.pos(1), free);
  // Past marker 3: held the minimum spacing before it.
  QTest::mouseMove(&w.surface(), QPoint(w.pixel(80000), y));
  EXPECT_EQ(w.pos(1), 60000 - spacing);
  // Out of the plot on the left: held at the start of the data.
  QTest::mouseMove(&w.surface(), QPoint(-40, y));
  EXPECT_EQ(w.pos(1), 0);
  QTest::mouseRelease(&w.surface(), Qt::LeftButton, Qt::NoModifier, QPoint(-40, y));
  EXPECT_FALSE(w.surface().Dragging);

  // A lower bound, because only the three moves are certain to report. The press and the release
  // are free to add reports of their own.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.back(), std::make_pair(1, 0));
  bool sawSpacing = false, sawFree = false;
  // No report may lie outside 0 to 60000 less the spacing, though the mouse went both to 80000 and
  // left of the plot. The two flags make sure the free and the held position were among them.
  for (const auto& r : reports) {
    EXPECT_EQ(r.first, 1);
    EXPECT_GE(r.second, 0);
    EXPECT_LE(r.second, 60000 - spacing);
    sawSpacing |= r.second == 60000 - spacing;
    sawFree |= r.second == free;
  }
  EXPECT_TRUE(sawSpacing);
  EXPECT_TRUE(sawFree);

  // Dragging marker 3 beyond the right edge of the plot holds it at the end of the data.
  QTest::mousePress(&w.surface(), Qt::LeftButton, Qt::NoModifier, QPoint(w.pixel(60000), y));
  QTest::mouseMove(&w.surface(), QPoint(w.surface().width() + 50, y));
  QTest::mouseRelease(&w.surface(), Qt::LeftButton, Qt::NoModifier, QPoint(w.surface().width() + 50, y));
  EXPECT_EQ(w.pos(3), 100000);
}

// The hook takes the arrows only between Activate(1) and Activate(0). Outside that span they are
// ordinary editing keys.
TEST(TTrcBoxInput, LeftMovesMarkerOneAndNotTheFocusedEdit) {
  TPlotWindow w;
  QTest::keyClick(w.handle(), Qt::Key_Left);  // plot not active: the edit gets it
  EXPECT_EQ(w.edit->cursorPosition(), 2);
  EXPECT_EQ(w.pos(1), 30000);

  w.box->Activate(1);
  QTest::keyClick(w.handle(), Qt::Key_Left);
  EXPECT_EQ(w.edit->cursorPosition(), 2);
  EXPECT_EQ(w.pos(1), 30000 - w.slowStep());
  // The cursor stands at 2, so the letter lands between b and c and moves the cursor on to 3.
  QTest::keyClick(w.handle(), Qt::Key_A);  // other keys still reach the edit
  EXPECT_EQ(w.edit->text(), "abacdef");

  w.box->Activate(0);
  QTest::keyClick(w.handle(), Qt::Key_Left);
  // Typing the letter had left the cursor at 3, so 2 proves that the edit received this Left. The
  // marker keeps the single step it made while the plot was active.
  EXPECT_EQ(w.edit->cursorPosition(), 2);
  EXPECT_EQ(w.pos(1), 30000 - w.slowStep());
}

TEST(TTrcBoxInput, HeldKeyAcceleratesAfterTheDelay) {
  TPlotWindow w;
  w.box->Activate(1);
  const int32_t slow = w.slowStep(), fast = w.fastStep();
  // The steps are truncated to whole positions. If both came out equal, the sequence below could
  // not tell slow from fast.
  ASSERT_LT(slow, fast);
  std::vector<int32_t> moves;
  // Held Right as X11 delivers it: a press, then release/press pairs marked auto-repeat.
  int32_t last = w.pos(3);
  w.send(QEvent::KeyPress, Qt::Key_Right);
  moves.push_back(w.pos(3) - last);
  // Qt marks the releases of a held key as auto-repeat, and those must not reset the count. If
  // they did, each press would be a first press and the fast step would never come.
  for (int i = 0; i < 12; ++i) {
    last = w.pos(3);
    w.send(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, true);
    w.send(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, true);
    moves.push_back(w.pos(3) - last);
  }
  std::vector<int32_t> expected(11, slow);  // MarkerAccelDelay 10: eleven slow presses
  expected.push_back(fast);
  expected.push_back(fast);
  EXPECT_EQ(moves, expected);
  // Thirteen presses leave the count at 11: it stops rising once it has passed the delay of 10.
  EXPECT_EQ(w.box->KeyRepeatCount, 11);
  // Letting go starts over slowly.
  w.send(QEvent::KeyRelease, Qt::Key_Right);
  // Only a release without the auto-repeat mark ends the run, so the next press is slow again.
  EXPECT_EQ(w.box->KeyRepeatCount, 0);
  last = w.pos(3);
  w.send(QEvent::KeyPress, Qt::Key_Right);
  EXPECT_EQ(w.pos(3) - last, slow);
  EXPECT_EQ(w.edit->cursorPosition(), 3);
}

TEST(TTrcBoxInput, ArrowKeysWithModifiers) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int marker;  // the marker that moves, -1 all, -2 none (scroll)
    int sign;
  };
  // Without modifiers Left and Up drive marker 1, Right and Down marker 3. Shift turns these into
  // the outer markers 0 and 4. With Ctrl the horizontal arrows drive marker 2 and the vertical
  // ones move the whole set. Left and Down always subtract, Right and Up add.
  const Case cases[] = {
      {"Left", Qt::Key_Left, Qt::NoModifier, 1, -1},        {"Up", Qt::Key_Up, Qt::NoModifier, 1, +1},
      {"Right", Qt::Key_Right, Qt::NoModifier, 3, +1},      {"Down", Qt::Key_Down, Qt::NoModifier, 3, -1},
      {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, 0, -1}, {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, 0, +1},
      {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, 4, +1},
      {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, 4, -1},
      {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, 2, -1},
      {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 2, +1},
      {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, -1, +1},
      {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, -1, -1},
      {"Shift wins over Ctrl", Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier, 0, -1},
      {"Alt+Right scrolls", Qt::Key_Right, Qt::AltModifier, -2, +1},
  };
  // A new window for each case, so the repeat count and the marker positions of one case can't
  // reach the next.
  for (const Case& c : cases) {
    TPlotWindow w;
    // Set before the damping regime is entered, which uses it to place the outer markers: 30000 -
    // 5000 = 25000 for marker 0 and 60000 + 5000 = 65000 for marker 4. Damping is chosen because
    // it shows all five markers, and an arrow for a hidden one does nothing.
    w.box->ApproxMarkerOffset = 5000;
    w.box->SetRegime(rgDamping);
    // A window of 20000 to 70000 holds all five markers and still leaves room on the right for
    // Alt+Right to scroll into.
    w.box->SetXBorderMin(20000);
    w.box->SetXBorderMax(70000);
    w.box->AdjustBordersX();
    w.box->Activate(1);
    // Taken after the zoom: with half of the data in view, a pixel covers about half as many
    // positions.
    const int32_t step = w.slowStep();
    int32_t before[5];
    for (int i = 0; i < 5; ++i) before[i] = w.pos(i);
    const int32_t windowBefore = w.box->GetXBorderMin();
    w.send(QEvent::KeyPress, c.key, c.mods);
    for (int i = 0; i < 5; ++i) {
      // With -1 this holds for each index and with -2 for none, so a scroll must leave the five
      // markers where they were.
      const bool moves = c.marker == i || c.marker == -1;
      EXPECT_EQ(w.pos(i), before[i] + (moves ? c.sign * step : 0)) << c.name << " marker " << i;
    }
    if (c.marker == -2)
      EXPECT_GT(w.box->GetXBorderMin(), windowBefore) << c.name;
    else
      EXPECT_EQ(w.box->GetXBorderMin(), windowBefore) << c.name;
    EXPECT_EQ(w.edit->cursorPosition(), 3) << c.name;  // every arrow key is swallowed
  }
}

TEST(TTrcBoxInput, ArrowForAHiddenMarkerIsSwallowedWithoutEffect) {
  TPlotWindow w;
  w.box->SetRegime(rgLandmark);  // marker 3 hidden
  w.box->Activate(1);
  w.send(QEvent::KeyPress, Qt::Key_Right);
  EXPECT_EQ(w.pos(3), 60000);
  // The plot keeps the key even though it has nothing to move. Passed on, it would have put the
  // cursor at 4.
  EXPECT_EQ(w.edit->cursorPosition(), 3);
}

TEST(TTrcBoxInput, MarkerOutsideTheWindowJumpsToItsEdge) {
  TPlotWindow w;
  w.box->AutoMarkerJamp = true;
  w.box->SetXBorderMin(35000);
  w.box->SetXBorderMax(55000);
  w.box->AdjustBordersX();
  w.box->Activate(1);
  w.send(QEvent::KeyPress, Qt::Key_Up);  // marker 1 (30000) left of the window, moved right
  // The key press is spent on the jump: the marker lands on the border itself with no step added.
  // ShiftMarker differs here and steps on from the edge.
  EXPECT_EQ(w.pos(1), 35000);
  w.send(QEvent::KeyPress, Qt::Key_Down);  // marker 3 (60000) right of it, moved left
  EXPECT_EQ(w.pos(3), 55000);
  w.send(QEvent::KeyPress, Qt::Key_Down);  // inside now: a plain step
  EXPECT_EQ(w.pos(3), 55000 - w.slowStep());
}

TEST(TTrcBoxInput, DestroyedPlotTakesItsHookAlong) {
  auto w = std::make_unique<TPlotWindow>();
  w->box->Activate(1);
  EXPECT_EQ(TKeyHook::Owner(), w->box);
  // Deleting a child takes it off its parent's list, so the window won't delete it again. From
  // here on box dangles, and the helpers that go through it must not be called.
  delete w->box;
  EXPECT_EQ(TKeyHook::Owner(), nullptr);
  QTest::keyClick(w->handle(), Qt::Key_Left);
  // With the hook gone the key is plain editing again and moves the cursor from 3 to 2.
  EXPECT_EQ(w->edit->cursorPosition(), 2);
}

// The band is drawn in XOR, so drawing it a second time at the same place erases it. The erasing
// has to use the rectangle last drawn, not the point of release, or pixels stay behind.
TEST(TTrcBoxInput, RubberBandLeavesNothingBehind) {
  struct Case {
    const char* name;
    QPoint press, move, release;
  };
  // Each release is at most 3 pixels from the press in at least one direction, which is too small
  // to zoom. In the first case the band is 200 high but only 3 wide.
  const Case cases[] = {
      {"released where it was last drawn", {100, 100}, {103, 300}, {103, 300}},
      {"released elsewhere", {100, 100}, {300, 300}, {102, 302}},
      {"dragged out of the plot", {100, 100}, {-50, 900}, {97, 101}},
  };
  for (const Case& c : cases) {
    TPlotWindow w;
    TRect window = w.surface().GetBorderRect();
    const QImage before = w.surface().Image().copy();
    QTest::mousePress(&w.surface(), Qt::LeftButton, Qt::AltModifier, c.press);
    EXPECT_TRUE(w.box->RubberBand->Banding) << c.name;
    QTest::mouseMove(&w.surface(), c.move);
    // The band has to be visible at this point, or the final comparison would pass even if nothing
    // had ever been drawn.
    EXPECT_GT(DifferentPixels(w.surface().Image(), before), 0) << c.name;
    QTest::mouseRelease(&w.surface(), Qt::LeftButton, Qt::AltModifier, c.release);
    EXPECT_FALSE(w.box->RubberBand->Banding) << c.name;
    EXPECT_EQ(w.surface().GetBorderRect(), window) << c.name;  // too small: no zoom
    EXPECT_TRUE(w.surface().Image() == before) << c.name;
  }
}

TEST(TTrcBoxInput, RubberBandDraggedRightAndUpZooms) {
  TPlotWindow w;
  QTest::mousePress(&w.surface(), Qt::LeftButton, Qt::AltModifier, QPoint(100, 300));
  QTest::mouseMove(&w.surface(), QPoint(250, 200));
  QTest::mouseMove(&w.surface(), QPoint(400, 100));
  QTest::mouseRelease(&w.surface(), Qt::LeftButton, Qt::AltModifier, QPoint(400, 100));
  // A separate mapping, because the plot's own one describes the zoomed window once the button is
  // released.
  TPlotMapping whole;  // the window before the zoom: all of the data
  whole.XBorderMax = 100000;
  whole.YBorderMax = 32000;
  whole.Width = w.surface().width();
  whole.Height = w.surface().height();
  int32_t x1 = TruncToInt(whole.PixelToPosition(100));
  int32_t x2 = TruncToInt(whole.PixelToPosition(400));
  int32_t y1 = TruncToInt(whole.PixelToValue(100));  // the band's end row comes first
  int32_t y2 = TruncToInt(whole.PixelToValue(300));
  // The expected corners pass through the same limits the fixture gave the plot: the data range
  // and a zoom of at most 1000.
  CheckBorders(x1, x2, (x1 + x2) / 2, 0, 100000, 1000);
  CheckBorders(y1, y2, (y1 + y2) / 2, 0, 32000, 1000);
  EXPECT_EQ(w.surface().GetBorderRect(), (TRect{x1, y1, x2, y2}));
  // Dragged back down and left, the band shows everything again.
  QTest::mousePress(&w.surface(), Qt::LeftButton, Qt::AltModifier, QPoint(400, 100));
  QTest::mouseMove(&w.surface(), QPoint(100, 300));
  QTest::mouseRelease(&w.surface(), Qt::LeftButton, Qt::AltModifier, QPoint(100, 300));
  // The same two corners in the opposite direction don't zoom further but return to the full value
  // range.
  EXPECT_EQ(w.surface().GetBorderRect(), w.surface().GetValueRect());
}

TEST(TTrcBoxInput, EventFrameComesAndGoesInXor) {
  TPlotWindow w;
  TImageList icons(12, 12);
  for (QRgb colour : {qRgb(200, 0, 0), qRgb(0, 120, 0)}) {
    QImage icon(12, 12, QImage::Format_ARGB32);
    icon.fill(colour);
    icons.Add(icon);
  }
  TTrcEventBar& bar = *w.box->EventBar;
  bar.ImageList = &icons;
  bar.Visible = true;
  // Marks at 20000, 50000 and 80000 with icons 0, 1 and 0. The last names mark 0 as its partner by
  // its index in the list; -1 means no partner.
  for (int i = 0; i < 3; ++i) {
    auto mark = std::make_unique<TEventMarkItem>();
    mark->Position = 20000 + 30000 * i;
    mark->ImageIndex = int8_t(i % 2);
    mark->Partner = i == 2 ? 0 : -1;
    bar.Marks.push_back(std::move(mark));
  }
  w.box->Repaint();
  const QImage before = w.surface().Image().copy();
  bar.SetActiveMark(2);  // framed with its partner
  EXPECT_EQ(bar.ActiveMark, 2);
  EXPECT_GT(DifferentPixels(w.surface().Image(), before), 0);
  bar.SetActiveMark(-1);
  EXPECT_EQ(bar.ActiveMark, -1);
  // Taking the frame off must give back each pixel, under the partner as well as under the mark
  // itself.
  EXPECT_TRUE(w.surface().Image() == before);
  // A click on an icon selects its mark; the frame survives a repaint.
  const TRect r = bar.GetEventMarkRect(1);
  QTest::mouseClick(&w.surface(), Qt::LeftButton, Qt::NoModifier, QPoint(r.Left + 5, r.Top + 5));
  EXPECT_EQ(bar.ActiveMark, 1);
  const QImage framed = w.surface().Image().copy();
  w.box->Repaint();
  // A repaint has to draw the frame exactly once. Being XOR, a second drawing would wipe it out.
  EXPECT_TRUE(w.surface().Image() == framed);
  // Clearing the list removes the frame with the marks.
  bar.ClearEventList();
  EXPECT_EQ(bar.ActiveMark, -1);
  w.box->Repaint();
  EXPECT_NE(w.surface().Image().pixel(r.Left + 5, r.Top + 5), qRgb(0, 120, 0));
  // Shows that this pixel did carry the green icon earlier, without which the check above would
  // prove nothing.
  EXPECT_EQ(before.pixel(r.Left + 5, r.Top + 5), qRgb(0, 120, 0));
}
