// Trace reading on the simulated core: the sum scale, block reads with checksums and
// retries, overlap and compressed overlap reads, walks over memory sections with their
// gap fills, zero and noise, Z mode, and the seam corrections on synthetic data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"
#include "sim/FibreModel.h"
#include "tests/zd/ZdRig.h"

namespace {

const char* const kText = "MFID=ZD-700\r\nTS=1\r\nOVL=3\r\n";

// One chunk measured and the sum scale the chunk processing would set for it.
void Measure(ZdRig& rig, TParametersMF& set) {
  ASSERT_EQ(rig.device.ApplyParameters(set), 1) << rig.Log();
  rig.device.StartPulses(set.dL, set.Serial, set.Takt, set.Sum);
  ASSERT_EQ(rig.device.WaitChunk(set), 1) << rig.Log();
  TSumScale& s = rig.device.Scale;
  s.FullScaleSum = static_cast<std::uint32_t>(rig.device.Adc->FullScale * rig.device.SweepCount * set.Sum);
  s.ZeroSum = static_cast<std::uint32_t>(set.Sum * rig.device.SweepCount) + s.FullScaleSum;
  s.Wide = 0;
  s.Normalize();
}

struct ScaleCase {
  std::uint32_t full, zero;
  int wide;
  int rightShift, leftShift;
  std::uint32_t normFull;
  std::uint32_t in, out;
};

class SumScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(SumScale, NormalizeAndConvert) {
  const ScaleCase c = GetParam();
  TSumScale s;
  s.FullScaleSum = c.full;
  s.ZeroSum = c.zero;
  s.Wide = c.wide;
  s.Normalize();
  EXPECT_EQ(s.RightShift, c.rightShift);
  EXPECT_EQ(s.LeftShift, c.leftShift);
  EXPECT_EQ(s.NormFullScale, c.normFull);
  EXPECT_EQ(s.Convert(c.in), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SumScale,
    ::testing::Values(
        // 4095 (12 bits) is brought up to 24 bits; a sum of 95 leaves 4000 << 12.
        ScaleCase{4095, 5000, 0, 0, 12, 4095u << 12, 95, 4000u << 12},
        // A sum above the full scale is no signal.
        ScaleCase{4095, 5000, 0, 0, 12, 4095u << 12, 4096, 0},
        // At or above the zero sum, the zero sum is taken off first.
        ScaleCase{4095, 5000, 0, 0, 12, 4095u << 12, 5095, 4000u << 12},
        // 26 bits: shifted right by 2 into 24 (the zero sum too).
        ScaleCase{(1u << 26) - 1, 1u << 27, 0, -2, 0, (1u << 24) - 1, 0, (1u << 24) - 1},
        // Wide values keep 27 bits.
        ScaleCase{(1u << 26) - 1, 1u << 27, 1, 0, 1, ((1u << 26) - 1) << 1, 1, ((1u << 26) - 2) << 1},
        ScaleCase{0, 0, 0, 0, 24, 0, 0, 0}));

TEST(ZdSumScale, BitCount) {
  EXPECT_EQ(TSumScale::BitCount(0), 0);
  EXPECT_EQ(TSumScale::BitCount(1), 1);
  EXPECT_EQ(TSumScale::BitCount(8), 4);
  EXPECT_EQ(TSumScale::BitCount(0xFFFFFF), 24);
  EXPECT_EQ(TSumScale::BitCount(1ull << 40), 41);
}

class ZdRead : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(rig.Attach(), 0) << rig.Log();
    rig.Fill(set, 100000, 1, 2, 1);
    set.Options.crcMode = 1;  // status 107: the instrument sends checksums
    rig.sim.Signal.assign(20000, 0.0);
    for (std::size_t i = 0; i < rig.sim.Signal.size(); ++i) rig.sim.Signal[i] = 0.8 * std::exp(-0.0004 * i);
    Measure(rig, set);
  }
  ZdRig rig{107, kText};
  TParametersMF set;
};

TEST_F(ZdRead, BlockReadGivesTheStoredSums) {
  std::vector<std::uint32_t> v(100);
  ASSERT_EQ(rig.device.TZD41::LoadBlock(10, 1, 100, 0, v.data(), 0), 1);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], rig.sim.StoredSum(0, 576 + 10 + i)) << i;
  EXPECT_EQ(rig.device.ServiceFunction(11, nullptr, nullptr), 0);
}

TEST_F(ZdRead, OneBadChecksumIsAskedAgainAndCounted) {
  rig.sim.CorruptChecksums = 1;
  std::vector<std::uint32_t> v(50);
  ASSERT_EQ(rig.device.LoadBlock(0, 1, 50, 0, v.data(), 0), 1);
  EXPECT_EQ(v[49], rig.sim.StoredSum(0, 576 + 49));
  EXPECT_EQ(rig.device.ServiceFunction(11, nullptr, nullptr), 1);
  EXPECT_EQ(rig.Count("Bad CRC-res"), 1);
  int requests = 0;
  for (const auto& r : rig.sim.TraceRequests) requests += r[0] == 0x76;
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(rig.device.ErrorByte(), 0);
}

TEST_F(ZdRead, ThreeMissingRepliesGiveError22WithThreeLogLines) {
  rig.sim.SilentTraceReads = 3;
  std::vector<std::uint32_t> v(50);
  EXPECT_EQ(rig.device.TZD41::LoadBlock(0, 1, 50, 0, v.data(), 0), 0);
  EXPECT_EQ(rig.device.ErrorByte(), measure_error::kBlockRead);
  EXPECT_EQ(rig.Count("ld_block:-res"), 3);
}

TEST_F(ZdRead, ThreeBadChecksumsGiveError22) {
  rig.sim.CorruptChecksums = 3;
  std::vector<std::uint32_t> v(50);
  EXPECT_EQ(rig.device.TZD41::LoadBlock(0, 1, 50, 0, v.data(), 0), 0);
  EXPECT_EQ(rig.device.ErrorByte(), measure_error::kBlockRead);
  EXPECT_EQ(rig.Count("Bad CRC-res"), 3);
  EXPECT_EQ(rig.device.ServiceFunction(11, nullptr, nullptr), 3);
}

