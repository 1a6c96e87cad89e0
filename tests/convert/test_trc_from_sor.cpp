// A trace in memory into the older format's record, and both round trips: a hand-laid .trc
// through a trace and back (what changes, field by field), and every real SOR file of the
// corpus through a .trc file and back (what the older format keeps).
#include <algorithm>
#include <bit>
#include <cmath>

#include "core/sor/TSorData.h"
#include "tests/convert/TrcFixtures.h"
#include "tests/support/SorCorpus.h"
#include "tests/support/TempDir.h"

using namespace trc_test;

namespace {

TSorBlockKeyEvents1E* KeyEvent(TSorData& t, int32_t ept, int16_t loss, int32_t reflectance,
                               std::initializer_list<int32_t> ml) {
  auto* e = new TSorBlockKeyEvents1E;
  e->EPT = ept;
  e->EL = loss;
  e->ER = reflectance;
  int k = 0;
  for (int32_t m : ml) e->ML[k++] = m;
  t.KeyEvents->events.Add(e);
  t.KeyEvents->TNKE = static_cast<int16_t>(t.KeyEvents->events.Count());
  return e;
}

TSorBlockXKMEvents1E* MakerEvent(TSorData& t, const char* lmt, int16_t loss, int32_t ml0, int32_t ml1) {
  auto* e = new TSorBlockXKMEvents1E;
  e->LMT = lmt;
  e->EL = loss;
  e->ML[0] = ml0;
  e->ML[1] = ml1;
  t.XKMEvents->events.Add(e);
  t.XKMEvents->TNE = static_cast<int16_t>(t.XKMEvents->events.Count());
  return e;
}

// One group of points with the values given.
void SetPoints(TSorData& t, const std::vector<uint16_t>& values, int32_t tndp) {
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = static_cast<int32_t>(values.size());
  g->values = values;
  t.DataPts->ClearGroups();
  t.DataPts->AddGroup(std::move(g));
  t.DataPts->TSF = 1;
  t.DataPts->TNDP = tndp;
}

TTrcData Converted(const TSorData& t) {
  TTrcData d;
  EXPECT_TRUE(d.FromSor(&t));
  return d;
}

}  // namespace

TEST(TrcFromSor, HeaderFields) {
  TimeZone utc("UTC");
  TSorData t;
  t.GenParams->FT = 652;
  t.GenParams->NW = 1550;
  t.FxdParams->SetGroupIndex(1.4682);
  t.FxdParams->AR = 979477;
  t.FxdParams->SetPulseCount(1);
  t.FxdParams->PWU[0] = 300;
  t.FxdParams->NPPW[0] = 3;
  t.FxdParams->DS[0] = 979477471;
  t.FxdParams->NAV = 12288 + 4095;
  t.FxdParams->DTS = 1119011696;
  SetPoints(t, {29000, 0, 65535}, 3);

  const TTrcData d = Converted(t);
  EXPECT_EQ(d.version, 0x303C);
  EXPECT_EQ(std::string(d.fibre, 8), std::string("SM-1.55\0", 8));
  EXPECT_EQ(d.groupIndex, 1.4682f);
  EXPECT_NEAR(d.acquisitionRange, 20.0f, 1e-4);
  EXPECT_EQ(d.traceStart, 0.0f);
  EXPECT_NEAR(d.traceEnd, 6.0f, 1e-4);  // three points 2 km apart
  EXPECT_EQ(d.pulseWidth, 300.0f);
  EXPECT_EQ(d.n, 3);
  EXPECT_EQ(d.model, 0);
  EXPECT_EQ(d.modelSub, 0);
  EXPECT_EQ(d.reserved36, std::bit_cast<uint32_t>(66.67f));
  EXPECT_EQ(d.averagingExponent, 0);
  EXPECT_EQ(d.modeFlag, 0);
  EXPECT_EQ(d.reserved44[0], 0u);
  EXPECT_EQ(d.reserved44[1], std::bit_cast<uint32_t>(30.0f));
  EXPECT_EQ(d.comment, "sor2trc");
  EXPECT_EQ(d.date.year, 105);
  EXPECT_EQ(d.date.month, 6);
  EXPECT_EQ(d.date.day, 17);
  EXPECT_EQ(d.time.hour, 12);
  EXPECT_EQ(d.time.minute, 34);
  EXPECT_EQ(d.time.second, 56);
  EXPECT_EQ(d.reserved78, 0u);
  EXPECT_EQ(d.points, (std::vector<int16_t>{3767, 32767, -32768}));
  EXPECT_TRUE(d.events.empty());
}

