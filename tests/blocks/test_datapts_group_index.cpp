// The data-point block finds a point's group through an index of where each group starts and
// answers its counts of points held from that index. These tests hold it against a plain walk
// over the groups, point by point, for layouts from one group to 32,000, after a read, after a
// copy and after every kind of edit; the time base linked to the block must follow too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"

namespace {

// ---- The plain walk ----

// Every point's level as the block's rules give it, found by walking the groups from the
// first: -65.5 outside 0..TNDP-1, 0 for a point no group holds a value for or whose scale is 0,
// else -value x SF / 1000000.
std::vector<double> WalkLevels(const TSorBlockDataPoints& b, int32_t extra) {
  std::vector<double> levels;
  const int32_t groups = b.TSF < b.GroupCount() ? (b.TSF > 0 ? b.TSF : 0) : b.GroupCount();
  const int64_t inside = b.TNDP > 0 ? b.TNDP : 0;
  for (int32_t k = 0; k < groups && static_cast<int64_t>(levels.size()) < inside; ++k) {
    const TSorBlockDataPoints1SF* g = b.Group(k);
    for (int32_t j = 0; j < g->TPS && static_cast<int64_t>(levels.size()) < inside; ++j) {
      if (static_cast<size_t>(j) >= g->values.size() || g->SF == 0) levels.push_back(0);
      else levels.push_back(-(static_cast<double>(g->values[static_cast<size_t>(j)]) * g->SF) / 1000000.0);
    }
  }
  while (static_cast<int64_t>(levels.size()) < inside) levels.push_back(0);
  for (int32_t j = 0; j < extra; ++j) levels.push_back(-65.5);
  return levels;
}

struct WalkCounts {
  int32_t held = 0;     // TPS summed over the groups the block counts, cut to TNDP
  int32_t inOrder = 0;  // values held from point 0 up to the first group holding fewer than its TPS
  int32_t end = 0;      // one past the last point whose value a group holds
};

WalkCounts Walk(const TSorBlockDataPoints& b) {
  const int32_t groups = b.TSF < b.GroupCount() ? (b.TSF > 0 ? b.TSF : 0) : b.GroupCount();
  int64_t start = 0, inOrder = 0, end = 0;
  bool cut = false;
  for (int32_t k = 0; k < groups; ++k) {
    const TSorBlockDataPoints1SF* g = b.Group(k);
    const int64_t count = g->TPS > 0 ? g->TPS : 0;
    const int64_t values = static_cast<int64_t>(g->values.size());
    const int64_t held = values < count ? values : count;
    if (!cut) inOrder += held;
    if (values < count) cut = true;
    if (start + held > end) end = start + held;
    start += count;
  }
  auto toTNDP = [&](int64_t n) { return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, b.TNDP))); };
  return {toTNDP(start), toTNDP(inOrder), toTNDP(end)};
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Everything the block answers by point, against the walk: every point, the counts, the
// levels in one call, extremes over ranges, and the linked time base.
void ExpectAgreesWithTheWalk(const TSorData& t, const std::string& stage) {
  SCOPED_TRACE(stage);
  const TSorBlockDataPoints& b = *t.DataPts;
  const int32_t extra = 5;
  const std::vector<double> want = WalkLevels(b, extra);
  const int32_t n = static_cast<int32_t>(want.size()) - extra;
  const int32_t step = n > 100000 ? 7 : 1;  // a dense sample of the largest layouts
  ASSERT_EQ(b.GetLevel(-1), -65.5);
  for (int32_t i = 0; i < n + extra; i += (i < n ? step : 1))
    if (!SameBits(b.GetLevel(i), want[static_cast<size_t>(i)]))
      FAIL() << "point " << i << ": " << b.GetLevel(i) << " against " << want[static_cast<size_t>(i)];
  std::vector<double> all(static_cast<size_t>(n + extra + 3));
  b.GetLevels(-3, n + extra + 3, all.data());
  for (int32_t i = -3; i < n + extra; ++i)
    if (!SameBits(all[static_cast<size_t>(i + 3)], i < 0 ? -65.5 : want[static_cast<size_t>(i)]))
      FAIL() << "levels in one call, point " << i;

  const WalkCounts c = Walk(b);
  EXPECT_EQ(b.PointsHeld(), c.held);
  EXPECT_EQ(b.ValuesHeldInOrder(), c.inOrder);
  EXPECT_EQ(b.ValuesHeldEnd(), c.end);

  // Extremes over ranges spread over the trace, each starting in a different group.
  for (int32_t a = 0; a < n; a += n / 37 + 1) {
    const int32_t e = std::min(n, a + 1 + a % 97);
    double lo, hi;
    int32_t loAt, hiAt;
    b.FindMinMax(a, e, lo, loAt, hi, hiAt);
    int32_t wantLo = a, wantHi = a;
    for (int32_t i = a + 1; i < e; ++i) {
      if (want[static_cast<size_t>(i)] < want[static_cast<size_t>(wantLo)]) wantLo = i;
      if (want[static_cast<size_t>(i)] > want[static_cast<size_t>(wantHi)]) wantHi = i;
    }
    ASSERT_EQ(loAt, wantLo) << a << ".." << e;
    ASSERT_EQ(hiAt, wantHi) << a << ".." << e;
  }

  // The time base: one segment announcing 30 points, carried on to the points held. The
  // same segment announcing the held count by itself, unlinked, is the reference.
  TSorBlockFixedParameters alone;
  alone.Assign(*t.FxdParams);
  alone.NPPW[0] = std::max(t.FxdParams->NPPW[0], c.held);
  ASSERT_EQ(t.FxdParams->GetPointCount(), alone.GetPointCount());
  for (int32_t i = 0; i < n + extra; i += (i < n ? step : 1)) {
    const double time = alone.PointToTime(i);
    if (!SameBits(t.FxdParams->PointToTime(i), time)) FAIL() << "time of point " << i;
    if (!SameBits(t.FxdParams->TimeToPoint(time + 0.25), alone.TimeToPoint(time + 0.25)))
      FAIL() << "point at the time of " << i;
  }
}

