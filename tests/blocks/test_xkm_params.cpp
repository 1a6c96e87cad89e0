#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/sor/TSorBlockFixedParameters.h"
#include "core/sor/TSorBlockXKMParameters.h"
#include "test_xkm_io.h"

namespace {

// A parameter block with every list filled; its dump is the golden file xkm_params.dump.
void Fill(TSorBlockXKMParameters& p) {
  p.SetFast(1);
  p.SetTime(1);
  p.SetScaleFactor(2);
  p.dOwt0 = -12;
  p.dOwt1 = 34;
  p.ATP0 = 51;
  p.LFPO = 7;
  p.SetGroupIndexCount(2);
  p.groupIndexes[0] = {146850, 1000};
  p.groupIndexes[1] = {146900, 2000};
  p.SetModeCount(2);
  p.modes[0] = {16000, 1024, 100, 3, 4, 5, 6, 7, -2};
  p.modes[1] = {32000, 2048, 1000, 13, 14, 15, 16, 17, 8};
  p.MAX = 30000;
  p.ZERO = 40000;
  p.SetMCCount(3);
  p.MC = {10000, -5000, 2500};
  p.CT = 250;
  p.SNL = 1200;
  p.NASF = 4;
  p.NLSF = 50;
  p.SetNoiseLevelCount(2);
  p.noiseSteps[0] = {127, 10};
  p.noiseSteps[1] = {3, -5};
  p.COMM = "note";
  p.SetQNFL(2);
  p.SetQNCount(2);
  p.deviceEvents[0] = {1, 100};
  p.deviceEvents[1] = {2, 2500};
  p.TEMP = 29815;
  p.SetWavelengthNameCount(2);
  p.names[0] = "a.sor";
  p.names[1] = "b.sor";
  p.FLevel10 = 15;
}

}  // namespace

// Each revision the layout distinguishes: the size written, a read that consumes exactly
// that, the fields of later revisions left at their defaults, and the same bytes again.
TEST(XkmParams, RevisionTable) {
  struct Case {
    uint16_t rev;
    uint32_t size;
  };
  const Case cases[] = {{110, 97}, {200, 99}, {201, 113}, {202, 115}, {203, 127},
                        {204, 129}, {205, 143}, {206, 145}, {207, 157}, {209, 157}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rev);
    TSorBlockXKMParameters p;
    Fill(p);
    Bytes bytes = WriteBlock(p, c.rev);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(p.GetSize(), static_cast<int32_t>(c.size));

    TSorBlockXKMParameters q;
    uint8_t error = 0;
    EXPECT_EQ(ReadBlock(q, bytes, c.rev, &error), c.size);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(WriteBlock(q, c.rev), bytes);

    EXPECT_EQ(q.flags, p.flags);
    EXPECT_EQ(q.TMM, 2);
    EXPECT_EQ(q.modes[1].NPMM, 32000);
    EXPECT_EQ(q.modes[0].NPMM, c.rev == 200 ? 0 : 16000);
    EXPECT_EQ(q.modes[0].TAKT, -2);
    EXPECT_EQ(q.TGI, 2);
    EXPECT_EQ(q.MC[1], -5000);
    EXPECT_EQ(q.noiseSteps[1].SNR, -5);
    EXPECT_EQ(q.COMM, "note");
    EXPECT_EQ(q.dOwt0, c.rev >= 201 ? -12 : 0);
    EXPECT_EQ(q.ATP0, c.rev >= 201 ? 51 : 0);
    EXPECT_EQ(q.LFPO, c.rev >= 202 ? 7 : 0);
    EXPECT_EQ(q.QNFL, c.rev >= 203 ? 2 : 0);
    EXPECT_EQ(q.TQN, c.rev >= 203 ? 2 : 0);
    EXPECT_EQ(q.TEMP, c.rev >= 204 ? 29815 : 0);
    EXPECT_EQ(q.TNWL, c.rev >= 205 ? 2 : 0);
    EXPECT_EQ(q.FLevel10, c.rev >= 206 ? 15 : 0);
    if (c.rev >= 205) {
      EXPECT_EQ(q.names[1], "b.sor");
      EXPECT_EQ(q.wnames[1], TwString(u"b.sor"));
    }
  }
}

