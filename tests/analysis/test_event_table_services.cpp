// The services of the analysis module called on the analysis object itself (the module's
// export only adds the program folder): every code on a synthetic fibre and on traces the
// search gives up on. This suite also runs in the sanitizer build, which has no modules.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"

using analysis_test::Link;
using analysis_test::MakeFibre;
using analysis_test::MakeTrace;

namespace {

std::unique_ptr<TSorData> Fibre() {
  TFibreDescription d = Link();
  d.noise = true;
  d.noiseFloor = -35;
  d.launchLevel = -15;
  d.events.push_back({3.0, 0.3, 0});
  d.events.push_back({6.0, 0.5, -45});
  auto t = MakeFibre(d);
  t->FxdParams->SetReflectionThreshold(-60);
  t->FxdParams->SetEndThreshold(6);
  return t;
}

// Each service leaves nothing of its run behind: no working trace, no analysed copy.
TEST(EventTableServices, EveryCodeOnAFibre) {
  struct Case {
    int code;
    int result;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 0}, {200, 0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("service " + std::to_string(c.code));
    auto t = Fibre();
    TAuto a;
    a.SetProgramFolder("/nonexistent-program-folder");
    TTH th;
    const int16_t index = -1;
    EXPECT_EQ(a.Service(c.code, &index, t.get(), &th), c.result);
    EXPECT_EQ(a.trace, nullptr);
    EXPECT_EQ(a.analysed, nullptr);
    if (c.result == 1 && c.code != 6) {
      EXPECT_GE(t->KeyEvents->TNKE, 1);
      EXPECT_NE(std::string(t->SupParams->SR.c_str()).find(" VA=070920"), std::string::npos);
    }
  }
}

TEST(EventTableServices, ProgramFolderAnchorsTheThresholdsFile) {
  TAuto a;
  EXPECT_EQ(std::string(a.th.FileName.c_str()), "ThresH.ini");
  a.SetProgramFolder("/opt/quorvex/bin");
  EXPECT_EQ(std::string(a.th.FileName.c_str()), "/opt/quorvex/bin/ThresH.ini");
  a.SetProgramFolder("");
  EXPECT_EQ(std::string(a.th.FileName.c_str()), "ThresH.ini");
}

// Service 2 takes the thresholds from the trace: the loss, reflection and end thresholds
// stored in thousandths (the reflection one positive), the fibre threshold from XKMParams.
TEST(EventTableServices, Service2ThresholdsComeFromTheTrace) {
  auto t = Fibre();
  t->FxdParams->LT = 350;
  t->FxdParams->RT = 52500;
  t->FxdParams->ET = 7250;
  t->XKMParams->CT = 400;
  TAuto a;
  const int16_t index = 0;
  ASSERT_EQ(a.Service(2, &index, t.get(), nullptr), 1);
  EXPECT_DOUBLE_EQ(a.th.THLoss, 0.35);
  EXPECT_DOUBLE_EQ(a.th.THRef, -52.5);
  EXPECT_DOUBLE_EQ(a.th.THEnd, 7.25);
  EXPECT_DOUBLE_EQ(a.th.dBkm, 0.4);
  // What the analysis wrote into its working copy stays there.
  EXPECT_EQ(t->FxdParams->LT, 350);
  EXPECT_EQ(t->FxdParams->RT, 52500);
  EXPECT_EQ(t->FxdParams->ET, 7250);
  EXPECT_EQ(t->XKMParams->CT, 400);
}

// Traces the search cannot walk: every service still answers and leaves a sound table.
TEST(EventTableServices, DegenerateTraces) {
  struct Case {
    const char* name;
    std::vector<double> levels;
  };
  const Case cases[] = {
      {"no points", {}},
      {"one point", {-10}},
      {"two points", {-10, -10.2}},
      {"flat", std::vector<double>(2000, -20)},
      {"at the top", std::vector<double>(800, 0)},
      {"at the bottom", std::vector<double>(800, -65.535)},
      {"steps", analysis_test::Levels(3000, [](int32_t i) { return i % 200 < 100 ? -5.0 : -60.0; })},
  };
  for (const Case& c : cases) {
    for (int code = 1; code <= 6; ++code) {
      SCOPED_TRACE(std::string(c.name) + " service " + std::to_string(code));
      auto t = MakeTrace(c.levels);
      TAuto a;
      const int16_t index = -1;
      EXPECT_EQ(a.Service(code, &index, t.get(), nullptr), code == 3 ? 0 : 1);
      const TSorBlockKeyEvents* k = t->KeyEvents;
      ASSERT_EQ(k->events.Count(), k->TNKE);
      for (int i = 0; i < k->TNKE; ++i) EXPECT_EQ(k->events.Get(i)->EN, i + 1);
    }
  }
}

}  // namespace
