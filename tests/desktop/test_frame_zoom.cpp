// The zoom frame on a desktop whose window manager keeps its shipped bindings: openbox takes
// Alt + left drag to move the window, so the plot is zoomed by a frame dragged with the middle
// button, which the window manager passes on to the program.
#include <gtest/gtest.h>

#include <QTest>

#include "DesktopTraceFixture.h"
#include "view/PlotMath.h"

namespace {

using desktop_test::DesktopTraceFixture;

class FrameZoomTest : public DesktopTraceFixture {
protected:
  // A middle-button drag on the plot from `from` to `to` (plot pixels), through the X server.
  void MiddleDrag(QPoint from, QPoint to) {
    const QPoint a = Plot().mapToGlobal(from), b = Plot().mapToGlobal(to), mid = (a + b) / 2;
    Xdo({"mousemove", QString::number(a.x()), QString::number(a.y()), "mousedown", "2"});
    Xdo({"mousemove", QString::number(mid.x()), QString::number(mid.y())});
    Xdo({"mousemove", QString::number(b.x()), QString::number(b.y()), "mouseup", "2"});
  }
};

TEST_F(FrameZoomTest, AMiddleButtonFrameZoomsInAndDraggedLeftShowsTheWholeRangeAgain) {
  if (!Open()) GTEST_SKIP() << "the SOR corpus is absent";
  TTrcBox& box = *child->TrcBox;
  const int w = Plot().width(), h = Plot().height();
  const QPoint from(w * 3 / 10, h * 7 / 10), to(w * 6 / 10, h * 3 / 10);  // rightwards and upwards
  const int32_t left = TruncToInt(Plot().PixelToPosition(from.x()));
  const int32_t right = TruncToInt(Plot().PixelToPosition(to.x()));
  const int32_t wholeMin = box.GetXValueMin(), wholeMax = box.GetXValueMax();
  ASSERT_EQ(box.GetXBorderMin(), wholeMin);
  ASSERT_EQ(box.GetXBorderMax(), wholeMax);
  const int32_t markers[5] = {MarkerAt(0), MarkerAt(1), MarkerAt(2), MarkerAt(3), MarkerAt(4)};

  MiddleDrag(from, to);
  EXPECT_EQ(box.GetXBorderMin(), left);
  EXPECT_EQ(box.GetXBorderMax(), right);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(MarkerAt(i), markers[i]) << "marker " << i << " moved";
  EXPECT_FALSE(box.RubberBand->Banding);

  // Dragged leftwards: the whole distance range again.
  MiddleDrag(to, QPoint(from.x(), to.y() + h / 5));
  EXPECT_EQ(box.GetXBorderMin(), wholeMin);
  EXPECT_EQ(box.GetXBorderMax(), wholeMax);
}

}  // namespace
