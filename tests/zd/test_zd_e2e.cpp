// A whole ZD measurement as the program makes it, over a pseudo-terminal: portscout.so
// identifies the simulated instrument, zdprobe.so attaches (calibrating its offset in
// the command form), an averaged measurement of a synthetic fibre is taken through the
// step protocol, saved, and read back by the trace library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "instrument/TParametersMF.h"
#include "instrument/TPort.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "sim/FibreModel.h"
#include "sim/PtyInstrument.h"
#include "sim/ZdDevice.h"
#include "tests/support/IdentModuleHost.h"
#include "tests/support/MeasureModuleHost.h"
#include "tests/support/TempDir.h"
#include "tests/zd/ZdRig.h"

namespace {

// Least-squares slope of the levels over [a, b).
double Slope(const TSorData& t, int a, int b) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const int n = b - a;
  for (int i = a; i < b; ++i) {
    double y = t.GetLevel(i);
    sx += i;
    sy += y;
    sxx += double(i) * i;
    sxy += i * y;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST(ZdEndToEnd, AveragedFibreMeasurementReadsBack) {
  // The fibre: 8 km with a splice, a reflective connector and a reflective end, points
  // 20 ns of one-way time apart (the instrument's 40 ns two-way step).
  TFibreDescription fibre;
  fibre.length = 8;
  fibre.attenuation = 0.35;
  fibre.spacingTime = 200;
  fibre.rangeKm = 12;
  fibre.launchLevel = -1;
  fibre.noise = false;
  fibre.events = {TFibreEvent{3, 0.5, 0}, TFibreEvent{5.5, 0.3, -40}};
  fibre.endReflective = true;
  TFibreLevels model = SimulateFibreLevels(fibre);
  std::vector<double> signal;
  for (double level : model.levels) signal.push_back(0.6 * std::pow(10.0, level / 5.0));
  signal.resize(20000, 0.0);

  TZdDevice sim;
  sim.Status = 101;  // the command form: the offset DAC is there to calibrate
  sim.ProgramStatus = 101;
  sim.SetDeviceText("MFID=ZD-700\r\nSN=XKM\r\n");
  sim.UnitMemory = TZdDevice::UnitImage(UnitText("SMD/ZD"));
  sim.Signal = signal;
  sim.ChunkMs = 2;
  PtyInstrument link;
  link.ServeDevice(&sim);
  if (!link.Open()) GTEST_SKIP() << "no pseudo-terminals here";

  IdentModuleHost ident;
  ASSERT_TRUE(ident.Load(QV_PORTSCOUT_DIR, "portscout.so")) << ident.Error();
  ASSERT_EQ(ident.Connect(link.SlavePath().c_str(), 115200, 300), 0);
  TXKMDevInfo info;
  ASSERT_EQ(ident.GetDevInfo(&info), 0);
  EXPECT_EQ(info.DevType, sim.DevType);

  TTempDir dir;
  MeasureModuleHost host;
  ASSERT_TRUE(host.Load(QV_ZDPROBE_DIR, "zdprobe.so")) << host.Error();
  std::string meas = dir.File("meas.ini");
  std::strncpy(info.MeasFile, meas.c_str(), sizeof info.MeasFile - 1);
  ASSERT_EQ(host.Attach(ident.Port(), &info), 0);
  int dac = 0;
  ASSERT_EQ(host.ServiceFunction(6, &dac, nullptr), 1);
  double zero = 0;
  int simDac = 0;
  link.WithDevice([&](TSimDevice& d) {
    zero = static_cast<TZdDevice&>(d).ZeroFraction();
    simDac = static_cast<TZdDevice&>(d).OffsetDac;
  });
  EXPECT_NEAR(zero, 0.13, 0.002);  // the offset calibration converged
  EXPECT_EQ(dac & ~15, simDac);

  TParametersMF set;
  set.Model = sim.DevType;
  set.Unit = "SMD/ZD";
  set.GI = fibre.groupIndex;
  set.LmaxNs = 130000;
  set.L1 = 0;
  set.L2 = 130000;
  set.Serial = 1;
  set.Takt = 2;
  set.Sum = 1;
  set.Pulse = 100;
  set.PulseNs = 100;
  set.ScaleAVR = 15;
  set.AVR = 8;
  TSorData trace;
  TRangeView view;
  view.Mode = TRangeView::kWhole;
  view.PointCount = 500;
  auto pass = host.Measure(set, info, &trace, &view, true, {}, 200);
  ASSERT_EQ(pass.initResult, 0);
  ASSERT_EQ(pass.result, 0);
  ASSERT_EQ(pass.states.back(), 7);

  std::string path = dir.File("zd.sor");
  ASSERT_EQ(trace.SaveToFile(path.c_str(), "wb"), 0);
  TSorData back;
  {
    TSorFile in(path.c_str(), "rb");
    back.Read(in);
    ASSERT_EQ(in.error, 0);
  }
  EXPECT_EQ(back.FxdParams->NAV, 15 * 8);
  EXPECT_EQ(back.live.state, 0);
  // The duration of the sweeps made, in tenths of a second, as service 8 estimates it.
  int ms = 0;
  ASSERT_EQ(host.ServiceFunction(8, &ms, &set), 1);
  EXPECT_NEAR(back.FxdParams->AT, 10 * std::floor(ms / 1000.0 + 0.5), 10);
  // No gain pass: MAX from the 24-bit linear code, no scale-factor bit.
  EXPECT_EQ(back.XKMParams->MAX, static_cast<std::uint16_t>(1000 * TSorBlockXKMParameters::LinearToDbOffset(0xFFF000)));
  EXPECT_EQ(back.XKMParams->GetScaleFactor(), 1);
  const int n = back.DataPts->TNDP;
  ASSERT_GT(n, 3000);

  // Align the trace on the model (the instrument's start offset shifts the first point).
  auto level = [&](int i) { return i >= 0 && i < n ? back.GetLevel(i) : -99.0; };
  int shift = 0;
  double best = 1e300;
  for (int k = -60; k <= 60; ++k) {
    double mean = 0, sq = 0;
    int m = 0;
    for (int i = 100; i < 700; ++i, ++m) mean += level(i + k) - model.levels[static_cast<std::size_t>(i)];
    mean /= m;
    for (int i = 100; i < 1900; ++i) {
      double d = level(i + k) - model.levels[static_cast<std::size_t>(i)] - mean;
      sq += d * d;
    }
    if (sq < best) {
      best = sq;
      shift = k;
    }
  }
  // Slope of the backscatter between the launch and the splice, within 2 %.
  const int e0 = model.eventPoints[0], e1 = model.eventPoints[1];
  ASSERT_GT(e0, 400);
  const double perPoint = Slope(back, 100 + shift, e0 - 20 + shift);
  const double expected = (model.levels[static_cast<std::size_t>(e0 - 20)] - model.levels[100]) / (e0 - 120);
  EXPECT_NEAR(perPoint, expected, 0.02 * std::fabs(expected));
  // The splice: the largest drop near it, within 2 points.
  auto drop = [&](int from, int to) {
    int at = from;
    double worst = 0;
    for (int i = from; i < to; ++i) {
      double d = level(i - 2) - level(i + 2);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    return at;
  };
  int splice = drop(e0 + shift - 15, e0 + shift + 15);
  EXPECT_NEAR(splice - shift, e0 + model.pulsePoints / 2, 2 + model.pulsePoints / 2);
  // The reflective connector: its peak starts within 2 points.
  auto rise = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      if (level(i) - level(i - 1) > 3) return i;
    return -1;
  };
  EXPECT_NEAR(rise(e1 + shift - 15, e1 + shift + 15) - shift, e1, 2);
  // The end: its reflection starts within 2 points, and nothing but the floor follows.
  ASSERT_GT(model.endPoint, 0);
  EXPECT_NEAR(rise(model.endPoint + shift - 15, model.endPoint + shift + 15) - shift, model.endPoint, 2);
  const double tail = level(model.endPoint + shift + 100);
  EXPECT_LT(tail, model.levels[static_cast<std::size_t>(model.endPoint - 10)] - 10);
  ident.ReleasePort();
  link.Close();
}

}  // namespace
