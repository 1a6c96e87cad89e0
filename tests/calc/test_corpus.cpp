#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "tests/calc/CalcFixture.h"
#include "trace/TSorFilter.h"
#include "tests/support/SorCorpus.h"
#include "trace/TrcCalc.h"

namespace fs = std::filesystem;
using calc_test::AllLevelsFinite;
using calc_test::RawPoints;

namespace {

// Each level set and monitoring event list holds one entry per key event.
void ExpectPerEventBlocksAligned(const TSorData& t) {
  for (int32_t l = 0; l < t.RFTSParams->Levels.Count(); ++l)
    EXPECT_EQ(t.RFTSParams->Levels.Get(l)->Sets.Count(), t.KeyEvents->TNKE);
  if (!t.RFTSEvents->LevelName.Length()) return;
  EXPECT_EQ(t.RFTSEvents->Events.Count(), t.KeyEvents->TNKE);
}

TEST(CalcCorpus, EveryFileSurvivesTheCalculationsAndTheFilters) {
  std::vector<fs::path> files = sor_corpus::Files();
  if (files.empty()) GTEST_SKIP() << "no SOR corpus at " << QV_SOR_CORPUS;
  int loaded = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    TSorData original;
    if (!sor_corpus::Load(path, original)) continue;
    ++loaded;
    const auto points = RawPoints(original.DataPts);

    // Smoothing on and off again gives the file's points back.
    {
      TSorData t;
      t.Assign(original);
      TSorFilter f(&t);
      f.Apply(5);
      EXPECT_TRUE(AllLevelsFinite(t));
      f.Apply(0);
      EXPECT_EQ(RawPoints(t.DataPts), points);
      for (int k = 0; k < 3; ++k) f.NextStrength(1);
      EXPECT_EQ(RawPoints(t.DataPts), points);
      EXPECT_FALSE(t.XKMParams->IsFiltered());
      f.CorrectZero();
      f.CorrectZero();
      EXPECT_TRUE(AllLevelsFinite(t));
    }

    // Every event recalculated, the summary with it; the numbers stay numbers.
    {
      TSorData t;
      t.Assign(original);
      EXPECT_TRUE(std::isfinite(NoiseFloor(&t)));
      EXPECT_TRUE(std::isfinite(RecoverySlope(&t)));
      EXPECT_TRUE(std::isfinite(TraceOrl(&t, t.KeyEvents->ELMP1, t.KeyEvents->ELMP2)));
      for (int32_t i = 1; i < t.KeyEvents->TNKE && i < t.KeyEvents->events.Count(); ++i)
        RecalcEvent(&t, t.KeyEvents->events.Get(i));
      UpdateEndToEndLoss(&t);
      UpdateOrl(&t);
      // The end found lies on the trace (before 0 too, where a user offset puts the launch
      // connector after the first point).
      int32_t end = FindEventEnd(&t, t.GetStartTime(), 0);
      EXPECT_GE(end, std::floor(t.GetStartTime()));
      EXPECT_LE(end, std::ceil(t.GetEndTime()));
    }

    // An event inserted in the middle and deleted again leaves the lists as they were.
    {
      TSorData t;
      t.Assign(original);
      int16_t before = t.KeyEvents->TNKE;
      auto* e = new TSorBlockKeyEvents1E();
      e->EPT = SorTrunc((t.GetStartTime() + t.GetEndTime()) / 2);
      e->EC = "0A9999";
      if (InsertKeyEvent(&t, e, 1) == 0) {
        EXPECT_EQ(t.KeyEvents->TNKE, before + 1);
        ExpectPerEventBlocksAligned(t);
        int32_t at = e->EN - 1;
        if (at > 0) {
          DeleteEvent(&t, at, 1);
          EXPECT_EQ(t.KeyEvents->TNKE, before);
        }
      } else {
        delete e;
      }
      ExpectPerEventBlocksAligned(t);
      TSorData copy;
      copy.Assign(original);
      ApplyEventTemplate(&t, &copy);
      EXPECT_LE(t.KeyEvents->TNKE, std::max<int16_t>(before, 1));
      ExpectPerEventBlocksAligned(t);
    }
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
