#pragma once
// A vertical plot marker and the crossing mark it may put where it meets the trace.
// Markers draw with an XOR pen: drawing one twice erases it, so moving a marker repaints
// nothing else.
#include <cstdint>
#include <functional>

#include "ui/TCanvas.h"

// The thick dot where a marker crosses the trace; one shared by all markers of a box.
class TIntersection {
public:
  TIntersection();
  TPen Pen;  // 0x00C0C0, XOR, solid, width 5
  // A zero-length stroke that the wide pen renders as a dot.
  void Draw(TCanvas& canvas, int x, int y, bool restorePen);
};

class TMarker {
public:
  using TPositionChanged = std::function<void(TMarker* marker, int32_t position)>;
  // Supplies the canvas and geometry of the next drawing.
  using TNeedPaintData =
      std::function<void(TMarker* marker, TCanvas*& canvas, int& x, int& crossingY, int& top, int& bottom)>;

  TMarker();

  bool ShowIntersection = false;
  int Length = 0;  // pixels; 0 spans the whole height, else centred on the crossing
  TIntersection* Intersection = nullptr;  // not owned
  TPen Pen;                               // white, XOR, solid, width 1
  TPositionChanged OnPositionChanged;
  TNeedPaintData OnNeedPaintData;
  int ReadyForDrawing = 0;
  int Index = 0;
  // Geometry and canvas of the last drawing, used to erase it.
  int PixelX = -1, CrossingY = -1, LineTop = -1, LineBottom = -1;
  TCanvas* Canvas = nullptr;  // not owned

  int32_t GetPosition() const { return FPosition; }
  void SetPosition(int32_t p);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool v);

  void Show();  // draws with fresh geometry
  void Hide();  // draws again with the stored geometry, which erases
  void Paint();
  void Draw();
  void SetReadyForDrawing() { ReadyForDrawing = 1; }

private:
  int32_t FPosition = 0;
  bool FVisible = false;
};
