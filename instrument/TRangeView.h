#pragma once
// The view request of one measurement step: which part of the trace the measurement
// module returns at full density, and with how many points. Borrowed by the module for
// one call; the five positions are on the measurement's time axis.
#include <cstddef>
#include <cstdint>

class TRangeView {
public:
  // What is asked for.
  enum : std::int8_t {
    kNone = -1,      // no view data; the module sets the point count to 0
    kPercent = 1,    // the whole trace, the point count a percentage of the module's own
    kWhole = 2,      // the whole trace with the given point count
    kWindow = 3,     // view start to view end at full density, the rest more thinly
    kFull = 5,       // the whole trace at the module's full point count
    kExtra = 6,      // as kFull, for the module's extra acquisitions
  };

  // 500 points in window mode; the positions start at 0 until the caller or the module
  // sets them.
  TRangeView() = default;

  double ViewStart = 0.0;
  double ViewEnd = 0.0;
  double WholeStart = 0.0;  // filled by the module from the parameter set's L1
  double WholeEnd = 0.0;    // filled by the module from L2
  double Limit = 0.0;       // filled by the module: 0.9 times Lmax of the set
  std::int32_t PointCount = 500;
  std::int8_t Mode = kWindow;
};

static_assert(offsetof(TRangeView, ViewStart) == 0);
static_assert(offsetof(TRangeView, ViewEnd) == 8);
static_assert(offsetof(TRangeView, WholeStart) == 16);
static_assert(offsetof(TRangeView, WholeEnd) == 24);
static_assert(offsetof(TRangeView, Limit) == 32);
static_assert(offsetof(TRangeView, PointCount) == 40);
static_assert(offsetof(TRangeView, Mode) == 44);
static_assert(sizeof(TRangeView) == 48);
