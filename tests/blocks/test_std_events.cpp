// Key event values, event numbering and landmark links, and the levels of the data points.
#include <gtest/gtest.h>

#include <cmath>

#include "std_blocks_support.h"

using namespace stdblocks;

TEST(StdKeyEvents, SettersTruncateTowardZero) {
  struct Row {
    double x;
    int32_t stored;
  };
  // Truncation, never rounding: -0.1239 gives -123, not -124.
  const Row rows[] = {{0.1234, 123}, {-0.1239, -123}, {0.0009, 0}, {-0.0009, 0}, {12.3456, 12345}, {-30.5, -30500}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    TSorBlockKeyEvents1E e;
    e.SetLoss(r.x);
    EXPECT_EQ(e.EL, r.stored);
    e.SetAttenuation(r.x);
    EXPECT_EQ(e.ACI, r.stored);
    e.SetReflectance(r.x);
    EXPECT_EQ(e.ER, r.stored);
    TSorBlockKeyEvents k;
    k.SetEndToEndLoss(r.x);
    EXPECT_EQ(k.EEL, r.stored);
  }
  TSorBlockKeyEvents1E e;
  e.SetLoss(0.5);
  EXPECT_DOUBLE_EQ(e.GetLoss(), 0.5);
  e.SetAttenuation(0.25);
  EXPECT_DOUBLE_EQ(e.GetAttenuation(), 0.25);
  e.SetReflectance(-45.5);
  EXPECT_DOUBLE_EQ(e.GetReflectance(), -45.5);
  // Beyond the 16-bit field the value is held at its limit, never wrapped into a gain.
  e.SetLoss(40.0);
  EXPECT_EQ(e.EL, 32767);
  e.SetLoss(-40.0);
  EXPECT_EQ(e.EL, -32768);
  e.SetAttenuation(1e9);
  EXPECT_EQ(e.ACI, 32767);
  TSorBlockKeyEvents k;
  k.SetOpticalReturnLoss(40.5009);
  EXPECT_EQ(k.ORL, 40500);
  EXPECT_DOUBLE_EQ(k.GetOpticalReturnLoss(), 40.5);
  EXPECT_DOUBLE_EQ(k.GetEndToEndLoss(), 0);
}

