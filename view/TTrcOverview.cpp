/*
 * Scales a trace into a target rectangle of a canvas and draws cursor lines, a zoom frame, a grid
 * and event glyphs over it. SetTarget comes first; DrawTrace then fixes OriginX, OriginY, ScaleX
 * and ScaleY, through which the cursors, the frame and the glyphs are placed, so these follow the
 * last DrawTrace that had something to draw. DrawLinear uses a mapping of its own and leaves those
 * four alone. Blank and LinearMode tell which picture is on the strip; while either is set,
 * DrawCursors and DrawZoomFrame do nothing. Cursor1, Cursor2 and ZoomRect remember what was drawn,
 * so that a later call can remove it.
 */
#include "view/TTrcOverview.h"

#include <QLine>
#include <QPoint>
#include <cstdio>
#include <vector>

#include "core/sor/TSorData.h"
#include "trace/TTrc.h"
#include "ui/ProgramText.h"

namespace {

int32_t PointCount(const TSorData& d) { return d.DataPts->TNDP > 0 ? d.DataPts->TNDP : 0; }

// Keeps the canvas pen (and brush) as found, whatever a drawing sets.
struct TPenKeeper {
  explicit TPenKeeper(TCanvas& canvas) : canvas(canvas), pen(canvas.Pen), brush(canvas.Brush) {}
  // Runs on every way out of the block that holds the keeper; canvas is a reference, so the canvas
  // must outlive it.
  ~TPenKeeper() {
    canvas.Pen = pen;
    canvas.Brush = brush;
  }
  TCanvas& canvas;
  TPen pen;
  TBrush brush;
};

}  // namespace

void TTrcOverview::SetTarget(TCanvas* canvas, const TRect& rect) {
  Canvas = canvas;
  Target = rect;
  ZoomRect = rect;
}

// Pixels count from the target's corner, so callers add Target.Left or Target.Top. The 0.5 rounds
// to the nearest pixel: with OriginX 0 and ScaleX 0.002, position 5300 gives 10.6 + 0.5 = 11.1,
// pixel 11.
int32_t TTrcOverview::PixelX(double v) const { return TruncToInt((v - OriginX) * ScaleX + 0.5); }
int32_t TTrcOverview::PixelY(double v) const { return TruncToInt((v - OriginY) * ScaleY + 0.5); }

