// The events table and the trace window's plot on a managed desktop, driven with the X
// server's real clicks and keys: T hands the keyboard to the table, a click back on the plot
// gives the arrow keys back to the plot, and a comment typed after picking an event on the
// plot's strip goes to that event.
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

#include <string>

#include "DesktopTraceFixture.h"
#include "core/sor/TSorData.h"
#include "view/events/sd_EvMove.h"

using namespace desktop_test;

namespace {

QPoint Centre(const TRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }

}  // namespace

class EventsTableDesktop : public DesktopTraceFixture {};

TEST_F(EventsTableDesktop, TGivesTheTableTheKeyboard) {
  if (!Open()) GTEST_SKIP() << "no corpus beside the project";
  ASSERT_EQ(Active(), window.get());
  Click(&Plot(), QPoint(Plot().width() / 3, Plot().height() / 3));
  const int32_t marker1 = MarkerAt(1);
  const int32_t marker3 = MarkerAt(3);

  Keys({"t"});
  ASSERT_TRUE(Table().isVisible());
  EXPECT_TRUE(QTest::qWaitFor([this] { return Active() == &Table(); }))
      << "the main window stayed active after T";
  QTableWidget* grid = Table().grdEventsSOR;
  ASSERT_GT(grid->rowCount(), 2);
  const int row = grid->currentRow();
  ASSERT_GE(row, 0);

  // The arrows are the table's: they walk its rows and leave the plot's markers alone.
  Keys({"Down"});
  EXPECT_EQ(grid->currentRow(), row + 1);
  EXPECT_EQ(MarkerAt(1), marker1);
  EXPECT_EQ(MarkerAt(3), marker3);

  // On the screen the row the key moved to is the highlighted one, in the colour of an
  // active window's selection.
  const QImage screen = GrabScreen("table_after_down.png");
  const QRect cell = grid->visualRect(grid->model()->index(row + 1, 1));
  const QPoint at = grid->viewport()->mapToGlobal(cell.center()) * screen.devicePixelRatio();
  const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
  EXPECT_EQ(QColor(screen.pixel(at)).rgb() & 0xFFFFFF, highlight.rgb() & 0xFFFFFF)
      << "the current row is not shown as an active window's selection";
}

TEST_F(EventsTableDesktop, AClickBackOnThePlotGivesItTheArrowKeys) {
  if (!Open()) GTEST_SKIP() << "no corpus beside the project";
  Click(&Plot(), QPoint(Plot().width() / 3, Plot().height() / 3));
  const int32_t clicked = MarkerAt(1);
  Keys({"Left"});
  const int32_t moved = MarkerAt(1);
  ASSERT_LT(moved, clicked) << "the arrows move marker 1 before the table is shown";

  Keys({"t"});
  ASSERT_TRUE(QTest::qWaitFor([this] { return Table().isVisible(); }));

  // Back on the plot: a click there, then the arrows move the marker again, with no other
  // command in between.
  Click(&Plot(), QPoint(Plot().width() / 4, Plot().height() / 3));
  const int32_t back = MarkerAt(1);
  ASSERT_LT(back, moved);  // the click put marker 1 there
  const int lineBefore = Plot().GetMarker(1)->PixelX;
  const QImage before = GrabScreen("plot_before_left.png");
  Keys({"Left", "Left", "Left", "Left", "Left", "Left"});
  EXPECT_LT(MarkerAt(1), back) << "the arrows after a click on the plot did not reach it";
  EXPECT_TRUE(Table().isVisible());

  // On the screen the marker's line has left its column for one further left.
  const int lineAfter = Plot().GetMarker(1)->PixelX;
  const QImage after = GrabScreen("plot_after_left.png");
  ASSERT_LT(lineAfter, lineBefore);
  const int top = 10, bottom = Plot().height() / 3;
  auto changed = [&](int x) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      const QPoint at = Plot().mapToGlobal(QPoint(x, y));
      if (before.pixel(at) != after.pixel(at)) ++n;
    }
    return n;
  };
  EXPECT_EQ(changed(lineBefore), bottom - top) << "the line is still drawn where the marker was";
  EXPECT_EQ(changed(lineAfter), bottom - top) << "no line is drawn where the marker is";
  EXPECT_EQ(changed((lineBefore + lineAfter) / 2), 0);
}

