#pragma once
// A fuzz input's trace, read the way the program reads one: true when it loaded, false when
// the reader refused it (an error code or a TSorException).
#include <cstddef>
#include <cstdint>

#include "core/sor/TSorData.h"

inline bool FuzzReadTrace(TSorFile& in, TSorData& trace) {
  try {
    trace.Read(in);
  } catch (const TSorException&) {
    return false;
  }
  return in.error == TSorFile::ErrNone;
}

// From bytes the fuzzer lends (read in place, not copied).
inline bool FuzzReadTrace(const std::uint8_t* data, std::size_t size, TSorData& trace) {
  TSorFile in(nullptr, "m");
  in.BorrowBuffer(data, static_cast<std::uint32_t>(size));
  return FuzzReadTrace(in, trace);
}