// "%.2lf" of the wavelength in micrometres, cut to the field's 8 bytes.
TEST(TrcFromSor, FibreTexts) {
  struct Case {
    int16_t ft, nw;
    const char* text;
  };
  const Case cases[] = {{652, 1550, "SM-1.55"}, {651, 850, "MM-0.85"},    {652, 1625, "SM-1.62"},
                        {101, 1310, "SM-1.31"}, {652, 32767, "SM-32.77"}, {652, -32768, "SM--32.7"},
                        {651, 0, "MM-0.00"}};
  for (const Case& c : cases) {
    TSorData t;
    t.GenParams->FT = c.ft;
    t.GenParams->NW = c.nw;
    const TTrcData d = Converted(t);
    EXPECT_EQ(d.FibreText(), c.text) << c.nw;
  }
}

// n is NAV in units of 4096, within what its 16-bit field and the trailing bytes can hold.
TEST(TrcFromSor, AveragingUnits) {
  struct Case {
    int32_t nav;
    uint16_t n;
  };
  const Case cases[] = {{12288, 3},        {4095, 0}, {-4096, 0}, {65535 * 4096, 65535}, {65536 * 4096, 65535},
                        {INT32_MAX, 65535}};
  for (const Case& c : cases) {
    TSorData t;
    t.FxdParams->NAV = c.nav;
    const TTrcData d = Converted(t);
    EXPECT_EQ(d.n, c.n) << c.nav;
    EXPECT_EQ(d.trailing.size(), c.n) << c.nav;
  }
}

TEST(TrcFromSor, PointsOnlyFromTheFirstGroup) {
  {
    TSorData t;  // TNDP says more than the group holds
    SetPoints(t, {100, 200}, 5);
    EXPECT_EQ(Converted(t).points, (std::vector<int16_t>{32667, 32567}));
  }
  {
    TSorData t;  // no group at all
    t.DataPts->ClearGroups();
    t.DataPts->TNDP = 5;
    EXPECT_TRUE(Converted(t).points.empty());
  }
  {
    TSorData t;  // more points than a 16-bit count: refused
    SetPoints(t, std::vector<uint16_t>(65536, 1), 65536);
    TTrcData d;
    d.comment = "before";
    EXPECT_FALSE(d.FromSor(&t));
    EXPECT_TRUE(d.comment.empty());
    EXPECT_TRUE(d.points.empty());
    SetPoints(t, std::vector<uint16_t>(65535, 1), 65535);
    EXPECT_TRUE(d.FromSor(&t));
    EXPECT_EQ(d.points.size(), 65535u);
  }
  TTrcData d;
  EXPECT_FALSE(d.FromSor(nullptr));
}

// The format holds levels in thousandths of a dB; a group's scale factor multiplies its values
// in thousandths (1000 is 1.0). Each value becomes thousandths (value x SF / 1000, to the
// nearest), then the format's 0x7FFF - level; a scale factor of 0 gives every point the top.
TEST(TrcFromSor, PointsAreThousandthsOfADbWhateverTheScaleFactor) {
  struct {
    int16_t sf;
    std::vector<uint16_t> values;
    std::vector<int16_t> points;
  } cases[] = {
      // 1.47: value x 1.47 thousandths, to the nearest; past 16 bits held at the bottom.
      {1470, {0, 1, 2, 735, 1470, 2940, 14700, 65535}, {32767, 32766, 32764, 31687, 30606, 28445, 11158, -32768}},
      {1000, {0, 1, 999, 29000, 32767, 65535}, {32767, 32766, 31768, 3767, 0, -32768}},
      {500, {0, 1, 32767, 32768, 65535}, {32767, 32766, 16383, 16383, -1}},  // half a thousandth each
      {0, {0, 1, 65535}, {32767, 32767, 32767}},
      {-1000, {0, 1, 65535}, {32767, 32767, 32767}},  // no level below the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sf);
    TSorData t;
    SetPoints(t, c.values, static_cast<int32_t>(c.values.size()));
    t.DataPts->EditGroup(0, [&](TSorBlockDataPoints1SF& g) { g.SF = c.sf; });
    EXPECT_EQ(Converted(t).points, c.points);
  }
}

