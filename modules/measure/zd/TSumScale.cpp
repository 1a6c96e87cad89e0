/*
 * Fits the full-scale sum into the working width and turns sums into values with the resulting
 * shifts. Normalize must run after FullScaleSum, ZeroSum and Wide are set and before any
 * conversion.
 */
#include "modules/measure/zd/TSumScale.h"

#include <bit>
#include <cmath>

int TSumScale::BitCount(std::uint64_t x) { return static_cast<int>(std::bit_width(x)); }

// A 26-bit sum with Wide 0 gives RightShift -2 and LeftShift 0; an 18-bit one gives 0 and 6.
void TSumScale::Normalize() {
  RightShift = 0;
  int a = Wide ? 27 : 24;
  int b = BitCount(FullScaleSum);
  if (b > a) {
    RightShift = a - b;
    FullScaleSum >>= (b - a);
    ZeroSum >>= (b - a);
    b = a;
  }
  LeftShift = a - b;
  NormFullScale = FullScaleSum << LeftShift;
}

void TSumScale::SubtractZero(double& x) const {
  if (x >= ZeroSum) x -= ZeroSum;
}

void TSumScale::SubtractZero(std::uint32_t& x) const {
  if (x >= ZeroSum) x -= ZeroSum;
}

std::uint32_t TSumScale::ScaleMean(double x) const {
  SubtractZero(x);
  double v = (FullScaleSum - x) * std::ldexp(1.0, LeftShift) + 0.5;
  // A mean above the full-scale sum is no signal at all.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

std::uint32_t TSumScale::Convert(std::uint32_t v) const {
  SubtractZero(v);
  if (v > FullScaleSum) return 0;
  return (FullScaleSum - v) << LeftShift;
}