TEST_F(ZdRead, OverlapRunOfFiveSaturatedPoints) {
  rig.sim.OverlapWords = {10, 0xFFFF, 5, 20};
  std::vector<std::uint32_t> v(7, 1);
  const std::uint32_t f = 50000;
  ASSERT_EQ(rig.device.TZD41::LoadOverlap(0, 1, 7, 0, v.data(), 30000, f), 1) << rig.Log();
  EXPECT_EQ(v, (std::vector<std::uint32_t>{10, f, f, f, f, f, 20}));
  // A limit above the escape value keeps it.
  rig.sim.OverlapWords = {0xFFFF, 2};
  std::vector<std::uint32_t> w(2);
  ASSERT_EQ(rig.device.TZD41::LoadOverlap(0, 1, 2, 0, w.data(), 30000, 70000), 1);
  EXPECT_EQ(w, (std::vector<std::uint32_t>{0xFFFF, 70000}));
}

TEST_F(ZdRead, OverlapRunPastTheRequestFailsCleanly) {
  std::vector<std::uint32_t> v(7);
  // The first reply has a run past the request (the scripted words are used once); the
  // rest of it is dropped and the retry reads the real sums.
  rig.sim.OverlapWords = {0xFFFF, 500, 1, 2, 3};
  EXPECT_EQ(rig.device.TZD41::LoadOverlap(0, 1, 7, -12, v.data(), 30000, 0xFFFFFF), 1);
  EXPECT_EQ(rig.Count("ld_over:-res"), 1);
  EXPECT_EQ(rig.Count("Bad CRC"), 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], (rig.sim.StoredSum(0, 576 + i) >> 12) << 8);
  // Every attempt broken: error 22 after four attempts, no hang.
  rig.sim.SilentTraceReads = 4;
  EXPECT_EQ(rig.device.TZD41::LoadOverlap(0, 1, 7, -12, v.data(), 30000, 0xFFFFFF), 0);
  EXPECT_EQ(rig.device.ErrorByte(), measure_error::kBlockRead);
  EXPECT_EQ(rig.Count("ld_over:-res"), 5);
}

TEST_F(ZdRead, OverlapWithShiftedWords) {
  // Sums shifted right by 12 fit 16 bits; the values come back shifted left by 8 at most.
  std::vector<std::uint32_t> v(20);
  ASSERT_EQ(rig.device.TZD41::LoadOverlap(5, 1, 20, -12, v.data(), 60000, 0xFFFFFF), 1) << rig.Log();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], (rig.sim.StoredSum(0, 576 + 5 + i) >> 12) << 8);
}

TEST_F(ZdRead, CompressedOverlapReadsOneRangeWhenThePositionsAreClose) {
  rig.device.CmdOver = 1;
  rig.device.Table.Sections[0].Length = 2000;
  rig.device.TraceBase = 576;
  // p0 - p2 <= 42: one range from the first point up to p0.
  rig.sim.OverlapPositions = {576 + 301, 576 + 900, 576 + 290};
  std::vector<std::uint32_t> v(1000, 7);
  const std::uint32_t f = 123456;
  rig.sim.TraceRequests.clear();
  ASSERT_EQ(rig.device.LoadOverlapRanges(100, 1, 1000, 0, v.data(), 4000, f, 0), 1) << rig.Log();
  ASSERT_EQ(rig.sim.TraceRequests.size(), 2u);
  const auto& ask = rig.sim.TraceRequests[0];
  EXPECT_EQ(ask.size(), 12u);
  EXPECT_EQ(static_cast<std::int16_t>(ask[6] << 8 | ask[7]), -1);  // minus the step
  EXPECT_EQ(ask[8] << 8 | ask[9], 3 + 0x4000);
  EXPECT_EQ(ask[10] << 8 | ask[11], 2000);  // threshold / 2
  const auto& block = rig.sim.TraceRequests[1];
  EXPECT_EQ(block[4] << 8 | block[5], 576 + 100);  // from the first point
  // 200 points asked as whole 64-byte pieces: ((600 + 65) / 64 x 64 - 2) / 3 = 212.
  int n = (block[8] << 8 | block[9]) & 0x3FFF;
  EXPECT_EQ(n, 212);
  for (int i = 0; i < n; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], rig.sim.StoredSum(0, 576 + 100 + i)) << i;
  for (std::size_t i = static_cast<std::size_t>(n); i < v.size(); ++i) EXPECT_EQ(v[i], f) << i;
  rig.device.CmdOver = 0;
  EXPECT_EQ(rig.device.LoadOverlapRanges(100, 1, 10, 0, v.data(), 4000, f, 0), 0);
}

TEST_F(ZdRead, ZeroAndNoise) {
  std::uint32_t zero = 0, noise = 7, full = 0;
  ASSERT_EQ(rig.device.TZD41::ReadZero(100, 1, 50, &zero, &noise, &full), 1);
  double mean = 0;
  for (int i = 0; i < 50; ++i) mean += rig.sim.StoredSum(0, 576 + 100 + i);
  mean /= 50;
  EXPECT_EQ(zero, rig.device.Scale.ScaleMean(mean));
  EXPECT_EQ(full, rig.device.Scale.NormFullScale);
  EXPECT_GE(noise, 1u);  // the signal falls over the 50 points: not a zero spread
  EXPECT_EQ(rig.sim.TraceRequests.back()[0], 0x7A);
}

TEST_F(ZdRead, ScaledSumsAreRescaledIn64Bits) {
  rig.device.Opt.sseMode = 1;
  rig.sim.Signal.assign(20000, 0.0);
  rig.sim.AdcFullScale = 4095;
  rig.sim.Sweeps = 10000;  // sums of 40 million per point, 10 billion per 256 points
  rig.device.Scale.FullScaleSum = 4095u * 10000u;
  std::vector<std::uint32_t> v(4);
  ASSERT_EQ(rig.device.TZD41::LoadBlock(0, 256, 4, -1, v.data(), 1), 1) << rig.Log();
  for (int k = 0; k < 4; ++k) {
    std::uint64_t sum = 0;
    for (int q = 0; q < 256; ++q) sum += rig.sim.StoredSum(0, 576 + k * 256 + q);
    std::uint64_t sent = sum >> 9;  // shift byte -1 - 8
    EXPECT_GT(sent << 8, 0xFFFFFFFFull);  // the 32-bit product would wrap
    EXPECT_EQ(v[static_cast<std::size_t>(k)], static_cast<std::uint32_t>((sent << 8) / 256)) << k;
  }
}