// A trace of scale factor 1000, the common one, is written point for point as 0x7FFF - value
// over the whole range of values.
TEST(TrcFromSor, ScaleFactor1000PointsAreTheValuesTurned) {
  std::vector<uint16_t> values(65535);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(i + 1);
  TSorData t;
  SetPoints(t, values, static_cast<int32_t>(values.size()));
  ASSERT_EQ(t.DataPts->Group(0)->SF, 1000);
  const TTrcData d = Converted(t);
  ASSERT_EQ(d.points.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(d.points[i], static_cast<int16_t>(0x7FFF - values[i])) << i;
}

// Key events from the second on, then every maker's event: 3 + 2 give four records.
TEST(TrcFromSor, EventRecords) {
  TSorData t;
  t.FxdParams->SetGroupIndex(1.5);
  const double tk = t.DistanceToTime(1.0);  // one km in time units
  KeyEvent(t, 0, 0, 0, {});
  KeyEvent(t, SorTrunc(2 * tk), 250, -45000,
           {SorTrunc(1 * tk), SorTrunc(1.5 * tk), 0, SorTrunc(2.5 * tk), SorTrunc(2 * tk)});
  KeyEvent(t, SorTrunc(4 * tk), 120, 0,
           {SorTrunc(3 * tk), SorTrunc(3.5 * tk), 0, SorTrunc(4.5 * tk), SorTrunc(4 * tk)});
  MakerEvent(t, "LS", 400, SorTrunc(5 * tk), SorTrunc(7 * tk));
  MakerEvent(t, "2P", 330, SorTrunc(8 * tk), SorTrunc(8.5 * tk));
  MakerEvent(t, "LS", 100, SorTrunc(9 * tk), SorTrunc(9 * tk));
  t.XKMEvents->TNE = 2;  // the third is not counted

  const TTrcData d = Converted(t);
  ASSERT_EQ(d.events.size(), 4u);
  const float* k = d.events[0].f;
  EXPECT_NEAR(k[0], 2.0, 3e-5);
  EXPECT_NEAR(k[1], 0.25, 1e-6);
  EXPECT_NEAR(k[2], 1.0, 3e-5);
  EXPECT_NEAR(k[3], 1.5, 3e-5);
  EXPECT_NEAR(k[4], 2.5, 3e-5);  // ML3
  EXPECT_NEAR(k[5], 2.0, 3e-5);  // ML4
  EXPECT_NEAR(k[6], -45.0, 3e-5);
  EXPECT_NEAR(d.events[1].f[0], 4.0, 3e-5);
  const float* ls = d.events[2].f;
  EXPECT_NEAR(ls[0], 1.0, 3e-5);  // half the section
  EXPECT_NEAR(ls[1], 0.2, 3e-5);  // 0.4 dB over 2 km
  EXPECT_EQ(ls[2], 0.0f);
  EXPECT_NEAR(ls[3], 5.0, 3e-5);
  EXPECT_NEAR(ls[4], 7.0, 3e-5);
  EXPECT_EQ(ls[5], 0.0f);
  EXPECT_EQ(ls[6], 0.0f);
  const float* twoPoint = d.events[3].f;
  EXPECT_EQ(twoPoint[0], 0.0f);
  EXPECT_NEAR(twoPoint[1], 0.33, 1e-6);
  EXPECT_NEAR(twoPoint[3], 8.0, 3e-5);
  EXPECT_NEAR(twoPoint[4], 8.5, 3e-5);
  EXPECT_EQ(TTrcData::EventKind(d.events[0]), 0);
  EXPECT_EQ(TTrcData::EventKind(d.events[2]), 1);
  EXPECT_EQ(TTrcData::EventKind(d.events[3]), 2);

  // A loss section of no length: no loss per km instead of a division by zero.
  t.XKMEvents->TNE = 3;
  const TTrcData all = Converted(t);
  ASSERT_EQ(all.events.size(), 5u);
  EXPECT_EQ(all.events[4].f[0], 0.0f);
  EXPECT_EQ(all.events[4].f[1], 0.0f);

  // Only maker's events, or only the first key event.
  TSorData makers;
  MakerEvent(makers, "2P", 1, 0, 0);
  MakerEvent(makers, "2P", 2, 0, 0);
  EXPECT_EQ(Converted(makers).events.size(), 2u);
  TSorData first;
  KeyEvent(first, 0, 0, 0, {});
  EXPECT_TRUE(Converted(first).events.empty());
}

// The trailing bytes: from the noise table by the averages each sum reaches, or the last one
// from the noise floor when the table is empty. Levels go through the unsigned setter.
// Which events a trace gets back from its .trc: the start (key event 0) is not written, so the
// first event after it is key event 0 of the trace read back; a key event whose fifth marker
// is not set comes back as a loss section of the maker's events; the maker's own events come
// back as they were.
TEST(TrcFromSor, WhichEventsComeBack) {
  TSorData t;
  t.FxdParams->SetGroupIndex(1.5);
  const double tk = t.DistanceToTime(1.0);
  KeyEvent(t, 0, 0, 0, {});
  KeyEvent(t, SorTrunc(2 * tk), 250, -45000,
           {SorTrunc(1 * tk), SorTrunc(1.5 * tk), 0, SorTrunc(2.5 * tk), SorTrunc(2 * tk)});
  KeyEvent(t, SorTrunc(4 * tk), 120, 0, {SorTrunc(3 * tk), SorTrunc(3.5 * tk), 0, SorTrunc(4.5 * tk), 0});
  MakerEvent(t, "LS", 400, SorTrunc(5 * tk), SorTrunc(7 * tk));
  MakerEvent(t, "2P", 330, SorTrunc(8 * tk), SorTrunc(8.5 * tk));

  TSorData back;
  ASSERT_TRUE(Converted(t).ToSor(&back));
  ASSERT_EQ(back.KeyEvents->TNKE, 1);
  EXPECT_NEAR(back.TimeToDistance(back.KeyEvents->events.Get(0)->EPT), 2.0, 1e-4);
  ASSERT_EQ(back.XKMEvents->TNE, 3);
  const TSorBlockXKMEvents1E* former = back.XKMEvents->events.Get(0);  // the key event at 4 km
  EXPECT_EQ(former->LMT, "LS");
  EXPECT_NEAR(back.TimeToDistance(former->ML[0]), 3.5, 1e-4);
  EXPECT_NEAR(back.TimeToDistance(former->ML[1]), 4.5, 1e-4);
  EXPECT_EQ(back.XKMEvents->events.Get(1)->LMT, "LS");
  EXPECT_NEAR(back.XKMEvents->events.Get(1)->GetLoss(), 0.4, 1e-3);
  EXPECT_EQ(back.XKMEvents->events.Get(2)->LMT, "2P");
  EXPECT_NEAR(back.XKMEvents->events.Get(2)->GetLoss(), 0.33, 1e-3);
}

TEST(TrcFromSor, TrailingBytes) {
  {
    TSorData t;
    t.FxdParams->NAV = 3 * 4096;
    t.FxdParams->NFSF = 1000;
    t.FxdParams->NF = 30000;  // -30 dB: (-30 - 2.4) x 1000 as unsigned 16 bits, / 50 + 104
    EXPECT_EQ(Converted(t).trailing, (std::vector<uint8_t>{0, 0, 254}));
  }
  {
    TSorData t;
    t.FxdParams->NAV = 3 * 4096;
    TSorBlockXKMParameters* x = t.XKMParams;
    x->SNL = 1000;
    x->NASF = 4096;
    x->NLSF = 50;
    x->SetNoiseLevelCount(3);
    x->noiseSteps[0] = {1, 2};
    x->noiseSteps[1] = {1, 0};
    x->noiseSteps[2] = {2, -1};
    // Sums over the first 1 and 2 steps reach 4096 and 8192 averages at 1100 (-> byte 126);
    // the sum over all three steps is not taken.
    EXPECT_EQ(Converted(t).trailing, (std::vector<uint8_t>{126, 126, 0}));
    x->NASF = 0;  // no averages scale: no step names a byte
    EXPECT_EQ(Converted(t).trailing, (std::vector<uint8_t>{0, 0, 0}));
  }
}

// .trc -> trace -> .trc: what the older format's round trip changes, and nothing else.
TEST(TrcFromSor, TrcRoundTripChangesOnlyWhatTheConversionsDo) {
  TimeZone utc("UTC");
  TrcFile file;
  file.fibre = "SM-1.625";
  file.events = {
      {1.0f, 0.3f, 0.5f, 0.8f, 1.2f, 1.5f, -40.0f},  // kind 0: becomes the trace's first key event
      {3.0f, 0.2f, 2.5f, 2.8f, 3.2f, 3.5f, -50.0f},  // kind 0
      {0.5f, 0.25f, 9, 4.0f, 5.0f, 0, 9},            // kind 1
      {0, 0.75f, 9, 6.0f, 6.5f, 0.05f, 9},           // kind 2
  };
  const auto bytes = file.Bytes();
  TTrcData before;
  ASSERT_EQ(before.ReadBuffer(bytes.data(), bytes.size()), 0);
  TSorData t;
  ASSERT_TRUE(before.ToSor(&t));
  const TTrcData after = Converted(t);

  EXPECT_EQ(after.version, before.version);
  EXPECT_EQ(after.FibreText(), "SM-1.62");  // 1625 nm comes back as 1620
  EXPECT_EQ(after.groupIndex, before.groupIndex);
  EXPECT_NEAR(after.acquisitionRange, before.acquisitionRange, 1e-4);
  EXPECT_EQ(after.traceStart, before.traceStart);
  EXPECT_NEAR(after.traceEnd, before.traceEnd, 1e-4);
  EXPECT_EQ(after.pulseWidth, before.pulseWidth);
  EXPECT_EQ(after.n, before.n);
  // The instrument's model, the averaging exponent and mode and the comment are not carried.
  EXPECT_EQ(after.model, 0);
  EXPECT_EQ(after.modelSub, 0);
  EXPECT_EQ(after.averagingExponent, 0);
  EXPECT_EQ(after.modeFlag, 0);
  EXPECT_EQ(after.comment, "sor2trc");
  EXPECT_EQ(after.reserved36, before.reserved36);
  EXPECT_EQ(after.reserved44[0], before.reserved44[0]);
  EXPECT_EQ(after.reserved44[1], before.reserved44[1]);
  // The date and time as they were.
  EXPECT_EQ(after.date.year, before.date.year);
  EXPECT_EQ(after.date.day, before.date.day);
  EXPECT_EQ(after.date.month, before.date.month);
  EXPECT_EQ(after.time.hour, before.time.hour);
  EXPECT_EQ(after.time.minute, before.time.minute);
  EXPECT_EQ(after.time.second, before.time.second);
  // Every raw point 2767 higher.
  ASSERT_EQ(after.points.size(), before.points.size());
  for (size_t i = 0; i < before.points.size(); ++i) EXPECT_EQ(after.points[i], before.points[i] + 2767) << i;
  // The noise bytes pass through whole-dB levels and the setter's scale.
  EXPECT_EQ(after.trailing, (std::vector<uint8_t>{134, 0, 0}));

  // The first kind-0 record is the trace's first key event and is not written; the other
  // keeps its place, loss and markers, its end marker moved into f4 and its position into
  // f5, its reflectance 0. The kind-1 and kind-2 records keep their markers and losses.
  ASSERT_EQ(after.events.size(), 3u);
  const float* k = after.events[0].f;
  EXPECT_NEAR(k[0], 3.0, 1e-4);
  EXPECT_NEAR(k[1], 0.2, 1e-3);
  EXPECT_NEAR(k[2], 2.5, 1e-4);
  EXPECT_NEAR(k[3], 2.8, 1e-4);
  EXPECT_NEAR(k[4], 3.5, 1e-4);
  EXPECT_NEAR(k[5], 3.0, 1e-4);
  EXPECT_EQ(k[6], 0.0f);
  const float* ls = after.events[1].f;
  EXPECT_NEAR(ls[0], 0.5, 1e-4);
  EXPECT_NEAR(ls[1], 0.25, 1e-3);
  EXPECT_EQ(ls[2], 0.0f);
  EXPECT_NEAR(ls[3], 4.0, 1e-4);
  EXPECT_NEAR(ls[4], 5.0, 1e-4);
  EXPECT_EQ(ls[5], 0.0f);
  EXPECT_EQ(ls[6], 0.0f);
  const float* twoPoint = after.events[2].f;
  EXPECT_EQ(twoPoint[0], 0.0f);
  EXPECT_NEAR(twoPoint[1], 0.75, 1e-3);
  EXPECT_EQ(twoPoint[2], 0.0f);
  EXPECT_NEAR(twoPoint[3], 6.0, 1e-4);
  EXPECT_NEAR(twoPoint[4], 6.5, 1e-4);
  EXPECT_EQ(twoPoint[5], 0.0f);
}

// A .trc file opened and saved again, several times over, keeps the date and time it holds,
// in any time zone, summer or winter; the trace in between shows them as stored.
TEST(TrcFromSor, TheDateSurvivesEveryReadAndSave) {
  struct Case {
    const char* zone;  // UTC, and Berlin's rules as a POSIX zone text
    uint8_t day, month, hour, minute, second;
    const char* shown;
  };
  const Case cases[] = {
      {"UTC", 14, 7, 13, 30, 45, "14.07.2005   13:30:45"},
      {"UTC", 15, 1, 12, 0, 0, "15.01.2005   12:00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 14, 7, 13, 30, 45, "14.07.2005   13:30:45"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 15, 1, 12, 0, 0, "15.01.2005   12:00:00"},
  };
  TTempDir dir;
  const std::string path = dir.File("line.trc");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.shown);
    TimeZone zone(c.zone);
    TrcFile f;
    f.year = 105;
    f.day = c.day;
    f.month = c.month;
    f.hour = c.hour;
    f.minute = c.minute;
    f.second = c.second;
    const std::vector<uint8_t> stored = f.Bytes();
    WriteBytes(path, stored);
    for (int round = 0; round < 3; ++round) {
      TTrcData in;
      ASSERT_EQ(in.Read(path.c_str()), 0);
      TSorData trace;
      ASSERT_TRUE(in.ToSor(&trace));
      EXPECT_EQ(std::string(trace.FxdParams->FormatDateTime().c_str()), c.shown) << "round " << round;
      TTrcData out;
      ASSERT_TRUE(out.FromSor(&trace));
      ASSERT_EQ(out.Write(path.c_str()), 0);
    }
    const std::vector<uint8_t> saved = ReadBytes(path);
    ASSERT_GE(saved.size(), 78u);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 70, saved.begin() + 78),
              std::vector<uint8_t>(stored.begin() + 70, stored.begin() + 78));
  }
}

