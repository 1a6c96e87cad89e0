// The event search gives, bit for bit, the results recorded in tests/data/analysis/search_digests.txt:
// on the synthetic fibres of the search tests (every noise seed 1..8, both noise floors), on the
// degenerate traces and on every file of the SOR corpus. For each input the digest covers the
// complete result of TAuto::Analyse (every stretch's seven values, the run's result fields, the
// answer) and the SOR image of the trace after service 2 (the full analysis the module's
// _ServiceFunction runs for that code). Work that speeds the search up must leave every digest
// as it is.
//
// To record the digests anew (only after a deliberate change of results), run the suite with
// QV_WRITE_SEARCH_DIGESTS=<file> and copy that file over the fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/TSorData.h"
#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"
#include "tests/support/SorCorpus.h"

using analysis_test::Layout;
using analysis_test::Levels;
using analysis_test::MakeTrace;

namespace {

// FNV-1a, 64 bits, over raw bytes.
class TDigest {
public:
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  void Double(double x) { Bytes(&x, sizeof x); }
  void Int(int64_t x) { Bytes(&x, sizeof x); }
  std::string Hex() const {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
    return s;
  }

private:
  uint64_t h = 1469598103934665603ull;
};

// One input: a name and the trace to analyse, with the run's settings.
struct Input {
  std::string name;
  std::unique_ptr<TSorData> trace;
  int launch = 1;
  double thLoss = -1;  // below 0: the default threshold
};

// The digest of one Analyse run on a copy of the input.
std::string AnalyseDigest(const Input& in) {
  TSorData copy;
  copy.Assign(*in.trace);
  TAuto a;
  if (in.thLoss >= 0) a.th.THLoss = in.thLoss;
  const int32_t r = a.Analyse(&copy, in.launch);
  TDigest d;
  d.Int(r);
  d.Int(a.lines->Count());
  for (int32_t i = 0; i < a.lines->Count(); ++i) {
    const TEventLine* s = a.lines->Get(i);
    for (double x : {s->start, s->end, s->startLevel, s->endLevel, s->loss, s->peakLevel, s->peakDistance})
      d.Double(x);
  }
  for (double x : {a.searchStart, a.searchEnd, a.noiseFloor, a.launchPeakLevel, a.launchPeakPosition,
                   a.endPeakLevel, a.launchLevel, a.endLevel, a.totalLoss, a.maxSlope, a.expectedAttenuation,
                   a.recoverySlope, a.recoverySpan, a.pointSpacing, a.pulseLength})
    d.Double(x);
  for (int64_t x : {int64_t{a.pointCount}, int64_t{a.win1}, int64_t{a.win2}, int64_t{a.win3}}) d.Int(x);
  return d.Hex();
}

// The digest of service 2 on a copy of the input: the answer and the SOR image written after it.
std::string ServiceDigest(const Input& in) {
  TSorData copy;
  copy.Assign(*in.trace);
  TAuto a;  // service 2 takes its thresholds from the trace: no program folder is read
  int16_t argument = 0;
  const int r = a.Service(2, &argument, &copy, nullptr);
  TSorFile m(nullptr, "m");
  copy.Write(m);
  TDigest d;
  d.Int(r);
  d.Int(copy.KeyEvents ? copy.KeyEvents->TNKE : -1);
  d.Bytes(m.Buffer(), m.BufferSize());
  return d.Hex();
}

// ---- the inputs ----

TFibreDescription FibreLink(uint32_t seed, double noiseFloor) {
  TFibreDescription d = analysis_test::Link();
  d.launchLevel = -15;
  d.noise = true;
  d.noiseFloor = noiseFloor;
  d.seed = seed;
  d.events.push_back({0.0, 0.0, -40});  // the launch connector
  d.endReflectance = -20;
  d.saturationLevel = -6;
  return d;
}

// The fibre table of the search tests: events besides the launch connector, the loss threshold,
// a reflective end, saturation.
struct FibreRow {
  const char* name;
  std::vector<TFibreEvent> events;
  double thLoss;
  bool endReflective;
  bool saturate;
};

std::vector<FibreRow> FibreRows() {
  const double pulse = TimeToDistance(NsToTime(analysis_test::Link().pulseWidth), analysis_test::Link().groupIndex);
  const double at = 4.0;
  return {
      {"LaunchOnly", {}, 0.2, false, false},
      {"Splice02", {{at, 0.2, 0}}, 0.1, false, false},
      {"Splice025AtDefaultThresholds", {{at, 0.25, 0}}, 0.2, false, false},
      {"Splice015BelowThresholdMerged", {{at, 0.15, 0}}, 0.2, false, false},
      {"Splice005BelowThreshold", {{at, 0.05, 0}}, 0.1, false, false},
      {"Connector45", {{at, 0.5, -45}}, 0.2, false, false},
      {"Connector45WithoutLoss", {{at, 0.0, -45}}, 0.2, false, false},
      {"Gainer", {{at, -0.3, 0}}, 0.2, false, false},
      {"SaturatedReflection", {{at, 0.5, -20}}, 0.2, false, true},
      {"TwoEventsCloserThanTwoPulses", {{at, 0.5, -45}, {at + 1.5 * pulse, 0.5, -45}}, 0.2, false, false},
      {"SpliceAndConnector", {{3.0, 0.3, 0}, {6.0, 0.5, -45}}, 0.2, false, false},
      {"EndIntoReflection", {}, 0.2, true, false},
      {"ConnectorAndEndIntoReflection", {{at, 0.5, -45}}, 0.2, true, false},
      {"Close12", {{at, 0.5, -45}, {at + 1.2 * pulse, 0.5, -45}}, 0.2, false, false},
      {"Close18", {{at, 0.5, -45}, {at + 1.8 * pulse, 0.5, -45}}, 0.2, false, false},
      {"LaunchCord", {{0.05, 0.5, -45}, {at, 0.3, 0}, {6.0, 0.5, -45}}, 0.2, false, false},
  };
}

// Pure noise around a level.
std::vector<double> Noise(int32_t n, double floor, uint32_t seed) {
  TFibreNoise noise(seed);
  const double sigma = std::pow(10.0, floor / 5);
  return Levels(n, [&](int32_t) {
    const double p = std::fabs(sigma * noise.Normal());
    return p > 0 ? std::max(5 * std::log10(p), -65.535) : -65.535;
  });
}

// The degenerate traces of the search tests.
std::vector<Input> DegenerateInputs() {
  std::vector<Input> v;
  Layout plain;
  plain.bandwidth = 2000;
  Layout measured;
  auto add = [&](const std::string& name, std::unique_ptr<TSorData> t) {
    t->FxdParams->DTS = 1000000000;  // a new trace is stamped with the clock: a fixed date keeps its image
    v.push_back({name, std::move(t)});
  };
  add("all equal", MakeTrace(Levels(4000, [](int32_t) { return -20.0; }), plain));
  add("all equal, recovery measured", MakeTrace(Levels(4000, [](int32_t) { return -20.0; }), measured));
  add("pure noise", MakeTrace(Noise(6000, -30, 1), plain));
  add("pure noise, recovery measured", MakeTrace(Noise(6000, -30, 2), measured));
  add("two points", MakeTrace({-10.0, -10.5}, plain));
  add("one point", MakeTrace({-10.0}, plain));
  add("no points", MakeTrace({}, plain));
  add("shorter than the windows", MakeTrace(Levels(6, [](int32_t i) { return -10.0 - i; }), plain));
  add("a few windows long", MakeTrace(Levels(30, [](int32_t i) { return i < 5 ? -3.0 : -15.0 - 0.01 * i; }), plain));
  add("all at 0 dB", MakeTrace(Levels(3000, [](int32_t) { return 0.0; }), plain));
  add("all at the bottom", MakeTrace(Levels(3000, [](int32_t) { return -65.535; }), plain));
  add("top and bottom", MakeTrace(Levels(3000, [](int32_t i) { return i % 2 ? 0.0 : -65.535; }), plain));
  add("top then bottom", MakeTrace(Levels(3000, [](int32_t i) { return i < 1500 ? 0.0 : -65.535; }), plain));
  add("a step down every 50 points", MakeTrace(Levels(3000, [](int32_t i) { return -5.0 - 1.0 * (i / 50); }), plain));
  add("saw teeth", MakeTrace(Levels(3000, [](int32_t i) { return -10.0 - 0.5 * (i % 40); }), plain));
  add("rising", MakeTrace(Levels(3000, [](int32_t i) { return -60.0 + 0.015 * i; }), plain));
  Layout noSpacing = plain;
  noSpacing.spacing = 0;
  add("no spacing", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), noSpacing));
  Layout negativeSpacing = plain;
  negativeSpacing.spacing = -1000000;
  add("negative spacing", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), negativeSpacing));
  Layout tinySpacing = plain;
  tinySpacing.spacing = 1;
  add("tiny spacing", MakeTrace(Levels(2000, [](int32_t i) { return -10.0 - 0.01 * i; }), tinySpacing));
  Layout hugeSpacing = plain;
  hugeSpacing.spacing = 2000000000;
  add("huge spacing", MakeTrace(Levels(2000, [](int32_t i) { return -10.0 - 0.01 * i; }), hugeSpacing));
  Layout noPulse = plain;
  noPulse.pulseNs = 0;
  add("no pulse", MakeTrace(Levels(3000, [](int32_t i) { return -10.0 - 0.001 * i; }), noPulse));
  Layout longPulse = plain;
  longPulse.pulseNs = 20000;
  add("pulse longer than the trace", MakeTrace(Levels(300, [](int32_t i) { return -10.0 - 0.01 * i; }), longPulse));
  Layout slowReceiver = plain;
  slowReceiver.bandwidth = 1;
  add("slow receiver", MakeTrace(Noise(3000, -25, 3), slowReceiver));
  Layout offset = plain;
  offset.offset = -5000;
  offset.userOffset = 123456;
  add("offsets", MakeTrace(Levels(3000, [](int32_t i) { return -10.0 - 0.002 * i; }), offset));
  auto shortHeld = MakeTrace(Levels(1000, [](int32_t i) { return -10.0 - 0.002 * i; }), plain);
  shortHeld->FxdParams->NPPW[0] = 100000;
  add("more points announced than held", std::move(shortHeld));
  auto filtered = MakeTrace(Noise(3000, -30, 4), plain);
  filtered->XKMParams->SetFiltered(1);
  add("filtered", std::move(filtered));
  return v;
}