// A plan of three sections (tagged first samples) read whole at step 1: every section
// starts where the instrument says, and the host's gap points repeat the last value read.
TEST(ZdSections, ReadOverThreeSectionsFillsTheGaps) {
  ZdRig rig(107, kText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set, 100000, 1, 2, 1);
  set.Options.crcMode = 1;
  ASSERT_EQ(rig.device.ApplyParameters(set), 1);
  TZD49& d = rig.device;
  d.WindowPoints = 30000;
  d.Skipped = 0;
  d.PlanOverlaps();
  ASSERT_EQ(d.Table.Count, 3);
  ASSERT_EQ(d.UploadParameters(), 1);
  rig.sim.TagSections = true;
  rig.sim.Signal.assign(40000, 0.3);
  d.StartPulses(set.dL, set.Serial, set.Takt, set.Sum);
  ASSERT_EQ(d.WaitChunk(set), 1);
  std::vector<int> starts = rig.sim.SectionStarts();
  ASSERT_EQ(starts, (std::vector<int>{0, 6000 + 3, 6003 + 8192 + 3}));
  EXPECT_EQ(d.GapPoints(0, 1), 3);
  EXPECT_EQ(d.GapPoints(1, 1), 3);
  const int total = 6000 + 3 + 8192 + 3 + 15808;
  std::vector<std::uint32_t> v(static_cast<std::size_t>(total), 0xDEAD);
  rig.sim.OverlapCodes.clear();
  ASSERT_EQ(d.LoadBlock(0, 1, total, 0, v.data(), 0), 1) << rig.Log();
  EXPECT_EQ(rig.sim.OverlapCodes, (std::vector<std::uint8_t>{5, 4, 0}));
  const std::uint32_t plain = rig.sim.StoredSum(5, 8192 + 1);
  for (int s : starts) EXPECT_EQ(v[static_cast<std::size_t>(s)], rig.sim.TagSum) << s;
  for (int i : {6000, 6001, 6002, 14195, 14196, 14197}) EXPECT_EQ(v[static_cast<std::size_t>(i)], plain) << i;
  for (int i : {5999, 6004, 14194, 14199, total - 1}) EXPECT_EQ(v[static_cast<std::size_t>(i)], plain) << i;
  // The ring and base of the device are as before the walk.
  EXPECT_EQ(d.TraceBase, 576u);
  // Starting inside the second section's gap: the gap points take its first value.
  std::vector<std::uint32_t> w(10, 0);
  ASSERT_EQ(d.LoadBlock(6001, 1, 10, 0, w.data(), 0), 1);
  EXPECT_EQ(w[0], rig.sim.TagSum);
  EXPECT_EQ(w[1], rig.sim.TagSum);
  EXPECT_EQ(w[2], rig.sim.TagSum);
  EXPECT_EQ(w[3], plain);
}

// Scaled reads take a section's points rounded down to whole steps: a rest section shorter
// than one step gives no value. The walk reads nothing from it and goes on with the next
// section (at this step its gap holds no value), so a whole-trace read at a coarse step is
// written from its first value on.
TEST(ZdSections, ScaledReadGoesOnPastASectionShorterThanAStep) {
  ZdRig rig(107, kText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set, 100000, 1, 2, 1);
  set.Options.crcMode = 1;
  set.Options.sseMode = 1;
  Measure(rig, set);
  TZD49& d = rig.device;
  d.WindowPoints = 15808 + 10;  // the first section's limit and a rest of 10 points
  d.Skipped = 0;
  d.PlanOverlaps();
  ASSERT_EQ(d.Table.Count, 2);
  ASSERT_EQ(d.UploadParameters(), 1);
  // The rest section comes first in the walk.
  ASSERT_EQ(d.Table.Sections[0].Length, 10);
  ASSERT_EQ(d.Table.Sections[0].Code, 4);
  ASSERT_EQ(d.Table.Sections[1].Code, 0);
  rig.sim.Signal.assign(40000, 0.0);
  for (std::size_t k = 0; k < rig.sim.Signal.size(); ++k) rig.sim.Signal[k] = 0.2 + 0.5 * static_cast<double>(k) / 40000;
  d.StartPulses(set.dL, set.Serial, set.Takt, set.Sum);
  ASSERT_EQ(d.WaitChunk(set), 1);

  const int b = 16, n = 200;  // about a 1000-point view of the whole trace
  std::vector<std::uint32_t> v(n, 0);  // a value never written converts to full scale
  rig.sim.OverlapCodes.clear();
  rig.sim.TraceRequests.clear();
  std::uint32_t full = 0, limit = 0;
  ASSERT_EQ(d.ReadTrace(0, b, n, v.data(), &full, &limit), 1) << rig.Log();
  EXPECT_EQ(d.ErrorByte(), 0);
  // Every piece read from the long section; the first from the place the walk goes on at
  // after a section, (b + L - a - 2) mod b = 8.
  ASSERT_FALSE(rig.sim.TraceRequests.empty());
  for (std::uint8_t code : rig.sim.OverlapCodes) EXPECT_EQ(code, 0);
  const auto& first = rig.sim.TraceRequests.front();
  EXPECT_EQ(first[4] << 8 | first[5], 576 + 8);
  for (int k = 0; k < n; ++k) {
    EXPECT_LT(v[static_cast<std::size_t>(k)], full) << k;
    EXPECT_GT(v[static_cast<std::size_t>(k)], full / 10) << k;
  }
  // The fibre rises all along: so do the values of the first piece.
  for (int k = 1; k < 64; ++k) EXPECT_GE(v[static_cast<std::size_t>(k)], v[static_cast<std::size_t>(k - 1)]) << k;
  EXPECT_GT(v[63], v[0]);
}

