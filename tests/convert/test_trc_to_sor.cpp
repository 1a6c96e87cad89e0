// An older-format file laid out by hand, read and converted into a trace: the values each
// block gets, the fibre text and model tables, the noise table from the trailing bytes, the
// event records by kind, and values a damaged file may carry (NaN, infinities, huge counts).
#include <cmath>
#include <limits>

#include "core/sor/TSorData.h"
#include "tests/convert/TrcFixtures.h"
#include "tests/support/TempDir.h"

using namespace trc_test;

namespace {

// The record of a hand-laid file; fails the test when it does not read.
TTrcData Record(const TrcFile& f) {
  TTrcData d;
  const auto bytes = f.Bytes();
  EXPECT_EQ(d.ReadBuffer(bytes.data(), bytes.size()), 0);
  return d;
}

// 100 points 0.1 km apart falling 0.2 dB/km from -5 dB, at group index 1.5.
TrcFile SlopeFile() {
  TrcFile f;
  f.groupIndex = 1.5f;
  f.start = 0;
  f.end = 10;
  f.points.clear();
  for (int i = 0; i < 100; ++i) f.points.push_back(static_cast<int16_t>(25000 - 20 * i));
  return f;
}

}  // namespace

TEST(TrcToSor, EveryBlockOfTheStandardFixture) {
  TimeZone utc("UTC");
  TSorData t;
  ASSERT_TRUE(Record(TrcFile()).ToSor(&t));

  EXPECT_EQ(t.GenParams->FT, 652);
  EXPECT_EQ(t.GenParams->NW, 1550);
  EXPECT_EQ(t.SupParams->MFID, "ZD-5-2");
  EXPECT_EQ(t.SupParams->OTDR, "  7");
  EXPECT_EQ(t.SupParams->OMID, "SM-1.55");

  const TSorBlockFixedParameters* f = t.FxdParams;
  EXPECT_EQ(f->DTS, 1119011696u);  // 2005-06-17 12:34:56 as stored, in UTC
  EXPECT_EQ(f->AW, 15500);
  ASSERT_EQ(f->TPW, 1);
  EXPECT_EQ(f->PWU[0], 100);
  EXPECT_EQ(f->NPPW[0], 5);
  EXPECT_EQ(f->GI, 146820);
  EXPECT_EQ(f->DS[0], 979477471);  // 2 km between points
  EXPECT_EQ(f->BC, 810);
  EXPECT_EQ(f->NAV, 3 * 4096);
  EXPECT_EQ(f->AR, 979477);  // 20 km
  EXPECT_EQ(f->NFSF, 50);
  EXPECT_EQ(f->NF, 855);  // the last trailing byte: 42 -> -17.1 dB

  const TSorBlockXKMParameters* x = t.XKMParams;
  EXPECT_EQ(x->modes[0].BWU1, 500);
  EXPECT_EQ(x->modes[0].SUMC, 2);
  EXPECT_EQ(x->modes[0].TAKT, 4);
  EXPECT_EQ(x->modes[0].SER, 16);
  EXPECT_EQ(x->MAX, 36115);  // 5 log10(0xFF0000) dB
  EXPECT_EQ(x->ZERO, 6553);
  EXPECT_EQ(x->SNL, static_cast<uint16_t>(-17));  // whole dB, wrapped
  EXPECT_EQ(x->NASF, 4096);
  EXPECT_EQ(x->NLSF, 50);
  ASSERT_EQ(x->TNL, 2);
  for (const TXKMNoiseStep& s : x->noiseSteps) {
    EXPECT_EQ(s.NAVR, 1);
    EXPECT_EQ(s.SNR, 0);
  }

  EXPECT_EQ(t.DataPts->TNDP, 5);
  EXPECT_EQ(t.DataPts->TSF, 1);
  ASSERT_EQ(t.DataPts->GroupCount(), 1);
  EXPECT_EQ(t.DataPts->Group(0)->SF, 1000);
  EXPECT_EQ(t.DataPts->Group(0)->values, (std::vector<uint16_t>{29000, 29100, 29200, 29300, 29400}));
  EXPECT_EQ(t.KeyEvents->TNKE, 0);
  EXPECT_EQ(t.GetBottomLevel(), -36.115);
}