// Revision 200 with two modes: the first mode record is 12 bytes (PWU to TAKT), the
// second a full 20.
TEST(XkmParams, Revision200FirstModeIsShort) {
  TSorBlockXKMParameters p;
  Fill(p);
  Bytes b = WriteBlock(p, 200);
  // id (10), flags (2), TGI and two pairs (18): TMM at 30, the first mode at 32.
  ASSERT_GE(b.size(), 66u);
  EXPECT_EQ(b[30] | (b[31] << 8), 2);
  EXPECT_EQ(b[32] | (b[33] << 8), 100);  // PWU of mode 0 directly after TMM
  EXPECT_EQ(b[42], 7);                   // SUMC
  EXPECT_EQ(static_cast<int8_t>(b[43]), -2);  // TAKT
  int32_t npmm1 = b[44] | (b[45] << 8) | (b[46] << 16) | (b[47] << 24);
  EXPECT_EQ(npmm1, 32000);
  EXPECT_EQ(b[52] | (b[53] << 8), 1000);  // PWU of mode 1 after its NPMM and AVMM

  TSorBlockXKMParameters def;
  EXPECT_EQ(WriteBlock(def, 200).size(), 50u);
  def.SetModeCount(2);
  EXPECT_EQ(WriteBlock(def, 200).size(), 70u);
}

TEST(XkmParams, DefaultsAndModeReset) {
  TSorBlockXKMParameters p;
  EXPECT_EQ(p.id, "XKMParams");
  EXPECT_EQ(p.revision, 209);
  EXPECT_EQ(p.GetType(), sbtXKMParameters);
  EXPECT_EQ(p.IsEmpty(), 0);
  EXPECT_EQ(p.TMM, 1);
  ASSERT_EQ(p.modes.size(), 1u);
  EXPECT_EQ(p.modes[0].SER, 1);
  EXPECT_EQ(p.modes[0].SUMC, 1);
  EXPECT_EQ(p.modes[0].TAKT, 2);
  EXPECT_EQ(p.NT, 200);
  EXPECT_EQ(p.CT, 300);
  EXPECT_EQ(p.BT, 3000);
  EXPECT_EQ(p.NASF, 1);
  EXPECT_EQ(p.NLSF, 50);
  EXPECT_EQ(p.COMM, " ");
  // Same count: the kept modes are reset all the same.
  p.modes[0].PWU = 9;
  p.SetModeCount(1);
  EXPECT_EQ(p.modes[0].PWU, 0);
  p.SetModeCount(0);
  EXPECT_TRUE(p.modes.empty());
  EXPECT_EQ(WriteBlock(p, 207).size(), 76u - 20u);
}

TEST(XkmParams, AssignIsDeep) {
  TSorBlockXKMParameters p;
  Fill(p);
  p.revision = 205;
  TSorBlockXKMParameters q;
  q.Assign(p);
  q.Assign(q);
  EXPECT_EQ(q.revision, 205);
  p.revision = 207;
  q.revision = 207;
  EXPECT_EQ(WriteBlock(q, 207), WriteBlock(p, 207));
  p.MC[0] = 1;
  p.names[0] = "changed";
  p.modes[1].PWU = 1;
  EXPECT_EQ(q.MC[0], 10000);
  EXPECT_EQ(q.names[0], "a.sor");
  EXPECT_EQ(q.modes[1].PWU, 1000);
}

TEST(XkmParams, FlagsAndFilterLevel) {
  TSorBlockXKMParameters p;
  p.SetFilterLevel(1.5, 0);
  EXPECT_EQ(p.FLevel10, 15);
  EXPECT_EQ((p.flags >> 4) & 7, 4);  // class 2 in bits 5-6, bit 4 clear
  p.SetFilterLevel(0.9, 1);
  EXPECT_EQ(p.FLevel10, 9);
  EXPECT_EQ((p.flags >> 4) & 7, 3);  // class 1 and bit 4
  p.SetFilterLevel(0.5, 0);
  EXPECT_EQ((p.flags >> 4) & 7, 0);
  EXPECT_DOUBLE_EQ(p.GetFilterLevel(), 0.5);
  p.FLevel10 = 0;
  p.flags = 2 << 5;
  EXPECT_DOUBLE_EQ(p.GetFilterLevel(), 3);

  TSorBlockXKMParameters f;
  struct Bit {
    void (TSorBlockXKMParameters::*set)(int);
    int bit;
  };
  const Bit bits[] = {{&TSorBlockXKMParameters::SetFast, 0},      {&TSorBlockXKMParameters::SetFiltered, 1},
                      {&TSorBlockXKMParameters::SetFlagBit2, 2},  {&TSorBlockXKMParameters::SetFlagBit3, 3},
                      {&TSorBlockXKMParameters::SetFlagBit11, 11}, {&TSorBlockXKMParameters::SetFlagBit14, 14},
                      {&TSorBlockXKMParameters::SetTime, 15}};
  for (const Bit& b : bits) {
    SCOPED_TRACE(b.bit);
    f.flags = 0x5A5A & ~(1u << b.bit);
    (f.*b.set)(7);
    EXPECT_EQ(f.flags, (0x5A5A & ~(1u << b.bit)) | (1u << b.bit));
    (f.*b.set)(0);
    EXPECT_EQ(f.flags, 0x5A5A & ~(1u << b.bit));
  }
  f.flags = 0;
  EXPECT_EQ(f.GetScaleFactor(), 1);
  f.SetScaleFactor(2);
  EXPECT_EQ(f.GetScaleFactor(), 2);
  EXPECT_EQ(f.flags, 1u << 12);
  f.SetScaleFactor(1);
  EXPECT_EQ(f.GetScaleFactor(), 1);
  f.SetFast(1);
  f.SetTime(1);
  f.SetFiltered(1);
  EXPECT_EQ(f.IsFast(), 1);
  EXPECT_EQ(f.IsTime(), 1);
  EXPECT_EQ(f.IsFiltered(), 1);
}

