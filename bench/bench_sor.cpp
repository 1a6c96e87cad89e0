// Reading, writing and sizing a trace: the largest file of the corpus (when present) and a
// synthetic trace of 256k points, all in memory, plus the largest file read from disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/TSorData.h"

namespace fs = std::filesystem;

namespace {

std::string LargestCorpusFile() {
  std::string best;
  uintmax_t size = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(QV_SOR_CORPUS, ec))
    if (e.path().extension() == ".sor" && e.file_size() > size) size = e.file_size(), best = e.path();
  return best;
}

std::vector<uint8_t> SyntheticImage(int points) {
  TSorData t;
  t.FxdParams->SetPulseCount(1);
  t.FxdParams->PWU[0] = 100;
  t.FxdParams->DS[0] = 100000;
  t.FxdParams->NPPW[0] = points;
  auto* group = new TSorBlockDataPoints1SF();
  group->TPS = points;
  group->values.resize(points);
  for (int i = 0; i < points; ++i) group->values[i] = static_cast<uint16_t>(i * 3 % 40000);
  t.DataPts->groups.Add(group);
  t.DataPts->TSF = 1;
  t.DataPts->TNDP = points;
  TSorFile m(nullptr, "m");
  t.Write(m);
  return {m.Buffer(), m.Buffer() + m.BufferSize()};
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void Read(benchmark::State& state, const std::vector<uint8_t>& image) {
  for (auto _ : state) {
    TSorFile in(nullptr, "m");
    in.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
    TSorData t;
    t.Read(in);
    benchmark::DoNotOptimize(t.DataPts->TNDP);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

void Write(benchmark::State& state, const std::vector<uint8_t>& image) {
  TSorFile in(nullptr, "m");
  in.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  TSorData t;
  t.Read(in);
  for (auto _ : state) {
    TSorFile out(nullptr, "m");
    out.SetBufferSize(static_cast<uint32_t>(image.size()));
    out.Seek(0);
    t.Write(out);
    benchmark::DoNotOptimize(out.Buffer());
  }
}

void Size(benchmark::State& state, const std::vector<uint8_t>& image) {
  TSorFile in(nullptr, "m");
  in.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  TSorData t;
  t.Read(in);
  for (auto _ : state) benchmark::DoNotOptimize(t.GetFileSize());
}

void ReadFromDisk(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    TSorFile in(path.c_str(), "rb");
    TSorData t;
    t.Read(in);
    benchmark::DoNotOptimize(t.DataPts->TNDP);
  }
}

}  // namespace

int main(int argc, char** argv) {
  static std::vector<uint8_t> synthetic = SyntheticImage(256 * 1024);
  benchmark::RegisterBenchmark("Read/synthetic256k", Read, synthetic);
  benchmark::RegisterBenchmark("Write/synthetic256k", Write, synthetic);
  benchmark::RegisterBenchmark("Size/synthetic256k", Size, synthetic);
  static std::string largest = LargestCorpusFile();
  static std::vector<uint8_t> corpus;
  if (!largest.empty()) {
    corpus = FileBytes(largest);
    benchmark::RegisterBenchmark("Read/largest-corpus-file", Read, corpus);
    benchmark::RegisterBenchmark("Write/largest-corpus-file", Write, corpus);
    benchmark::RegisterBenchmark("Size/largest-corpus-file", Size, corpus);
    benchmark::RegisterBenchmark("ReadFromDisk/largest-corpus-file", ReadFromDisk, largest);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