TEST(TrcToSor, FibreTexts) {
  struct Case {
    const char* text;
    int ft, nw, bc;
  };
  const Case cases[] = {
      {"MM-0.85", 651, 850, 700},
      {"SM-1.55", 652, 1550, 810},
      {"SM-1.31", 652, 1310, 790},
      {"SM-1.30", 652, 1300, 750},
      {"SM-1.625", 652, 1625, 800},
      {"MM-1.3", 651, 1300, 750},
      {"SM- 1.55", 652, 1550, 810},
      {"SM-+1.55", 652, 1550, 810},
      {"", 652, 0, 800},
      {"M", 651, 0, 800},
      {"SM-abc", 652, 0, 800},
      {"SM-1e9", 652, 32767, 800},
      {"SM--99.9", 652, -32768, 800},
  };
  for (const Case& c : cases) {
    TrcFile file;
    file.fibre = c.text;
    TSorData t;
    ASSERT_TRUE(Record(file).ToSor(&t));
    EXPECT_EQ(t.GenParams->FT, c.ft) << c.text;
    EXPECT_EQ(t.GenParams->NW, c.nw) << c.text;
    EXPECT_EQ(t.FxdParams->BC, c.bc) << c.text;
    EXPECT_EQ(t.SupParams->OMID, c.text);
  }
}

TEST(TrcToSor, ModelTexts) {
  struct Case {
    uint16_t model, sub;
    const char* mfid;
    const char* otdr;
    uint16_t max;
  };
  const Case cases[] = {
      {500, 7, "ZD-5-2", "  7", 36115},        {520, 12345, "ZD- 520", "123", 36123}, {600, 0, "ZD- 600", "  0", 36123},
      {65535, 65535, "ZD-6553", "655", 36123}, {0, 42, "ZD-   0", " 42", 36123},
  };
  for (const Case& c : cases) {
    TrcFile file;
    file.model = c.model;
    file.modelSub = c.sub;
    TSorData t;
    ASSERT_TRUE(Record(file).ToSor(&t));
    EXPECT_EQ(t.SupParams->MFID, c.mfid) << c.model;
    EXPECT_EQ(t.SupParams->OTDR, c.otdr) << c.sub;
    EXPECT_EQ(t.XKMParams->MAX, c.max) << c.model;
  }
}

TEST(TrcToSor, AveragingExponentAndModeFlag) {
  struct Case {
    uint16_t exponent, modeFlag;
    int16_t ser;
    int8_t sumc, takt;
  };
  const TXKMMode defaults;
  const Case cases[] = {{0, 0, 1, defaults.SUMC, defaults.TAKT},
                        {15, 1, -32768, 2, 4},
                        {16, 2, 0, defaults.SUMC, defaults.TAKT},
                        {31, 1, 0, 2, 4},
                        {33, 0, 2, defaults.SUMC, defaults.TAKT}};
  for (const Case& c : cases) {
    TrcFile file;
    file.exponent = c.exponent;
    file.modeFlag = c.modeFlag;
    TSorData t;
    ASSERT_TRUE(Record(file).ToSor(&t));
    EXPECT_EQ(t.XKMParams->modes[0].SER, c.ser) << c.exponent;
    EXPECT_EQ(t.XKMParams->modes[0].SUMC, c.sumc) << c.modeFlag;
    EXPECT_EQ(t.XKMParams->modes[0].TAKT, c.takt) << c.modeFlag;
  }
}