TEST(XkmParams, UnitSetters) {
  TSorBlockXKMParameters p;
  p.SetCT(0.3004);
  EXPECT_EQ(p.CT, 300);
  p.SetCT(0.3006);
  EXPECT_EQ(p.CT, 301);
  EXPECT_DOUBLE_EQ(p.GetCT(), 0.301);

  p.SetMCCount(2);
  p.SetMC(0.12345, 1);
  EXPECT_EQ(p.MC[1], 1234);
  EXPECT_DOUBLE_EQ(p.GetMC(1), 0.1234);
  p.SetMC(0.5, 2);
  p.SetMC(0.5, -1);
  EXPECT_EQ(p.GetMC(2), 0);
  EXPECT_EQ(p.GetMC(-1), 0);
  EXPECT_EQ(p.MC.size(), 2u);

  p.SetModePWU(10.0, 0);
  EXPECT_EQ(p.modes[0].PWU, 100);
  p.SetModePWU(10.0, 1);
  EXPECT_EQ(p.modes.size(), 1u);

  p.SetTemperatureC(25.0);
  EXPECT_EQ(p.TEMP, 29815);
  EXPECT_NEAR(p.GetTemperatureC(), 25.0, 1e-9);
  p.SetMaxLevel(-30.0);
  EXPECT_EQ(p.MAX, 30000);
  EXPECT_DOUBLE_EQ(p.GetMaxLevel(), -30.0);
  p.SetZeroLevel(0.5);
  EXPECT_EQ(p.ZERO, 32767);
  p.SetMaxFromLinear(1);  // within the linear piece: 0.7526 dB
  EXPECT_EQ(p.MAX, 752);
  p.SetMaxFromLinear(100);  // 5 log10(100) = 10 dB
  EXPECT_NEAR(p.MAX, 10000, 1);
  p.SetQNFL(-3);
  EXPECT_EQ(p.GetQNFL(), -3);

  // Values outside a field's range are held to it instead of wrapping.
  p.SetMaxLevel(1.0);
  EXPECT_EQ(p.MAX, 0);
  p.SetMaxLevel(-100.0);
  EXPECT_EQ(p.MAX, 65535);
  p.SetTemperatureC(-300);
  EXPECT_EQ(p.TEMP, 0);
  p.SetZeroLevel(NAN);
  EXPECT_EQ(p.ZERO, 0);
  p.SetCT(-1);
  EXPECT_EQ(p.CT, 0);
}

