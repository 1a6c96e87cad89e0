// The live-fibre power monitor around a start, on the managed desktop with the scripted
// measurement module answering the power service: a start refused for light on the fibre
// leaves the monitor reading, so that the warning goes once the fibre is dark and Run works.
#include "DesktopInput.h"
#include "instrument/measure/sd_PowerM.h"
#include "tests/mainmeas/MainMeasFixture.h"
#include "trace/TTrcList.h"

using namespace desktop_test;

class DesktopPowerTest : public mainmeas_test::MainMeasFixture {};

TEST_F(DesktopPowerTest, AfterAStartRefusedForLightTheMonitorReadsOnAndRunWorksOnceTheFibreIsDark) {
  // The unit's alarm level is -20 dBm: +10 dBm is light on the fibre, -30 dBm is dark.
  measure.Set("svc14", 1);
  measure.Set("svc14.value", 10000);
  measure.SetText("steps", "3:0,7:0");
  Open();
  TfrmPowerMeas* power = window->FPowerWindow;
  ASSERT_NE(power, nullptr);
  ASSERT_TRUE(ServeUntil([&] { return window->FibreFree == 0 && power->isVisible(); }));

  // Run is refused: the power window stays up, nothing is measured.
  const long prepared = measure.Get("initmeasure.calls");
  ClickToolButton(*window, "actMeasProxy1");
  THandOver::ServeFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(power->isVisible());
  EXPECT_EQ(measure.Get("initmeasure.calls"), prepared);
  EXPECT_EQ(window->Measuring.load(), 0);

  // The monitor still reads: its next reading after the light went sees the fibre dark.
  const long reads = measure.Get("svc14.calls");
  measure.Set("svc14.value", -30000);
  EXPECT_TRUE(ServeUntil([&] { return measure.Get("svc14.calls") > reads + 1; })) << "the monitor stopped reading";
  ASSERT_TRUE(ServeUntil([&] { return window->FibreFree == 1 && !power->isVisible(); }));

  ClickToolButton(*window, "actMeasProxy1");
  ASSERT_TRUE(ServeUntil([&] { return measure.Get("initmeasure.calls") > prepared; }));
  ASSERT_TRUE(WaitIdle());
  ASSERT_NE(window->MeasWindow(), nullptr);
  EXPECT_EQ(window->MeasWindow()->Traces->GetCount(), 1);
}