// Every input, in a fixed order; corpus files only where the corpus is present.
std::vector<Input> Inputs() {
  std::vector<Input> v;
  for (const FibreRow& row : FibreRows()) {
    for (double floor : {-40.0, -30.0}) {
      for (uint32_t seed = 1; seed <= 8; ++seed) {
        TFibreDescription d = FibreLink(seed, floor);
        for (const TFibreEvent& e : row.events) d.events.push_back(e);
        d.endReflective = row.endReflective;
        d.saturate = row.saturate;
        Input in{std::string("fibre ") + row.name + " floor " + std::to_string(static_cast<int>(floor)) + " seed " +
                     std::to_string(seed),
                 analysis_test::MakeFibre(d), 1, row.thLoss};
        v.push_back(std::move(in));
      }
    }
  }
  for (Input& in : DegenerateInputs()) {
    for (int launch : {1, 0}) {
      TSorData* t = new TSorData();
      t->Assign(*in.trace);
      v.push_back({"degenerate " + in.name + (launch ? "" : " no launch"), std::unique_ptr<TSorData>(t), launch});
    }
  }
  for (const auto& path : sor_corpus::Files()) {
    auto t = std::make_unique<TSorData>();
    if (!sor_corpus::Load(path, *t)) continue;
    v.push_back({"corpus " + path.filename().string(), std::move(t), 1});
  }
  return v;
}