// Every real SOR file: into a .trc file, read back, into a trace that saves as SOR and reads
// back. What the older format holds comes back; the rest is named where it is checked.
TEST(TrcFromSor, CorpusThroughTheOlderFormatAndBack) {
  TimeZone utc("UTC");
  const auto files = sor_corpus::Files();
  if (files.empty()) GTEST_SKIP() << "no SOR corpus beside the project";
  TTempDir dir;
  int converted = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    TSorData original;
    if (!sor_corpus::Load(path, original)) continue;
    TTrcData out;
    if (!out.FromSor(&original)) {
      EXPECT_GT(original.DataPts->TNDP, 65535);
      continue;
    }
    ASSERT_EQ(out.Write(dir.File("x.trc").c_str()), 0);
    TTrcData in;
    ASSERT_EQ(in.Read(dir.File("x.trc").c_str()), 0);
    TSorData back;
    ASSERT_TRUE(in.ToSor(&back));
    // A start before 0 (a user offset's launch cable) comes back with the points, so that the
    // events, kept as distances from 0, stand where they stood on the trace.
    if (original.GetStartTime() < 0) {
      EXPECT_NEAR(back.GetStartDistance(), original.GetStartDistance(), 2e-4);
    }

    TSorFile image(nullptr, "m");
    back.Write(image);
    ASSERT_EQ(image.error, 0);
    image.Seek(0);
    TSorData reread;
    ASSERT_NO_THROW(reread.Read(image));
    ASSERT_EQ(image.error, 0);

    // Fibre type (651 or single-mode) and the wavelength to 10 nm.
    EXPECT_EQ(reread.GenParams->FT == 651, original.GenParams->FT == 651);
    EXPECT_NEAR(reread.GenParams->NW, original.GenParams->NW, 5.001);
    EXPECT_NEAR(reread.FxdParams->GetGroupIndex(), original.FxdParams->GetGroupIndex(), 1e-5);
    if (original.FxdParams->TPW > 0) {
      EXPECT_EQ(reread.FxdParams->PWU[0], original.FxdParams->PWU[0]);
    }
    // Averages to whole units of 4096; the date and time as they were.
    EXPECT_EQ(reread.FxdParams->NAV, std::clamp(original.FxdParams->NAV / 4096, 0, 65535) * 4096);
    EXPECT_EQ(reread.FxdParams->DTS, original.FxdParams->DTS);
    // The points of the first group in thousandths of a dB (scale factor 1000), each 2767
    // lower (2.767 dB higher), held at the top (0).
    const TSorBlockDataPoints1SF* g = original.DataPts->Group(0);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(reread.DataPts->TNDP, std::min(original.DataPts->TNDP, g->TPS));
    const TSorBlockDataPoints1SF* r = reread.DataPts->Group(0);
    EXPECT_EQ(r->SF, 1000);
    for (int32_t i = 0; i < reread.DataPts->TNDP; i += 97) {
      const long thousandths = g->SF > 0 ? std::lround(g->values[i] * (g->SF / 1000.0)) : 0;
      ASSERT_EQ(r->values[i], std::max(0L, std::min(thousandths, 65535L) - 2767)) << i << " SF " << g->SF;
    }
    // The span of the trace, to the spacing's precision.
    EXPECT_NEAR(reread.GetEndDistance() - reread.GetStartDistance(),
                original.GetEndDistance() - original.GetStartDistance(), 1e-3);
    // Key events after the first and every maker's event, each as a record.
    const int key = std::max<int>(0, std::min<int>(original.KeyEvents->TNKE, original.KeyEvents->events.Count()));
    EXPECT_EQ(static_cast<int>(in.events.size()), std::max(key - 1, 0) + original.XKMEvents->TNE);
    ++converted;
  }
  EXPECT_GT(converted, 20);
}