// Without trailing bytes (an older version, or n = 0) the noise fields keep their defaults.
TEST(TrcToSor, NoTrailingBytesNoNoiseTable) {
  for (uint16_t version : {uint16_t(0x3039), uint16_t(0x303C)}) {
    TrcFile file;
    file.version = version;
    if (version == 0x303C) file.n = 0;
    file.trailing.clear();
    TSorData fresh, t;
    ASSERT_TRUE(Record(file).ToSor(&t));
    EXPECT_EQ(t.FxdParams->NFSF, fresh.FxdParams->NFSF);
    EXPECT_EQ(t.FxdParams->NF, fresh.FxdParams->NF);
    EXPECT_EQ(t.XKMParams->SNL, fresh.XKMParams->SNL);
    EXPECT_EQ(t.XKMParams->TNL, 0);
    EXPECT_EQ(t.FxdParams->NAV, file.n * 4096);
  }
}

// The noise table from many trailing bytes is the one AppendNoiseStep builds one byte at a
// time, levels crossing the model's first index and wrapping included.
TEST(TrcToSor, NoiseTableAsAppendedStepByStep) {
  for (uint16_t model : {uint16_t(500), uint16_t(520), uint16_t(600)}) {
    TrcFile file;
    file.model = model;
    file.n = 300;
    file.trailing.clear();
    for (int i = 0; i < file.n; ++i) file.trailing.push_back(static_cast<uint8_t>((i * 37 + (i / 50) * 200) % 256));
    const TTrcData d = Record(file);
    TSorData t;
    ASSERT_TRUE(d.ToSor(&t));

    TSorBlockXKMParameters expected;
    expected.SNL = static_cast<uint16_t>(SorTrunc(d.TrailingLevel(0)));
    expected.NASF = 4096;
    expected.NLSF = 50;
    for (int i = 1; i < d.n; ++i)
      expected.AppendNoiseStep(static_cast<uint16_t>(SorTrunc(d.TrailingLevel(i))), 4096 * i);
    ASSERT_EQ(t.XKMParams->TNL, expected.TNL) << model;
    ASSERT_EQ(t.XKMParams->noiseSteps.size(), expected.noiseSteps.size());
    for (size_t k = 0; k < expected.noiseSteps.size(); ++k) {
      EXPECT_EQ(t.XKMParams->noiseSteps[k].NAVR, expected.noiseSteps[k].NAVR) << k;
      EXPECT_EQ(t.XKMParams->noiseSteps[k].SNR, expected.noiseSteps[k].SNR) << k;
    }
    EXPECT_EQ(t.XKMParams->GetNoiseLevel(), expected.GetNoiseLevel());
  }
}

TEST(TrcToSor, EventsByKind) {
  TrcFile file = SlopeFile();
  file.events = {
      {3.0f, 0.5f, 1.0f, 2.0f, 3.5f, 4.0f, -40.0f},  // kind 0: f5 > 0.1
      {0.5f, 0.3f, 0, 5.0f, 6.0f, 0, 0},             // kind 1: a loss section of 0.3 dB/km
      {0, 0.75f, 0, 7.0f, 7.5f, 0.05f, 0},           // kind 2: a two-point loss
      {4.0f, 0.25f, 2.5f, 2.5f, 5.0f, 6.0f, 0},      // kind 0, both line markers at one place
  };
  TSorData t;
  ASSERT_TRUE(Record(file).ToSor(&t));

  ASSERT_EQ(t.KeyEvents->TNKE, 2);
  ASSERT_EQ(t.KeyEvents->events.Count(), 2);
  const TSorBlockKeyEvents1E* k = t.KeyEvents->events.Get(0);
  EXPECT_EQ(k->EN, 1);
  EXPECT_EQ(k->EPT, SorTrunc(t.DistanceToTime(3.0)));
  EXPECT_EQ(k->ML[0], SorTrunc(t.DistanceToTime(1.0)));
  EXPECT_EQ(k->ML[1], SorTrunc(t.DistanceToTime(2.0)));
  EXPECT_EQ(k->ML[2], SorTrunc(t.DistanceToTime(3.5)));
  EXPECT_EQ(k->ML[3], SorTrunc(t.DistanceToTime(4.0)));
  EXPECT_EQ(k->ML[4], k->EPT);
  EXPECT_EQ(k->EL, 500);
  EXPECT_EQ(k->ER, 0);
  EXPECT_NEAR(k->ACI, 200, 1);  // the fibre's 0.2 dB/km between the first two markers
  EXPECT_EQ(k->EC, "0A9999");
  EXPECT_EQ(k->LMT, "LS");
  EXPECT_EQ(k->CMT, " ");
  EXPECT_EQ(t.KeyEvents->events.Get(1)->EN, 2);
  EXPECT_EQ(t.KeyEvents->events.Get(1)->ACI, 0);

  ASSERT_EQ(t.XKMEvents->TNE, 2);
  const TSorBlockXKMEvents1E* section = t.XKMEvents->events.Get(0);
  EXPECT_EQ(section->ML[0], SorTrunc(t.DistanceToTime(5.0)));
  EXPECT_EQ(section->ML[1], SorTrunc(t.DistanceToTime(6.0)));
  EXPECT_EQ(section->ML[2], 0);
  EXPECT_EQ(section->EL, 300);  // 1 km x 0.3 dB/km
  EXPECT_EQ(section->EC, "D?9999");
  EXPECT_EQ(section->LMT, "LS");
  const TSorBlockXKMEvents1E* twoPoint = t.XKMEvents->events.Get(1);
  EXPECT_EQ(twoPoint->ML[0], SorTrunc(t.DistanceToTime(7.0)));
  EXPECT_EQ(twoPoint->EL, 750);
  EXPECT_EQ(twoPoint->EC, "G?9999");
  EXPECT_EQ(twoPoint->LMT, "2P");
  EXPECT_EQ(twoPoint->CMT, " ");
}

