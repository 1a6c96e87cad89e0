#pragma once
// Index arithmetic of the analysis: computed in 64 bits, then brought back into the ranges the
// trace library takes, so that no walk overflows or converts an impossible double.
#include <cmath>
#include <cstdint>

// A 64-bit index held to the 32-bit range (anything beyond it is outside the data anyway).
inline int32_t Clamp32(int64_t i) {
  if (i > INT32_MAX) return INT32_MAX;
  if (i < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(i);
}

// Truncation toward zero into an index; NaN gives 0 and anything beyond +-2^40 stops there
// (far past every trace, and far from overflow when a few such values are added).
inline int64_t TruncIndex(double x) {
  const double bound = 1099511627776.0;  // 2^40
  if (std::isnan(x)) return 0;
  if (x >= bound) return static_cast<int64_t>(bound);
  if (x <= -bound) return -static_cast<int64_t>(bound);
  return static_cast<int64_t>(x);
}