// A scaled read from the first point at steps of 2 to 5 over a plan whose first (rest)
// section holds one point, less than one step: it gives no value, yet the gap after it
// still takes its g values, so every value of the long section lies where the host counts
// it. The expectation is the walk written out: for each section in table order the whole
// steps from a (each value the mean of b sums), then up to g gap values, then the next
// section from a := (b + L - a - 2) mod b; a gap value repeats the value before it, or the
// first value after it when it comes first. With lsT 6 the gap is one value, with lsT 24
// two to six; a request of fewer values than the gap reads nothing but gap values.
struct ShortSectionCase {
  int step;
  int lsT;
  int count;
};

class ZdShortSection : public ::testing::TestWithParam<ShortSectionCase> {};

TEST_P(ZdShortSection, ScaledReadFillsTheGapOfASectionShorterThanAStep) {
  const ShortSectionCase c = GetParam();
  const int b = c.step;
  ZdRig rig(107, kText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set, 100000, 1, 2, 1);  // Serial 1, Takt 2
  set.Options.crcMode = 1;
  set.Options.sseMode = 1;
  Measure(rig, set);
  TZD49& d = rig.device;
  d.lsT = static_cast<std::int16_t>(c.lsT);
  rig.sim.lsT = c.lsT;
  d.WindowPoints = 15808 + 1;  // the first section's limit and a rest of one point
  d.Skipped = 0;
  d.PlanOverlaps();
  ASSERT_EQ(d.Table.Count, 2);
  ASSERT_EQ(d.UploadParameters(), 1);
  ASSERT_EQ(d.Table.Sections[0].Length, 1);
  ASSERT_EQ(d.Table.Sections[1].Length, 15808);
  // Every trace point a level of its own, so that a value read from the wrong place shows.
  rig.sim.Signal.assign(40000, 0.0);
  for (std::size_t k = 0; k < rig.sim.Signal.size(); ++k)
    rig.sim.Signal[k] = 0.1 + 0.8 * static_cast<double>((k * 37) % 101) / 101;
  d.StartPulses(set.dL, set.Serial, set.Takt, set.Sum);
  ASSERT_EQ(d.WaitChunk(set), 1);

  // The gaps after each section in values at this step: C(j) = (j + 1) x K + 0.4 truncated.
  const double K = c.lsT * 1.0 / 2 / b;
  const int g0 = static_cast<int>(K + 0.4);
  const int gaps[2] = {g0, static_cast<int>(2 * K + 0.4) - g0};
  ASSERT_EQ(d.GapPoints(0, b), gaps[0]);
  // The walk's places, a few past the request (a gap value that comes first takes the
  // first value after it); section -1: a gap value.
  struct Place {
    int section = -1, point = 0;
  };
  std::vector<Place> places;
  const std::size_t wanted = static_cast<std::size_t>(c.count + 64);
  int a = 0;
  for (int i = 0; i < 2 && places.size() < wanted; ++i) {
    const int L = d.Table.Sections[i].Length;
    for (int p = a; p + b <= L && places.size() < wanted; p += b) places.push_back(Place{i, p});
    for (int k = 0; k < gaps[i] && places.size() < wanted; ++k) places.push_back(Place{});
    a = (b + L - a - 2) % b;
  }
  ASSERT_EQ(places.size(), wanted);
  // A value: the mean of the b sums from its point, in the bank and memory of its section.
  // The sums are small enough to be sent unscaled (no extra shift) in three bytes.
  ASSERT_LE(TSumScale::BitCount(static_cast<std::uint64_t>(b) * d.Scale.FullScaleSum), 24);
  auto valueAt = [&](const Place& at) {
    const TZdSection& s = d.Table.Sections[at.section];
    std::uint64_t sum = 0;
    for (int q = 0; q < b; ++q) sum += rig.sim.StoredSum(s.Code, s.Base + at.point + q);
    EXPECT_LT(sum, 1u << 24);
    return static_cast<std::uint32_t>(sum / static_cast<std::uint64_t>(b));
  };
  std::vector<std::uint32_t> expected(wanted);
  std::size_t firstRead = 0;
  while (places[firstRead].section < 0) ++firstRead;
  for (std::size_t k = 0; k < wanted; ++k)
    expected[k] = places[k].section >= 0 ? valueAt(places[k]) : k < firstRead ? valueAt(places[firstRead]) : expected[k - 1];
  expected.resize(static_cast<std::size_t>(c.count));

  std::vector<std::uint32_t> v(static_cast<std::size_t>(c.count), 0xDEAD);
  const std::uint32_t base = d.TraceBase;
  rig.sim.OverlapCodes.clear();
  d.LastOverlap = -1;  // every bank the walk takes is selected anew
  ASSERT_EQ(d.LoadBlock(0, b, c.count, 0, v.data(), 0), 1) << rig.Log();
  EXPECT_EQ(d.ErrorByte(), 0);
  EXPECT_EQ(v, expected);
  // Nothing of the one-point section is asked: every read goes to the long section.
  EXPECT_FALSE(rig.sim.OverlapCodes.empty());
  for (std::uint8_t code : rig.sim.OverlapCodes) EXPECT_EQ(code, d.Table.Sections[1].Code);
  EXPECT_EQ(d.TraceBase, base);
}

INSTANTIATE_TEST_SUITE_P(Table, ZdShortSection,
                         ::testing::Values(ShortSectionCase{2, 6, 40}, ShortSectionCase{3, 6, 40},
                                           ShortSectionCase{4, 6, 40}, ShortSectionCase{5, 6, 40},
                                           ShortSectionCase{2, 24, 40}, ShortSectionCase{3, 24, 40},
                                           ShortSectionCase{4, 24, 40}, ShortSectionCase{5, 24, 40},
                                           // The request ends in the gap.
                                           ShortSectionCase{2, 24, 3}, ShortSectionCase{5, 24, 2}),
                         [](const auto& info) {
                           return "Step" + std::to_string(info.param.step) + "LsT" + std::to_string(info.param.lsT) +
                                  "Count" + std::to_string(info.param.count);
                         });

