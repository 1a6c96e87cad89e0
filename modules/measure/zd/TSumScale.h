#pragma once
// How the instrument's sums become trace values: the sums of a full-scale and of a zero
// signal, brought to 24 bits (27 for wide values) by a right shift of the sums the
// instrument sends and a left shift of the values. A larger sum is a weaker signal, so
// values count down from the full-scale sum.
#include <cstdint>

class TSumScale {
public:
  // Bits needed for x (0 for 0).
  static int BitCount(std::uint64_t x);

  void Normalize();
  void SubtractZero(double& x) const;
  void SubtractZero(std::uint32_t& x) const;
  std::uint32_t ScaleMean(double x) const;
  std::uint32_t Convert(std::uint32_t v) const;

  int RightShift = 0;  // 0 or negative
  int LeftShift = 0;
  int Wide = 0;
  std::uint32_t NormFullScale = 0;
  std::uint32_t FullScaleSum = 0;
  std::uint32_t ZeroSum = 0;
};
