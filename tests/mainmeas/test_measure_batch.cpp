// The automatic batch mode with a measurement: the measured trace reaches the batch when its
// pass has ended, not the empty trace its window starts with, and a window adds once.
#include "MainMeasFixture.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "trace/TrcCalc.h"

using namespace mainmeas_test;

namespace {

class MeasureBatchTest : public MainMeasFixture {};

TEST_F(MeasureBatchTest, AutomaticModeAddsTheMeasuredTraceOnceItsPassHasEnded) {
  WriteFile("trc_user.ini", "[preferences]\nCheckDevice=0\nConfirmExit=0\nRemindSave=0\nDoBeep=0\nDoAuto=0\n"
                            "MaximizeNew=0\nAdd2BatchMode=1103\n");
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  measure.SetText("steps", "3:0,3:0");
  Open();
  ASSERT_EQ(window->FPreferences.Add2BatchMode, 1103);
  Act("actMeasProxy1")->trigger();
  ASSERT_TRUE(WaitIdle());
  TfrmChild* child = window->MeasWindow();
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(window->BatchList()->Count(), 1);
  const TTrc* entry = window->BatchList()->GetEntry(0)->Trace;
  const TTrc* measured = child->Traces->GetTrace(0);
  EXPECT_STREQ(entry->FileName.c_str(), measured->FileName.c_str());
  EXPECT_GT(PointsHeld(entry->Data), 100);
  EXPECT_EQ(PointsHeld(entry->Data), PointsHeld(measured->Data));
  EXPECT_TRUE(child->BatchAdded);
  // The next measurement has a window of its own, which adds its trace too.
  measure.SetText("steps", "3:0");
  Act("actMeasProxy1")->trigger();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(window->TraceWindowCount(), 2);
  ASSERT_EQ(window->BatchList()->Count(), 2);
  EXPECT_GT(PointsHeld(window->BatchList()->GetEntry(1)->Trace->Data), 100);
}

}  // namespace