// The same fibre read plainly and in Z mode (odd samples from the second bank, 20 bits
// packed into program and data words) gives the same trace within a small tolerance,
// also past the end of the first memory section, where an event lies. The instrument
// packs the odd sums by the block exponent the host wrote at the chunk start; the host
// unpacks them by its own full-scale sum. Without the temperature sensor (12-bit
// converter) and with a few thousand sweeps the exponent is 4, so the two must agree.
struct ZModeCase {
  const char* name;
  const char* sensor;  // device text line
  int converter;       // the instrument's converter full scale
  int scaleAvr;        // sweeps of the one chunk
  int exponent;        // the block exponent the chunk start writes
};

class ZModeRead : public ::testing::TestWithParam<ZModeCase> {};

TEST_P(ZModeRead, EqualsAPlainReadOfTheSameFibre) {
  const ZModeCase c = GetParam();
  TFibreDescription fibre;
  fibre.length = 17.9;
  fibre.noise = false;
  fibre.spacingKm = 0.0005;  // one sample each
  fibre.pulseWidth = 1;      // sharp steps
  fibre.events = {TFibreEvent{6, 0.5, 0}, TFibreEvent{16.4, 1.0, 0}};
  TFibreLevels levels = SimulateFibreLevels(fibre);
  std::vector<double> signal;
  for (double level : levels.levels) signal.push_back(0.9 * std::pow(10.0, level / 10.0));
  signal.resize(40000, 0.0);

  double count = 0;  // one converter count in values
  auto read = [&](int modeZ, std::vector<std::uint32_t>& out, int n) {
    // Enough banks for the whole window: five plainly, four in Z mode (its odd samples
    // take two banks of their own).
    ZdRig rig(107, std::string("MFID=ZD-700\r\n") + c.sensor + (modeZ ? "OVL=4\r\n" : "OVL=5\r\n"));
    ASSERT_EQ(rig.Attach(), 0);
    rig.sim.Signal = signal;
    TParametersMF set;
    rig.Fill(set, 1600000, 4, 8, 1);
    set.ScaleAVR = static_cast<std::uint16_t>(c.scaleAvr);
    set.Options.ModeZ = static_cast<std::uint32_t>(modeZ);
    set.Options.crcMode = 1;
    ASSERT_EQ(rig.sim.AdcFullScale, c.converter);
    Measure(rig, set);
    ASSERT_EQ(rig.device.Opt.ModeZ, static_cast<std::uint32_t>(modeZ));
    if (modeZ) {
      ASSERT_EQ(static_cast<std::int16_t>(rig.sim.Data[rig.sim.AdrPrm + 43u]), -c.exponent);
      count = static_cast<double>(rig.device.SweepCount) * std::ldexp(1.0, rig.device.Scale.LeftShift);
    }
    ASSERT_LT(rig.device.Table.Sections[0].Length * (modeZ ? 2 : 1), 32800) << "the event lies past section 0";
    out.assign(static_cast<std::size_t>(n), 0);
    std::uint32_t full = 0, limit = 0;
    ASSERT_EQ(rig.device.ReadTrace(0, 1, n, out.data(), &full, &limit), 1) << rig.Log();
    EXPECT_EQ(full, rig.device.Scale.NormFullScale);
  };
  const int n = 36000;
  std::vector<std::uint32_t> plain, z;
  read(0, plain, n);
  read(2, z, n);
  ASSERT_EQ(plain.size(), z.size());
  ASSERT_GT(count, 0);
  const double fullScale = static_cast<double>(*std::max_element(plain.begin(), plain.end()));
  // Past the first section's end (place 31 618 in Z mode) each step differs at one place
  // only, where Z mode's mean of neighbours takes half of it: the event at 16.4 km and
  // the fibre end.
  int off = 0, offLate = 0;
  for (int i = 2; i < n - 2; ++i) {
    const double p = plain[static_cast<std::size_t>(i)], q = z[static_cast<std::size_t>(i)];
    if (std::fabs(p - q) > 0.01 * fullScale) ++off;
    if (i > 31618 && std::fabs(p - q) > 0.03 * p + count) ++offLate;
  }
  EXPECT_LE(offLate, 2) << "points past the first section that are off by more than 3 %";
  // Only the points next to the steps (the splice and the fibre end) differ: Z mode takes
  // the mean of neighbouring samples at the end.
  EXPECT_LT(off, 20) << "points off by more than 1 % of full scale";
}

