#pragma once
// The texts of a trace window that are plain functions of a trace and the plot: the status
// bar panels, the two view-area lines under the plot and the marker readouts. Numbers are
// formatted by the program's distance unit (km when none is made yet).
#include <QString>
#include <array>
#include <cstdint>

#include "view/TTrcBox.h"

class TSorData;

// Panels 0 to 7 of the status bar for a trace whose view starts at plot position xBorderMin.
std::array<QString, 8> StatusBarTexts(const TSorData& d, int32_t xBorderMin);

// The plot's window and data range, and the grid's line counts.
struct TViewArea {
  int32_t XBorderMin = 0, XBorderMax = 0, YBorderMin = 0, YBorderMax = 0;
  int32_t YValueMin = 0, YValueMax = 0;
  int VertLines = 9, HorLines = 9;
};

// "X: [left, right] unit; step unit/div" and "Y: [top, bottom] dB; step dB/div".
std::array<QString, 2> ViewAreaTexts(const TViewArea& area, const QString& divText);

// A fitted line of the readouts: level = Slope x time + Offset.
struct TReadoutLine {
  double Slope = 0, Offset = 0;
};

// The readouts below the two marker distances: the distance between markers 1 and 3, then
// the two values of the regime (empty where the regime shows nothing).
struct TReadoutTexts {
  QString DL, DB, DBL;
};

// positions: the five marker positions (plot units); lines: the approximation lines 0 to 2;
// l1Text: the readout of marker 1's distance (the reflection regime repeats it).
TReadoutTexts ReadoutTexts(TTrcRegime regime, TSorData& d, const std::array<int32_t, 5>& positions,
                           const std::array<TReadoutLine, 3>& lines, const QString& l1Text);

// A distance in km in the display unit, without the unit's name.
QString DistanceText(double km);