// A trace with its peaks at the top (0 dB) and just below it, saved as .trc and read back:
// every point keeps its place at or near the top; levels move up by the format's 2.767 dB and
// stop at the top, so no peak turns into a drop to the bottom.
TEST(TrcFromSor, PeaksSurviveATrcFileAndBack) {
  const std::vector<uint16_t> values = {20000, 0, 1, 1000, 2766, 2767, 2768, 5000, 0, 20000, 65535};
  TSorData t;
  t.FxdParams->SetPulseCount(1);
  t.FxdParams->PWU[0] = 100;
  t.FxdParams->DS[0] = 200000;
  t.FxdParams->NPPW[0] = static_cast<int32_t>(values.size());
  SetPoints(t, values, static_cast<int32_t>(values.size()));
  TTempDir dir;
  TTrcData out;
  ASSERT_TRUE(out.FromSor(&t));
  ASSERT_EQ(out.Write(dir.File("peaks.trc").c_str()), 0);
  TTrcData in;
  ASSERT_EQ(in.Read(dir.File("peaks.trc").c_str()), 0);
  TSorData back;
  ASSERT_TRUE(in.ToSor(&back));
  ASSERT_EQ(back.DataPts->TNDP, static_cast<int32_t>(values.size()));
  const std::vector<uint16_t>& got = back.DataPts->Group(0)->values;
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(got[i], values[i] > 2767 ? values[i] - 2767 : 0) << i;
    // Never lower than it was.
    EXPECT_GE(back.GetLevel(static_cast<int32_t>(i)), t.GetLevel(static_cast<int32_t>(i))) << i;
  }
  EXPECT_EQ(back.GetLevel(1), 0.0);
  EXPECT_EQ(back.GetLevel(8), 0.0);
}