// A conversion replaces the event lists the trace had.
TEST(TrcToSor, EventsReplaceThoseOfTheTrace) {
  TSorData t;
  t.KeyEvents->events.Add(new TSorBlockKeyEvents1E);
  t.KeyEvents->events.Add(new TSorBlockKeyEvents1E);
  t.KeyEvents->TNKE = 2;
  t.XKMEvents->events.Add(new TSorBlockXKMEvents1E);
  t.XKMEvents->TNE = 1;
  TrcFile file;
  file.events = {{0, 1.0f, 0, 1.0f, 2.0f, 0, 0}};
  ASSERT_TRUE(Record(file).ToSor(&t));
  EXPECT_EQ(t.KeyEvents->TNKE, 0);
  EXPECT_EQ(t.KeyEvents->events.Count(), 0);
  EXPECT_EQ(t.XKMEvents->TNE, 1);
  EXPECT_EQ(t.XKMEvents->events.Get(0)->EC, "G?9999");
}

// A trace counts each event list in 16 signed bits: a file with more events of one kind is
// refused, not converted with a negative count.
TEST(TrcToSor, MoreEventsOfOneKindThanATraceCanCount) {
  TTrcData d = Record(TrcFile());
  d.events.assign(32768, TTrcEvent{});
  TSorData t;
  EXPECT_FALSE(d.ToSor(&t));
  EXPECT_EQ(t.GenParams->NW, 1310);  // untouched
  EXPECT_EQ(t.XKMEvents->TNE, 0);
  d.events.resize(32767);
  ASSERT_TRUE(d.ToSor(&t));
  EXPECT_EQ(t.XKMEvents->TNE, 32767);
  EXPECT_FALSE(d.ToSor(nullptr));
}

TEST(TrcToSor, NoPointsNoSpacing) {
  TrcFile file;
  file.points.clear();
  TSorData t;
  ASSERT_TRUE(Record(file).ToSor(&t));
  EXPECT_EQ(t.FxdParams->DS[0], 0);
  EXPECT_EQ(t.FxdParams->NPPW[0], 0);
  EXPECT_EQ(t.DataPts->TNDP, 0);
}

