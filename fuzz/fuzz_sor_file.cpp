// A trace read from a file on disk, through the stream's file mode: the end of the file is
// reported by the read after the one that reached it, so a file that stops short still
// loads as far as it goes. Any bytes end in a loaded trace, an error code or a
// TSorException, never a crash, a hang or a leak; what loads also writes an image that
// loads again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/sor/TSorData.h"
#include "fuzz/FuzzTrace.h"

namespace {

// A private folder for the run's two files, removed when the fuzzer ends.
class Scratch {
public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-sor-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    input = folder + "/in.sor";
    saved = folder + "/saved.sor";
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder, input, saved;
};

Scratch& Files() {
  static Scratch scratch;
  return scratch;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool whole = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && whole;
}

// Reads the trace in `path`; false when the reader refused it (an error code or an exception).
bool Load(const std::string& path, TSorData& trace) {
  TSorFile in(path.c_str(), "rb");
  return FuzzReadTrace(in, trace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Scratch& files = Files();
  if (!WriteFile(files.input, data, size)) std::abort();

  TSorData trace;
  if (!Load(files.input, trace)) return 0;
  trace.GetFileSize();
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink) trace.Dump(sink, 1);

  // What loads writes an image that loads again from a file. (Written through memory:
  // a save's flush to disk would take most of the run's time.)
  TSorFile image(nullptr, "m");
  trace.Write(image);
  if (image.error != TSorFile::ErrNone) return 0;
  if (!WriteFile(files.saved, image.Buffer(), image.BufferSize())) std::abort();
  TSorData again;
  if (!Load(files.saved, again)) __builtin_trap();
  return 0;
}
