// The arrow keys of the plot in the real main window: the events table (T) takes them away
// while it is the active window, and the trace window's plot has them again as soon as the
// main window is active once more, with no other command in between.
#include "MainTraceFixture.h"

using namespace main_trace_test;

class MainPlotKeys : public MainTraceFixture {};

TEST_F(MainPlotKeys, AfterTheEventsTableAClickBackOnThePlotGivesTheArrowKeysBack) {
  if (!Open()) GTEST_SKIP() << "no corpus beside the project";
  TMarkersBox& plot = Plot();
  // A click in the plot above the strip puts marker 1 there; the arrows move it.
  QTest::mouseClick(&plot, Qt::LeftButton, Qt::NoModifier, QPoint(plot.width() / 3, plot.height() / 3));
  const int32_t clicked = MarkerAt(1);
  Press(Qt::Key_Left);
  const int32_t moved = MarkerAt(1);
  ASSERT_LT(moved, clicked) << "the arrows move marker 1 before the table is shown";
  const int32_t marker3 = MarkerAt(3);

  // T: the events table comes up and keeps the focus; arrows there are the table's.
  Press(Qt::Key_T);
  ASSERT_TRUE(window->FEventsTable->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == window->FEventsTable; }))
      << "T left the table inactive";
  Press(Qt::Key_Down);
  Press(Qt::Key_Left);
  EXPECT_EQ(MarkerAt(3), marker3);
  EXPECT_EQ(MarkerAt(1), moved);

  // Back on the plot: a click there, then the arrows move the markers again.
  ActivateMain();
  QTest::mouseClick(&plot, Qt::LeftButton, Qt::NoModifier, QPoint(plot.width() / 4, plot.height() / 3));
  const int32_t back = MarkerAt(1);
  Press(Qt::Key_Left);
  EXPECT_LT(MarkerAt(1), back);
  Press(Qt::Key_Down);
  EXPECT_LT(MarkerAt(3), marker3);

  // A command of the main window while the table stays open leaves the arrows with the plot.
  ASSERT_TRUE(window->FEventsTable->isVisible());
  Press(Qt::Key_P);
  const int32_t afterCommand = MarkerAt(1);
  Press(Qt::Key_Left);
  EXPECT_LT(MarkerAt(1), afterCommand);
}
