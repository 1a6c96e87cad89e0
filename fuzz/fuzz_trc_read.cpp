// Any bytes given to the older format's reader end in a record or a refusal: never a crash,
// a hang or a leak. What reads must also convert into a trace, that trace back into a record
// and a file image, and the trace must write as SOR and dump itself.
#include <cstdint>
#include <cstdio>

#include "core/sor/TSorData.h"
#include "modules/convert/TTrcData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TTrcData record;
  if (record.ReadBuffer(data, size) != 0) return 0;
  TSorData trace;
  if (!record.ToSor(&trace)) return 0;
  TSorFile image(nullptr, "m");
  trace.Write(image);
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink) trace.Dump(sink, 1);
  TTrcData back;
  if (back.FromSor(&trace)) back.Image();
  return 0;
}
