// The two windows offscreen: the progress window's two looks and its timer, the power
// window's pages, displays and close timer; a picture of each goes to the test's own folder.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "instrument/TUnitOTDR.h"
#include "instrument/measure/sd_PowerM.h"
#include "instrument/measure/sd_Progress.h"
#include "tests/support/TempDir.h"

namespace {
// How many pixels of img are close to colour c.
int Count(const QImage& img, QColor c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QColor p = img.pixelColor(x, y);
      // Each channel may differ by at most 39, so slightly shaded pixels still count while the
      // mid-tones of smoothed glyph edges do not.
      if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 && std::abs(p.blue() - c.blue()) < 40)
        ++n;
    }
  return n;
}
}  // namespace

TEST(ProgressWindow, ProgressAndWarningLooks) {
  TfrmProgress progress;
  progress.show();
  EXPECT_EQ(progress.windowTitle(), "Automatic setup in progress...");
  EXPECT_TRUE(progress.lblBadConnection->text().isEmpty());
  EXPECT_FALSE(progress.CloseTimer->isActive());
  EXPECT_TRUE(progress.windowFlags() & Qt::WindowStaysOnTopHint);
  progress.ProgressBar->setValue(0);
  // Seven steps of 2 would make 14, past the bar's end at 10.
  for (int i = 0; i < 7; ++i) progress.Advance(2);
  EXPECT_EQ(progress.ProgressBar->value(), 10);  // held at the maximum
  progress.hide();

  // Starting from 4 makes the later check for 10 meaningful: the full bar has to come from showing
  // the warning, not from the steps above.
  progress.ProgressBar->setValue(4);
  // Warning is set while the window is hidden, because showing it is what applies the title, the
  // label text and the timer.
  progress.Warning = 1;
  progress.show();
  EXPECT_EQ(progress.windowTitle(), "W A R N I N G !");
  EXPECT_EQ(progress.lblBadConnection->text(), "Bad connection of fiber");
  EXPECT_TRUE(progress.lblBadConnection->font().bold());
  EXPECT_TRUE(progress.CloseTimer->isActive());
  EXPECT_EQ(progress.CloseTimer->interval(), 4000);
  EXPECT_EQ(progress.ProgressBar->value(), 10);
  QImage picture = progress.grab().toImage();
  ASSERT_FALSE(picture.isNull());
  // The warning's text is drawn in the picture where its label stands.
  const QRect label(progress.lblBadConnection->mapTo(&progress, QPoint(0, 0)), progress.lblBadConnection->size());
  // Only the label's own area is counted, so dark pixels elsewhere cannot pass for the text. The
  // low limit of 20 leaves room for different fonts.
  EXPECT_GT(Count(picture.copy(label), Qt::black), 20);
  TTempDir dir;
  EXPECT_TRUE(picture.save(QString::fromStdString(dir.File("measure_progress.png"))));
  // The timer's handler is called directly, which saves the wait of 4 seconds; it must both hide
  // the window and stop the timer.
  progress.CloseTimerTimer();
  EXPECT_FALSE(progress.isVisible());
  EXPECT_FALSE(progress.CloseTimer->isActive());
}

