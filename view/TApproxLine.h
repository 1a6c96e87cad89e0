#pragma once
// A fitted line drawn between two markers of the plot: the owner fills the fit, the plot
// component draws it in XOR.
#include <cstdint>

struct TApproxLine {
  uint8_t Kind = 0;  // 0 approximation line, 5 dead-zone line (with a vertical segment)
  int32_t Position1 = -1, Position2 = -2;
  double X1 = 0.0, X2 = 0.0;  // pixel X of the ends, filled before OnClipLine
  double Y1 = 0.0, Y2 = 0.0;  // pixel Y of the ends, filled by the OnClipLine handler
  double Slope = 0.0, Offset = 0.0;          // in the owner's trace units
  double PlotSlope = 0.0, PlotOffset = 0.0;  // plot value at p = PlotSlope * p + PlotOffset
};
