// The trace the fibre model builds: backscatter slope, time base, the blocks it fills, the
// SOR round trip, and descriptions it refuses.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FibreTestSupport.h"
#include "core/sor/TSorFile.h"

namespace {

struct SlopeCase {
  double attenuation;
  double farEndRms;  // 0: no noise
};

void PrintTo(const SlopeCase& c, std::ostream* os) { *os << c.attenuation << " dB/km, far-end rms " << c.farEndRms; }

class FibreSlope : public ::testing::TestWithParam<SlopeCase> {};

// A least-squares line over the fibre (clear of the start and of the end's pulse) has the
// described attenuation as its slope, within the slope's own standard error.
TEST_P(FibreSlope, LeastSquaresSlopeIsTheAttenuation) {
  const SlopeCase c = GetParam();
  TFibreDescription d = PlainLink();
  d.attenuation = c.attenuation;
  d.noise = c.farEndRms > 0;
  d.farEndRms = c.farEndRms;
  d.seed = 7;
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  int32_t margin = static_cast<int32_t>(std::ceil(2 * out.pulsePoints));
  TFitLine line = FitLevels(trace, margin, out.endPoint - margin);
  // Quantization to 0.001 dB alone leaves a tiny error; noise widens it by its standard error.
  double tolerance = 6 * line.slopeError + 1e-5;
  EXPECT_NEAR(line.slope, -c.attenuation, tolerance) << "rms " << line.rms;
  EXPECT_NEAR(line.intercept, d.launchLevel, 0.01 + 6 * line.rms);
  if (c.farEndRms == 0) {
    EXPECT_LT(line.rms, 0.001);
  } else {
    EXPECT_GT(line.rms, c.farEndRms / 4);  // the noise really is there
  }
}

INSTANTIATE_TEST_SUITE_P(Attenuations, FibreSlope,
                         ::testing::Values(SlopeCase{0.2, 0}, SlopeCase{0.35, 0}, SlopeCase{1.0, 0}, SlopeCase{0, 0},
                                           SlopeCase{0.2, 0.02}, SlopeCase{0.35, 0.05}, SlopeCase{0.5, 0.1}));

TEST(FibreTrace, FillsOnePulseSegmentAndOneDataGroup) {
  TFibreDescription d = PlainLink();
  d.wavelength = 1310;
  d.backscatterCoefficient = -79;
  d.noise = true;
  d.noiseFloor = -32.5;
  d.timeStamp = 1234567;
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  const TSorBlockFixedParameters& fx = *trace.FxdParams;
  ASSERT_EQ(fx.TPW, 1);
  EXPECT_EQ(fx.PWU[0], 100);
  EXPECT_EQ(fx.GI, 146820);
  EXPECT_EQ(fx.AW, 13100);
  EXPECT_EQ(fx.AO, 0);
  EXPECT_EQ(fx.BC, 790);
  EXPECT_EQ(fx.NF, 32500);
  EXPECT_EQ(fx.NFSF, 1000);
  EXPECT_EQ(fx.DTS, 1234567u);
  EXPECT_EQ(trace.GenParams->NW, 1310);
  // DS is the time of 10000 points: 2 m at this group index, rounded to 1e-4 time units.
  EXPECT_EQ(fx.DS[0], std::lround(DistanceToTime(0.002, 1.4682) * 10000));
  EXPECT_DOUBLE_EQ(out.spacingTime, fx.DS[0] * 1e-4);
  EXPECT_NEAR(trace.GetPointSpacingKm(), 0.002, 1e-8);
  EXPECT_NEAR(out.pulsePoints, NsToTime(100) / out.spacingTime, 1e-12);
  // The automatic range: 1.25 x the length plus two pulse lengths.
  EXPECT_EQ(fx.NPPW[0], static_cast<int32_t>(std::ceil(DistanceToTime(12.5 + 2 * NsToDistance(100, 1.4682), 1.4682) /
                                                      out.spacingTime)));

  const TSorBlockDataPoints& dp = *trace.DataPts;
  ASSERT_EQ(dp.TSF, 1);
  ASSERT_EQ(dp.GroupCount(), 1);
  EXPECT_EQ(dp.TNDP, fx.NPPW[0]);
  EXPECT_EQ(dp.Group(0)->TPS, dp.TNDP);
  EXPECT_EQ(dp.Group(0)->SF, 1000);
  ASSERT_EQ(static_cast<int32_t>(out.levels.size()), dp.TNDP);
  for (int32_t i = 0; i < dp.TNDP; ++i) {
    ASSERT_EQ(trace.GetLevel(i), out.levels[i]) << i;
    ASSERT_EQ(dp.Group(0)->values[i], static_cast<uint16_t>(std::lround(-out.levels[i] * 1000))) << i;
  }
  // The fibre end lands where the trace's own time base puts 10 km.
  EXPECT_GE(trace.PointToDistance(out.endPoint), 10 - 1e-9);
  EXPECT_LT(trace.PointToDistance(out.endPoint - 1), 10);
  EXPECT_EQ(trace.GetBottomLevel(), dp.GetMinLevel());
}

TEST(FibreTrace, SpacingInTimeUnitsAndAnExplicitRange) {
  TFibreDescription d = PlainLink();
  d.spacingTime = 50.0;  // 5 ns of round trip
  d.spacingKm = 0.5;     // ignored when a time is given
  d.rangeKm = 20;
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  EXPECT_EQ(trace.FxdParams->DS[0], 500000);
  EXPECT_DOUBLE_EQ(out.spacingTime, 50.0);
  EXPECT_EQ(trace.FxdParams->NPPW[0], static_cast<int32_t>(std::ceil(DistanceToTime(20, 1.4682) / 50.0)));
}

TEST(FibreTrace, LevelsAloneAreTheTraceLevels) {
  TFibreDescription d = PlainLink();
  d.noise = true;
  d.events = {{3, 0.4, -50}, {6, 0.2, 0}};
  d.endReflective = true;
  TSorData trace;
  TFibreLevels built = BuildFibreTrace(d, trace);
  TFibreLevels alone = SimulateFibreLevels(d);
  EXPECT_EQ(alone.levels, built.levels);
  EXPECT_EQ(alone.eventPoints, built.eventPoints);
  EXPECT_EQ(alone.endPoint, built.endPoint);
}

std::vector<uint8_t> Image(TSorData& trace) {
  TSorFile m(nullptr, "m");
  trace.Write(m);
  EXPECT_EQ(m.error, 0);
  return {m.Buffer(), m.Buffer() + m.BufferSize()};
}

// Written to SOR and read back, the trace gives the same levels and the same time base.
TEST(FibreTrace, SorRoundTripKeepsTheLevels) {
  TFibreDescription d = PlainLink();
  d.noise = true;
  d.noiseFloor = -28;  // deep noise past the end, down to the bottom of the range
  d.events = {{2, 0.5, 0}, {5, 0.3, -40}};
  d.endReflective = true;
  d.saturate = true;
  d.saturationLevel = -2;
  TSorData trace;
  TFibreLevels out = BuildFibreTrace(d, trace);
  std::vector<uint8_t> image = Image(trace);

  TSorData back;
  TSorFile m(nullptr, "m");
  m.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  back.Read(m);
  ASSERT_EQ(m.error, 0);
  ASSERT_EQ(back.DataPts->TNDP, static_cast<int32_t>(out.levels.size()));
  for (int32_t i = 0; i < back.DataPts->TNDP; ++i) ASSERT_EQ(back.GetLevel(i), out.levels[i]) << i;
  EXPECT_EQ(back.FxdParams->TPW, 1);
  EXPECT_EQ(back.FxdParams->PWU[0], trace.FxdParams->PWU[0]);
  EXPECT_EQ(back.FxdParams->DS[0], trace.FxdParams->DS[0]);
  EXPECT_EQ(back.FxdParams->NPPW[0], trace.FxdParams->NPPW[0]);
  EXPECT_EQ(back.FxdParams->GI, trace.FxdParams->GI);
  EXPECT_EQ(back.FxdParams->AW, trace.FxdParams->AW);
  EXPECT_EQ(back.FxdParams->AO, 0);
  EXPECT_EQ(back.DistanceToPoint(5), trace.DistanceToPoint(5));

  // Equal descriptions give equal files, byte for byte.
  TSorData again;
  BuildFibreTrace(d, again);
  EXPECT_EQ(Image(again), image);
}

struct BadCase {
  const char* what;
  void (*spoil)(TFibreDescription&);
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class FibreRefused : public ::testing::TestWithParam<BadCase> {};

// A description that cannot make a trace is refused with a clear error, and the trace it
// was to fill keeps what it held.
TEST_P(FibreRefused, ThrowsAndLeavesTheTrace) {
  TFibreDescription d = PlainLink();
  GetParam().spoil(d);
  EXPECT_THROW(SimulateFibreLevels(d), std::invalid_argument);
  TSorData trace;
  trace.FxdParams->AW = 1234;
  try {
    BuildFibreTrace(d, trace);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("fibre description"), std::string::npos) << e.what();
  }
  EXPECT_EQ(trace.FxdParams->AW, 1234);
  EXPECT_EQ(trace.DataPts->TNDP, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, FibreRefused,
    ::testing::Values(BadCase{"zero length", [](TFibreDescription& d) { d.length = 0; }},
                      BadCase{"NaN length", [](TFibreDescription& d) { d.length = std::nan(""); }},
                      BadCase{"infinite attenuation", [](TFibreDescription& d) { d.attenuation = INFINITY; }},
                      BadCase{"group index 0", [](TFibreDescription& d) { d.groupIndex = 0; }},
                      BadCase{"pulse 0", [](TFibreDescription& d) { d.pulseWidth = 0; }},
                      BadCase{"pulse past 16 bits", [](TFibreDescription& d) { d.pulseWidth = 40000; }},
                      BadCase{"no spacing", [](TFibreDescription& d) { d.spacingKm = 0; }},
                      BadCase{"spacing below the DS step", [](TFibreDescription& d) { d.spacingTime = 1e-5; }},
                      BadCase{"too many points", [](TFibreDescription& d) { d.length = 5000; }},
                      BadCase{"negative event position", [](TFibreDescription& d) { d.events = {{-1, 0.1, 0}}; }},
                      BadCase{"NaN event loss", [](TFibreDescription& d) { d.events = {{1, std::nan(""), 0}}; }},
                      BadCase{"positive reflectance", [](TFibreDescription& d) { d.events = {{1, 0.1, 3}}; }},
                      BadCase{"reflective end of 0 dB",
                              [](TFibreDescription& d) {
                                d.endReflective = true;
                                d.endReflectance = 0;
                              }},
                      BadCase{"negative far-end noise", [](TFibreDescription& d) { d.farEndRms = -0.1; }},
                      BadCase{"NaN noise floor", [](TFibreDescription& d) { d.noiseFloor = std::nan(""); }}),
    [](const ::testing::TestParamInfo<BadCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
