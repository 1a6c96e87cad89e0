#pragma once
// What the end-to-end tests of the QN-4 family (the QN-4 and the ZTQ derived from it) share:
// the fibre at the far end of the simulated instrument, where the fibre model puts it on the
// instrument's axis, the instrument's files as the program finds them, one averaged pass
// measured the program's way, and the measured trace checked against the fibre.
#include <gtest/gtest.h>

#include <string>

#include "core/config/TIni.h"
#include "core/sor/TSorData.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TParametersMF.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "sim/FibreModel.h"
#include "sim/Qn4Device.h"
#include "tests/support/MeasureModuleHost.h"

namespace qn_end_to_end {

// The fibre at the far end: 3 km, a 0.8 dB splice at 1.2 km, an end into nothing.
inline void DescribeFibre(TQn4Device& device) {
  device.Fibre.length = 3;
  device.Fibre.attenuation = 0.35;
  device.Fibre.groupIndex = 1.475;
  device.Fibre.launchLevel = -4;
  device.Fibre.events = {TFibreEvent{1.2, 0.8, 0}};
  device.Fibre.noise = false;
}

// Where the model puts the end and the splice on the instrument's axis: the same
// description the instrument samples, 25 ns (two-way) a point.
inline TFibreLevels ModelOnTheAxis(const TQn4Device& device, int points) {
  TFibreDescription d = device.Fibre;
  d.pulseWidth = 100;
  d.spacingTime = 25 * 5;
  d.rangeKm = TimeToDistance((points + 2) * d.spacingTime, d.groupIndex);
  return SimulateFibreLevels(d);
}

struct TModelFiles {
  std::string module, modelFile, measFile;
};

// The instrument's files as the program finds them: the section for the type in the
// Model.ini of the fixtures folder.
inline TModelFiles ModelFilesFor(const std::string& fixtures, int type, const std::string& measFolder) {
  TIni ini((fixtures + "/Model.ini").c_str());
  EXPECT_FALSE(ini.Load());
  std::string section = std::to_string(type);
  TModelFiles files;
  files.module = ini.ReadString(section.c_str(), "FDLL", "").c_str();
  files.modelFile = fixtures + "/" + ini.ReadString(section.c_str(), "FILE", "").c_str();
  files.measFile = measFolder + "/" + ini.ReadString(section.c_str(), "FMEAS", "").c_str();
  return files;
}

// Attach, one averaged pass with the set made from the model's tables, the trace back.
inline MeasureModuleHost::Pass MeasureOnce(MeasureModuleHost& host, TPort* port, TXKMDevInfo& info,
                                           const TModelFiles& files, TSorData& trace) {
  EXPECT_EQ(host.Attach(port, &info), 0);
  EXPECT_NE(host.Unit, nullptr);
  if (!host.Unit) return {};
  TArrayParameters table(info.DevType, files.modelFile.c_str());
  TParametersMF set;
  set.Fill(table, *host.Unit);
  TRangeView view;
  view.Mode = TRangeView::kWhole;
  view.PointCount = 500;
  return host.Measure(set, info, &trace, &view, true);
}

// The measured trace against the fibre: the backscatter slope on both sides of the splice,
// the splice's step and the end where the model puts them, and the levels point by point
// (the instrument's own levels, read from the device).
inline void ExpectTheFibre(const TSorData& back, TQn4Device& device, int points) {
  const TFibreLevels model = ModelOnTheAxis(device, points);
  const int splice = model.eventPoints[0];
  const int end = model.endPoint;
  ASSERT_GT(splice, 0);
  ASSERT_GT(end, splice);
  auto fit = [&](int a, int b) {
    double n = b - a, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = a; i < b; ++i) {
      double x = back.PointToDistance(i), y = back.GetLevel(i);
      sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
  };
  EXPECT_NEAR(fit(20, splice - 10), -0.35, 0.35 * 0.02);
  EXPECT_NEAR(fit(splice + 10, end - 10), -0.35, 0.35 * 0.02);
  // The splice: the level steps down by its loss within a pulse of its point.
  const double step = back.GetLevel(splice - 3) - back.GetLevel(splice + 8);
  EXPECT_NEAR(step, 0.8 + 0.35 * 11 * (back.PointToDistance(1) - back.PointToDistance(0)), 0.05);
  // The end: the first point 1 dB below the backscatter before it (the fall takes one
  // pulse length, 4 points).
  int measuredEnd = -1;
  for (int i = end - 20; i < points && measuredEnd < 0; ++i)
    if (back.GetLevel(i) < back.GetLevel(end - 20) - 1) measuredEnd = i;
  EXPECT_NEAR(measuredEnd, end, 2);
  // Point by point, the levels are the fibre's.
  for (int i = 0; i < end; i += 37) EXPECT_NEAR(back.GetLevel(i), device.LevelAt(i), 0.01) << i;
}

}  // namespace qn_end_to_end
