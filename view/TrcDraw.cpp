#include "view/TrcDraw.h"

#include <algorithm>

#include "core/sor/TSorData.h"
#include "view/TMarkersBox.h"
#include "trace/TTrc.h"

namespace {

int32_t PointCount(const TSorData& d) { return d.DataPts->TNDP > 0 ? d.DataPts->TNDP : 0; }

// The first embedded reference trace of a trace, or null.
const TSorData* NestedTrace(const TSorData& d) {
  const TSorBlockEmbData* emb = d.EmbData;
  if (!emb || emb->GetCount() < 1 || emb->items.Count() < 1) return nullptr;
  const TEmbData1E* item = emb->GetItem(0);
  if (!item || item->Description.CompareNoCase("SOR") != 0) return nullptr;
  return static_cast<const TSorData*>(item->GetData());
}

// The stored values of points 0..last when the levels can be compared through them: the
// trace's one group of points holds them (no levels lent), its scale is positive and the
// Y scale an ordinary positive number. A higher value is then exactly a lower level x yScale
// (distinct 16-bit values stay distinct and in order through the scale factor and the Y scale).
const uint16_t* RawLevels(const TSorData& d, int32_t last, double yScale) {
  if (d.decodedCount > 0 || !(yScale > 1e-200 && yScale < 1e200)) return nullptr;
  const TSorBlockDataPoints& p = *d.DataPts;
  if (p.GroupCount() < 1) return nullptr;
  const TSorBlockDataPoints1SF& g = *p.Group(0);
  if (g.SF <= 0 || last >= g.TPS || size_t(last) >= g.values.size() || last >= p.TNDP) return nullptr;
  return g.values.data();
}

void Extremes(const TSorData& d, const uint16_t* raw, int32_t v, int32_t end, double yScale, int32_t& lo,
              int32_t& hi) {
  lo = hi = v;
  if (v >= end) return;
  if (raw) {
    uint16_t loRaw = raw[v], hiRaw = raw[v];
    for (int32_t i = v + 1; i < end; ++i) {
      const uint16_t u = raw[i];
      if (u > loRaw) {
        lo = i;
        loRaw = u;
      } else if (u < hiRaw) {
        hi = i;
        hiRaw = u;
      }
    }
    return;
  }
  double loLevel = d.GetLevel(v) * yScale, hiLevel = loLevel;
  for (int32_t i = v + 1; i < end; ++i) {
    const double level = d.GetLevel(i) * yScale;
    if (level < loLevel) {
      lo = i;
      loLevel = level;
    } else if (level > hiLevel) {
      hi = i;
      hiLevel = level;
    }
  }
}

// One trace (nested or not) through the view, with the vertical offset f of the outer trace.
void DrawOne(const TSorData& d, const TTraceView& view, double f, double yScale, double xScale, TStrokeSink& sink) {
  const TPlotMapping& map = view.Map;
  const int32_t count = PointCount(d);
  if (count == 0) return;
  auto distance = [&](int32_t i) { return d.PointToDistance(i); };
  auto pixelX = [&](int32_t i) { return TruncToInt(map.PositionToPixel(TruncToInt(distance(i) * xScale))); };
  auto pixelY = [&](int32_t i) { return ValueToClampedPixel(map, TruncToInt(f - d.GetLevel(i) * yScale)); };

  int32_t first = TruncToInt(d.DistanceToPoint(map.XBorderMin / xScale) - 1);
  if (first < 0) first = 0;
  int32_t last = TruncToInt(d.DistanceToPoint(map.XBorderMax / xScale) + 2);
  if (last > count - 1) last = count - 1;
  if (first > last) first = last;

  // A trace that starts inside the view rises from the bottom edge.
  if (d.GetStartDistance() <= map.XBorderMin / xScale)
    sink.MoveTo(pixelX(first), pixelY(first));
  else
    sink.MoveTo(pixelX(first), map.Height);

  if (last - first < map.Width) {
    for (int32_t i = first; i < last; ++i) sink.LineTo(pixelX(i), pixelY(i));
    return;
  }
  // One column at a time: the lowest and the highest level of the points up to the column's
  // position, the one met first drawn first.
  const bool ordered = xScale > 0 && DistanceGrowsWithPoints(d);
  const uint16_t* raw = RawLevels(d, last, yScale);
  int32_t v = first;
  for (int32_t c = pixelX(first); c < map.Width && v < last; ++c) {
    const double columnEnd = map.PixelToPosition(c);
    const int32_t end = EndOfColumn(v, last, ordered, [&](int32_t i) { return columnEnd >= distance(i) * xScale; });
    int32_t lo = v, hi = v;
    Extremes(d, raw, v, end, yScale, lo, hi);
    v = end;
    const int32_t a = lo < hi ? lo : hi, b = lo < hi ? hi : lo;
    sink.LineTo(c, pixelY(a));
    sink.LineTo(c, pixelY(b));
  }
}

}  // namespace