void TTrcOverview::DrawTrace(const TTrc* trc, const TRect* valueRect, bool fillBackground, bool drawZoomFrame,
                             bool useTraceColor, double yOffset, double yScale, double xScale,
                             const TRect* zoomRect) {
  if (!trc || !Canvas) return;
  const TSorData& d = *trc->Data;
  TRect r;
  if (valueRect) {
    r = *valueRect;
  } else {
    r.Left = TruncToInt(d.GetStartDistance() * 10000);
    r.Right = TruncToInt(d.GetEndDistance() * 10000);
    r.Top = TruncToInt(d.GetBottomLevel() * 1000);
    r.Bottom = TruncToInt(d.GetShift() * 1000);
  }
  const int32_t count = PointCount(d);
  // A zero span in either direction would make ScaleX or ScaleY below divide by zero.
  if (count == 0 || r.Right == r.Left || r.Bottom == r.Top) {
    // Nothing to draw (a new, empty window): the strip is emptied rather than left showing the
    // trace drawn before, and it carries no cursor or zoom frame.
    if (fillBackground) Canvas->FillRect(Target);
    Blank = 1;
    LinearMode = 0;
    Cursor1 = Cursor2 = -1;
    return;
  }
  Blank = 0;

  const int32_t width = Target.Right - Target.Left, height = Target.Bottom - Target.Top;
  OriginX = r.Left;
  OriginY = r.Top;
  // Widened to double before subtracting, since the difference of two far-apart int32_t edges
  // could overflow.
  ScaleX = double(width) / (double(r.Right) - r.Left);
  ScaleY = double(height) / (double(r.Bottom) - r.Top);

  TPenKeeper keep(*Canvas);
  if (fillBackground) Canvas->FillRect(Target);
  Canvas->Pen = TPen{useTraceColor ? trc->Color : clBlack, pmCopy, psSolid, 0};

  // Levels grow upwards but plot units downwards, so g mirrors them inside the rectangle: with Top
  // 0, Bottom 40000 and no shift or offset, a scaled level of 30000 lands at 10000, a quarter of
  // the way down.
  const double g = double(r.Bottom) + r.Top + trc->Shift + yOffset;
  auto x = [&](int32_t i) { return PixelX(TruncToInt(d.PointToDistance(i) * xScale)); };
  auto y = [&](int32_t i) { return PixelY(g - d.GetLevel(i) * yScale); };
  // The index range is held inside the points: a window reaching before the first point
  // would otherwise read point -1.
  auto clampIndex = [&](double p) {
    // count itself is allowed because end is exclusive. The start index can then be count too,
    // which is why startX below asks for x(i) only when i is a real point.
    const int32_t i = TruncToInt(p);
    return i < 0 ? 0 : (i > count ? count : i);
  };
  int32_t i = clampIndex(d.DistanceToPoint(r.Left / xScale));
  const int32_t end = clampIndex(d.DistanceToPoint(r.Right / xScale));
  {
    // The block closes before the zoom frame is drawn, because the strokes collected in
    // canvasStrokes reach the canvas at the latest in its destructor.
    TCanvasStrokes canvasStrokes(*Canvas);
    TStrokeSink& sink = StrokeSink ? *StrokeSink : canvasStrokes;
    sink.PenColor(Canvas->Pen.Color);
    const bool ordered = xScale > 0 && ScaleX >= 0 && DistanceGrowsWithPoints(d);
    const int32_t startX = i < count ? x(i) : 0;
    sink.MoveTo(Target.Left + startX, Target.Top + height);
    for (int32_t c = startX; c < width && i < end; ++c) {
      // A column takes the points up to its own pixel. When none falls there, j equals i and lo =
      // hi = i, so the column is drawn at the level of the next point and the line has no gaps.
      const int32_t j = EndOfColumn(i, end, ordered, [&](int32_t k) { return x(k) <= c; });
      int32_t lo = i, hi = i;
      ColumnExtremes(d, i, j, yScale, lo, hi);
      // The extreme with the smaller index is drawn first, so the line enters and leaves the
      // column in the order of the points.
      const int32_t a = lo < hi ? lo : hi, b = lo < hi ? hi : lo;
      sink.LineTo(Target.Left + c, Target.Top + y(a));
      sink.LineTo(Target.Left + c, Target.Top + y(b));
      i = j;
    }
  }
  // A new picture: the linear view is gone, and no cursor line is on the strip any more.
  LinearMode = 0;
  // LinearMode and Blank must already be 0 here, or DrawZoomFrame would return without drawing.
  if (zoomRect && drawZoomFrame) {
    DrawZoomFrame(false, *zoomRect);
    Cursor1 = Cursor2 = -1;
  }
}

void TTrcOverview::CursorLine(int32_t x) {
  if (x < 0) return;  // no line drawn there
  Canvas->MoveTo(Target.Left + x, Target.Top);
  Canvas->LineTo(Target.Left + x, Target.Bottom);
}

void TTrcOverview::DrawCursors(int32_t p1, int32_t p2, bool restorePen) {
  if (LinearMode || Blank || !Canvas) return;
  const TPen saved = Canvas->Pen;
  // Not-xor with colour c is xor with the inverse of c.
  Canvas->Pen = TPen{(CursorColor ^ 0xFFFFFF) & 0xFFFFFF, pmXor, psDot, 1};
  const int32_t x1 = TruncToInt((double(p1) - OriginX) * ScaleX);
  // Drawing a line again in XOR erases it, so an unmoved cursor must not be redrawn. The order of
  // the two cursors does not matter: if the first lands on the second's old place both cancel
  // there, and erasing the second brings the first back.
  if (x1 != Cursor1) {
    CursorLine(Cursor1);
    Cursor1 = x1;
    CursorLine(Cursor1);
  }
  int32_t x2 = TruncToInt((double(p2) - OriginX) * ScaleX);
  // On the same pixel the two XOR lines would cancel and both vanish; with both at 120 the second
  // goes to 121.
  if (x2 == x1) ++x2;  // two cursors on one pixel stay apart
  if (x2 != Cursor2) {
    CursorLine(Cursor2);
    Cursor2 = x2;
    CursorLine(Cursor2);
  }
  // Without restorePen the XOR pen stays on the canvas for the caller to deal with.
  if (restorePen) Canvas->Pen = saved;
}

