// The event strip of a trace window in the real main window: the main window's image list
// gives it an icon per kind of event, the plot's pixels show them, a click on an icon selects
// its event in the events table, and a row picked in the table frames its icon. The status
// bar's lamp is the list's picture too.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>

#include <cstdlib>
#include <set>
#include <vector>

#include "MainTraceFixture.h"
#include "ui/TColor.h"
#include "ui/TImageList.h"

using namespace main_trace_test;

namespace {

// How many of an icon's drawn (opaque) pixels the image shows at `at`, and how many it has.
struct TIconMatch {
  int matching = 0;
  int opaque = 0;
};

TIconMatch MatchIcon(const QImage& plot, const QImage& icon, QPoint at) {
  TIconMatch m;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) {
      const QRgb p = icon.pixel(x, y);
      if (qAlpha(p) != 255) continue;
      ++m.opaque;
      const QPoint q = at + QPoint(x, y);
      if (plot.rect().contains(q) && (plot.pixel(q) & 0xFFFFFF) == (p & 0xFFFFFF)) ++m.matching;
    }
  return m;
}

bool Overlap(const TRect& a, const TRect& b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

QPoint Centre(const TRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }

}  // namespace

class MainEventStrip : public MainTraceFixture {
protected:
  // The marks inside the view whose icons no other icon covers and no marker line is near
  // (a click there reaches the strip, not a marker).
  std::vector<int> IsolatedMarks() const {
    std::vector<int> marks;
    const TTrcEventBar& bar = Bar();
    for (int i = 0; i < int(bar.Marks.size()); ++i) {
      const TEventMarkItem& item = *bar.Marks[size_t(i)];
      if (item.Position < bar.VisiblePosMin || item.Position > bar.VisiblePosMax) continue;
      const TRect r = bar.GetEventMarkRect(i);
      if (r.Right <= r.Left || r.Left < 0 || r.Right >= Plot().width()) continue;
      bool alone = true;
      for (int j = 0; j < int(bar.Marks.size()) && alone; ++j)
        if (j != i && Overlap(r, bar.GetEventMarkRect(j))) alone = false;
      for (int n = 0; n < 5 && alone; ++n) {
        const TMarker* m = Plot().GetMarker(n);
        if (m && m->GetVisible() && std::abs(bar.PosToPix(m->GetPosition()) - Centre(r).x()) < 8) alone = false;
      }
      if (alone) marks.push_back(i);
    }
    return marks;
  }
  // The frame of an active mark is drawn in XOR: along the middle of its top, left and right
  // edges the plot differs from `before` by exactly the frame colour.
  bool Framed(const QImage& before, const QImage& after, int mark) const {
    const TTrcEventBar& bar = Bar();
    const TRect r = bar.GetEventMarkRect(mark);
    const QRgb frame = ColorToRgb(TColor(uint32_t(Plot().Color) ^ uint32_t(bar.ActiveMarkColor))) & 0xFFFFFF;
    const QPoint mid = Centre(r);
    for (QPoint p : {QPoint(mid.x(), r.Top), QPoint(r.Left, mid.y()), QPoint(r.Right, mid.y())})
      if (((before.pixel(p) ^ after.pixel(p)) & 0xFFFFFF) != frame) return false;
    return true;
  }
};

TEST_F(MainEventStrip, TheListHoldsADistinctIconForEveryEventKindAndTheLampAt37) {
  if (!Open()) GTEST_SKIP() << "no corpus beside the project";
  const TImageList* list = window->EventImages();
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->Count(), kStatusLampImage);
  std::vector<QImage> icons;
  for (int i = 0; i < kEventImageCount; ++i) {
    const QImage icon = list->Image(i).convertToFormat(QImage::Format_ARGB32);
    SCOPED_TRACE(i);
    // Each icon draws something and leaves the plot visible around it.
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x) opaque += qAlpha(icon.pixel(x, y)) == 255;
    EXPECT_GT(opaque, 10);
    EXPECT_LT(opaque, icon.width() * icon.height() / 2);
    for (const QImage& other : icons) EXPECT_NE(icon, other);
    icons.push_back(icon);
  }
  // The status bar's picture is the list's lamp, red at its centre.
  const QImage lamp = list->Image(kStatusLampImage).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(lamp.pixel(lamp.width() / 2, lamp.height() / 2) & 0xFFFFFF, kStatusPictureColor);
  const QImage shown = window->FStatusImage->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(shown, lamp);
}

