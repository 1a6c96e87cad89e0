/*
 * Converts between plot coordinates and pixels and computes new window borders, scroll bar
 * positions and marker places. The functions keep no state of their own: those that move a window
 * write to the caller's borders, and the auto-scroll level and the repeat count also live with the
 * caller. ZoomCalc only resizes a window around an anchor; fitting a window to the data range is
 * the work of CheckBorders and AdjustBorders. The two scroll functions invert the bar position
 * that AdjustBorders computes.
 */
#include "view/PlotMath.h"

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();

// Truncation toward zero into 64 bits, saturating far beyond any plot coordinate.
int64_t Trunc64(double v) {
  // NaN fails both limit comparisons below and would otherwise reach the cast, which is undefined
  // for it.
  if (std::isnan(v)) return 0;
  // Lies below the 64-bit limit of about 9.2e18, so a 32-bit border can still be added to a
  // saturated result without overflow.
  constexpr double kLimit = 4.0e18;
  if (v >= kLimit) return int64_t(kLimit);
  if (v <= -kLimit) return -int64_t(kLimit);
  return int64_t(v);  // the conversion truncates toward zero
}

}  // namespace

int32_t TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  // Both 32-bit limits are exact as doubles, so these comparisons leave only values that the cast
  // can represent.
  if (v >= double(kIntMax)) return int32_t(kIntMax);
  if (v <= double(kIntMin)) return int32_t(kIntMin);
  return int32_t(v);
}

int32_t ClampToInt(int64_t v) {
  if (v > kIntMax) return int32_t(kIntMax);
  if (v < kIntMin) return int32_t(kIntMin);
  return int32_t(v);
}

// ---- mapping -------------------------------------------------------------------------

double TPlotMapping::PositionToPixel(int32_t x) const {
  // An empty window has no scale to divide by; the result is then 1.0 for every x.
  if (XBorderMax == XBorderMin) return 1.0;
  return double(Width) * double(int64_t(x) - XBorderMin) / double(int64_t(XBorderMax) - XBorderMin);
}

double TPlotMapping::ValueToPixel(int32_t v) const {
  if (YBorderMax == YBorderMin) return 1.0;
  return double(Height) * double(int64_t(v) - YBorderMin) / double(int64_t(YBorderMax) - YBorderMin);
}

double TPlotMapping::PositionsInPixels(double n) const {
  if (Width == 0) return 1.0;
  // The added 1 makes even zero pixels cover one position. With 10000 positions on 1000 pixels, 5
  // pixels give 51.
  return double(int64_t(XBorderMax) - XBorderMin) * n / double(Width) + 1;
}

double TPlotMapping::ValuesInPixels(int32_t n) const {
  if (Height == 0) return 1.0;
  return double(n) * double(int64_t(YBorderMax) - YBorderMin) / double(Height) + 1;
}

double TPlotMapping::PixelToPosition(int32_t px) const {
  // Together with the 1 added by PositionsInPixels this offsets the result by half a position:
  // where a pixel covers 10 positions and the window starts at 0, pixel 5 gives 50.5, which
  // truncates to 50.
  return PositionsInPixels(px) + XBorderMin - 0.5;
}

double TPlotMapping::PixelToValue(int32_t py) const {
  return ValuesInPixels(py) + YBorderMin - 0.5;
}

// ---- view window ---------------------------------------------------------------------