// ---- Layouts ----

// A group of `tps` points holding `held` values (all of them when negative).
struct GroupShape {
  int32_t tps;
  int32_t held = -1;
  int16_t sf = 1000;
};

struct Layout {
  const char* name;
  std::vector<GroupShape> groups;
  int32_t tndpOver = 0;  // TNDP beyond (or, negative, short of) the TPS summed
  int16_t tsfOver = 0;   // TSF beyond (or short of) the groups held
};

std::vector<GroupShape> Repeat(int32_t count, int32_t tps) { return std::vector<GroupShape>(static_cast<size_t>(count), {tps}); }

std::vector<Layout> Layouts() {
  return {
      {"one group", {{1000}}},
      {"uneven groups", {{1}, {7}, {300, -1, 250}, {2, -1, 0}, {45}, {1}, {130, -1, -1000}, {3}}},
      {"empty groups between", {{0}, {0}, {5}, {0}, {0}, {3}, {0}}},
      {"only empty groups", {{0}, {0}, {0}}, 10},
      {"a group cut short", {{20}, {30, 12}, {25}}},
      {"TNDP short of the groups", {{40}, {40}, {40}}, -55},
      {"TNDP past the groups", {{40}, {40}}, 33},
      {"TSF short of the groups", {{40}, {40}, {40}}, 0, -1},
      {"equal groups, the last shorter", {{30}, {30}, {30}, {7}}},
      {"equal groups, the last longer", {{30}, {30}, {30}, {95}}},
      {"equal groups, the last empty", {{30}, {30}, {0}}, 4},
      {"32000 groups of 30", Repeat(32000, 30)},
      {"groups sharing a scale other than 1000", {{30, -1, 1470}, {30, -1, 1470}, {12, -1, 1470}}},
      {"a later group with another scale", {{30}, {30}, {30, -1, 1470}, {30}}},
      {"groups sharing a scale of 0", {{30, -1, 0}, {30, -1, 0}}},
      {"an empty first group with another scale", {{0, -1, 5}, {30}, {0, -1, 7}, {30}}},
      {"a group cut short, then another scale", {{30}, {30, 10}, {30, -1, 1470}}},
      {"TSF short of equal groups", {{30}, {30}, {30}, {30}}, 0, -2},
  };
}

void Fill(TSorData& t, const Layout& l) {
  TSorBlockDataPoints& b = *t.DataPts;
  b.ClearGroups();
  int64_t total = 0;
  uint32_t seed = 12345;
  for (const GroupShape& s : l.groups) {
    auto g = std::make_unique<TSorBlockDataPoints1SF>();
    g->TPS = s.tps;
    g->SF = s.sf;
    g->values.resize(static_cast<size_t>(s.held >= 0 ? s.held : s.tps));
    for (uint16_t& v : g->values) v = static_cast<uint16_t>((seed = seed * 1103515245u + 12345u) >> 16);
    total += s.tps;
    b.AddGroup(std::move(g));
  }
  b.TSF = static_cast<int16_t>(static_cast<int32_t>(l.groups.size()) + l.tsfOver);
  b.TNDP = static_cast<int32_t>(total + l.tndpOver);
  t.FxdParams->SetPulseCount(1);
  t.FxdParams->PWU[0] = 100;
  t.FxdParams->DS[0] = 100000;
  t.FxdParams->NPPW[0] = 30;
}

std::vector<uint8_t> Image(TSorData& t) {
  TSorFile out(nullptr, "m");
  t.Write(out);
  return {out.Buffer(), out.Buffer() + out.BufferSize()};
}

void ReadImage(TSorData& t, const std::vector<uint8_t>& image) {
  TSorFile in(nullptr, "m");
  in.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  t.Read(in);
  ASSERT_EQ(in.error, 0);
}

class GroupIndex : public ::testing::TestWithParam<Layout> {};

}  // namespace