TEST(PowerWindow, IndicatorPageWithTwoWavelengths) {
  TfrmPowerMeas window;
  TUnitOTDR unit("SMD/1.31/1.55", 1310, 1550);
  // The wavelengths are filled in before SetWavelengthCaptions reads the unit.
  unit.PhD[0].W = 1310;
  unit.PhD[1].W = 1550;
  window.SetWavelengthCaptions(unit);
  // A time of 0 shows the window without a countdown, so it stays open for the checks that follow.
  window.StartCloseTimer(0);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.panDouble->isVisible());
  EXPECT_FALSE(window.panSingle->isVisible());
  EXPECT_FALSE(window.panLinear->isVisible());
  EXPECT_FALSE(window.btnOk->isVisible());
  window.ShowIndicators(false);
  // Readings are in thousandths of a dBm and the index picks the field: -12345 at 0 shows as
  // "-12.3". The last argument marks a value over the range, so 10500 at 1 gets the ">" in front.
  window.ShowPower(-12345, 0, false);
  window.ShowPower(10500, 1, true);
  EXPECT_EQ(window.stxtPowerMM0->text(), "-12.3");
  EXPECT_EQ(window.stxtPowerMM1->text(), ">10.5");
  EXPECT_EQ(window.lblMeasStop1->text(), "ATTENTION!");
  EXPECT_EQ(window.lblMeasStop->text(), "OTDR detected external optical radiation in optical fiber");
  EXPECT_EQ(window.lblOr->text(), "or");
  EXPECT_EQ(window.lbldBm->text(), "dBm");
  EXPECT_EQ(window.btnZeroLevel->text(), "Zero level calibration (protection from misoperation)");
  window.adjustSize();
  QImage picture = window.grab().toImage();
  ASSERT_FALSE(picture.isNull());
  TTempDir dir;
  EXPECT_TRUE(picture.save(QString::fromStdString(dir.File("measure_powermeas.png"))));
  // The value fields: yellow text on black.
  QImage field = window.stxtPowerMM0->grab().toImage();
  // Black has to fill more than half of the field, which makes it the background, while a few
  // yellow pixels are enough to prove that digits were drawn.
  EXPECT_GT(Count(field, Qt::black), field.width() * field.height() / 2);
  EXPECT_GT(Count(field, Qt::yellow), 5);
  window.ShowIndicators(true);
  EXPECT_FALSE(window.lblMeasStop4->isVisible());
}

TEST(PowerWindow, LinearModeAndCalibrationPage) {
  TfrmPowerMeas window;
  // Both mode fields are set before show(), which picks the panel from them.
  window.TwoWavelengths = 0;
  window.LinearMode = 1;
  window.show();
  EXPECT_TRUE(window.panLinear->isVisible());
  EXPECT_FALSE(window.panSingle->isVisible());
  EXPECT_TRUE(window.btnOk->isVisible());
  EXPECT_FALSE(window.lblMeasStop1->isVisible());
  // Index -1 addresses the linear display; -512 thousandths is -0.512 and shows as "-0.5".
  window.ShowPower(-512, -1, false);
  EXPECT_EQ(window.stxtPowerLin->text(), "-0.5");

  window.btnZeroLevelClick();
  EXPECT_FALSE(window.panSubFormIndicators->isVisible());
  EXPECT_TRUE(window.panSubFormCalibration->isVisible());
  EXPECT_EQ(window.btnDoCalibrZero->text(), "Start");
  // The click only raises the request. It stays at 1 until a reading with index -1 arrives, which
  // in the running program comes from the monitor thread.
  window.btnDoCalibrZeroClick();
  EXPECT_EQ(window.CalibrationRequest, 1);
  // The stored reading's display closes the page and shows nothing.
  window.ShowPower(999, -1, false);
  // The text is still that of the -512 reading; had 999 been displayed, the field would have
  // changed.
  EXPECT_EQ(window.stxtPowerLin->text(), "-0.5");
  EXPECT_EQ(window.CalibrationRequest, 0);
  EXPECT_TRUE(window.panSubFormIndicators->isVisible());
  EXPECT_EQ(window.LinearMode, 1);  // the linear display was showing

  // Hiding leaves linear mode; the next showing is the single display.
  window.hide();
  EXPECT_EQ(window.LinearMode, 0);
  window.show();
  EXPECT_TRUE(window.panSingle->isVisible());
  EXPECT_FALSE(window.btnOk->isVisible());
}

TEST(PowerWindow, CloseTimerCaption) {
  TfrmPowerMeas window;
  // The time is in milliseconds and the caption gives it in seconds, so 3000 reads "(3)".
  window.StartCloseTimer(3000);
  EXPECT_EQ(window.btnOk->text(), "&OK (3)");
  EXPECT_TRUE(window.tmrFormClose->isActive());
  // One call of the handler ends the whole wait: it hides the window and takes the count off the
  // caption, rather than counting down by a second.
  window.tmrFormCloseTimer();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.btnOk->text(), "&OK");
  // Starting again with 0 after a timed run must leave neither a running timer nor a count in the
  // caption.
  window.StartCloseTimer(0);
  EXPECT_FALSE(window.tmrFormClose->isActive());
  EXPECT_EQ(window.btnOk->text(), "&OK");
}