// Floats of a damaged file: NaN and infinities end as 0 or at the limits of each field.
TEST(TrcToSor, FloatsOutOfRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float gi, range, start, end, pulse;
    int32_t GI, AR, DS;
    int16_t PWU;
  };
  const Case cases[] = {
      {nan, 20, 0, 10, nan, 0, 0, 0, 0},
      {1.5f, inf, 0, inf, 1e9f, 150000, INT32_MAX, INT32_MAX, 32767},
      {1.5f, -inf, inf, 0, -1e9f, 150000, INT32_MIN, INT32_MIN, -32768},
      {1.5f, nan, -inf, inf, 0, 150000, 0, INT32_MAX, 0},
      {0, 20, 0, 10, 10, 0, 0, 0, 10},
  };
  for (const Case& c : cases) {
    TrcFile file;
    file.groupIndex = c.gi;
    file.range = c.range;
    file.start = c.start;
    file.end = c.end;
    file.pulse = c.pulse;
    TSorData t;
    ASSERT_TRUE(Record(file).ToSor(&t));
    EXPECT_EQ(t.FxdParams->GI, c.GI) << c.gi;
    EXPECT_EQ(t.FxdParams->AR, c.AR) << c.range;
    EXPECT_EQ(t.FxdParams->DS[0], c.DS) << c.start << " " << c.end;
    EXPECT_EQ(t.FxdParams->PWU[0], c.PWU) << c.pulse;
  }
}

// The trace of a .trc file saves as a SOR file that reads back to the same trace.
TEST(TrcToSor, TheTraceSavesAsSorAndReadsBack) {
  TrcFile file = SlopeFile();
  file.events = {
      {3.0f, 0.5f, 1.0f, 2.0f, 3.5f, 4.0f, 0}, {0.5f, 0.3f, 0, 5.0f, 6.0f, 0, 0}, {0, 0.75f, 0, 7.0f, 7.5f, 0, 0}};
  TSorData t;
  ASSERT_TRUE(Record(file).ToSor(&t));
  TTempDir dir;
  ASSERT_EQ(t.SaveToFile(dir.File("x.sor").c_str(), "wb"), 0);
  TSorData back;
  TSorFile in(dir.File("x.sor").c_str(), "rb");
  ASSERT_NO_THROW(back.Read(in));
  ASSERT_EQ(in.error, 0);
  EXPECT_EQ(back.GenParams->NW, 1550);
  EXPECT_EQ(back.FxdParams->GI, 150000);
  EXPECT_EQ(back.DataPts->TNDP, 100);
  EXPECT_EQ(back.KeyEvents->TNKE, 1);
  EXPECT_EQ(back.XKMEvents->TNE, 2);
  EXPECT_EQ(back.XKMParams->TNL, t.XKMParams->TNL);
  // Written again, the trace read back gives the same file.
  TSorFile first(nullptr, "m"), second(nullptr, "m");
  t.Write(first);
  back.Write(second);
  ASSERT_EQ(first.BufferSize(), second.BufferSize());
  EXPECT_EQ(std::memcmp(first.Buffer(), second.Buffer(), first.BufferSize()), 0);
}

// The format's levels sit 2.767 dB above the trace's: a raw point within that much of the top
// comes in at the top (value 0), never wrapped to the bottom of the scale; the rest move by
// the documented 2767.
TEST(TrcToSor, PointsNearTheTopAreHeldAtTheTop) {
  struct Case {
    int16_t raw;
    uint16_t value;
  } cases[] = {{32767, 0},   {32766, 0}, {30001, 0},     {30000, 0},     {29999, 1},
               {27233, 2767}, {0, 30000}, {-1, 30001}, {-32768, 62768}};
  TrcFile f = SlopeFile();
  f.points.clear();
  for (const Case& c : cases) f.points.push_back(c.raw);
  TSorData t;
  ASSERT_TRUE(Record(f).ToSor(&t));
  ASSERT_EQ(t.DataPts->TNDP, static_cast<int32_t>(std::size(cases)));
  const std::vector<uint16_t>& values = t.DataPts->Group(0)->values;
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(values[i], cases[i].value) << cases[i].raw;
  EXPECT_EQ(t.GetLevel(0), 0.0);  // the top, not -32.767 dB below the bottom
}