TCanvasStrokes::~TCanvasStrokes() { Flush(); }

void TCanvasStrokes::PenColor(TColor color) {
  Flush();
  canvas.Pen.Color = color;
}

void TCanvasStrokes::MoveTo(int x, int y) {
  Flush();
  points.emplace_back(x, y);
}

void TCanvasStrokes::LineTo(int x, int y) {
  if (points.empty()) points.push_back(canvas.PenPos);
  points.emplace_back(x, y);
}

void TCanvasStrokes::Flush() {
  if (points.size() >= 2) canvas.Polyline(points.data(), int(points.size()));
  if (!points.empty()) canvas.MoveTo(points.back().x(), points.back().y());
  points.clear();
}

void ColumnExtremes(const TSorData& d, int32_t v, int32_t end, double yScale, int32_t& lo, int32_t& hi) {
  Extremes(d, end > v ? RawLevels(d, end - 1, yScale) : nullptr, v, end, yScale, lo, hi);
}

bool DistanceGrowsWithPoints(const TSorData& d) {
  const TSorBlockFixedParameters& f = *d.FxdParams;
  if (f.GI <= 0) return false;
  const size_t n = std::min({f.DS.size(), f.NPPW.size(), size_t(f.TPW > 0 ? f.TPW : 0)});
  for (size_t k = 0; k < n; ++k)
    if (f.DS[k] <= 0 || f.NPPW[k] < 0) return false;
  return true;
}

int32_t ValueToClampedPixel(const TPlotMapping& map, int32_t value) {
  double p = map.ValueToPixel(value);
  if (p > 16383) p = 16383;
  if (p < -16384) p = -16382;
  return TruncToInt(p);
}

TColor PalerColor(TColor color) {
  TColor out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int c = (color >> shift) & 0xFF;
    out |= (128 - (128 - c) / 3) << shift;
  }
  return out;
}

void DrawTraceStrokes(const TTrc& trc, const TTraceView& view, double yOffset, double yScale, double xScale,
                      TStrokeSink& sink) {
  if (trc.Hidden || !trc.Data || PointCount(*trc.Data) == 0) return;
  const double f = double(view.YValueMin) + double(view.YValueMax) + trc.Shift + yOffset;
  TColor color = trc.Color;
  sink.PenColor(color);
  // The reader limits nesting to a few levels; the bound only guards a trace built in memory.
  int depth = 0;
  for (const TSorData* d = trc.Data; d && depth < 64; d = NestedTrace(*d), ++depth) {
    if (depth > 0) {
      color = PalerColor(color);
      sink.PenColor(color);
    }
    DrawOne(*d, view, f, yScale, xScale, sink);
  }
}

void DrawTrace(QObject* /*owner*/, TTrc* trc, TMarkersBox* box, double yOffset, double yScale, double xScale) {
  if (!trc || !box) return;
  TTraceView view;
  view.Map = box->Mapping();
  view.YValueMin = box->GetYValueMin();
  view.YValueMax = box->GetYValueMax();
  TCanvas& canvas = *box->Canvas();
  const TPen saved = canvas.Pen;
  canvas.Pen = TPen{trc->Color, pmCopy, psSolid, 0};
  {
    TCanvasStrokes strokes(canvas);
    DrawTraceStrokes(*trc, view, yOffset, yScale, xScale, strokes);
  }
  canvas.Pen = saved;
}
