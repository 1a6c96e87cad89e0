// The averaging window of a trace window: made by the window's operation, refreshed when the
// window refits its view, hidden by OK and freed with the window.
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "EventsFixture.h"
#include "tests/support/TempDir.h"
#include "view/events/sd_AVR.h"

using namespace events_test;

namespace {

void NoiseTable(TSorData& d, uint16_t nasf) {
  TSorBlockXKMParameters& x = *d.XKMParams;
  x.SNL = 10000;
  x.NASF = nasf;
  x.NLSF = 50;
  x.noiseSteps = {{1, 0}, {1, 10}, {2, 10}, {4, 10}};  // 0.5 dB per doubling: below the ideal
  x.TNL = 4;
}

}  // namespace

TEST_F(TTableFixture, AveragingWindowOfTheActiveTrace) {
  NoiseTable(Data(), 4);
  ASSERT_EQ(Window->AvrWindow, nullptr);
  Window->ShowAvrWindow();
  TfrmAVR* avr = Window->AvrWindow;
  ASSERT_NE(avr, nullptr);
  EXPECT_TRUE(avr->isVisible());
  EXPECT_EQ(avr->windowTitle(), "/data/traces/fixture.sor");
  EXPECT_EQ(avr->lblX->text(), "X1 = 1, X2 = 8 rep,   Y1 = 8.00, Y2 = 13.00");
  EXPECT_TRUE(avr->lblY->text().contains(" dQ = 0.76 dB"));
  EXPECT_TRUE(avr->lblDB->text().startsWith("P0 = "));
  EXPECT_TRUE(avr->lblDR98->text().startsWith("DR98("));
  EXPECT_TRUE(avr->Plot().Drawn);
  // The measured curve in red and the ideal line in green (over it where they meet), the grid
  // in olive, on white.
  auto count = [avr](QColor c) {
    int n = 0;
    for (int y = 0; y < TfrmAVR::kImageHeight; ++y)
      for (int x = 0; x < TfrmAVR::kImageWidth; ++x) n += avr->Picture().pixelColor(x, y) == c;
    return n;
  };
  EXPECT_GT(count(QColor(255, 0, 0)), 50);
  EXPECT_GT(count(QColor(0, 128, 0)), 200);
  EXPECT_EQ(avr->Picture().pixelColor(96, 10), QColor(128, 128, 0));
  EXPECT_EQ(avr->Picture().pixelColor(50, 10), QColor(255, 255, 255));
  // The window as shown: the measured curve's red reaches the screen.
  TTempDir dir;
  const QImage shown = avr->grab().toImage();
  EXPECT_TRUE(shown.save(QString::fromStdString(dir.File("avr.png"))));
  int red = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) red += shown.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_GT(red, 50);

  // OK only hides; the next command shows the same window again.
  avr->btnOk->click();
  EXPECT_FALSE(avr->isVisible());
  Window->ShowAvrWindow();
  EXPECT_EQ(Window->AvrWindow, avr);
  EXPECT_TRUE(avr->isVisible());

  // The window refits its view: the averaging window follows the trace.
  NoiseTable(Data(), 0);
  Window->FitView(false);
  EXPECT_EQ(avr->lblX->text(), "X1 = 0, X2 = 0 rep,   Y1 = 8.00, Y2 = 13.00");
  EXPECT_FALSE(avr->Plot().Drawn);
  EXPECT_EQ(count(QColor(255, 0, 0)), 0);
  EXPECT_EQ(count(QColor(128, 128, 0)), 0);

  // Closing the trace window frees it.
  QPointer<TfrmAVR> alive(avr);
  Window->close();
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(Window->AvrWindow, nullptr);
}

TEST(AveragingWindow, ShortTraceLeavesTheLabels) {
  auto shortTrc = draw_test::MakeTrc(9, [](int32_t) { return 10000; });
  TfrmAVR avr(nullptr, 0, 0, shortTrc.get());
  EXPECT_TRUE(avr.lblX->text().isEmpty());
  auto trc = child_test::StepTrace();
  avr.Update(trc.get(), 0.1, 0.5);
  const QString labels = avr.lblX->text() + avr.lblDR98->text();
  EXPECT_FALSE(avr.lblX->text().isEmpty());
  avr.Update(shortTrc.get(), 0.1, 0.5);
  EXPECT_EQ(avr.lblX->text() + avr.lblDR98->text(), labels);
  avr.UpdateDR98(*trc->Data, 0.1, 0.5);
  EXPECT_EQ(avr.lblDR98->text().toStdString(), Dr98Text(*trc->Data, 0.1, 0.5));
}
