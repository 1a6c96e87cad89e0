// The temperature profile: the merge of a trace with its embedded reference, the section
// arithmetic of the profile window and Termo.ini.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BatchFixture.h"
#include "tests/support/TempDir.h"
#include "core/config/TIni.h"
#include "trace/Trcmerge.h"

using namespace batch_test;

namespace {

constexpr double kT0 = 20.0;
constexpr double kdb1 = 0.0095;

// The reference of the fixture: the trace's levels raised by 0.5 dB everywhere, and by 0.095
// dB more (+10 degrees at kdb1) on the points bumpFrom .. bumpFrom + 99; from `sink` on its
// levels drop to -65 dB with a noise level of 30 dB.
struct ProfileFixture {
  std::unique_ptr<TTrc> trace = FibreTrace("t.sor");
  TSorData reference;
  explicit ProfileFixture(int bumpFrom = 200, int sink = -1) {
    TSorData& t = *trace->Data;
    t.XKMParams->TEMP = static_cast<uint16_t>(std::lround((kT0 + 273.15) * 100));
    reference.Assign(t);
    reference.DataPts->EditGroup(0, [&](TSorBlockDataPoints1SF& g) {
      auto& v = g.values;
      for (size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<uint16_t>(v[i] - 500);
        if (static_cast<int>(i) >= bumpFrom && static_cast<int>(i) < bumpFrom + 100) v[i] = static_cast<uint16_t>(v[i] - 95);
        if (sink >= 0 && static_cast<int>(i) >= sink) v[i] = 65000;
      }
    });
    reference.XKMParams->AppendNoiseStep(sink >= 0 ? 30000 : 65535, 1);
  }
  void Embed(const char* type = "SOR") {
    auto* item = new TEmbData1E();
    item->SetDescription(type);
    item->SetTrace(&reference);
    trace->Data->EmbData->AddItem(item);
  }
  double Shown(int i) const { return *ProfileTemperature(trace->Data, i); }
  int Points() const { return reference.DataPts->TNDP; }
};

std::vector<uint16_t> Values(const TSorData& t) { return t.DataPts->Group(0)->values; }

}  // namespace

TEST(TemperatureMerge, EmbeddedReferenceGivesKnownTemperatures) {
  ProfileFixture f;
  f.Embed();
  ASSERT_EQ(MergeTemperatureProfile(f.trace->Data, nullptr, 0.05, 0, 0.0095, 0.0135, kdb1, 0), 1);
  EXPECT_EQ(f.trace->Data->DataPts->Group(0)->SF, 100);
  EXPECT_TRUE((f.trace->Data->XKMParams->flags >> 14) & 1);
  for (int i : {0, 11, 150, 199, 300, 600, f.Points() - 1}) EXPECT_NEAR(f.Shown(i), kT0, 0.01) << i;
  for (int i : {200, 250, 299}) EXPECT_NEAR(f.Shown(i), kT0 + 10, 0.01) << i;
}

TEST(TemperatureMerge, SlopeCorrectionAndShift) {
  ProfileFixture f(205);  // the bump sits 5 points further in the reference
  f.Embed();
  const double kCorr = -0.14, lFrom = 0.05, dl = 0.0095;
  TSorData original;
  original.Assign(*f.trace->Data);
  ASSERT_EQ(MergeTemperatureProfile(f.trace->Data, nullptr, lFrom, kCorr, dl, 0.0135, kdb1, 5), 1);
  for (int i : {20, 199, 200, 299, 300, 800}) {
    double x = f.trace->Data->PointToDistance(i);
    // The trace's own slope over the 5 points of shift shows as well.
    double slope = original.GetLevel(i) - original.GetLevel(i + 5);
    double expected = kT0 - (slope + (x - lFrom - dl * 0.5) * kCorr) / kdb1 + (i >= 200 && i < 300 ? 10 : 0);
    EXPECT_NEAR(f.Shown(i), expected, 0.01) << i;
  }
}

TEST(TemperatureMerge, ReferenceSinkingIntoNoiseShowsT0FromThere) {
  ProfileFixture f(200, 500);
  f.Embed();
  ASSERT_EQ(MergeTemperatureProfile(f.trace->Data, nullptr, 0.05, 0, 0.0095, 0.0135, kdb1, 0), 1);
  EXPECT_NEAR(f.Shown(250), kT0 + 10, 0.01);
  EXPECT_NEAR(f.Shown(499), kT0, 0.01);
  for (int i = 500; i < f.Points(); i += 37) EXPECT_NEAR(f.Shown(i), kT0, 0.01) << i;
}

