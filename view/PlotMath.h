#pragma once
// Plot arithmetic without any toolkit: the mapping between plot coordinates and pixels,
// the rules that keep the visible window inside the data, zoom, scrolling, centring,
// marker placement and the stepping speed of markers.
//
// Positions (X) and values (Y) are 32-bit signed plot coordinates; values grow downwards.
// Every double-to-integer conversion truncates toward zero (TruncToInt). Differences and
// products of coordinates are taken in 64 bits, so that windows over long traces (hundreds
// of kilometres in 0.0001 km) do not overflow.
#include <cstdint>
#include <functional>

// Truncation toward zero. Results beyond the 32-bit range saturate and NaN gives 0, so a
// degenerate window never produces an undefined conversion.
int32_t TruncToInt(double v);
// Saturating narrowing of a 64-bit coordinate.
int32_t ClampToInt(int64_t v);

// Maps between plot coordinates and the pixels of a client area Width x Height.
struct TPlotMapping {
  int32_t XBorderMin = 0, XBorderMax = 0, YBorderMin = 0, YBorderMax = 0;
  int32_t Width = 0, Height = 0;

  double PositionToPixel(int32_t x) const;
  double ValueToPixel(int32_t v) const;
  double PositionsInPixels(double n) const;  // positions covered by n pixels
  double ValuesInPixels(int32_t n) const;    // values covered by n pixels
  double PixelToPosition(int32_t px) const;
  double PixelToValue(int32_t py) const;
};

// One axis of the view: the visible window (borders) and the data range (values).
struct TAxisWindow {
  int32_t BorderMin = 0, BorderMax = 0;
  int32_t ValueMin = 0, ValueMax = 0;
  int64_t Width() const { return int64_t(BorderMax) - BorderMin; }
  int64_t Range() const { return int64_t(ValueMax) - ValueMin; }
};

// Range of a scroll bar.
struct TBarRange {
  int32_t Min = 0, Max = 1000;
};

// Outcome of AdjustBorders: either the window became the whole range (the bar is left
// alone), or the bar is to be put at BarPosition.
struct TAdjustResult {
  bool WholeRange = false;
  int32_t BarPosition = 0;
};

// Keeps the window inside the data and no narrower than range / maxZoomScale.
// integerBar selects the 32-bit-style integer computation of the bar position (the
// vertical axis) instead of the double one (the horizontal axis).
TAdjustResult AdjustBorders(TAxisWindow& axis, double maxZoomScale, TBarRange bar, bool integerBar);

// Re-fits a border pair to an allowed magnification, keeping `center` at its relative place.
void CheckBorders(int32_t& borderMin, int32_t& borderMax, int32_t center, int32_t valueMin,
                  int32_t valueMax, double maxZoomScale);

// Zoom commands (the values of TZoomCommand) and anchors (TZoomMode).
enum TZoomMode { zmLeft, zmCenter, zmRight, zmScroll };
using TZoomCommand = int;  // 0 nothing, 1 whole range, 2/3 in small/large, 4/5 out small/large

// The new border pair of one zoom step; scrollAnchor is used with zmScroll.
void ZoomCalc(int32_t& borderMin, int32_t& borderMax, double scrollAnchor, TZoomCommand command,
              TZoomMode mode, int32_t smallPercent, int32_t largePercent);

// Whether a command can change an axis with this window, range and greatest magnification.
bool CanZoomAxis(TZoomCommand command, int64_t width, int64_t range, double maxZoomScale);

// Window minimum for a horizontal bar position (double precision, as the bar maps it).
double ScrollPositionX(const TAxisWindow& axis, int32_t barPosition, TBarRange bar);
// Window minimum for a vertical bar position (integer arithmetic).
int32_t ScrollPositionY(const TAxisWindow& axis, int32_t barPosition, TBarRange bar);

// Vertical auto-scroll after the X window moved to xMin..xMax: moves the Y window so that
// it follows the trace (values from valueAt). Updates autoScrollLevel as the view keeps it.
void AutoScrollVertical(TAxisWindow& y, int32_t xMin, int32_t xMax, bool movingRight,
                        int32_t& autoScrollLevel, const std::function<int32_t(int32_t)>& valueAt);

// New window minimum when the view is centred on a fraction of the data range.
int32_t CenteredBorderMin(const TAxisWindow& axis, double fraction);

// A quarter of the window in scroll-bar units (the Alt+arrow scroll step); 0 on an empty range.
int32_t QuarterWindowBarStep(const TAxisWindow& axis, TBarRange bar);

// Marker step in positions with acceleration: the slow speed until repeatCount exceeds
// accelDelay, the fast one after. A counting step raises repeatCount while still slow.
int32_t AcceleratedStep(const TPlotMapping& map, double speedLo, double speedHi, int32_t accelDelay,
                        int32_t& repeatCount, bool count);

// Position of a marker after the range clamp and the spacing to its visible neighbours;
// the previous neighbour's limit wins where both conflict.
int32_t ClampMarkerPosition(int32_t p, int32_t valueMin, int32_t valueMax, int32_t spacing,
                            const int32_t* nextPosition, const int32_t* prevPosition);

// Marker places at one and two thirds of the window.
struct TViewThirds {
  int32_t A = 0, B = 0, Mid = 0;  // A one third, B two thirds, Mid half of B - A
};
TViewThirds ViewThirds(int32_t borderMin, int32_t borderMax);

// Event strip mapping between positions and pixels of a strip `width` pixels wide showing
// positions visibleMin..visibleMax.
int32_t EventBarPosToPix(int32_t p, int32_t visibleMin, int32_t visibleMax, int32_t width);
int32_t EventBarPixToPos(int32_t x, int32_t visibleMin, int32_t visibleMax, int32_t width);
