#pragma once
// Drawing of a trace on the plot surface of a trace window. When the visible window holds
// fewer points than the plot has pixel columns the trace is drawn point by point; otherwise
// each column gets one vertical stroke from the lowest to the highest level of its points,
// so the number of strokes depends on the plot's width and not on the trace's length.
// Reference traces embedded in the trace ("SOR" items of its EmbData block) follow, each in
// a paler shade of the trace's colour.
//
// The strokes go to a TStrokeSink: the plot's canvas when drawing, a recorder in tests.
#include <QPoint>
#include <cstdint>
#include <vector>

#include "ui/TCanvas.h"
#include "view/PlotMath.h"

class QObject;
class TMarkersBox;
class TSorData;
class TTrc;

// Receives the strokes of a drawing: a pen colour, then moves and lines in pixels.
class TStrokeSink {
public:
  virtual ~TStrokeSink() = default;
  virtual void PenColor(TColor color) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
};

// Strokes onto a canvas with its current pen, joined into polylines, each drawn with one
// painter: a painter set-up per stroke would cost more than the strokes themselves.
class TCanvasStrokes : public TStrokeSink {
public:
  explicit TCanvasStrokes(TCanvas& canvas) : canvas(canvas) {}
  ~TCanvasStrokes() override;
  void PenColor(TColor color) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Flush();

private:
  TCanvas& canvas;
  std::vector<QPoint> points;
};

// What DrawTrace needs of the plot: its mapping (visible window and client size) and the
// vertical data range.
struct TTraceView {
  TPlotMapping Map;
  int32_t YValueMin = 0, YValueMax = 0;
};

// The vertical pixel of a plot value, held inside what a drawing call can take: above 16383
// gives 16383, below -16384 gives -16382.
int32_t ValueToClampedPixel(const TPlotMapping& map, int32_t value);

// The shade in which an embedded reference trace is drawn: each of red, green and blue moves
// two thirds of the way to 128.
TColor PalerColor(TColor color);

// The strokes of a trace through a view. The trace is read in place, never copied.
void DrawTraceStrokes(const TTrc& trc, const TTraceView& view, double yOffset, double yScale, double xScale,
                      TStrokeSink& sink);

// Whether the distance of a point never falls as the index grows (positive spacings, point
// counts and group index): then the points of one pixel column can be found by search.
bool DistanceGrowsWithPoints(const TSorData& d);

// The points of the lowest (lo) and the highest (hi) level x yScale among v..end-1, each
// the first that holds it (lo = hi = v when the range is empty): the column rule.
void ColumnExtremes(const TSorData& d, int32_t v, int32_t end, double yScale, int32_t& lo, int32_t& hi);

// The end of a column: the first index from v on (at most last) for which inColumn is false,
// inColumn being true for a leading run of indexes. With ordered set (the run property
// holds) it is found by galloping search, a few tests per column instead of one per point;
// otherwise point by point.
template <typename InColumn>
int32_t EndOfColumn(int32_t v, int32_t last, bool ordered, InColumn inColumn) {
  if (!ordered) {
    while (v < last && inColumn(v)) ++v;
    return v;
  }
  if (v >= last || !inColumn(v)) return v;
  int32_t in = v, out = last;  // inColumn(in) holds; out is beyond the run (or last)
  for (int64_t step = 1;; step *= 2) {
    const int64_t probe = int64_t(in) + step;
    if (probe >= last) break;
    if (!inColumn(int32_t(probe))) {
      out = int32_t(probe);
      break;
    }
    in = int32_t(probe);
  }
  while (out - in > 1) {
    const int32_t mid = in + (out - in) / 2;
    if (inColumn(mid))
      in = mid;
    else
      out = mid;
  }
  return out;
}

// Draws trc on the canvas of box through its visible window. The trace windows pass
// yOffset 0, yScale 1000 (dB to plot values) and xScale 10000 (km to plot positions).
// Nothing is drawn without a trace or a box, for a trace without points or a hidden one.
// owner is not used. The canvas pen is left as it was found.
void DrawTrace(QObject* owner, TTrc* trc, TMarkersBox* box, double yOffset, double yScale, double xScale);