TEST(TemperatureMerge, SeparateReferenceUsesKdb) {
  ProfileFixture f;
  ASSERT_EQ(MergeTemperatureProfile(f.trace->Data, &f.reference, 0.05, 0, 0.0095, 0.019, kdb1, 0), 1);
  EXPECT_NEAR(f.Shown(250), kT0 + 5, 0.01);  // 0.095 dB at 0.019 dB per degree
}

TEST(TemperatureMerge, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    bool embed;
    const char* type;
    bool separate;
    double kdb1;
  };
  const Case cases[] = {
      {"no reference", false, "SOR", false, kdb1},
      {"embedded item that is not a trace", true, "RAW", false, kdb1},
      {"k = 0", true, "SOR", false, 0},
      {"k not a number", true, "SOR", false, NAN},
      {"k infinite", true, "SOR", false, INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileFixture f;
    if (c.embed) {
      if (std::string(c.type) == "SOR") f.Embed();
      else {
        auto* item = new TEmbData1E();
        item->SetDescription(c.type);
        const char bytes[] = "not a trace";
        item->SetRawData(bytes, sizeof bytes);
        f.trace->Data->EmbData->AddItem(item);
      }
    }
    auto before = Values(*f.trace->Data);
    EXPECT_EQ(MergeTemperatureProfile(f.trace->Data, c.separate ? &f.reference : nullptr, 0.05, 0, 0.0095, 0.0135,
                                      c.kdb1, 0),
              0);
    EXPECT_EQ(Values(*f.trace->Data), before);
    EXPECT_EQ(f.trace->Data->DataPts->Group(0)->SF, 1000);
  }
  // A reference without points.
  ProfileFixture f;
  TSorData empty;
  EXPECT_EQ(MergeTemperatureProfile(f.trace->Data, &empty, 0.05, 0, 0.0095, 0.0135, kdb1, 0), 0);
}

// A reference (or a trace) announcing two thousand million points it does not hold: the
// merge takes only the points the trace holds, with the temperatures an honest count gives.
TEST(TemperatureMerge, AnnouncedButAbsentPointsAreNeitherSizedNorWalked) {
  ProfileFixture honest;
  honest.Embed();
  ASSERT_EQ(MergeTemperatureProfile(honest.trace->Data, nullptr, 0.05, 0, 0.0095, 0.0135, kdb1, 0), 1);
  for (bool inTrace : {false, true}) {
    ProfileFixture f;
    TSorData& announcing = inTrace ? *f.trace->Data : f.reference;
    announcing.DataPts->TNDP = INT32_MAX;
    announcing.FxdParams->NPPW[0] = INT32_MAX;
    if (inTrace) f.reference.DataPts->TNDP = INT32_MAX;
    f.Embed();
    ASSERT_EQ(MergeTemperatureProfile(f.trace->Data, nullptr, 0.05, 0, 0.0095, 0.0135, kdb1, 0), 1) << inTrace;
    EXPECT_EQ(Values(*f.trace->Data), Values(*honest.trace->Data)) << inTrace;
  }
}

// A profile whose first point group has no scale shows no points (no temperature can be
// read from it), instead of reading a temperature that is not there.
TEST(TemperatureSections, AProfileWithoutAScaleHasNothingToPlot) {
  ProfileFixture f;
  f.Embed();
  ASSERT_EQ(MergeTemperatureProfile(f.trace->Data, nullptr, 0.05, 0, 0.0095, 0.0135, kdb1, 0), 1);
  TTermoSettings s;
  s.secA = s.secB = s.secC = 100;
  TTempSections sections(s);
  EXPECT_FALSE(sections.PlotPoints(f.trace->Data).empty());
  f.trace->Data->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) { g.SF = 0; });
  EXPECT_TRUE(sections.PlotPoints(f.trace->Data).empty());
  EXPECT_FALSE(sections.Readout(f.trace->Data, 0.5).has_value());
}