// Names below revision 207 are 8-bit on disk and get their UTF-16 twins by code page 1251;
// from 207 they are UTF-16 and get 8-bit twins the other way.
TEST(XkmParams, LinkedNames) {
  const char cyr[] = "\xC0\xE1\xE2.sor";  // "Абв.sor" in code page 1251
  const char16_t wcyr[] = u"\u0410\u0431\u0432.sor";
  for (uint16_t rev : {205, 206}) {
    SCOPED_TRACE(rev);
    TSorBlockXKMParameters p;
    p.SetWavelengthNameCount(1);
    p.names[0] = cyr;
    Bytes b = WriteBlock(p, rev);
    TSorBlockXKMParameters q;
    ReadBlock(q, b, rev);
    ASSERT_EQ(q.TNWL, 1);
    EXPECT_EQ(q.names[0], cyr);
    EXPECT_EQ(q.wnames[0], TwString(wcyr));
  }
  // 8-bit names only: written converted at 207, read back the same.
  TSorBlockXKMParameters p;
  p.SetWavelengthNameCount(2);
  p.names[0] = cyr;
  p.names[1] = "x";
  Bytes b = WriteBlock(p, 207);
  TSorBlockXKMParameters q;
  ReadBlock(q, b, 207);
  EXPECT_EQ(q.names[0], cyr);
  EXPECT_EQ(q.names[1], "x");
  EXPECT_EQ(q.wnames[0], TwString(wcyr));

  // The first UTF-16 name already set: the UTF-16 names go out as they are.
  TSorBlockXKMParameters w;
  w.SetWavelengthNameCount(2);
  w.names[0] = "eight";
  w.names[1] = "bit";
  w.wnames[0] = u"wide";
  TSorBlockXKMParameters r;
  ReadBlock(r, WriteBlock(w, 207), 207);
  EXPECT_EQ(r.wnames[0], TwString(u"wide"));
  EXPECT_EQ(r.wnames[1], TwString(u""));
  EXPECT_EQ(r.names[0], "wide");
}

// Read at 204: no names and no smoothing level; written by the trace at 207 it has the
// full layout with TNWL 0.
TEST(XkmParams, Read204WritesFull207) {
  TSorBlockXKMParameters p;
  p.FLevel10 = 12;
  Bytes b204 = WriteBlock(p, 204);
  TSorBlockXKMParameters q;
  q.FLevel10 = 0;
  ReadBlock(q, b204, 204);
  EXPECT_EQ(q.TNWL, 0);
  EXPECT_TRUE(q.names.empty());
  EXPECT_EQ(q.FLevel10, 0);
  Bytes b207 = WriteBlock(q, 207);
  EXPECT_EQ(b207.size(), b204.size() + 4);  // TNWL 0 and FLevel*10
  EXPECT_EQ(b207[b207.size() - 4], 0);
  EXPECT_EQ(b207[b207.size() - 3], 0);
}

// A header naming a revision the class cannot read: logged, nothing read, block unchanged.
TEST(XkmParams, RefusedRevisionReadsNothing) {
  TSorBlockXKMParameters p;
  Fill(p);
  Bytes b = WriteBlock(p, 207);
  TSorBlockXKMParameters q;
  EXPECT_EQ(ReadBlock(q, b, 300), 0u);
  EXPECT_EQ(q.TGI, 0);
  EXPECT_EQ(q.flags, 0);
}

TEST(XkmParams, NoiseSumsAndSignedNavr) {
  // On disk: NAVR 0x80 (signed -128 by the defining layout) and SNR -3, then 10 and 20.
  TSorBlockXKMParameters src;
  src.SNL = 1000;
  src.NASF = 2;
  src.SetNoiseLevelCount(2);
  src.noiseSteps[0] = {-128, -3};
  src.noiseSteps[1] = {10, 20};
  Bytes b = WriteBlock(src, 207);
  TSorBlockXKMParameters q;
  ReadBlock(q, b, 207);
  ASSERT_EQ(q.TNL, 2);
  EXPECT_EQ(q.noiseSteps[0].NAVR, -128);
  uint16_t level = 0;
  int32_t averages = 0;
  q.GetNoiseSum(1, level, averages);
  EXPECT_EQ(level, 1000 - 150);
  EXPECT_EQ(averages, -256);
  q.GetNoiseSum(0xFFFFFFFFu, level, averages);  // cut to TNL
  EXPECT_EQ(level, 1000 + 17 * 50);
  EXPECT_EQ(averages, 2 * (-118));
  EXPECT_NEAR(q.GetNoiseLevel(), 1.85, 1e-12);
  EXPECT_NEAR(q.GetNoiseMargin(), 2.4 - 1.85, 1e-12);
  // A level sum below zero wraps in 16 bits and is taken as unsigned.
  q.SNL = 0;
  q.noiseSteps[1].SNR = 0;
  EXPECT_NEAR(q.GetNoiseLevel(), (65536 - 150) * 0.001, 1e-12);
}

