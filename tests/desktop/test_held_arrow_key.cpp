// An arrow key held down on the X server: the server repeats it as release/press pairs, and the
// plot's marker moves by the slow step for the first eleven presses (acceleration delay 10), then
// by the fast one until the key is let go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <vector>

#include "DesktopTraceFixture.h"

namespace {

using desktop_test::DesktopTraceFixture;

// Where marker 1 stands as each press of Up reaches the main window, before the plot acts on it.
class UpPressRecorder : public QObject {
public:
  explicit UpPressRecorder(const TMarkersBox& plot) : plot_(plot) { qApp->installEventFilter(this); }
  ~UpPressRecorder() override { qApp->removeEventFilter(this); }
  std::vector<int32_t> before;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched->isWindowType() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up)
      before.push_back(plot_.GetMarker(1)->GetPosition());
    return false;
  }

private:
  const TMarkersBox& plot_;
};

class HeldArrowKeyTest : public DesktopTraceFixture {};

TEST_F(HeldArrowKeyTest, UpHeldMovesMarkerOneElevenSlowStepsThenFastOnes) {
  if (!Open()) GTEST_SKIP() << "the SOR corpus is absent";
  ASSERT_EQ(Active(), window.get());
  // Marker 1 at the start of the window, with room to run to the right.
  Plot().SetMarkerPosition(1, child->TrcBox->GetXBorderMin());
  Settle();
  const int32_t start = MarkerAt(1);

  std::vector<int32_t> steps;
  {
    UpPressRecorder presses(Plot());
    Xdo({"keydown", "Up"});
    QTest::qWait(2500);  // the server's repeat: 660 ms, then 25 a second
    Xdo({"keyup", "Up"});
    std::vector<int32_t> at = presses.before;
    at.push_back(MarkerAt(1));
    for (size_t i = 1; i < at.size(); ++i) steps.push_back(at[i] - at[i - 1]);
  }
  ASSERT_GE(steps.size(), 20u) << "the X server did not repeat the held key";
  EXPECT_GT(MarkerAt(1), start);
  const int32_t slow = steps.front(), fast = steps.back();
  EXPECT_GT(slow, 0);
  EXPECT_GT(fast, slow) << "the held key never sped up";
  // Each press's step, as long as the key is held: eleven slow ones, then only fast ones.
  std::vector<int32_t> expected(steps.size(), fast);
  std::fill_n(expected.begin(), 11, slow);
  EXPECT_EQ(steps, expected);

  // Let go and pressed again: the key starts slowly once more.
  const int32_t before = MarkerAt(1);
  Keys({"Up"});
  EXPECT_EQ(MarkerAt(1) - before, slow);
}

}  // namespace