TEST(StdKeyEvents, DefaultsAndEndCodes) {
  TSorBlockKeyEvents1E e;
  EXPECT_EQ(e.EN, 1);
  EXPECT_EQ(e.EC, "0F9999");
  EXPECT_EQ(e.LMT, "2P");
  EXPECT_EQ(e.CMT, " ");
  EXPECT_EQ(e.revision, 0);
  const struct {
    const char* code;
    bool end;
  } rows[] = {{"0E9999", true}, {"1D", true}, {"2O9999", true}, {"0F9999", false}, {"1A9999", false},
              {"0T", false},    {"E", false}, {"", false},      {"0e9999", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    e.EC = r.code;
    EXPECT_EQ(e.IsEndCode(), r.end);
  }
}

TEST(StdKeyEvents, RenumberFollowsListOrder) {
  TSorBlockKeyEvents k;
  for (int i = 0; i < 4; ++i) {
    auto* e = new TSorBlockKeyEvents1E();
    e->EN = 9;
    e->EPT = i;
    k.events.Add(e);
  }
  k.TNKE = 4;
  k.events.Delete(1);
  k.TNKE = 3;
  k.AfterDelete();
  EXPECT_EQ(k.events.Get(0)->EN, 1);
  EXPECT_EQ(k.events.Get(1)->EN, 2);
  EXPECT_EQ(k.events.Get(2)->EN, 3);
  EXPECT_EQ(k.events.Get(1)->EPT, 2);
  k.events.Insert(new TSorBlockKeyEvents1E(), 0);
  k.TNKE = 4;
  k.AfterInsert();
  EXPECT_EQ(k.events.Get(0)->EN, 1);
  EXPECT_EQ(k.events.Get(3)->EN, 4);
  EXPECT_EQ(k.events.Get(3)->EPT, 3);
  k.events.Get(2)->EN = 42;
  k.AfterClear();  // does nothing
  EXPECT_EQ(k.events.Get(2)->EN, 42);
  // A TNKE above the list's count renumbers only what is held.
  k.TNKE = 10;
  k.Renumber();
  EXPECT_EQ(k.events.Get(2)->EN, 3);
}

TEST(StdKeyEvents, RecordRevisionComesFromTheBlock) {
  TSorBlockKeyEvents k;
  Fill(k);
  Bytes v1 = WriteBlock(k, 100);
  EXPECT_EQ(k.events.Get(0)->revision, 100);
  TSorBlockKeyEvents back;
  ASSERT_EQ(ReadBlock(back, v1, 100), TSorFile::ErrNone);
  ASSERT_EQ(back.events.Count(), 2);
  EXPECT_EQ(back.events.Get(1)->revision, 100);
  EXPECT_EQ(back.events.Get(1)->ML[4], 0);  // no marker locations at revision 1
  EXPECT_EQ(back.events.Get(1)->CMT, "end");
  EXPECT_EQ(back.RLMP2, 1999);
  Bytes v2 = WriteBlock(k, 200);
  ASSERT_EQ(ReadBlock(back, v2, 200), TSorFile::ErrNone);
  EXPECT_EQ(back.events.Get(1)->ML[4], 500);
}

namespace {

// Landmarks linked to events 1, 2, 3 and to none.
void FourLinks(TSorBlockLinkParameters& l) {
  l.landmarks.Clear();
  for (int ren : {1, 2, 3, 0}) {
    auto* m = new TSorBlockLinkParamLandmark();
    m->REN = static_cast<int16_t>(ren);
    l.landmarks.Add(m);
  }
  l.TNL = 4;
}

std::vector<int> Links(const TSorBlockLinkParameters& l) {
  std::vector<int> r;
  for (int i = 0; i < l.landmarks.Count(); ++i) r.push_back(l.landmarks.Get(i)->REN);
  return r;
}

}  // namespace

TEST(StdLinkParameters, EventLinksFollowInsertAndDelete) {
  TSorBlockLinkParameters l;
  FourLinks(l);
  l.OnEventInserted(1);
  EXPECT_EQ(Links(l), (std::vector<int>{1, 3, 4, 0}));
  FourLinks(l);
  l.OnEventDeleted(1);
  EXPECT_EQ(Links(l), (std::vector<int>{1, 0, 2, 0}));
  FourLinks(l);
  l.ClearEventLinks();
  EXPECT_EQ(Links(l), (std::vector<int>{0, 0, 0, 0}));
  // An empty block (TNL 0) changes nothing, whatever its list holds.
  FourLinks(l);
  l.TNL = 0;
  l.OnEventInserted(0);
  l.OnEventDeleted(0);
  l.ClearEventLinks();
  EXPECT_EQ(Links(l), (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(l.IsEmpty(), 1);
}

TEST(StdLinkParameters, LandmarkDefaults) {
  TSorBlockLinkParamLandmark m;
  EXPECT_EQ(m.LMN, 1);
  EXPECT_EQ(m.LMC, "?");
  EXPECT_EQ(m.REN, 1);
  EXPECT_EQ(m.USML, "FT");
  EXPECT_EQ(m.CMT, " ");
  Bytes b = WriteBlock(m, 200);
  EXPECT_EQ(b[2], '?');  // one-character code padded with a zero
  EXPECT_EQ(b[3], 0);
}

TEST(StdDataPoints, LevelsByPointIndex) {
  TSorBlockDataPoints d;
  Fill(d);
  EXPECT_DOUBLE_EQ(d.GetLevel(0), -1.0);
  EXPECT_DOUBLE_EQ(d.GetLevel(11), -3.75);
  // Second group: scale factor 100, a tenth of 1000, so a value is a ten-thousandth of a dB.
  EXPECT_DOUBLE_EQ(d.GetLevel(12), -0.2);
  EXPECT_DOUBLE_EQ(d.GetLevel(13), -6.5535);
  EXPECT_DOUBLE_EQ(d.GetLevel(14), 0);
  EXPECT_DOUBLE_EQ(d.GetLevel(16), -65.5);  // TNDP
  EXPECT_DOUBLE_EQ(d.GetLevel(-1), -65.5);
  d.EditGroup(0, [](TSorBlockDataPoints1SF& g) { g.values[3] = 65000; });
  EXPECT_DOUBLE_EQ(d.GetLevel(3), -65.0);
  // TNDP larger than the points held: those read as 0.
  d.TNDP = 20;
  EXPECT_EQ(d.GetLevel(18), 0);
  EXPECT_EQ(d.GetLevel(20), -65.5);
}

TEST(StdDataPoints, SetLevelStaysInsideThePointsHeld) {
  TSorBlockDataPoints d;
  Fill(d);
  d.SetLevel(2, -12.3456);
  EXPECT_EQ(d.Group(0)->values[2], 12345);
  d.SetLevel(15, -0.7891);  // scale factor 100: ten-thousandths of a dB
  EXPECT_EQ(d.Group(1)->values[3], 7891);
  d.SetLevel(0, 1.0);  // above 0 dB: kept to 16 bits
  EXPECT_EQ(d.Group(0)->values[0], static_cast<uint16_t>(-1000));
  // Outside the points nothing is written, also where TNDP promises more than is held.
  d.TNDP = 40;
  d.EditGroup(1, [](TSorBlockDataPoints1SF& g) { g.TPS = 30; });  // more than its four values
  d.SetLevel(16, -1);
  d.SetLevel(39, -1);
  d.SetLevel(-1, -1);
  d.SetLevel(40, -1);
  EXPECT_EQ(d.Group(1)->values.size(), 4u);
  EXPECT_EQ(d.Group(0)->values.size(), 12u);
  EXPECT_EQ(d.GetLevel(16), 0);
}

TEST(StdDataPoints, FindMinMax) {
  TSorBlockDataPoints d;
  Fill(d);
  double low = 0, high = 0;
  int32_t lowAt = -9, highAt = -9;
  d.FindMinMax(0, 16, low, lowAt, high, highAt);
  EXPECT_DOUBLE_EQ(low, -6.5535);
  EXPECT_EQ(lowAt, 13);
  EXPECT_DOUBLE_EQ(high, 0);
  EXPECT_EQ(highAt, 14);
  EXPECT_DOUBLE_EQ(d.GetMinLevel(), -6.5535);
  // Ties keep the first point.
  d.EditGroup(0, [](TSorBlockDataPoints1SF& g) { g.values[5] = 1000; });
  d.FindMinMax(0, 12, low, lowAt, high, highAt);
  EXPECT_EQ(highAt, 0);
  EXPECT_EQ(lowAt, 11);
  // An empty or one-point range gives point a for both.
  d.FindMinMax(4, 4, low, lowAt, high, highAt);
  EXPECT_EQ(lowAt, 4);
  EXPECT_EQ(highAt, 4);
  EXPECT_DOUBLE_EQ(low, d.GetLevel(4));
  EXPECT_DOUBLE_EQ(high, d.GetLevel(4));
  // A range starting before point 0 starts at 0; one ending past the points stops at TNDP.
  d.FindMinMax(-50, 3, low, lowAt, high, highAt);
  EXPECT_EQ(highAt, 0);
  EXPECT_EQ(lowAt, 2);
  d.FindMinMax(14, 1000000, low, lowAt, high, highAt);
  EXPECT_EQ(highAt, 14);
  EXPECT_EQ(lowAt, 15);
  // No points: the level reported outside the points.
  TSorBlockDataPoints empty;
  EXPECT_DOUBLE_EQ(empty.GetMinLevel(), -65.5);
}

TEST(StdDataPoints, ZeroScaleFactorGivesZeroLevels) {
  TSorBlockDataPoints d;
  Fill(d);
  d.EditGroup(1, [](TSorBlockDataPoints1SF& g) { g.SF = 0; });
  for (int32_t i = 12; i < 16; ++i) EXPECT_EQ(d.GetLevel(i), 0);
  d.SetLevel(12, -5);
  EXPECT_EQ(d.Group(1)->values[0], 0);
  double low = 0, high = 0;
  int32_t lowAt = 0, highAt = 0;
  d.FindMinMax(0, 16, low, lowAt, high, highAt);
  EXPECT_TRUE(std::isfinite(low));
  EXPECT_TRUE(std::isfinite(high));
}
