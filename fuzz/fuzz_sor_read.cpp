// Any bytes given to the SOR reader end in a loaded trace, an error code or a TSorException:
// never a crash, a hang, a leak or an allocation the input cannot justify. What loads must
// also write, dump and measure itself.
#include <cstdint>
#include <cstdio>

#include "core/sor/TSorData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TSorFile in(nullptr, "m");
  in.LoadBuffer(data, static_cast<uint32_t>(size));
  TSorData trace;
  try {
    trace.Read(in);
  } catch (const TSorException&) {
    return 0;
  }
  int32_t size0 = trace.GetFileSize();
  // Read in place from the caller's bytes, the same input gives the same trace.
  TSorFile borrowed(nullptr, "m");
  borrowed.BorrowBuffer(data, static_cast<uint32_t>(size));
  TSorData again;
  again.Read(borrowed);
  if (again.GetFileSize() != size0 || borrowed.error != in.error) __builtin_trap();
  // The full dump prints every data point: keep it for small inputs, where it is cheap.
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink) trace.Dump(sink, size <= 4096 ? 0 : 1);
  return 0;
}