TAdjustResult AdjustBorders(TAxisWindow& axis, double maxZoomScale, TBarRange bar, bool integerBar) {
  TAdjustResult result;
  int64_t w = axis.Width();
  const int64_t r = axis.Range();
  // Compared as a product, so a scale of 0 needs no division here. With a range of 10000 and a
  // scale of 100, a width of 50 is widened to 100.
  if (double(w) * maxZoomScale < double(r)) {
    // Narrower than the greatest magnification allows. A scale of 0 (not yet set by the
    // owner) asks for an infinite width, which the next step turns into the whole range.
    const double widened = double(r) / maxZoomScale;
    // The fallback of r + 1 is just wide enough to make the r < w test below succeed.
    w = std::isfinite(widened) && std::fabs(widened) < 4.0e18 ? Trunc64(widened) : r + 1;
    axis.BorderMax = ClampToInt(axis.BorderMin + w);
  }
  if (r < w) {
    axis.BorderMin = axis.ValueMin;
    axis.BorderMax = axis.ValueMax;
    result.WholeRange = true;
    return result;
  }
  // Both borders move together so that the width survives. Since w is at most r here, pulling the
  // window back from one end cannot push it out at the other.
  if (axis.BorderMax > axis.ValueMax) {
    axis.BorderMax = axis.ValueMax;
    axis.BorderMin = ClampToInt(int64_t(axis.BorderMax) - w);
  }
  if (axis.BorderMin < axis.ValueMin) {
    axis.BorderMin = axis.ValueMin;
    axis.BorderMax = ClampToInt(int64_t(axis.BorderMin) + w);
  }
  // Equal widths leave nothing to scroll, and r - w would be a zero divisor below.
  if (r == w) {
    result.BarPosition = 0;
  } else {
    // The offset is scaled by the scrollable rest r - w, not by the range, so the bar reaches its
    // end when the window does. A window 2000..4000 in 0..10000 on a bar 0..1000 gives 2000 * 1000
    // / 8000 = 250.
    const int64_t offset = int64_t(axis.BorderMin) - axis.ValueMin;
    const int64_t barSpan = int64_t(bar.Max) - bar.Min;
    if (integerBar)
      result.BarPosition = ClampToInt(offset * barSpan / (r - w) + bar.Min);
    else
      result.BarPosition = TruncToInt(double(offset) * double(barSpan) / double(r - w) + bar.Min);
  }
  return result;
}

void CheckBorders(int32_t& borderMin, int32_t& borderMax, int32_t center, int32_t valueMin,
                  int32_t valueMax, double maxZoomScale) {
  const int64_t range = int64_t(valueMax) - valueMin;
  const int64_t oldWidth = int64_t(borderMax) - borderMin;
  // A window of no width asks for the greatest magnification (the division would be infinite).
  double scale = oldWidth == 0 ? maxZoomScale : double(range) / double(oldWidth);
  if (scale > maxZoomScale) scale = maxZoomScale;
  // Written as a negation so that NaN also ends up as 1. A scale of at least 1 keeps w within the
  // range, which the one-sided shifts below rely on.
  if (!(scale >= 1.0)) scale = 1.0;
  const int64_t w = Trunc64(double(range) / scale);
  // The centre keeps its relative place in the window; a window of no width has none.
  const int64_t k =
      oldWidth == 0 ? 0 : Trunc64(double(int64_t(center) - borderMin) / double(oldWidth) * double(w));
  // Example: window 2000..4000 in 0..10000, centre 2500, greatest scale 2. The scale drops from 5
  // to 2, w becomes 5000, k is a quarter of that, 1250, and the new window is 1250..6250.
  int64_t newMin = int64_t(center) - k;
  int64_t newMax = int64_t(center) + w - k;
  if (newMin < valueMin) {
    newMin = valueMin;
    newMax = int64_t(valueMin) + w;
  } else if (newMax > valueMax) {
    newMax = valueMax;
    newMin = int64_t(valueMax) - w;
  }
  borderMin = ClampToInt(newMin);
  borderMax = ClampToInt(newMax);
}

