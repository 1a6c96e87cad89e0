// The event search over traces whose segments count fewer points than their data points block
// holds (some instruments write such files): the search runs over every point held, each at its
// own place, and finds what it finds on the same trace with agreeing counts. A trace whose
// segments count more points than are held is searched without reading past them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"
#include "tests/analysis/SearchTables.h"
#include "tests/support/SorCorpus.h"

namespace {

std::vector<TEventLine> Lines(const TAuto& a) {
  std::vector<TEventLine> v;
  for (int32_t i = 0; i < a.lines->Count(); ++i) v.push_back(*a.lines->Get(i));
  return v;
}

// The files of the corpus whose data points block holds more points than NPPW counts.
std::vector<std::filesystem::path> ShortSegmentFiles() {
  std::vector<std::filesystem::path> v;
  for (const auto& path : sor_corpus::Files()) {
    const std::string name = path.filename().string();
    if (name.find("otdrparser__issue1") != std::string::npos) v.push_back(path);
  }
  return v;
}

}  // namespace

// The fibre model's link with a splice and a connector, its NPPW cut to 10 or 2 with every point
// kept: the same stretches, bit for bit, as with NPPW counting every point.
TEST(SearchHeldPoints, ShortSegmentCountFindsTheSameEvents) {
  search_tables::FibreCase row;
  for (const auto& r : search_tables::FibreCases())
    if (r.name == "SpliceAndConnector") row = r;
  ASSERT_FALSE(row.name.empty());
  for (int32_t nppw : {10, 2}) {
    SCOPED_TRACE(nppw);
    auto full = search_tables::MakeCase(row, 3, -30);
    const int32_t points = full->FxdParams->NPPW[0];
    ASSERT_GT(points, 1000);
    auto cut = std::make_unique<TSorData>();
    cut->Assign(*full);
    cut->FxdParams->NPPW[0] = nppw;
    ASSERT_EQ(cut->FxdParams->GetPointCount(), points);

    TAuto a, b;
    ASSERT_EQ(a.Analyse(full.get(), 1), 1);
    ASSERT_EQ(b.Analyse(cut.get(), 1), 1);
    const std::vector<TEventLine> want = Lines(a), got = Lines(b);
    ASSERT_GE(want.size(), 3u);  // launch, splice, connector, end
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].start, want[i].start);
      EXPECT_EQ(got[i].end, want[i].end);
      EXPECT_EQ(got[i].loss, want[i].loss);
      EXPECT_EQ(got[i].startLevel, want[i].startLevel);
      EXPECT_EQ(got[i].endLevel, want[i].endLevel);
    }
    // The events lie along the whole fibre, far beyond the points NPPW counts.
    EXPECT_GT(got.back().end, cut->PointToDistance(points / 2));
  }
}

// NPPW counting twice the points held: the search ends, and nothing it reports lies beyond the
// time base (the address sanitizer build sees any read past the points).
TEST(SearchHeldPoints, SegmentCountAboveThePointsReadsNothingPastThem) {
  search_tables::FibreCase row;
  for (const auto& r : search_tables::FibreCases())
    if (r.name == "SpliceAndConnector") row = r;
  auto t = search_tables::MakeCase(row, 3, -30);
  const int32_t points = t->FxdParams->NPPW[0];
  t->FxdParams->NPPW[0] = 2 * points;
  ASSERT_EQ(t->FxdParams->GetPointCount(), 2 * points);
  TAuto a;
  a.Analyse(t.get(), 1);
  for (const TEventLine& s : Lines(a)) EXPECT_LE(s.end, t->GetEndDistance() + 1e-9);
  TSorData copy;
  copy.Assign(*t);
  int16_t argument = 0;
  TAuto service;
  service.Service(2, &argument, &copy, nullptr);
  for (int32_t i = 0; i < copy.KeyEvents->events.Count(); ++i)
    EXPECT_LE(copy.KeyEvents->events.Get(i)->EPT, copy.FxdParams->GetLastTime() + 1);
}

// The corpus files whose NPPW (37503) is below the points held (38029): the search runs over
// every point held and finds the fibre's end where the file's own events put it, past half of
// the trace. Their first points lie at the floor, so the receiver's recovery cannot be measured
// on them: it is given as a bandwidth figure, as the instrument's own block would.
TEST(SearchHeldPoints, CorpusFilesWithShortSegmentCountsHaveEvents) {
  const auto files = ShortSegmentFiles();
  if (files.empty()) GTEST_SKIP() << "no SOR corpus at " << QV_SOR_CORPUS;
  ASSERT_EQ(files.size(), 3u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    TSorData t;
    ASSERT_TRUE(sor_corpus::Load(path, t));
    ASSERT_EQ(t.FxdParams->NPPW, std::vector<int32_t>{37503});
    ASSERT_EQ(t.DataPts->TNDP, 38029);
    ASSERT_GT(t.KeyEvents->events.Count(), 2);
    const double fileEnd = t.TimeToDistance(t.KeyEvents->events.Get(t.KeyEvents->events.Count() - 1)->EPT);
    ASSERT_FALSE(t.XKMParams->modes.empty());
    t.XKMParams->modes[0].BWU1 = 2000;
    TAuto a;
    ASSERT_EQ(a.Analyse(&t, 1), 1);
    EXPECT_EQ(a.pointCount, 38029);
    const std::vector<TEventLine> lines = Lines(a);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_GT(lines.back().end, t.GetEndDistance() / 2);
    EXPECT_NEAR(lines.back().end, fileEnd, 2.0);
  }
}
