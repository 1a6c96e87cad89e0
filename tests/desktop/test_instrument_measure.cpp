// Measuring as a user does on the managed desktop, with the simulated QN-4 on a
// pseudo-terminal: Run on the tool bar, the quick stop's keys, and the set-up window of the
// models up to 200 driven by its keys. What reaches the instrument (its SETP commands), the
// measurement parameter file and the measured traces show what the program chose.
#include "DesktopInstrumentFixture.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTimer>

#include <functional>

#include "core/sor/TSorBlockFixedParameters.h"
#include "core/sor/TSorBlockGeneralParameters.h"
#include "core/sor/TSorBlockXKMParameters.h"
#include "core/sor/TSorData.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/windows/sd_SetQN.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "view/child/sd_Child.h"

using namespace desktop_test;

namespace {

class DesktopMeasureTest : public DesktopInstrumentFixture {
protected:
  // The wavelengths of the traces of the measurement window, in order.
  std::vector<int> TraceWavelengths() {
    std::vector<int> out;
    TfrmChild* child = window->MeasWindow();
    if (!child) return out;
    for (int i = 0; i < child->Traces->GetCount(); ++i) out.push_back(child->Traces->GetTrace(i)->Data->GenParams->NW);
    return out;
  }
  std::string CurrentModule() { return window->DeviceObject()->OwnUnit->GetCurrentModuleName().c_str(); }
  // The set-up window of the models up to 200, opened from the tool bar: it runs modally, so
  // `drive` acts on it from inside its event loop once the window manager made it active. A
  // window `drive` left open is cancelled, so that a failure does not leave it waiting.
  void WithSetup(const std::function<void(TfrmMeasSetupQN&)>& drive) {
    bool driven = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* setup = qobject_cast<TfrmMeasSetupQN*>(QApplication::activeModalWidget());
      if (driven || !setup || QApplication::activeWindow() != setup) return;
      driven = true;
      poll.stop();
      Settle();
      drive(*setup);
      if (QApplication::activeModalWidget() == setup) setup->reject();
    });
    poll.start();
    ClickToolButton("actMeasSetup");
    ASSERT_TRUE(QTest::qWaitFor([&] { return driven && QApplication::activeModalWidget() == nullptr; }))
        << "the set-up window did not come up active";
  }
};

}  // namespace

