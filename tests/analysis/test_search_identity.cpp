// The event search gives, bit for bit, the results recorded in tests/data/analysis/search_digests.txt:
// on the synthetic fibres of the search tests (every noise seed 1..8, both noise floors), on the
// degenerate traces, on every file of the SOR corpus (as read and without its events), on long
// fibres of 16k to 1M points (the speed benchmarks' sizes) and on traces shown smoothed (the
// events are recalculated on the smoothed points). For each input the digest covers the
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

#include "core/sor/TSorData.h"
#include "trace/TSorFilter.h"
#include "modules/analysis/TAuto.h"
#include "tests/analysis/AnalysisTestSupport.h"
#include "tests/analysis/SearchTables.h"
#include "tests/support/SorCorpus.h"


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

// The fibre table of the search tests and three more fibres: reflections 1.2 and 1.8 pulses
// apart, and a launch cord.
std::vector<search_tables::FibreCase> FibreRows() {
  using search_tables::kEventKm;
  std::vector<search_tables::FibreCase> rows = search_tables::FibreCases();
  const double pulse = search_tables::PulseKm();
  rows.push_back({"Close12", {{kEventKm, 0.5, -45}, {kEventKm + 1.2 * pulse, 0.5, -45}}, {}});
  rows.push_back({"Close18", {{kEventKm, 0.5, -45}, {kEventKm + 1.8 * pulse, 0.5, -45}}, {}});
  rows.push_back({"LaunchCord", {{0.05, 0.5, -45}, {kEventKm, 0.3, 0}, {6.0, 0.5, -45}}, {}});
  return rows;
}

// The analysis benchmark's link (a splice, a connector, the end into noise at 50 km) over a
// range of `points` points of 25 cm.
std::unique_ptr<TSorData> LongLink(int32_t points) {
  TFibreDescription d;
  d.length = 50;
  d.attenuation = 0.2;
  d.pulseWidth = 100;
  d.spacingKm = 0.00025;
  d.rangeKm = 0.00025 * points;
  d.launchLevel = -15;
  d.noiseFloor = -40;
  d.events = {{15.0, 0.3, 0}, {30.0, 0.5, -45}};
  if (points < 64 * 1024) {  // a shorter link in the same proportions
    d.length = 0.6 * d.rangeKm;
    d.events = {{0.25 * d.rangeKm, 0.3, 0}, {0.5 * d.rangeKm, 0.5, -45}};
  }
  auto t = analysis_test::MakeFibre(d);
  t->XKMParams->modes[0].BWU1 = 2000;
  t->FxdParams->SetReflectionThreshold(-60);
  t->FxdParams->SetEndThreshold(6);
  return t;
}

// Every input, in a fixed order; corpus files only where the corpus is present.
std::vector<Input> Inputs() {
  std::vector<Input> v;
  for (const search_tables::FibreCase& row : FibreRows()) {
    for (double floor : row.floors) {
      for (uint32_t seed = 1; seed <= 8; ++seed) {
        Input in{"fibre " + row.name + " floor " + std::to_string(static_cast<int>(floor)) + " seed " +
                     std::to_string(seed),
                 search_tables::MakeCase(row, seed, floor), 1, row.thLoss};
        v.push_back(std::move(in));
      }
    }
  }
  for (search_tables::Degenerate& in : search_tables::DegenerateTraces()) {
    in.trace->FxdParams->DTS = 1000000000;  // a new trace is stamped with the clock: a fixed date keeps its image
    for (int launch : {1, 0}) {
      TSorData* t = new TSorData();
      t->Assign(*in.trace);
      v.push_back({"degenerate " + in.name + (launch ? "" : " no launch"), std::unique_ptr<TSorData>(t), launch});
    }
  }
  for (const auto& path : sor_corpus::Files()) {
    auto t = std::make_unique<TSorData>();
    if (!sor_corpus::Load(path, *t)) continue;
    auto bare = std::make_unique<TSorData>();
    bare->Assign(*t);
    bare->KeyEvents->events.Clear();
    bare->KeyEvents->TNKE = 0;
    v.push_back({"corpus " + path.filename().string(), std::move(t), 1});
    v.push_back({"corpus bare " + path.filename().string(), std::move(bare), 1});
  }
  for (int32_t points : {16 * 1024, 256 * 1024, 1000 * 1000})  // the fibre model's largest: 1M
    v.push_back({"long " + std::to_string(points), LongLink(points), 1});
  for (uint32_t seed = 1; seed <= 2; ++seed) {
    search_tables::FibreCase row;
    for (const auto& r : search_tables::FibreCases())
      if (r.name == "SpliceAndConnector") row = r;
    auto t = search_tables::MakeCase(row, seed, -30);
    TSorFilter(t.get()).Apply(5);
    v.push_back({"smoothed " + row.name + " seed " + std::to_string(seed), std::move(t), 1});
  }
  auto smoothedLong = LongLink(256 * 1024);
  TSorFilter(smoothedLong.get()).Apply(5);
  v.push_back({"smoothed long 262144", std::move(smoothedLong), 1});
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
  int fibres = 0, degenerate = 0, corpus = 0, other = 0;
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
    (in.name.rfind("fibre", 0) == 0        ? fibres
     : in.name.rfind("corpus", 0) == 0     ? corpus
     : in.name.rfind("degenerate", 0) == 0 ? degenerate
                                           : other)++;
  }
  if (write) std::ofstream(write) << out.str();
  // The inputs the fixture was made from are all still made: the table did not shrink.
  EXPECT_EQ(fibres, (16 * 2 + 4) * 8);
  EXPECT_EQ(degenerate, 26 * 2);
  EXPECT_EQ(other, 3 + 3);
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