TEST(XkmParams, AppendNoiseStep) {
  struct Step {
    int navr, snr;
  };
  struct Case {
    const char* name;
    uint16_t nlsf, nasf;
    std::vector<Step> before;
    uint16_t level;
    int32_t averages;
    std::vector<Step> appended;
  };
  const Case cases[] = {
      {"level up 127 steps", 50, 1, {}, 127 * 50, 0, {{0, 127}, {0, 0}}},
      {"averages up 300", 50, 4, {}, 0, 300 * 4, {{127, 0}, {127, 0}, {46, 0}}},
      {"small rise", 50, 1, {}, 500, 30, {{30, 10}}},
      {"level down -127", 50, 1, {{0, 127}}, 0, 0, {{0, -127}}},
      {"level down -300", 1, 1, {{0, 127}, {0, 127}, {0, 127}}, 381 - 300, 0, {{0, -128}, {0, -128}, {0, -44}}},
      {"level and averages", 1, 1, {}, 300, 200, {{127, 127}, {0, 127}, {73, 46}}},
      {"fewer averages add none", 50, 1, {{100, 0}}, 0, 10, {{0, 0}}},
      {"zero scale factors", 0, 0, {}, 5000, 5000, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSorBlockXKMParameters p;
    p.NLSF = c.nlsf;
    p.NASF = c.nasf;
    p.SetNoiseLevelCount(static_cast<uint16_t>(c.before.size()));
    for (size_t i = 0; i < c.before.size(); ++i)
      p.noiseSteps[i] = {static_cast<int8_t>(c.before[i].navr), static_cast<int8_t>(c.before[i].snr)};
    ASSERT_TRUE(p.AppendNoiseStep(c.level, c.averages));
    ASSERT_EQ(p.TNL, c.before.size() + c.appended.size());
    ASSERT_EQ(p.noiseSteps.size(), p.TNL);
    for (size_t i = 0; i < c.before.size(); ++i) EXPECT_EQ(p.noiseSteps[i].SNR, c.before[i].snr);
    for (size_t i = 0; i < c.appended.size(); ++i) {
      const TXKMNoiseStep& s = p.noiseSteps[c.before.size() + i];
      EXPECT_EQ(s.NAVR, c.appended[i].navr) << "pair " << i;
      EXPECT_EQ(s.SNR, c.appended[i].snr) << "pair " << i;
    }
  }

  // The sums over the whole table reach the targets when they are whole steps.
  TSorBlockXKMParameters p;
  p.SNL = 2000;
  p.NLSF = 10;
  p.NASF = 8;
  ASSERT_TRUE(p.AppendNoiseStep(2000 + 10 * 400, 8 * 1000));
  ASSERT_TRUE(p.AppendNoiseStep(2000 + 10 * 150, 8 * 1500));
  uint16_t level = 0;
  int32_t averages = 0;
  p.GetNoiseSum(p.TNL, level, averages);
  EXPECT_EQ(level, 2000 + 10 * 150);
  EXPECT_EQ(averages, 8 * 1500);
}

// Whatever the targets, every NAVR written is in 0..127, so it reads the same as a signed
// or an unsigned byte; a table that would outgrow the 16-bit TNL is refused unchanged.
TEST(XkmParams, AppendNoiseStepBounds) {
  TSorBlockXKMParameters p;
  p.NLSF = 1;
  p.NASF = 1;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 200; ++i) {
    uint16_t level = static_cast<uint16_t>(next() >> 16);
    int32_t averages = static_cast<int32_t>(next() % 20000) - 5000;
    p.AppendNoiseStep(level, averages);
  }
  ASSERT_EQ(p.noiseSteps.size(), p.TNL);
  for (const TXKMNoiseStep& s : p.noiseSteps) EXPECT_GE(s.NAVR, 0);

  TSorBlockXKMParameters big;
  big.NASF = 1;
  EXPECT_FALSE(big.AppendNoiseStep(0, 2000000000));
  EXPECT_EQ(big.TNL, 0);
  EXPECT_TRUE(big.noiseSteps.empty());
}