void ZoomCalc(int32_t& borderMin, int32_t& borderMax, double scrollAnchor, TZoomCommand command,
              TZoomMode mode, int32_t smallPercent, int32_t largePercent) {
  // 64-bit: a window of 400 km in 0.0001 km times 500 % no longer fits 32 bits.
  const int64_t w = int64_t(borderMax) - borderMin;
  // Commands 0 and 1, and a zoom in with a percentage of 0 or less, keep this width.
  int64_t c = w;
  switch (command) {
    // Zooming in divides by the percentage and zooming out multiplies: at 200, a width of 1000
    // becomes 500 here and 2000 with command 4.
    case 2: if (smallPercent > 0) c = w * 100 / smallPercent; break;
    case 3: if (largePercent > 0) c = w * 100 / largePercent; break;
    case 4: c = w * smallPercent / 100; break;
    case 5: c = w * largePercent / 100; break;
    default: break;
  }
  double a = 0.0;
  switch (mode) {
    case zmLeft: a = 0.0; break;
    case zmCenter: a = 0.5; break;
    case zmRight: a = 1.0; break;
    case zmScroll: a = scrollAnchor; break;
  }
  // f is the point that stays put, at share a of both the old and the new window. Halving
  // 1000..2000 around its centre keeps 1500 and gives 1250..1750.
  const double f = double(borderMin) + double(w) * a;
  borderMin = TruncToInt(f - a * double(c));
  borderMax = TruncToInt(f + (1 - a) * double(c));
}

bool CanZoomAxis(TZoomCommand command, int64_t width, int64_t range, double maxZoomScale) {
  switch (command) {
    case 1:
    case 4:
    case 5: return width < range;
    case 2:
    // The same product as in AdjustBorders, so zooming in is refused once the window is at or
    // below the narrowest width allowed there.
    case 3: return double(width) * maxZoomScale > double(range);
    default: return false;
  }
}

double ScrollPositionX(const TAxisWindow& axis, int32_t barPosition, TBarRange bar) {
  const int64_t barSpan = int64_t(bar.Max) - bar.Min;
  // A bar without travel cannot express a position, so the window goes to the start of the data.
  if (barSpan == 0) return axis.ValueMin;
  return double(axis.ValueMin) +
         double(axis.Range() - axis.Width()) * double(int64_t(barPosition) - bar.Min) / double(barSpan);
}

int32_t ScrollPositionY(const TAxisWindow& axis, int32_t barPosition, TBarRange bar) {
  const int64_t barSpan = int64_t(bar.Max) - bar.Min;
  if (barSpan == 0) return axis.ValueMin;
  // Multiplying before the integer division keeps small bar movements from being truncated to
  // nothing.
  return ClampToInt((int64_t(barPosition) - bar.Min) * (axis.Range() - axis.Width()) / barSpan +
                    axis.ValueMin);
}

void AutoScrollVertical(TAxisWindow& y, int32_t xMin, int32_t xMax, bool movingRight,
                        int32_t& autoScrollLevel, const std::function<int32_t(int32_t)>& valueAt) {
  const int64_t w = int64_t(xMax) - xMin;
  int64_t hmax = -65535;
  // Samples the trace at a half, a quarter and a sixth of the window from either end; hmax becomes
  // the greatest value found, but no less than its start value.
  for (int i = 2; i <= 6; i += 2) {
    const int64_t left = valueAt(ClampToInt(int64_t(xMin) + w / i));
    const int64_t right = valueAt(ClampToInt(int64_t(xMax) - w / i));
    if (left > hmax) hmax = left;
    if (right > hmax) hmax = right;
  }
  const int64_t c = valueAt(ClampToInt((int64_t(xMax) + xMin) / 2));
  const int64_t ym = (int64_t(y.BorderMax) + y.BorderMin) / 2;
  int64_t shift = 0;
  if (movingRight) {
    // Moving right, the window follows only when the trace at its middle has reached or passed the
    // stored level. Otherwise the shift stays 0 and the level is kept.
    if (int64_t(autoScrollLevel) - c <= 0) {
      shift = ym - c;
      autoScrollLevel = ClampToInt(c);
    }
  } else {
    // In the other direction the window is always centred on the greatest sample, and the level is
    // reset to it.
    shift = ym - hmax;
    autoScrollLevel = ClampToInt(hmax);
  }
  const int64_t h = y.Width();
  // Subtracting ym - c centres the window on c: for 0..1000 with c = 700 the shift is -200 and the
  // new minimum 200.
  int64_t newMin = int64_t(y.BorderMin) - shift;
  if (newMin + h > y.ValueMax) newMin = int64_t(y.ValueMax) - h;
  // Checked last, so the start of the data wins when the window is taller than the data.
  if (newMin < y.ValueMin) newMin = y.ValueMin;
  y.BorderMin = ClampToInt(newMin);
  y.BorderMax = ClampToInt(newMin + h);
}

