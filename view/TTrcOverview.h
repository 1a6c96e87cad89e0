#pragma once
// Draws a whole trace, or a rectangle of it, into a target rectangle of any canvas: the
// overview strip of the main window, the preview of the open dialog and the trace picture of
// the reports. On the strip it also draws two dotted cursor lines (markers 1 and 3) and a
// focus frame around the visible window of the active trace window; besides it draws a
// linear-scale view, a dotted grid and small glyphs for the events of a trace.
//
// Plot units as in the trace windows: X in 0.0001 km, Y in 0.001 dB growing downwards.
#include <cstdint>

#include "ui/TCanvas.h"
#include "view/TrcDraw.h"

class TSorData;
class TTrc;

class TTrcOverview {
public:
  TTrcOverview() = default;

  void SetTarget(TCanvas* canvas, const TRect& rect);
  // Draws trc (valueRect of it, or the whole trace when null) into Target. Nothing for a
  // trace without points or whose value rectangle is empty in either direction.
  void DrawTrace(const TTrc* trc, const TRect* valueRect, bool fillBackground, bool drawZoomFrame,
                 bool useTraceColor, double yOffset, double yScale, double xScale, const TRect* zoomRect);
  // The two cursor lines at positions p1 and p2; drawn in XOR, so the old ones are erased.
  void DrawCursors(int32_t p1, int32_t p2, bool restorePen);
  // The focus frame around rect (plot units); erase removes the frame drawn last.
  void DrawZoomFrame(bool erase, const TRect& rect);
  void DrawLinear(const TTrc* trc);
  void DrawGrid(int rows, int columns, TColor color);
  void DrawEventGlyphs(const TTrc* trc, bool keyEvents, bool makerEvents);
  void DrawEventGlyph(const TSorData& data, int keyIndex, int makerIndex);

  // The strokes of the trace go here instead of the canvas when set (tests).
  TStrokeSink* StrokeSink = nullptr;

  // Pixel of a plot coordinate in the last DrawTrace, relative to the target's origin.
  int32_t PixelX(double v) const;
  int32_t PixelY(double v) const;

  TCanvas* Canvas = nullptr;
  TRect Target;
  TRect ZoomRect;
  TColor CursorColor = 0;
  uint8_t LinearMode = 0;
  uint8_t Blank = 0;  // the last DrawTrace had nothing to draw: no cursor or zoom frame either
  int32_t Cursor1 = -1, Cursor2 = -1;  // -1: no line on the strip
  int32_t OriginX = 0, OriginY = 0;
  double ScaleX = 0, ScaleY = 0;

private:
  void CursorLine(int32_t x);
  void Glyph(const QPoint* points, int count);
};
