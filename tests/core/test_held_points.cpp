// Files whose pulse segments count fewer points (NPPW) than their data points block holds: read
// from a file, every point has its own time and distance (the last segment carries on at its
// spacing), and a file saved again keeps its bytes (NPPW is never rewritten).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "tests/support/SorCorpus.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// One segment of NPPW 10, 50 ns pulses, 0.5 ns between points, group index 1.4682, and 5002
// points falling 0.2 dB per point from -3 dB (stored 3000 + i).
const int32_t kHeld = 5002;
const int32_t kSpacing = 50000;  // DS: 5 time units

void MakeShortSegmentTrace(TSorData& t) {
  TSorBlockFixedParameters* f = t.FxdParams;
  f->SetPulseCount(1);
  f->PWU[0] = 50;
  f->DS[0] = kSpacing;
  f->NPPW[0] = 10;
  f->AO = 0;
  f->DTS = 1000000000;
  f->SetGroupIndex(1.4682);
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = kHeld;
  g->SF = 1000;
  for (int32_t i = 0; i < kHeld; ++i) g->values.push_back(static_cast<uint16_t>(3000 + i));
  t.DataPts->AddGroup(std::move(g));
  t.DataPts->TSF = 1;
  t.DataPts->TNDP = kHeld;
}

bool Read(const std::string& path, TSorData& t) {
  TSorFile in(path.c_str(), "rb");
  t.Read(in);
  return in.error == 0;
}

}  // namespace

TEST(HeldPoints, CraftedFileOfTenSegmentPointsAndFiveThousandHeld) {
  TTempDir dir;
  const std::string path = dir.File("short_nppw.sor");
  {
    TSorData made;
    MakeShortSegmentTrace(made);
    ASSERT_EQ(made.SaveToFile(path.c_str(), "wb"), 0);
  }
  const std::string written = FileBytes(path);

  TSorData t;
  ASSERT_TRUE(Read(path, t));
  EXPECT_EQ(t.FxdParams->NPPW, std::vector<int32_t>{10});
  EXPECT_EQ(t.DataPts->TNDP, kHeld);
  EXPECT_EQ(t.FxdParams->GetPointCount(), kHeld);

  const double spacing = kSpacing * 0.0001;
  EXPECT_DOUBLE_EQ(t.PointToTime(kHeld - 1), 5001 * spacing);
  EXPECT_DOUBLE_EQ(t.PointToDistance(kHeld - 1), TimeToDistance(5001 * spacing, 1.4682));
  EXPECT_DOUBLE_EQ(t.GetEndTime(), kHeld * spacing);
  EXPECT_DOUBLE_EQ(t.GetEndDistance(), TimeToDistance(kHeld * spacing, 1.4682));
  EXPECT_NEAR(t.DistanceToPoint(t.PointToDistance(4321)), 4321, 1e-6);
  EXPECT_NEAR(t.GetEndDistance(), 0.5107, 0.0001);  // 5002 points of 0.1021 m
  // The level at a distance is that of the point held there, not of the last point's place.
  EXPECT_DOUBLE_EQ(t.GetLevelAtDistance(t.PointToDistance(4000.25), 0), -(3000 + 4000) / 1000.0);
  EXPECT_NEAR(t.GetLevelAtTime(t.PointToTime(2500.5), 1), -(3000 + 2500.5) / 1000.0, 1e-9);

  // A copy of the trace carries the same time base; saved again, the file is the same bytes.
  TSorData copy;
  copy.Assign(t);
  EXPECT_EQ(copy.FxdParams->GetPointCount(), kHeld);
  EXPECT_DOUBLE_EQ(copy.GetEndTime(), t.GetEndTime());
  const std::string again = dir.File("short_nppw_again.sor");
  ASSERT_EQ(copy.SaveToFile(again.c_str(), "wb"), 0);
  EXPECT_EQ(FileBytes(again), written);
}

// The three corpus files with NPPW 37503 over 38029 points held: the point count, the last
// point's time and distance, and a save that gives back the bytes of the file.
TEST(HeldPoints, CorpusFilesKeepEveryPointAndTheirBytes) {
  std::vector<fs::path> files;
  for (const fs::path& p : sor_corpus::Files())
    if (p.filename().string().find("otdrparser__issue1") != std::string::npos) files.push_back(p);
  if (files.empty()) GTEST_SKIP() << "no SOR corpus at " << QV_SOR_CORPUS;
  ASSERT_EQ(files.size(), 3u);
  TTempDir dir;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    TSorData t;
    ASSERT_TRUE(Read(path.string(), t));
    ASSERT_EQ(t.FxdParams->NPPW, std::vector<int32_t>{37503});
    ASSERT_EQ(t.FxdParams->DS, std::vector<int32_t>{1000000});
    EXPECT_EQ(t.FxdParams->GetPointCount(), 38029);
    const double first = t.PointToTime(0);
    EXPECT_DOUBLE_EQ(t.PointToTime(38028), first + 38028 * 100.0);
    EXPECT_DOUBLE_EQ(t.GetEndTime() - t.GetStartTime(), 38029 * 100.0);
    EXPECT_DOUBLE_EQ(t.PointToDistance(38028), t.TimeToDistance(first + 38028 * 100.0));
    // Neighbouring points beyond NPPW are one spacing apart, not piled on the last place.
    EXPECT_DOUBLE_EQ(t.PointToTime(37600) - t.PointToTime(37599), 100.0);
    EXPECT_GT(t.GetEndDistance(), 77.0);

    const std::string out = dir.File(path.filename().string());
    ASSERT_EQ(t.SaveToFile(out.c_str(), "wb"), 0);
    TSorData back;
    ASSERT_TRUE(Read(out, back));
    EXPECT_EQ(back.FxdParams->NPPW, std::vector<int32_t>{37503});
    EXPECT_EQ(back.FxdParams->GetPointCount(), 38029);
    // Saved once more, the bytes do not move.
    const std::string twice = dir.File("twice.sor");
    ASSERT_EQ(back.SaveToFile(twice.c_str(), "wb"), 0);
    EXPECT_EQ(FileBytes(twice), FileBytes(out));
  }
}