int32_t CenteredBorderMin(const TAxisWindow& axis, double fraction) {
  const int64_t halfWidth = axis.Width() / 2;
  // The result is not limited to the data range: a fraction of 0 gives half a window before
  // ValueMin.
  return TruncToInt(double(axis.Range()) * fraction + double(axis.ValueMin) - double(halfWidth));
}

int32_t QuarterWindowBarStep(const TAxisWindow& axis, TBarRange bar) {
  const int64_t range = axis.Range();
  if (range == 0) return 0;
  // A window of 2000 in a range of 10000 on a bar of 1000 units gives a step of 50.
  return TruncToInt(double(axis.Width()) * 0.25 * double(int64_t(bar.Max) - bar.Min) / double(range));
}

// ---- markers -------------------------------------------------------------------------

int32_t AcceleratedStep(const TPlotMapping& map, double speedLo, double speedHi, int32_t accelDelay,
                        int32_t& repeatCount, bool count) {
  int32_t step = TruncToInt(map.PositionsInPixels(speedLo));
  // Tested before counting: from 0 with a delay of 3, four counting calls are slow and the fifth
  // is fast. The count then stops growing.
  if (repeatCount > accelDelay)
    step = TruncToInt(map.PositionsInPixels(speedHi));
  else if (count)
    ++repeatCount;
  return step;
}

int32_t ClampMarkerPosition(int32_t p, int32_t valueMin, int32_t valueMax, int32_t spacing,
                            const int32_t* nextPosition, const int32_t* prevPosition) {
  int64_t q = p;
  if (q < valueMin) q = valueMin;
  if (q > valueMax) q = valueMax;
  // A null pointer means no neighbour on that side. With the next marker at 80 and a spacing of 5,
  // a request for 90 becomes 75.
  if (nextPosition && q > int64_t(*nextPosition) - spacing) q = int64_t(*nextPosition) - spacing;
  if (prevPosition && q < int64_t(*prevPosition) + spacing) q = int64_t(*prevPosition) + spacing;
  return ClampToInt(q);
}

TViewThirds ViewThirds(int32_t borderMin, int32_t borderMax) {
  const int64_t w = int64_t(borderMax) - borderMin;
  TViewThirds t;
  t.A = ClampToInt(borderMin + w / 3);
  // Doubling before the division loses less: a width of 5 puts B at 3, not 2.
  t.B = ClampToInt(borderMin + (w * 2) / 3);
  t.Mid = ClampToInt((int64_t(t.B) - t.A) / 2);
  return t;
}

// ---- event strip ---------------------------------------------------------------------

int32_t EventBarPosToPix(int32_t p, int32_t visibleMin, int32_t visibleMax, int32_t width) {
  if (visibleMax == visibleMin) return 1;
  // Adding 0.5 before the truncation rounds non-negative results to the nearest pixel, so 1.5
  // becomes 2.
  return TruncToInt(double(width) * double(int64_t(p) - visibleMin) /
                        double(int64_t(visibleMax) - visibleMin) +
                    0.5);
}

int32_t EventBarPixToPos(int32_t x, int32_t visibleMin, int32_t visibleMax, int32_t width) {
  if (width == 0) return 1;
  return TruncToInt(double(x) * double(int64_t(visibleMax) - visibleMin) / double(width) +
                    visibleMin + 0.5);
}