void TTrcOverview::DrawZoomFrame(bool erase, const TRect& rect) {
  if (LinearMode || Blank || !Canvas) return;
  auto shifted = [&](const TRect& z) {
    return TRect{Target.Left + z.Left, Target.Top + z.Top, Target.Left + z.Right, Target.Top + z.Bottom};
  };
  // The old frame is removed by drawing it a second time, so ZoomRect must still hold its pixels
  // until this is done.
  if (erase) Canvas->DrawFocusRect(shifted(ZoomRect));
  ZoomRect = TRect{PixelX(rect.Left), PixelY(rect.Top), PixelX(rect.Right), PixelY(rect.Bottom)};
  Canvas->DrawFocusRect(shifted(ZoomRect));
}

void TTrcOverview::DrawLinear(const TTrc* trc) {
  if (!trc || !Canvas) return;
  const TSorData& d = *trc->Data;
  Blank = 0;
  Canvas->FillRect(Target);
  const double startKm = d.GetStartDistance(), endKm = d.GetEndDistance();
  if (endKm == startKm) return;
  const int32_t width = Target.Right - Target.Left, height = Target.Bottom - Target.Top;
  // A normalized level of 1 fills the whole height: at 100 pixels, level 0.25 is drawn 75 pixels
  // below the top.
  const double sx = width / (endKm - startKm), sy = height / 1.0;
  TPenKeeper keep(*Canvas);
  Canvas->Pen = TPen{trc->Color, pmCopy, psSolid, 0};
  const int32_t count = PointCount(d);
  auto y = [&](int32_t i) { return Target.Top + TruncToInt(height - d.GetNormalizedLevel(i) * sy); };
  {
    TCanvasStrokes canvasStrokes(*Canvas);
    TStrokeSink& sink = StrokeSink ? *StrokeSink : canvasStrokes;
    sink.PenColor(trc->Color);
    sink.MoveTo(Target.Left, count > 0 ? y(0) : Target.Top + height);
    // Point 0 is already the start of the line; the loops stop before the last point.
    int32_t s = 1;
    for (int32_t c = 0; c < width && s < count - 1; ++c) {
      int32_t lo = s, hi = s;
      double loLevel = d.GetNormalizedLevel(s), hiLevel = loLevel;
      // Columns count from 0 km, not from the trace's start.
      for (; s < count - 1 && c >= d.PointToDistance(s) * sx; ++s) {
        const double level = d.GetNormalizedLevel(s);
        if (level < loLevel) {
          lo = s;
          loLevel = level;
        } else if (level > hiLevel) {
          hi = s;
          hiLevel = level;
        }
      }
      const int32_t a = lo < hi ? lo : hi, b = lo < hi ? hi : lo;
      sink.LineTo(Target.Left + c, y(a));
      sink.LineTo(Target.Left + c, y(b));
    }
  }
  char caption[32];
  std::snprintf(caption, sizeof caption, "%.2lf", d.XKMParams->GetZeroLevel() * 4095 * 0.0625);
  Canvas->TextOut(Target.Left + 10, Target.Top, LanguageToQt(caption));
  // From here until the next DrawTrace the cursors and the zoom frame stay off, since their
  // mapping does not fit this view.
  LinearMode = 1;
}

void TTrcOverview::DrawGrid(int rows, int columns, TColor color) {
  // A count of -1 would make the divisions below divide by zero.
  if (!Canvas || rows < 0 || columns < 0) return;
  TPenKeeper keep(*Canvas);
  Canvas->Pen = TPen{color, pmCopy, psSolid, 0};
  const double h = double(Target.Bottom - Target.Top) / (rows + 1);
  const double w = double(Target.Right - Target.Left) / (columns + 1);
  std::vector<QLine> dashes;
  for (int r = 0; r < rows; ++r) {
    const int y = TruncToInt(Target.Top + (r + 1) * h);
    // Five dashes of 2 pixels per cell: 400 pixels with 3 columns give cells of 100, so a dash
    // starts every 20 pixels.
    for (int j = 0; j < 5 * (columns + 1); ++j)
      dashes.emplace_back(TruncToInt(Target.Left + j * w * 0.2), y, TruncToInt(Target.Left + j * w * 0.2 + 2), y);
  }
  for (int k = 0; k < columns; ++k) {
    const int x = TruncToInt(Target.Left + (k + 1) * w);
    // The upright lines are also made of short horizontal dashes, five to a row's height.
    for (int j = 0; j < 5 * (rows + 1); ++j) {
      const int y = TruncToInt(Target.Top + j * h * 0.2);
      dashes.emplace_back(x, y, x + 2, y);
    }
  }
  Canvas->Segments(dashes.data(), int(dashes.size()));
}