TEST_P(GroupIndex, AgreesWithAPlainWalkAfterReadCopyAndEveryEdit) {
  const Layout& l = GetParam();
  TSorData made;
  Fill(made, l);
  ExpectAgreesWithTheWalk(made, "made");

  // Read: the file holds TSF groups, so the groups beyond it are not read back.
  const std::vector<uint8_t> image = Image(made);
  TSorData t;
  ReadImage(t, image);
  ExpectAgreesWithTheWalk(t, "read");
  EXPECT_EQ(Image(t), image);

  TSorData copy;
  copy.Assign(t);
  ExpectAgreesWithTheWalk(copy, "copied");

  TSorBlockDataPoints& b = *copy.DataPts;
  const int32_t middle = b.GroupCount() / 2;
  b.EditGroup(middle, [](TSorBlockDataPoints1SF& g) { g.TPS += 17; });
  ExpectAgreesWithTheWalk(copy, "a group grown past its values");
  b.EditGroup(middle, [](TSorBlockDataPoints1SF& g) {
    g.values.resize(static_cast<size_t>(g.TPS > 0 ? g.TPS : 0), 4321);
  });
  ExpectAgreesWithTheWalk(copy, "its values grown to match");
  b.EditGroup(0, [](TSorBlockDataPoints1SF& g) { g.TPS = g.TPS > 3 ? g.TPS - 3 : 0; });
  ExpectAgreesWithTheWalk(copy, "the first group shortened");
  b.EditGroup(b.GroupCount() - 1, [](TSorBlockDataPoints1SF& g) {
    g.values.clear();
    g.SF = 0;
  });
  ExpectAgreesWithTheWalk(copy, "the last group emptied of values");
  b.TNDP += 100;
  b.TSF = static_cast<int16_t>(b.GroupCount() + 1);
  auto added = std::make_unique<TSorBlockDataPoints1SF>();
  added->TPS = 60;
  added->values.assign(60, 777);
  b.AddGroup(std::move(added));
  ExpectAgreesWithTheWalk(copy, "a group appended");
  for (int32_t i = 0; i < b.TNDP; i += 11) b.SetLevel(i, -1.5);
  ExpectAgreesWithTheWalk(copy, "levels set");
  // Set on a trace as read, whose levels are not yet edited, and read back point by point.
  TSorData fresh;
  ReadImage(fresh, image);
  for (int32_t i = 0; i < fresh.DataPts->TNDP; i += 7) fresh.DataPts->SetLevel(i, -2.25 - i % 5);
  ExpectAgreesWithTheWalk(fresh, "levels set on a trace as read");
  // The source of the copy is left as it was read.
  ExpectAgreesWithTheWalk(t, "the source after the copy's edits");
  EXPECT_EQ(Image(t), image);

  // Read over a trace that held other groups: the index is the new file's.
  ReadImage(copy, image);
  ExpectAgreesWithTheWalk(copy, "read over the edited copy");
  copy.DataPts->ClearGroups();
  ExpectAgreesWithTheWalk(copy, "groups cleared");
}

INSTANTIATE_TEST_SUITE_P(DataPoints, GroupIndex, ::testing::ValuesIn(Layouts()),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A file whose groups stop short of their count keeps the groups read whole, and the index
// follows them.
TEST(GroupIndexRead, AGroupCutOffKeepsTheGroupsReadWhole) {
  TSorData made;
  Fill(made, {"", Repeat(50, 30)});
  TSorFile out(nullptr, "m");
  made.DataPts->WriteBody(out);
  std::vector<uint8_t> body(out.Buffer(), out.Buffer() + out.BufferSize());
  body.resize(body.size() - 40);  // the last group loses its last 20 values
  TSorData t;
  TSorFile in(nullptr, "m");
  in.LoadBuffer(body.data(), static_cast<uint32_t>(body.size()));
  t.DataPts->revision = made.DataPts->revision;
  EXPECT_THROW(t.DataPts->ReadBody(in), TSorException);
  EXPECT_EQ(t.DataPts->GroupCount(), 49);
  EXPECT_EQ(t.DataPts->TSF, 49);
  t.FxdParams->SetPulseCount(1);
  t.FxdParams->DS[0] = 100000;
  t.FxdParams->NPPW[0] = 30;
  EXPECT_EQ(t.DataPts->PointsHeld(), 49 * 30);
  ExpectAgreesWithTheWalk(t, "cut off");
}

// The shape of a large file with many small groups, small enough for the SOR reader's fuzz
// target (QV_WRITE_SEEDS=folder writes it there), read back whole.
TEST(GroupIndexRead, ManySmallGroupsSeed) {
  TSorData made;
  Fill(made, {"", Repeat(3000, 30)});
  const std::vector<uint8_t> image = Image(made);
  EXPECT_LT(image.size(), 1u << 20);
  TSorData t;
  ReadImage(t, image);
  EXPECT_EQ(t.DataPts->GroupCount(), 3000);
  EXPECT_EQ(t.FxdParams->GetPointCount(), 90000);
  ExpectAgreesWithTheWalk(t, "seed");
  if (const char* seeds = std::getenv("QV_WRITE_SEEDS"))
    std::ofstream(std::string(seeds) + "/datapts_many_groups.sor", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}