TEST_F(MainEventStrip, ThePlotShowsTheIconsAClickSelectsAnEventAndAPickedRowFramesItsIcon) {
  if (!Open()) GTEST_SKIP() << "no corpus beside the project";
  const TTrcEventBar& bar = Bar();
  ASSERT_TRUE(bar.Visible);
  ASSERT_GE(bar.Marks.size(), 5u);
  ASSERT_NE(bar.ImageList, nullptr);

  // Every icon that no other covers is on the plot, pixel for pixel; the trace's kinds of
  // event show different icons.
  const std::vector<int> isolated = IsolatedMarks();
  ASSERT_GE(isolated.size(), 3u);
  const QImage plot = Plot().Image().convertToFormat(QImage::Format_RGB32);
  std::set<int> kinds;
  for (int i : isolated) {
    SCOPED_TRACE(i);
    const TEventMarkItem& item = *bar.Marks[size_t(i)];
    const TRect r = bar.GetEventMarkRect(i);
    const TIconMatch m = MatchIcon(plot, bar.ImageList->Image(item.ImageIndex), QPoint(r.Left, r.Top));
    EXPECT_GT(m.opaque, 10);
    EXPECT_EQ(m.matching, m.opaque);
    kinds.insert(item.ImageIndex);
  }
  EXPECT_GE(kinds.size(), 2u);
  {
    TTempDir grabs;
    ASSERT_TRUE(window->grab().save(QString::fromStdString(grabs.File("event_strip.png")), "PNG"));
  }

  // T shows the events table; the user clicks back on an icon of the plot.
  Press(Qt::Key_T);
  ASSERT_TRUE(window->FEventsTable->isVisible());
  ActivateMain();
  const int clicked = isolated[isolated.size() / 2];
  const int clickedEvent = bar.Marks[size_t(clicked)]->EventNumber;
  const int32_t marker1 = MarkerAt(1);
  const QImage beforeClick = Plot().Image().copy();
  QTest::mouseClick(&Plot(), Qt::LeftButton, Qt::NoModifier, Centre(bar.GetEventMarkRect(clicked)));
  EXPECT_EQ(bar.ActiveMark, clicked);
  EXPECT_EQ(MarkerAt(1), marker1);  // the click selected; it did not move marker 1
  EXPECT_EQ(window->FEventsTable->grdEventsSOR->currentRow(), clickedEvent);
  EXPECT_TRUE(Framed(beforeClick, Plot().Image(), clicked));

  // A row picked in the table frames that event's icon and takes the frame off the other.
  const int picked = isolated.front() == clicked ? isolated.back() : isolated.front();
  ASSERT_NE(picked, clicked);
  const int pickedEvent = bar.Marks[size_t(picked)]->EventNumber;
  ActivateTable();
  QTableWidget* grid = window->FEventsTable->grdEventsSOR;
  const QModelIndex cell = grid->model()->index(pickedEvent, 2);
  grid->scrollTo(cell);
  const QImage beforePick = Plot().Image().copy();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(cell).center());
  EXPECT_EQ(grid->currentRow(), pickedEvent);
  EXPECT_EQ(bar.ActiveMark, picked);
  EXPECT_TRUE(Framed(beforePick, Plot().Image(), picked));
  EXPECT_TRUE(Framed(beforePick, Plot().Image(), clicked));  // XORed again: the old frame is gone
  const QImage after = Plot().Image().convertToFormat(QImage::Format_RGB32);
  const QImage beforeAny = beforeClick.convertToFormat(QImage::Format_RGB32);
  const TRect old = bar.GetEventMarkRect(clicked);
  EXPECT_EQ(after.copy(old.Left - 2, old.Top - 2, old.Right - old.Left + 5, old.Bottom - old.Top + 2),
            beforeAny.copy(old.Left - 2, old.Top - 2, old.Right - old.Left + 5, old.Bottom - old.Top + 2));
}
