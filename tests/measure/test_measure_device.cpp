// Pieces of the device base that need no module: the fast sweep count and the INI text
// the modules parse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/config/TIni.h"
#include "modules/measure/common/TMeasureDevice.h"

// The count is the fast time over the sweep time, rounded to whole granules: 10 ms of 2 ms sweeps
// is 5, which granules of 4 turn into 4. The cap is 65535, or 4095 x 16 = 65520 in granules of 16.
// A sweep time that is zero, negative or not finite gives 1.
TEST(FastSweepCount, FillsTheFastTimeInWholeGranules) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double fastMs, sweepSeconds;
    int granularity;
    int expected;
  } cases[] = {
      {10, 0.002, 1, 5},     {10, 0.002, 4, 4},       {10, 0.002, 2, 6},  // 5 / 2 + 0.5 rounds up
      {10, 0.02, 1, 1},      {1e6, 1e-9, 1, 65535},   {1e6, 1e-9, 16, 65520},
      {10, 0, 1, 1},         {10, -1, 1, 1},          {10, nan, 1, 1},
      {10, inf, 1, 1},       {0, 0.002, 4, 1},        {10, 0.002, 0, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TMeasureDevice::FastSweepCount(c.fastMs, c.sweepSeconds, c.granularity), c.expected)
        << c.fastMs << " " << c.sweepSeconds << " " << c.granularity;
}

// Keys before the first section header are read back under an empty section name.
TEST(ParseText, CrLfLinesAndALastLineWithoutLineEnd) {
  TIni ini("");
  ini.ParseText("top=1\r\n[MEAS]\r\nAVR=3\r\nScaleAVR=7");
  EXPECT_EQ(ini.ReadInteger("", "top", 0), 1);
  EXPECT_EQ(ini.ReadInteger("MEAS", "AVR", 0), 3);
  EXPECT_EQ(ini.ReadInteger("MEAS", "ScaleAVR", 0), 7);
}