INSTANTIATE_TEST_SUITE_P(Table, ZModeRead,
                         ::testing::Values(ZModeCase{"SensorFewSweeps", "TS=1\r\n", 1023, 30, 0},
                                           ZModeCase{"NoSensorManySweeps", "", 4095, 4000, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Z-mode read at step 1 over three memory sections, with a step in the fibre after
// each section end. The banks of odd samples hold no gap: the odd places in the gaps
// repeat the last value and the odd samples after a gap are those of their own points,
// so each step comes out at its place in one piece.
TEST(ZdZMode, OddSamplesStayInPlaceAfterTheSectionEnds) {
  ZdRig rig(107, "MFID=ZD-700\r\nTS=1\r\nOVL=4\r\n");
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set, 2000000, 4, 8, 1);
  set.Options.ModeZ = 2;
  set.Options.crcMode = 1;
  rig.sim.Signal.assign(60000, 0.3);
  Measure(rig, set);
  TZD49& d = rig.device;
  ASSERT_EQ(d.Table.Count, 3);
  const int L0 = d.Table.Sections[0].Length, L1 = d.Table.Sections[1].Length;
  const int g0 = d.GapPoints(0, 1), g1 = d.GapPoints(1, 1);
  ASSERT_GT(g0, 0);
  ASSERT_GT(g1, 0);
  // Places count samples; a pair (even, odd) is one point of the sections.
  const int steps[2] = {2 * (L0 + g0) + 2001, 2 * (L0 + g0 + L1 + g1) + 301};
  const double levels[3] = {0.3, 0.2, 0.1};
  for (std::size_t k = 0; k < rig.sim.Signal.size(); ++k)
    rig.sim.Signal[k] = levels[(int(k) >= steps[0]) + (int(k) >= steps[1])];
  Measure(rig, set);  // the chunk again, with the stepped fibre
  // The read ends with the stored points (the odd samples are aligned on the even ones
  // over its last 5 %).
  const int n = 2 * (L0 + g0 + L1 + g1 + d.Table.Sections[2].Length);
  ASSERT_GT(n, steps[1] + 1000);
  std::vector<std::uint32_t> v(static_cast<std::size_t>(n));
  std::uint32_t full = 0, limit = 0;
  ASSERT_EQ(d.ReadTrace(0, 1, n, v.data(), &full, &limit), 1) << rig.Log();
  for (int s : steps) {
    const double before = v[static_cast<std::size_t>(s - 400)], after = v[static_cast<std::size_t>(s + 400)];
    const double tol = 0.02 * std::fabs(after - before);
    ASSERT_GT(std::fabs(after - before), 1000) << s;
    // The sample at place s is the first after the step; the mean with its left
    // neighbour puts half the step there.
    for (int p = s - 300; p < s; ++p) EXPECT_NEAR(double(v[static_cast<std::size_t>(p)]), before, tol) << s << " at " << p;
    EXPECT_NEAR(double(v[static_cast<std::size_t>(s)]), (before + after) / 2, 4 * tol) << s;
    for (int p = s + 1; p < s + 300; ++p) EXPECT_NEAR(double(v[static_cast<std::size_t>(p)]), after, tol) << s << " at " << p;
  }
}

// An extra pass in Z mode at step 1: the even samples first, then (after 0x92) the odd
// samples read again from the read's own start, each to its own place. The fibre's samples
// take one of two levels, the high one every third sample, so a sample one place off shows;
// the levels as the extra pass reads them come from stretches where the fibre is flat.
// Every place is checked, after the mean with the left neighbour that ends a Z-mode read.
struct ExtraPassCase {
  int a, n;
};

class ExtraPassZ : public ::testing::TestWithParam<ExtraPassCase> {};

TEST_P(ExtraPassZ, ReadsTheOddSamplesFromTheSameStart) {
  const ExtraPassCase c = GetParam();
  ZdRig rig(107, "MFID=ZD-700\r\nTS=1\r\nOVL=3\r\n");
  ASSERT_EQ(rig.Attach(), 0);
  const int patternFrom = 1800, patternTo = 3000;  // samples
  std::vector<bool> high(40000, false);
  for (int k = patternFrom; k < patternTo; ++k) high[static_cast<std::size_t>(k)] = k % 3 == 0;
  for (int k = 3000; k < 3600; ++k) high[static_cast<std::size_t>(k)] = true;
  rig.sim.Signal.assign(high.size(), 0.1);
  for (std::size_t k = 0; k < high.size(); ++k)
    if (high[k]) rig.sim.Signal[k] = 0.6;
  TParametersMF set;
  rig.Fill(set, 1300000, 4, 8, 1);
  set.Options.ModeZ = 2;
  set.Options.crcMode = 1;
  Measure(rig, set);
  ASSERT_EQ(rig.device.Opt.ModeZ, 2u);
  rig.device.PassKind = TZD41::kFirstExtraPass;
  ASSERT_GE(c.a, patternFrom);
  ASSERT_LE(c.a + c.n, patternTo);
  // A first sample that differs from the next one, so a first place filled from its
  // neighbour shows.
  ASSERT_NE(high[static_cast<std::size_t>(c.a)], high[static_cast<std::size_t>(c.a + 1)]);

  std::uint32_t full = 0, limit = 0;
  auto flat = [&](int from) {
    std::vector<std::uint32_t> v(100);
    EXPECT_EQ(rig.device.ReadTrace(from, 1, 100, v.data(), &full, &limit), 1) << rig.Log();
    for (std::uint32_t x : v) EXPECT_EQ(x, v[0]) << from;
    return v[0];
  };
  const std::uint32_t low = flat(400), hi = flat(3200);
  ASSERT_GT(low, 0u);
  ASSERT_GT(hi, low);

  std::vector<std::uint32_t> v(static_cast<std::size_t>(c.n), 0xDEADBEEF);
  rig.sim.TraceRequests.clear();
  ASSERT_EQ(rig.device.ReadTrace(c.a, 1, c.n, v.data(), &full, &limit), 1) << rig.Log();
  std::vector<std::uint32_t> expected(static_cast<std::size_t>(c.n));
  for (int p = 0; p < c.n; ++p) expected[static_cast<std::size_t>(p)] = high[static_cast<std::size_t>(c.a + p)] ? hi : low;
  for (int p = c.n - 1; p >= 1; --p)
    expected[static_cast<std::size_t>(p)] = static_cast<std::uint32_t>(
        (std::uint64_t(expected[static_cast<std::size_t>(p)]) + expected[static_cast<std::size_t>(p - 1)]) / 2);
  for (int p = 0; p < c.n; ++p) EXPECT_EQ(v[static_cast<std::size_t>(p)], expected[static_cast<std::size_t>(p)]) << "place " << p;

  // The odd samples are asked from the read's own start (point a / 2); the even ones from
  // the point of the first even place. Each read is one request (and the reads take the
  // same number of requests when both are made).
  const int i0 = c.a % 2, m = (c.n - i0 + 1) / 2, odds = c.n - m;
  const int base = rig.device.Table.Sections[0].Base;
  const auto& requests = rig.sim.TraceRequests;
  ASSERT_EQ(requests.size(), static_cast<std::size_t>((m > 0) + (odds > 0)));
  auto first = [](const std::vector<std::uint8_t>& r) { return r[4] << 8 | r[5]; };
  if (m > 0) { EXPECT_EQ(first(requests.front()), base + c.a / 2 + i0); }
  if (odds > 0) { EXPECT_EQ(first(requests.back()), base + c.a / 2); }
}

INSTANTIATE_TEST_SUITE_P(Table, ExtraPassZ,
                         ::testing::Values(ExtraPassCase{2001, 40}, ExtraPassCase{2001, 41}, ExtraPassCase{2001, 1},
                                           ExtraPassCase{2001, 2}, ExtraPassCase{2000, 40}, ExtraPassCase{2000, 41},
                                           ExtraPassCase{2000, 1}, ExtraPassCase{2201, 400}, ExtraPassCase{2102, 401},
                                           ExtraPassCase{2003, 40}),
                         [](const auto& info) {
                           return "From" + std::to_string(info.param.a) + "Count" + std::to_string(info.param.n);
                         });

// ---- seams on synthetic data ----

class Seams : public ::testing::Test {
protected:
  void SetUp() override {
    d.Serial = 1;
    d.Takt = 2;
    d.lsT = 6;
    d.PulseCode = 5;
    d.Table.Count = 2;
    d.Table.Sections[0].Length = 2000;
    d.Table.Sections[1].Length = 4000;
  }
  TZD49 d;
};

TEST_F(Seams, OffsetOfTheFirstSectionIsRemoved) {
  std::vector<std::uint32_t> v(6000, 100000);
  for (int i = 0; i < 2003; ++i) v[static_cast<std::size_t>(i)] = 100500;
  d.CorrectSeams(v.data(), 0, 6000, 1);
  for (int i = 0; i < 2003; ++i) ASSERT_EQ(v[static_cast<std::size_t>(i)], 100000u) << i;
  EXPECT_EQ(v[5000], 100000u);
}

// Backscatter falling 0.35 dB/km at 1 m points over two sections of 15 000 points, with
// noise. The seam offset is taken from the step between the windows either side of the
// seam, less the trend over that stretch, which is about twice the stretch between the
// outer windows: a trace without an offset keeps its first section, a real offset goes.
TEST_F(Seams, SlopedTraceKeepsItsLevelAndLosesOnlyTheOffset) {
  d.Table.Sections[0].Length = 15000;
  d.Table.Sections[1].Length = 15000;
  const int n = 15000 + 3 + 15000 + 3;
  const int seam = 15000 + 3;  // the first point after the first section's gap
  const double perPoint = 0.35 / 1000 / (10 / std::log(10.0));
  std::mt19937 random(45);
  std::normal_distribution<double> noise(0, 3000);
  std::vector<std::uint32_t> fibre(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) fibre[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(1.0e6 * std::exp(-perPoint * i) + noise(random));
  for (std::uint32_t offset : {0u, 5000u}) {
    std::vector<std::uint32_t> v = fibre;
    for (int i = 0; i < seam; ++i) v[static_cast<std::size_t>(i)] += offset;
    d.CorrectSeams(v.data(), 0, n, 1);
    for (int i : {0, 7000, seam - 800, seam - 1}) {
      const double before = fibre[static_cast<std::size_t>(i)];
      if (offset == 0) {
        EXPECT_EQ(v[static_cast<std::size_t>(i)], fibre[static_cast<std::size_t>(i)]) << i;
      } else {
        // Left of the offset: the slope's share of the 8 points between the middle
        // windows (about 25 counts a point) and the noise of 512-point means.
        EXPECT_NEAR(double(v[static_cast<std::size_t>(i)]), before, 800) << i;
      }
    }
  }
}

// The windows before the seam must lie inside the read: a read that starts after the
// first window's place is left as it is.
TEST_F(Seams, FirstWindowBeforeTheReadStartLeavesTheValues) {
  std::vector<std::uint32_t> v(5000, 100000);
  // From trace point 1000 on, the first section's gap ends at place 1003.
  for (int i = 0; i < 1003; ++i) v[static_cast<std::size_t>(i)] = 100500;
  d.CorrectSeams(v.data(), 1000, 5000, 1);
  EXPECT_EQ(v[100], 100500u);
  EXPECT_EQ(v[900], 100500u);
  // The same offset in a read from the start is removed.
  std::vector<std::uint32_t> w(6000, 100000);
  for (int i = 0; i < 2003; ++i) w[static_cast<std::size_t>(i)] = 100500;
  d.CorrectSeams(w.data(), 0, 6000, 1);
  EXPECT_EQ(w[100], 100000u);
}

TEST_F(Seams, AnEventAcrossTheSeamStopsTheCorrection) {
  std::vector<std::uint32_t> v(6000, 100000);
  for (int i = 0; i < 2003; ++i) v[static_cast<std::size_t>(i)] = 100500;
  // A reflection inside the first window: a rise of two points, gone w points later.
  for (int i = 1400; i < 1404; ++i) v[static_cast<std::size_t>(i)] = 900000;
  std::vector<std::uint32_t> before = v;
  d.CorrectSeams(v.data(), 0, 6000, 1);
  EXPECT_EQ(v[100], 100500u);
}

TEST_F(Seams, OneSectionOnlySmooths) {
  d.Table.Count = 1;
  std::vector<std::uint32_t> v(6000, 100000);
  for (int i = 0; i < 2003; ++i) v[static_cast<std::size_t>(i)] = 100500;
  d.CorrectSeams(v.data(), 0, 6000, 1);
  EXPECT_EQ(v[100], 100500u);
}

TEST_F(Seams, SmoothSeamKeepsInsideTheArray) {
  std::vector<std::uint32_t> v(30, 5);
  EXPECT_EQ(d.SmoothSeam(v.data(), 25, 30, 1), 0);
  EXPECT_EQ(d.SmoothSeam(v.data(), -1, 30, 1), 0);
  for (int i = 0; i < 30; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i < 10 ? 0 : 400);
  EXPECT_EQ(d.SmoothSeam(v.data(), 8, 30, 1), 1);
  // The step is spread over a running mean of four points.
  EXPECT_GT(v[12], 0u);
  EXPECT_LT(v[12], 400u);
}

// Reads that start far into the trace, short reads and reads past the seams: the
// correction's positions are places in the array, never outside it.
TEST_F(Seams, NoAccessOutsideTheValues) {
  for (int a : {-500, 0, 1500, 1990, 2003, 5000, 9000}) {
    for (int n : {1, 11, 40, 700, 3000}) {
      for (int factor : {1, 2}) {
        std::vector<std::uint32_t> v(static_cast<std::size_t>(n), 1000);
        d.CorrectSeams(v.data(), a, n, factor);
        for (std::uint32_t x : v) ASSERT_LE(x, 1000u);
      }
    }
  }
}

}  // namespace

namespace {

struct GapCase {
  int lsT, serial, takt, modeZ, step;
  std::vector<int> gaps;  // sections 0..3
};

class GapPointsTable : public ::testing::TestWithParam<GapCase> {};

// K = lsT x Serial (halved in Z mode) / Takt / step; section i's gap is C(i) less the
// gap before it, C(j) = (j + 1) K + 0.4 truncated.
TEST_P(GapPointsTable, Table) {
  const GapCase c = GetParam();
  TZD49 d;
  d.lsT = static_cast<std::int16_t>(c.lsT);
  d.Serial = static_cast<std::int16_t>(c.serial);
  d.Takt = static_cast<std::int16_t>(c.takt);
  d.Opt.ModeZ = static_cast<std::uint32_t>(c.modeZ);
  for (std::size_t i = 0; i < c.gaps.size(); ++i) EXPECT_EQ(d.GapPoints(static_cast<int>(i), c.step), c.gaps[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, GapPointsTable,
                         ::testing::Values(GapCase{6, 1, 2, 0, 1, {3, 3, 6, 6}},    // K 3
                                           GapCase{6, 4, 8, 0, 1, {3, 3, 6, 6}},    // K 3
                                           GapCase{6, 4, 8, 2, 1, {1, 2, 2, 4}},    // K 1.5: 1, 3-1, 4-2, 6-2
                                           GapCase{7, 2, 2, 0, 2, {3, 4, 6, 8}},    // K 3.5: 3, 7-3, 10-4, 14-6
                                           GapCase{6, 1, 2, 0, 0, {0, 0, 0, 0}}));  // no step: no gap

TEST(ZdPieces, SectionReadGoesInPortSizedPieces) {
  struct Case {
    int blockSize;
    int rate;
    int piece;
  };
  for (Case c : {Case{0, 115200, 64}, Case{0, 921600, 512}, Case{30, 921600, 10}, Case{-1, 9600, 1000}}) {
    ZdRig rig(107, kText);
    ASSERT_EQ(rig.Attach(), 0);
    TParametersMF set;
    rig.Fill(set, 100000, 1, 2, 1);
    set.Options.crcMode = 1;
    Measure(rig, set);
    rig.port.BlockSize = c.blockSize;
    rig.port.Rate = static_cast<std::uint32_t>(c.rate);
    rig.sim.TraceRequests.clear();
    std::vector<std::uint32_t> v(1000);
    std::uint32_t full = 0, limit = 0;
    ASSERT_EQ(rig.device.ReadTrace(0, 1, 1000, v.data(), &full, &limit), 1);
    ASSERT_FALSE(rig.sim.TraceRequests.empty());
    const auto& first = rig.sim.TraceRequests.front();
    EXPECT_EQ((first[8] << 8 | first[9]) & 0x3FFF, c.piece) << c.blockSize;
    EXPECT_EQ(rig.sim.TraceRequests.size(), static_cast<std::size_t>((1000 + c.piece - 1) / c.piece));
    // Converted: a larger sum is a smaller value.
    EXPECT_EQ(v[10], rig.device.Scale.Convert(rig.sim.StoredSum(0, 576 + 10)));
  }
}

TEST(ZdZero, ZeroOverTheSectionsIsTheMeanOfTheSections) {
  ZdRig rig(107, kText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set, 100000, 1, 2, 1);
  set.Options.crcMode = 1;
  rig.sim.Signal.assign(20000, 0.25);
  Measure(rig, set);
  std::uint32_t zero = 0, noise = 9, full = 0;
  ASSERT_EQ(rig.device.ReadZero(100, 1, 400, &zero, &noise, &full), 1) << rig.Log();
  const double sum = rig.sim.StoredSum(0, 576 + 100);
  EXPECT_EQ(zero, rig.device.Scale.ScaleMean(sum));
  EXPECT_EQ(noise, 0u);  // a flat signal has no spread
  EXPECT_EQ(full, rig.device.Scale.NormFullScale);
  // Without a reply: error 21 from the first request, nothing hangs.
  ZdRig silent(107, kText);
  ASSERT_EQ(silent.Attach(), 0);
  silent.device.Table.Count = 1;
  silent.device.Table.Sections[0].Length = 1000;
  TZdDevice quiet;
  TMemoryPort dead(quiet);
  silent.device.Port = &dead;  // a port that was never opened answers nothing
  EXPECT_EQ(silent.device.ReadZero(0, 1, 100, &zero, &noise, &full), 0);
  EXPECT_EQ(silent.device.ErrorByte(), measure_error::kFiveBytes);
}

}  // namespace

namespace {

// A threshold far below the limit at a deep shift: the range is first read at the full
// threshold into a second buffer, then again two bits less deep, and the two joined.
TEST(ZdOverlap, LowThresholdReadsTwiceAndJoins) {
  ZdRig rig(107, kText);
  ASSERT_EQ(rig.Attach(), 0);
  TParametersMF set;
  rig.Fill(set, 100000, 1, 2, 1);
  set.Options.crcMode = 1;
  rig.sim.Signal.assign(20000, 0.5);
  Measure(rig, set);
  rig.sim.TraceRequests.clear();
  std::vector<std::uint32_t> v(40);
  const std::uint32_t f = 0xFFFFFF;
  ASSERT_EQ(rig.device.TZD41::LoadOverlap(0, 1, 40, -4, v.data(), 100, f), 1) << rig.Log();
  ASSERT_EQ(rig.sim.TraceRequests.size(), 2u);
  const auto& first = rig.sim.TraceRequests[0];
  const auto& second = rig.sim.TraceRequests[1];
  EXPECT_EQ(static_cast<std::int8_t>(first[1]), -4);
  EXPECT_EQ(first[10] << 8 | first[11], 16384);
  EXPECT_EQ(static_cast<std::int8_t>(second[1]), -2);
  EXPECT_EQ(second[10] << 8 | second[11], 400);
  // Neither read saturates here: each value is the deep read plus one when the shallow
  // read is not zero, at the shallow read's scale (2 bits).
  for (int i = 0; i < 40; ++i) {
    std::uint32_t deep = rig.sim.StoredSum(0, 576 + i) >> 4;
    std::uint32_t shallow = rig.sim.StoredSum(0, 576 + i) >> 2;
    EXPECT_EQ(v[static_cast<std::size_t>(i)], ((shallow != 0 ? 1u : 0u) + ((deep << 4) >> 2)) << 2) << i;
  }
}

}  // namespace
