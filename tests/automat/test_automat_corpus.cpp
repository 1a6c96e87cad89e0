// Service 2 of automat.so on every real SOR file of the corpus: it runs to its end on each,
// leaves a table that a save and a read keep, and the fibre end it finds is compared with the
// end event the maker's instrument wrote (reported, not required: the makers' analyses differ).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sor/TSorFile.h"
#include "tests/automat/AutomatHost.h"
#include "tests/support/SorCorpus.h"

namespace fs = std::filesystem;
using namespace automat_test;

namespace {


// The position of the last event whose code ends the fibre; -1 when there is none.
int32_t EndEvent(const TSorData& t) {
  const TSorBlockKeyEvents* k = t.KeyEvents;
  int32_t n = std::min<int32_t>(k->TNKE, k->events.Count());
  for (int32_t i = n - 1; i >= 0; --i)
    if (k->events.Get(i)->IsEndCode()) return k->events.Get(i)->EPT;
  return -1;
}

TEST(AutomatCorpus, Service2OnEveryFile) {
  const std::vector<fs::path> files = sor_corpus::Files();
  if (files.empty()) GTEST_SKIP() << "no SOR corpus at " << QV_SOR_CORPUS;
  ProgramFolder folder;
  AutomatHost host;
  ASSERT_TRUE(host.Load(folder.path)) << host.error;

  int analysed = 0, withMakerEnd = 0, agreeing = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    TSorData original;
    if (!sor_corpus::Load(path, original)) continue;  // the file readers' tests cover files that do not load
    ++analysed;

    // As the program calls it: the file as read, its own events included.
    TSorData t;
    t.Assign(original);
    ASSERT_EQ(host.Service(2, &t), 1);
    const TSorBlockKeyEvents* k = t.KeyEvents;
    ASSERT_EQ(k->events.Count(), k->TNKE);
    for (int i = 0; i < k->TNKE; ++i) EXPECT_EQ(k->events.Get(i)->EN, i + 1);
    for (int32_t l = 0; l < t.RFTSParams->Levels.Count(); ++l)
      EXPECT_EQ(t.RFTSParams->Levels.Get(l)->Sets.Count(), k->TNKE);
    EXPECT_NE(std::string(t.SupParams->SR.c_str()).find(" VA=070920"), std::string::npos);
    const std::string saved = folder.path + "/corpus.sor";
    ASSERT_EQ(t.SaveToFile(saved.c_str(), "wb"), 0);
    TSorData back;
    ASSERT_TRUE(sor_corpus::Load(saved, back));
    EXPECT_EQ(back.KeyEvents->TNKE, k->TNKE);

    // The fibre end found, on the trace without the maker's events (so that a search that
    // finds nothing does not hand the maker's end back), against the maker's end event.
    const int32_t makerEnd = EndEvent(original);
    if (makerEnd < 0) continue;
    ++withMakerEnd;
    TSorData bare;
    bare.Assign(original);
    bare.KeyEvents->events.Clear();
    bare.KeyEvents->TNKE = 0;
    ASSERT_EQ(host.Service(2, &bare), 1);
    const int32_t ourEnd = EndEvent(bare);
    if (ourEnd < 0) {
      std::printf("  %s: no fibre end found (maker's at %.4f km)\n", path.filename().c_str(),
                  bare.TimeToDistance(makerEnd));
      continue;
    }
    const double maker = bare.TimeToDistance(makerEnd);
    const double ours = bare.TimeToDistance(ourEnd);
    const double pulses = 2 * bare.TimeToDistance(NsToTime(bare.FxdParams->GetPulseWidthAtTime(makerEnd)));
    const double tolerance = std::max(0.01 * std::fabs(maker), pulses);
    if (std::fabs(ours - maker) <= tolerance) {
      ++agreeing;
    } else {
      std::printf("  %s: fibre end at %.4f km, the maker's at %.4f km\n", path.filename().c_str(), ours, maker);
    }
  }
  std::printf("service 2 ran on %d files; the fibre end agrees with the maker's end event on %d of %d files\n",
              analysed, agreeing, withMakerEnd);
  RecordProperty("files_analysed", analysed);
  RecordProperty("files_with_maker_end", withMakerEnd);
  RecordProperty("fibre_end_agrees", agreeing);
  EXPECT_GT(analysed, 0);
}

}  // namespace
