/*
 * Converts between point numbers, positions and kilometres by asking the working trace, with 0 as
 * the answer while there is none, and limits the scans to points that exist.
 */
#include "modules/analysis/TAuto.h"

#include "core/sor/TSorData.h"
#include "trace/TrcCalc.h"

TAuto::TAuto() : lines(new TArrayEL()) {}

TAuto::~TAuto() { delete lines; }

double TAuto::Position(int64_t i) const { return trace ? trace->PointToTime(static_cast<double>(i)) : 0; }

double TAuto::Distance(int64_t i) const { return trace ? trace->PointToDistance(static_cast<double>(i)) : 0; }

int32_t TAuto::IndexOfPosition(double position) const {
  return trace ? SorTrunc(trace->TimeToPoint(position)) : 0;
}

int32_t TAuto::IndexOfDistance(double km) const { return trace ? IndexOfPosition(trace->DistanceToTime(km)) : 0; }

int32_t TAuto::PointsHeld() const {
  if (!trace) return 0;
  // While a search runs, its decoded levels are exactly the points it walks.
  if (!levelCache.empty() && trace->decoded == levelCache.data()) return static_cast<int32_t>(levelCache.size());
  // The leading :: picks the free function, since the bare name would find this method. With N =
  // 1000 and 800 points held the answer is 800; a negative N gives 0.
  const int32_t held = ::PointsHeld(trace);
  int32_t n = pointCount > 0 ? pointCount : 0;
  return n < held ? n : held;
}