TEST(TemperatureMerge, ExtremeTemperaturesAreHeldNotWrapped) {
  ProfileFixture f;
  f.Embed();
  ASSERT_EQ(MergeTemperatureProfile(f.trace->Data, nullptr, 0.05, 0, 0.0095, 0.0135, 0.0001, 0), 1);
  EXPECT_NEAR(f.Shown(250), 327.67, 0.011);  // 950 degrees above T0, held at the largest value
  EXPECT_NEAR(f.Shown(100), kT0, 0.01);
  // A negative shift counts as 0.
  ProfileFixture g;
  g.Embed();
  ASSERT_EQ(MergeTemperatureProfile(g.trace->Data, nullptr, 0.05, 0, 0.0095, 0.0135, kdb1, -40), 1);
  EXPECT_NEAR(g.Shown(250), kT0 + 10, 0.01);
  EXPECT_NEAR(g.Shown(g.Points() - 1), kT0, 0.01);
}

TEST(TemperatureSections, BoundaryTable) {
  TTermoSettings s;
  s.sec0 = 1;
  s.secA = 1;
  s.secB = 1;
  s.secC = 1;
  s.deltaAB = 5;
  s.deltaBC = -3;
  TTempSections sec(s);
  struct Case {
    double x, shown;
  } cases[] = {{0.999, -999.9}, {1, 20}, {1.5, 20}, {2, 20}, {2.001, 25}, {2.999, 25}, {3, 20},
               {3.001, 17},     {3.999, 17}, {4, 20}, {4.001, -999.9}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(sec.ApplySections(c.x, 20), c.shown) << c.x;
  // With all sections 0 only distance 0 shows.
  TTermoSettings zero;
  TTempSections none(zero);
  EXPECT_DOUBLE_EQ(none.ApplySections(0, 20), 20);
  EXPECT_DOUBLE_EQ(none.ApplySections(0.001, 20), -999.9);
  EXPECT_FALSE(none.SectionsSet());
  EXPECT_TRUE(sec.SectionsSet());
}

namespace {
// A profile whose temperature rises linearly: 10 degrees + 2 per km.
std::unique_ptr<TTrc> LinearProfile() {
  auto trc = FibreTrace("p.sor");
  TSorData& t = *trc->Data;
  t.DataPts->EditGroup(0, [&](TSorBlockDataPoints1SF& g) {
    g.SF = 100;
    for (size_t i = 0; i < g.values.size(); ++i)
      g.values[i] = static_cast<uint16_t>(static_cast<int16_t>(std::lround((10 + 2 * t.PointToDistance(i)) * 100)));
  });
  return trc;
}
}  // namespace

TEST(TemperatureSections, LevellingMakesSectionMeansEqual) {
  auto profile = LinearProfile();
  TTermoSettings s;
  s.sec0 = 0.5;
  s.secA = 1;
  s.secB = 1;
  s.secC = 1;
  TTempSections sec(s);
  sec.SectionMean(profile->Data);
  EXPECT_NEAR(sec.MeanA, 12, 0.02);
  EXPECT_NEAR(sec.MeanC, 16, 0.02);
  EXPECT_NEAR(sec.CentreA, 1.0, 1e-12);
  EXPECT_NEAR(sec.CentreC, 3.0, 1e-12);
  EXPECT_NEAR(sec.Slope, 2, 0.02);

  sec.FlatLevels = true;
  // The levelled points of the middle third of C average to meanA, as do those of A.
  auto meanOver = [&](double from, double to) {
    double sum = 0;
    int n = 0;
    for (auto [x, T] : sec.PlotPoints(profile->Data))
      if (x >= from && x <= to) {
        sum += T;
        ++n;
      }
    return n ? sum / n : NAN;
  };
  EXPECT_NEAR(meanOver(2.5 + 1.0 / 3, 3.5 - 1.0 / 3), sec.MeanA, 0.02);
  EXPECT_NEAR(meanOver(0.5 + 1.0 / 3, 1.5 - 1.0 / 3), sec.MeanA, 0.02);
  // The plotted points run from sec0 to the end of C.
  auto points = sec.PlotPoints(profile->Data);
  ASSERT_FALSE(points.empty());
  EXPECT_GE(points.front().first, 0.5);
  EXPECT_LE(points.back().first, 3.5);
  EXPECT_GT(points.back().first, 3.49);
}

TEST(TemperatureSections, WindowsAndReadoutStayInsideTheProfile) {
  auto profile = LinearProfile();
  TTermoSettings s;
  s.sec0 = 0;
  s.secA = 1;
  s.secB = 1;
  s.secC = 500;  // C runs far past the profile's end
  TTempSections sec(s);
  sec.SectionMean(profile->Data);
  EXPECT_GT(sec.MeanC, 10);
  EXPECT_LT(sec.MeanC, 10 + 2 * profile->Data->PointToDistance(ProfilePointCount(profile->Data)));
  EXPECT_NEAR(*sec.Readout(profile->Data, 0.5), 11, 0.02);
  EXPECT_FALSE(sec.Readout(profile->Data, 400).has_value());
  EXPECT_FALSE(sec.Readout(profile->Data, -1).has_value());
  // A short C (below 0.001 km) gives meanC 0 and keeps its centre.
  s.secC = 0.0005;
  sec.CentreC = 7;
  sec.SectionMean(profile->Data);
  EXPECT_EQ(sec.MeanC, 0);
  EXPECT_EQ(sec.CentreC, 7);
}

TEST(TemperatureSettings, TermoIniRoundTripRewritesOnlyTheSections) {
  TTempDir dir;
  const std::string path = dir.File("Termo.ini");
  const std::string text =
      "; calibration\r\n[MAIN]\r\nkdb=0.0200\r\nkdb1=0.0100\r\nsecA=0\r\nmaxT=60.0\r\nshift_pts=3\r\n\r\n[OTHER]\r\nx=1\r\n";
  std::ofstream(path, std::ios::binary) << text;
  TTermoSettings s;
  s.Load(path);
  EXPECT_EQ(s.kdb, 0.02);
  EXPECT_EQ(s.kdb1, 0.01);
  EXPECT_EQ(s.maxT, 60);
  EXPECT_EQ(s.minT, -10);
  EXPECT_EQ(s.shift_pts, 3);
  s.sec0 = 0.25;
  s.secA = 1.5;
  s.secB = 2;
  s.secC = 0.125;
  s.kdb = 99;  // never written
  ASSERT_EQ(s.SaveSections(path), 0);
  std::stringstream saved;
  saved << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(saved.str(),
            "; calibration\r\n\r\n[MAIN]\r\nkdb=0.0200\r\nkdb1=0.0100\r\nsecA=1.5\r\nmaxT=60.0\r\nshift_pts=3\r\nsecB=2\r\n"
            "secC=0.125\r\nsec0=0.25\r\n\r\n[OTHER]\r\nx=1\r\n\r\n");
  TTermoSettings again;
  again.Load(path);
  EXPECT_EQ(again.sec0, 0.25);
  EXPECT_EQ(again.secC, 0.125);
  EXPECT_EQ(again.kdb, 0.02);
}

// A Termo.ini that is there but cannot be read keeps the user's coefficients: the sections
// are not saved over it.
TEST(TemperatureSettings, AnUnreadableTermoIniIsNeverOverwritten) {
  TTempDir dir;
  const std::string big = dir.File("big.ini"), folder = dir.File("folder.ini");
  const std::string text = "[MAIN]\r\nkdb=0.02\r\n" + std::string(TIni::kMaxFileSize, ';');
  std::ofstream(big, std::ios::binary) << text;
  std::filesystem::create_directory(folder);
  TTermoSettings s;
  s.secA = 2;
  EXPECT_EQ(s.SaveSections(big), 1);
  EXPECT_EQ(std::filesystem::file_size(big), text.size());
  EXPECT_EQ(s.SaveSections(folder), 1);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // A missing file is created with the sections.
  EXPECT_EQ(s.SaveSections(dir.File("new.ini")), 0);
  TTermoSettings again;
  again.Load(dir.File("new.ini"));
  EXPECT_EQ(again.secA, 2);
}

TEST(TemperatureSettings, BrokenTermoIniTable) {
  struct Case {
    const char* name;
    std::string text;
    double kdb1;
    int shift;
  };
  const Case cases[] = {
      {"missing file", "", 0.0095, 0},
      {"not numbers", "[MAIN]\nkdb1=abc\nshift_pts=x\n", 0.0095, 0},
      {"negative shift", "[MAIN]\nshift_pts=-4\n", 0.0095, 0},
      {"garbage bytes", std::string("\0\xff[MAIN\nkdb1\n==\n", 16), 0.0095, 0},
      {"zero coefficient is read as written", "[MAIN]\nkdb1=0\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    if (!c.text.empty()) std::ofstream(dir.File("Termo.ini"), std::ios::binary) << c.text;
    TTermoSettings s;
    s.Load(dir.File("Termo.ini"));
    EXPECT_EQ(s.kdb1, c.kdb1);
    EXPECT_EQ(s.shift_pts, c.shift);
    EXPECT_EQ(s.l_from, 0.05);
  }
}