void TTrcOverview::DrawEventGlyphs(const TTrc* trc, bool keyEvents, bool makerEvents) {
  if (!trc || !Canvas) return;
  const TSorData& d = *trc->Data;
  // Key event 0 gets no glyph, while maker's events start at 0. The index -1 switches off the
  // other half of DrawEventGlyph.
  if (keyEvents)
    for (int i = 1; i < d.KeyEvents->events.Count(); ++i) DrawEventGlyph(d, i, -1);
  if (makerEvents)
    for (int j = 0; j < d.XKMEvents->events.Count(); ++j) DrawEventGlyph(d, -1, j);
}

void TTrcOverview::Glyph(const QPoint* points, int count) {
  std::vector<QPoint> shifted(points, points + count);
  for (QPoint& p : shifted) p += QPoint(Target.Left, Target.Top);
  Canvas->Polyline(shifted.data(), count);
}

void TTrcOverview::DrawEventGlyph(const TSorData& d, int keyIndex, int makerIndex) {
  if (!Canvas) return;
  TPenKeeper keep(*Canvas);
  Canvas->Pen = TPen{clBlack, pmCopy, psSolid, 0};
  // Glyphs reach from B to at most B + 7, which leaves them 4 pixels above the target's bottom
  // edge.
  const int32_t B = Target.Bottom - Target.Top - 11;
  auto pixelOfTime = [&](double t) { return PixelX(TruncToInt(d.TimeToDistance(t) * 10000)); };
  if (keyIndex >= 0 && keyIndex < d.KeyEvents->events.Count()) {
    const TSorBlockKeyEvents1E* e = d.KeyEvents->events.Get(keyIndex);
    const int32_t x = pixelOfTime(e->EPT);
    // A code shorter than two characters reads as spaces, so an empty one is neither an end nor a
    // '0' event and gets the last shape.
    const char c0 = e->EC.Length() > 0 ? e->EC.c_str()[0] : ' ';
    const char c1 = e->EC.Length() > 1 ? e->EC.c_str()[1] : ' ';
    const bool end = c1 == 'E' || c1 == 'D';
    if (end && c0 == '0') {
      const QPoint g[] = {{x - 2, B + 3}, {x, B + 3}, {x, B + 7}};
      Glyph(g, 3);
    } else if (end) {
      const QPoint g[] = {{x - 2, B + 3}, {x, B + 3}, {x, B}, {x + 1, B}, {x + 1, B + 7}};
      Glyph(g, 5);
    } else if (c0 == '0') {
      const QPoint g[] = {{x - 2, B + 2}, {x, B + 2}, {x, B + 5}, {x + 3, B + 5}};
      Glyph(g, 4);
    } else {
      const QPoint g[] = {{x - 1, B + 4}, {x, B + 4}, {x, B}, {x + 1, B}, {x + 1, B + 6}, {x + 4, B + 6}};
      Glyph(g, 6);
    }
  }
  if (makerIndex >= 0 && makerIndex < d.XKMEvents->events.Count()) {
    const TSorBlockXKMEvents1E* e = d.XKMEvents->events.Get(makerIndex);
    const int32_t xs = pixelOfTime(e->ML[0]), xe = pixelOfTime(e->ML[1]);
    // The two brackets open towards each other, the first from ML[0] to the right and the second
    // from ML[1] to the left.
    const QPoint open[] = {{xs, B}, {xs, B + 7}, {xs + 3, B + 7}};
    const QPoint close[] = {{xe, B}, {xe, B + 7}, {xe - 3, B + 7}};
    Glyph(open, 3);
    Glyph(close, 3);
  }
}
