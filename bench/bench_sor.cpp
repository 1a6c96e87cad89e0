// Reading, writing and sizing a trace: the largest file of the corpus (when present, the
// 242 KB file of 15,692 points and one large foreign block), a synthetic trace of 256k
// points, and a trace whose Map lists 32,766 blocks.
//
// Instructions for one read of the largest corpus file from memory (callgrind, from build/;
// apt-get install valgrind):
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*ReadFromMemory*'
//     bench/bench_sor --benchmark_filter=ReadOnce
// "Collected" is the count of that one read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"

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

std::vector<uint8_t> ImageOf(TSorData& t) {
  TSorFile m(nullptr, "m");
  t.Write(m);
  return {m.Buffer(), m.Buffer() + m.BufferSize()};
}

std::vector<uint8_t> SyntheticImage(int points) {
  TSorData t;
  t.FxdParams->SetPulseCount(1);
  t.FxdParams->PWU[0] = 100;
  t.FxdParams->DS[0] = 100000;
  t.FxdParams->NPPW[0] = points;
  auto group = std::make_unique<TSorBlockDataPoints1SF>();
  group->TPS = points;
  group->values.resize(points);
  for (int i = 0; i < points; ++i) group->values[i] = static_cast<uint16_t>(i * 3 % 40000);
  t.DataPts->AddGroup(std::move(group));
  t.DataPts->TSF = 1;
  t.DataPts->TNDP = points;
  return ImageOf(t);
}

// The largest Map a file can hold: NB 32,767, so 32,766 entries (the four standard blocks,
// 32,761 one-byte foreign blocks and the checksum).
std::vector<uint8_t> ManyBlocksImage() {
  TSorData t;
  t.writeOwn = 0;
  for (int i = 0; i < 32761; ++i) {
    auto* f = new TSorBlockSpecial(1);
    f->mapId = "X";
    t.foreign.Add(f);
  }
  return ImageOf(t);
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A read from a caller's bytes that stay in place while the stream reads them.
void ReadFromMemory(TSorData& t, const std::vector<uint8_t>& image) {
  TSorFile in(nullptr, "m");
  in.BorrowBuffer(image.data(), static_cast<uint32_t>(image.size()));
  t.Read(in);
}

void Read(benchmark::State& state, const std::vector<uint8_t>& image) {
  for (auto _ : state) {
    TSorData t;
    ReadFromMemory(t, image);
    benchmark::DoNotOptimize(t.DataPts->TNDP);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

// A read of bytes whose ownership the caller shares: nothing is copied, and the trace's
// large foreign blocks keep spans of them.
void ReadShared(benchmark::State& state, const std::vector<uint8_t>& image) {
  std::shared_ptr<uint8_t[]> bytes(new uint8_t[image.size()]);
  std::copy(image.begin(), image.end(), bytes.get());
  for (auto _ : state) {
    TSorFile in(nullptr, "m");
    in.ShareBuffer(bytes, static_cast<uint32_t>(image.size()));
    TSorData t;
    t.Read(in);
    benchmark::DoNotOptimize(t.DataPts->TNDP);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

// A read of bytes the caller may free: the stream takes its own copy.
void ReadCopied(benchmark::State& state, const std::vector<uint8_t>& image) {
  for (auto _ : state) {
    TSorFile in(nullptr, "m");
    in.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
    TSorData t;
    t.Read(in);
    benchmark::DoNotOptimize(t.DataPts->TNDP);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

// A write into a fresh memory stream, as a caller that knows nothing of the size makes it.
void Write(benchmark::State& state, const std::vector<uint8_t>& image) {
  TSorData t;
  ReadFromMemory(t, image);
  for (auto _ : state) {
    TSorFile out(nullptr, "m");
    t.Write(out);
    benchmark::DoNotOptimize(out.Buffer());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

void Size(benchmark::State& state, const std::vector<uint8_t>& image) {
  TSorData t;
  ReadFromMemory(t, image);
  for (auto _ : state) benchmark::DoNotOptimize(t.GetFileSize());
}

void ReadFromPath(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    TSorFile in(path.c_str(), "rb");
    TSorData t;
    t.Read(in);
    benchmark::DoNotOptimize(t.DataPts->TNDP);
  }
}

// The system's part of a read from a path, without a trace: open, size, read the whole file
// into one page-aligned buffer kept for every pass, close. What ReadFromPath costs beyond it
// is the parse.
void FileBytesOnly(benchmark::State& state, const std::string& path) {
  std::unique_ptr<void, decltype(&std::free)> buffer(std::aligned_alloc(4096, 8u << 20), &std::free);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size > (8 << 20) ||
        ::read(fd, buffer.get(), static_cast<size_t>(info.st_size)) != info.st_size) {
      if (fd >= 0) ::close(fd);
      state.SkipWithError("the file cannot be read");
      break;
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
  }
}

// Images are built on first use, so that a filtered run (callgrind) builds only its own.
using ImageFn = const std::vector<uint8_t>& (*)();
const std::vector<uint8_t>& Synthetic() {
  static const std::vector<uint8_t> image = SyntheticImage(256 * 1024);
  return image;
}
const std::vector<uint8_t>& ManyBlocks() {
  static const std::vector<uint8_t> image = ManyBlocksImage();
  return image;
}
const std::string& Largest() {
  static const std::string path = LargestCorpusFile();
  return path;
}
const std::vector<uint8_t>& LargestBytes() {
  static const std::vector<uint8_t> image = FileBytes(Largest());
  return image;
}

void On(const char* name, void (*run)(benchmark::State&, const std::vector<uint8_t>&), ImageFn image,
        benchmark::TimeUnit unit = benchmark::kNanosecond) {
  benchmark::RegisterBenchmark(name, [run, image](benchmark::State& s) { run(s, image()); })->Unit(unit);
}

}  // namespace

int main(int argc, char** argv) {
  On("Read/synthetic256k", Read, Synthetic);
  On("Write/synthetic256k", Write, Synthetic);
  On("Size/synthetic256k", Size, Synthetic);
  On("Read/map32766", Read, ManyBlocks, benchmark::kMillisecond);
  On("Write/map32766", Write, ManyBlocks, benchmark::kMillisecond);
  if (!Largest().empty()) {
    On("Read/largest-corpus-file", Read, LargestBytes);
    On("ReadCopied/largest-corpus-file", ReadCopied, LargestBytes);
    On("ReadShared/largest-corpus-file", ReadShared, LargestBytes);
    benchmark::RegisterBenchmark("ReadFromPath/largest-corpus-file",
                                 [](benchmark::State& s) { ReadFromPath(s, Largest()); });
    benchmark::RegisterBenchmark("FileBytesOnly/largest-corpus-file",
                                 [](benchmark::State& s) { FileBytesOnly(s, Largest()); });
    On("Write/largest-corpus-file", Write, LargestBytes);
    On("Size/largest-corpus-file", Size, LargestBytes);
    benchmark::RegisterBenchmark("ReadOnce/largest-corpus-file",
                                 [](benchmark::State& s) { Read(s, LargestBytes()); })->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