// The display scale: DbToLinear and LinearToDbOffset undo each other, and the linear and
// logarithmic pieces meet at |d| = 5 log10 2 with the value 2.
TEST(XkmParams, LinearScaleProperties) {
  const double join = 5 * std::log10(2.0);
  for (uint16_t max : {0, 1000, 1506, 30000}) {
    for (int scale : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "MAX " << max << " scale " << scale);
      TSorBlockXKMParameters p;
      p.MAX = max;
      p.SetScaleFactor(scale);
      const double M = p.GetMaxLevel();
      for (double x = -70; x <= 10; x += 0.01) {
        double y = p.DbToLinear(x, 1);
        ASSERT_NEAR(p.LinearToDbOffset(y, 1), x - M, 1e-9 * (1 + std::fabs(x - M))) << x;
        double ys = p.DbToLinear(x, 0);
        if (x <= 0) {
          ASSERT_NEAR(p.LinearToLevel(ys), x, 1e-9 * (1 + std::fabs(x))) << x;
        } else {
          ASSERT_EQ(p.LinearToLevel(ys), 0) << x;
        }
        // Monotonic: the display order of levels is kept.
        ASSERT_LT(p.DbToLinear(x - 0.005, 0), ys);
      }
      // Linear values: a fine grid across the linear piece and a geometric one beyond it.
      std::vector<double> ys;
      for (double y = -3; y <= 3; y += 0.01) ys.push_back(y);
      for (double y = 3; y < 1e6; y *= 1.1) {
        ys.push_back(y);
        ys.push_back(-y);
      }
      for (double y : ys) {
        double d = p.LinearToDbOffset(y, 1);
        ASSERT_NEAR(p.DbToLinear(M + d, 1), y, 1e-9 * (1 + std::fabs(y))) << y;
      }
      for (double sign : {1.0, -1.0}) {
        double atJoin = p.DbToLinear(M + sign * join, 1);
        EXPECT_NEAR(atJoin, 2 * sign, 1e-12);
        EXPECT_NEAR(p.DbToLinear(M + sign * (join + 1e-9), 1), 2 * sign, 1e-8);
        EXPECT_NEAR(p.DbToLinear(M + sign * (join - 1e-9), 1), 2 * sign, 1e-8);
        EXPECT_NEAR(p.LinearToDbOffset(2 * sign + 1e-12, 1), sign * join, 1e-9);
        EXPECT_NEAR(p.LinearToDbOffset(2 * sign - 1e-12, 1), sign * join, 1e-9);
      }
    }
  }
}

TEST(XkmParams, LinearScaleValues) {
  TSorBlockXKMParameters p;
  p.MAX = 30000;
  EXPECT_DOUBLE_EQ(p.LinearToLevel(0), -30.0);
  EXPECT_EQ(p.LinearToLevel(1e9), 0);
  EXPECT_DOUBLE_EQ(p.ScaleBelowMax(-10), -10);
  p.SetScaleFactor(2);
  EXPECT_DOUBLE_EQ(p.ScaleBelowMax(-31), -32);
  EXPECT_DOUBLE_EQ(p.LinearToLevel(p.DbToLinear(-35, 0)), -35);
  // The scale's bottom maps to ZERO, 0 dB to 1.
  p.SetZeroLevel(0.25);
  EXPECT_NEAR(p.GetNormalizedLinear(-30), p.GetZeroLevel(), 1e-12);
  EXPECT_NEAR(p.GetNormalizedLinear(0), 1.0, 1e-12);
  p.MAX = 1506;
  EXPECT_NEAR(p.GetNormalizedLinear(0), 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(Db5ToLinear(5), 10);
  EXPECT_DOUBLE_EQ(LinearToDb5(100), 10);
  EXPECT_EQ(LinearToDb5(0), 0);
  EXPECT_EQ(LinearToDb5(-1), 0);
  // The block's own names for the same pair.
  EXPECT_DOUBLE_EQ(p.Db5ToLinear(5), 10);
  EXPECT_DOUBLE_EQ(p.Db5ToLinear(-10), 0.01);
  EXPECT_DOUBLE_EQ(p.LinearToDb5(100), 10);
  EXPECT_EQ(p.LinearToDb5(0), 0);
  EXPECT_EQ(TSorBlockXKMParameters::LinearToDb5(-1), 0);
  EXPECT_DOUBLE_EQ(TSorBlockXKMParameters::LinearToDbOffset(1, 3), 3 * 0.752574989159953);
}

TEST(XkmParams, GoldenDump) {
  TSorBlockXKMParameters p;
  Fill(p);
  TSorBlockXKMParameters q;
  ReadBlock(q, WriteBlock(p, 207), 207);
  std::string expected = ReadTextFile(std::string(QV_TEST_DATA) + "/blocks/xkm_params.dump");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(DumpText(q), expected);
}

TEST(XkmParams, DumpsUtf16NamesAsUtf8) {
  TSorBlockXKMParameters p;
  p.SetWavelengthNameCount(1);
  p.wnames[0] = u"\u0410\U0001F600";
  std::string text = DumpText(p);
  EXPECT_NE(text.find("wName[0] = '\xD0\x90\xF0\x9F\x98\x80'\n"), std::string::npos);
}