// Both wavelengths of a QN-4 in the device file: a quick stop during the second pass, then
// Run again: the new series starts at the first wavelength and measures both.
TEST_F(DesktopMeasureTest, AQuickStopInASeriesLetsTheNextRunStartAtTheFirstWavelength) {
  UseModel(720);
  WriteFile("qn4dev.ini",
            "[MAIN]\r\nLaserCount=2\r\nOMID=SMD/1310/1550\r\nLaserName1=SMD1310\r\nLaserName2=SMD1550\r\n"
            "[SMD1310]\r\nIniAVR=1\r\n[SMD1550]\r\nIniAVR=1\r\n");
  Open();
  ClickRun();
  // The second pass runs: the quick stop's keys go to the main window.
  ASSERT_TRUE(ServeUntil([this] { return window->FSeriesIndex == 1 && window->Measuring.load() != 0; }));
  const std::vector<int> first = SetUpWavelengths();
  ASSERT_EQ(first.size(), 2u);
  ASSERT_NE(first[0], first[1]);
  Keys({"ctrl+alt+t"});
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(window->Measuring.load(), 0);
  EXPECT_EQ(CurrentModule(), "SMD1310");

  const std::size_t mark = CommandCount();
  ClickRun();
  ASSERT_TRUE(ServeUntil([this] { return window->Measuring.load() != 0; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(SetUpWavelengths(mark), first) << "the new series sets the instrument up as the first did";
  EXPECT_EQ(TraceWavelengths(), (std::vector<int>{1310, 1550}));
  EXPECT_EQ(window->FSeriesIndex, 0);
}

// Model 150: the set-up window shows the second wavelength with its thresholds, the user
// cancels it, and the measurement stays on the first wavelength with its own thresholds.
TEST_F(DesktopMeasureTest, CancelInTheSetupWindowLeavesWavelengthAndThresholdsAsTheyWere) {
  UseModel(150);
  WriteFile("ThresH.ini",
            "[SMD1310]\r\nTHLoss=0.11\r\nTHRef=-41\r\nTHEnd=1.1\r\ndBkm=0.21\r\n"
            "[SMD1550]\r\nTHLoss=0.15\r\nTHRef=-55\r\nTHEnd=5.5\r\ndBkm=0.55\r\n");
  Open();
  ASSERT_EQ(CurrentModule(), "SMD1310");
  WithSetup([](TfrmMeasSetupQN& setup) {
    Keys({"alt+w"});
    ASSERT_EQ(QApplication::focusWidget(), setup.cbxUnit);
    Keys({"Down"});
    // The window shows the second wavelength and its thresholds.
    ASSERT_EQ(setup.cbxUnit->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(setup.EditLT->value(), 0.15);
    Keys({"Escape"});
  });
  EXPECT_EQ(CurrentModule(), "SMD1310");

  const std::size_t mark = CommandCount();
  ClickRun();
  ASSERT_TRUE(ServeUntil([this] { return window->Measuring.load() != 0; }));
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(TraceWavelengths(), (std::vector<int>{1310}));
  const TSorData& trace = *window->MeasWindow()->Traces->GetTrace(0)->Data;
  EXPECT_EQ(trace.FxdParams->LT, 110);
  EXPECT_EQ(trace.FxdParams->RT, 41000);
  EXPECT_EQ(trace.FxdParams->ET, 1100);
  EXPECT_EQ(trace.XKMParams->CT, 210);
  EXPECT_EQ(MeasFileValue("WL"), 1310);

  // The next Run measures the same wavelength.
  ClickRun();
  ASSERT_TRUE(ServeUntil([this] { return window->Measuring.load() != 0; }));
  ASSERT_TRUE(WaitIdle());
  const std::vector<int> both = SetUpWavelengths(mark);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], both[1]);
  EXPECT_EQ(TraceWavelengths(), (std::vector<int>{1310}));
  EXPECT_EQ(CurrentModule(), "SMD1310");
}

// Model 150: averages of 4 chosen and stored with OK are what every later pass and the next
// connection measure with.
TEST_F(DesktopMeasureTest, TheSetupWindowsChoicesLastForEveryPassAndTheNextConnection) {
  UseModel(150);
  Open();
  EXPECT_EQ(MeasFileValue("AVR"), 2);  // the model file's choice
  bool accepted = false;
  WithSetup([&](TfrmMeasSetupQN& setup) {
    Keys({"alt+a"});
    ASSERT_EQ(QApplication::focusWidget(), setup.cbxNum);
    Keys({"Down"});
    ASSERT_EQ(setup.cbxNum->currentText(), "4");
    Keys({"Return"});
    accepted = setup.result() == QDialog::Accepted;
  });
  ASSERT_TRUE(accepted);
  EXPECT_EQ(MeasFileValue("AVR"), 4);

  std::vector<int> averages;
  for (int pass = 0; pass < 2; ++pass) {
    ClickRun();
    ASSERT_TRUE(ServeUntil([this] { return window->Measuring.load() != 0; }));
    ASSERT_TRUE(WaitIdle());
    averages.push_back(window->MeasWindow()->Traces->GetTrace(0)->Data->FxdParams->NAV);
    EXPECT_EQ(MeasFileValue("AVR"), 4) << "after pass " << pass + 1;
  }
  EXPECT_EQ(averages, (std::vector<int>{4 * 4096, 4 * 4096}));

  Connect();
  EXPECT_EQ(MeasFileValue("AVR"), 4) << "after the next connection";
}