std::string KeyOf(const std::string& name) {
  std::string k = name;
  for (char& c : k)
    if (c == ' ' || c == '\t') c = '_';
  return k;
}

// The fixture: one line a result, "<key> <digest>".
std::map<std::string, std::string> ReadFixture(const std::string& path) {
  std::map<std::string, std::string> m;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string key, digest;
    if (s >> key >> digest) m[key] = digest;
  }
  return m;
}

TEST(SearchIdentity, EveryResultIsAsRecorded) {
  const std::string fixture = std::string(QV_TEST_DATA) + "/analysis/search_digests.txt";
  const char* write = std::getenv("QV_WRITE_SEARCH_DIGESTS");
  const std::map<std::string, std::string> expected = ReadFixture(fixture);
  if (!write) {
    ASSERT_FALSE(expected.empty()) << "no digests in " << fixture;
  }

  std::ostringstream out;
  out << "# Digests of the event search's results (tests/analysis/test_search_identity.cpp).\n";
  int fibres = 0, degenerate = 0, corpus = 0;
  for (const Input& in : Inputs()) {
    const std::string key = KeyOf(in.name);
    for (const char* kind : {"analyse", "service2"}) {
      const std::string k = std::string(kind) + ":" + key;
      const std::string got = std::strcmp(kind, "analyse") == 0 ? AnalyseDigest(in) : ServiceDigest(in);
      out << k << " " << got << "\n";
      if (write) continue;
      const auto it = expected.find(k);
      if (it == expected.end()) {
        ADD_FAILURE() << "no recorded digest for " << k;
      } else {
        EXPECT_EQ(got, it->second) << k;
      }
    }
    (in.name.rfind("fibre", 0) == 0 ? fibres : in.name.rfind("corpus", 0) == 0 ? corpus : degenerate)++;
  }
  if (write) std::ofstream(write) << out.str();
  // The inputs the fixture was made from are all still made: the table did not shrink.
  EXPECT_EQ(fibres, 16 * 2 * 8);
  EXPECT_EQ(degenerate, 26 * 2);
  if (!sor_corpus::Files().empty()) {
    EXPECT_GT(corpus, 0);
  }
}

// The digests see a change of a single bit in a result: the check can fail.
TEST(SearchIdentity, TheDigestSeesOneBit) {
  TDigest a, b;
  a.Double(1.0);
  b.Double(std::nextafter(1.0, 2.0));
  EXPECT_NE(a.Hex(), b.Hex());
}

}  // namespace
