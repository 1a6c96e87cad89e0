// The batch list reader on any .rfl text: entries name a small trace beside the list, a
// file that is not a trace, a folder, or nothing. No input may crash, hang or read outside
// its bytes; the counts it declares are held before anything is allocated.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/batch/Trcbatch.h"
#include "sim/FibreModel.h"

namespace {

struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    const char* dir = getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/qv-fuzz-rfl-XXXXXX";
    if (!mkdtemp(path.data())) {
      path.clear();
      return;
    }
    path += '/';
    TFibreDescription d;
    d.length = 0.5;
    d.spacingKm = 0.01;
    d.noise = false;
    TSorData trace;
    BuildFibreTrace(d, trace);
    trace.SaveToFile((path + "a.sor").c_str(), "wb");
    if (FILE* f = fopen((path + "b.sor").c_str(), "wb")) {
      fputs("not a trace", f);
      fclose(f);
    }
    mkdir((path + "sub").c_str(), 0700);
  }
  ~ScratchFolder() {
    if (path.empty()) return;
    unlink((path + "a.sor").c_str());
    unlink((path + "b.sor").c_str());
    rmdir((path + "sub").c_str());
    rmdir(path.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFolder folder;
  TBatchDataList list;
  list.LoadFromText(reinterpret_cast<const char*>(data), size, folder.path);
  // Whatever loaded is whole: every entry has a trace and at most the held field count.
  for (const auto& e : list.GetEntries())
    if (!e->Trace || e->FieldCount() > 256) __builtin_trap();
  return 0;
}