TEST_F(EventsTableDesktop, ACommentGoesToTheEventPickedOnTheStrip) {
  if (!Open()) GTEST_SKIP() << "no corpus beside the project";
  Keys({"t"});
  ASSERT_TRUE(QTest::qWaitFor([this] { return Table().isVisible(); }));
  TSorData& data = *Table().Trace;
  const int last = data.KeyEvents->events.Count() - 1;
  ASSERT_GE(last, 2);
  const std::string launchComment = data.KeyEvents->events.Get(0)->CMT.c_str();

  // The last event's icon on the plot's strip.
  const TTrcEventBar& bar = Bar();
  int mark = -1;
  for (int i = 0; i < int(bar.Marks.size()); ++i)
    if (bar.Marks[size_t(i)]->EventNumber == last) mark = i;
  ASSERT_GE(mark, 0);
  Click(&Plot(), Centre(bar.GetEventMarkRect(mark)));
  ASSERT_EQ(bar.ActiveMark, mark);
  ASSERT_EQ(Table().grdEventsSOR->currentRow(), last) << "the strip's pick is not the table's current row";
  EXPECT_EQ(Table().EditComment->text().toStdString(), std::string(data.KeyEvents->events.Get(last)->CMT.c_str()))
      << "the edit does not show the picked event's comment";

  // Into the comment edit, type, Enter.
  QLineEdit* edit = Table().EditComment;
  Click(edit, QPoint(edit->width() - 8, edit->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); })) << "the click did not put the focus in the edit";
  Keys({"ctrl+a"});
  Type("splice box 7");
  Keys({"Return"});

  EXPECT_EQ(std::string(data.KeyEvents->events.Get(last)->CMT.c_str()), "splice box 7");
  EXPECT_EQ(std::string(data.KeyEvents->events.Get(0)->CMT.c_str()), launchComment);
  EXPECT_TRUE(child->Modified);

  // Back on the plot, then a click on a row of the table, which is not the active window when
  // the click comes: the edit shows that row's comment, the strip frames its event, and what
  // is typed next goes to it.
  Click(&Plot(), QPoint(Plot().width() / 3, Plot().height() / 3));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Active() == window.get(); }));
  QTableWidget* grid = Table().grdEventsSOR;
  const int row = 2;
  Click(grid->viewport(), grid->visualRect(grid->model()->index(row, 2)).center());
  ASSERT_EQ(grid->currentRow(), row);
  EXPECT_EQ(edit->text().toStdString(), std::string(data.KeyEvents->events.Get(row)->CMT.c_str()));
  ASSERT_GE(bar.ActiveMark, 0);
  EXPECT_EQ(bar.Marks[size_t(bar.ActiveMark)]->EventNumber, row);
  Click(edit, QPoint(edit->width() - 8, edit->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
  Keys({"ctrl+a"});
  Type("joint");
  Keys({"Return"});
  EXPECT_EQ(std::string(data.KeyEvents->events.Get(row)->CMT.c_str()), "joint");
  EXPECT_EQ(std::string(data.KeyEvents->events.Get(last)->CMT.c_str()), "splice box 7");
}

// The event editor takes the table's place; when it closes, by Esc or by OK, the table is
// the active window again and the keys walk its rows.
TEST_F(EventsTableDesktop, TheTableIsActiveAgainWhenTheEventEditorCloses) {
  if (!Open()) GTEST_SKIP() << "no corpus beside the project";
  Keys({"t"});
  ASSERT_TRUE(QTest::qWaitFor([this] { return Active() == &Table(); }));
  QTableWidget* grid = Table().grdEventsSOR;
  ASSERT_GT(grid->rowCount(), 3);
  for (const char* close : {"Escape", "ok"}) {
    SCOPED_TRACE(close);
    Click(grid->viewport(), grid->visualRect(grid->model()->index(1, 2)).center());
    ASSERT_EQ(grid->currentRow(), 1);
    Click(Table().btnEventMove, QPoint(Table().btnEventMove->width() / 2, Table().btnEventMove->height() / 2));
    TfrmEventMove* editor = Table().EventMoveForm;
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this, editor] { return Active() == editor; })) << "the editor did not come up";
    if (std::string(close) == "ok") Click(editor->btnOk, QPoint(editor->btnOk->width() / 2, editor->btnOk->height() / 2));
    else Keys({close});
    ASSERT_TRUE(QTest::qWaitFor([editor] { return !editor->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Active() == &Table(); }))
        << "the table came back behind another window";
    Keys({"Down"});
    EXPECT_EQ(grid->currentRow(), 2) << "the key did not reach the table";
  }
}
