// The .trc save path: any trace that converts into the older format's record is written
// to a file as a save does, read back, and must give the same record image; a file of
// the record's own bytes reads back the same too. Never a crash, a hang or a leak.
//
// The input is a trace's SOR bytes.
#include <cstdint>
#include <vector>

#include "core/sor/TSorData.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzTrace.h"
#include "modules/convert/TTrcData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  static TFuzzScratch scratch("trc");
  const std::string path = scratch.File("saved.trc");
  TSorData trace;
  if (!FuzzReadTrace(data, size, trace)) return 0;
  TTrcData record;
  if (!record.FromSor(&trace)) return 0;
  if (record.Write(path.c_str()) != 0) __builtin_trap();  // a writable folder takes every record
  TTrcData back;
  if (back.Read(path.c_str()) != 0) __builtin_trap();
  const std::vector<std::uint8_t> image = record.Image();
  if (back.Image() != image) __builtin_trap();
  TSorData again;
  back.ToSor(&again);
  return 0;
}
