#pragma once
// The plot grid: two sets of lines (horizontal and vertical), each drawn as a row of short
// marks, and the graduation labels along both axes.
#include <QString>

#include "ui/TCanvas.h"
#include "view/GridMath.h"

class TGridLines {
public:
  TGridLines();

  bool DrawBorder = false;
  bool FixedInterval = false;
  int Interval = 1;
  int LinesCount = 9;
  int MarksCount = 49;
  int MarksSize = 2;
  TPen Pen;  // black, copy, solid, width 1
  bool Visible = true;
  TFont GradMarkFont;  // black, 10 pixels

  void Assign(const TGridLines& other) { *this = other; }
  void SetPen(const TPen& pen) { Pen = pen; }
  void SetGradMarkFont(const TFont& font) { GradMarkFont = font; }

  void DrawHorLine(TCanvas& canvas, int x1, int x2, int y);
  void DrawVertLine(TCanvas& canvas, int x, int y1, int y2);
  void PaintHorizontal(TCanvas& canvas, const TRect& rect, int first, bool restorePen);
  void PaintVertical(TCanvas& canvas, const TRect& rect, int first, bool restorePen);
  double CalculateInterval(int span) const;
  // Labels along X between pixels from..to at height y; along Y between from..to at x,
  // showing the value with its sign reversed (plot values grow downwards).
  void PaintVerticalGradMarks(TCanvas& canvas, int from, int to, int y, double valueFrom, double valueTo,
                              int first, bool unused);
  void PaintHorizontalGradMarks(TCanvas& canvas, int from, int to, int x, double valueFrom, double valueTo,
                                int first, bool unused);
  void DrawTextA(TCanvas& canvas, int x, int y, const QString& text);

  TGridSpacing Spacing() const;

private:
  void DrawMarks(TCanvas& canvas, int a, int b, int across, bool horizontal);
  void PaintGradMarks(TCanvas& canvas, int from, int to, int across, double valueFrom, double valueTo,
                      int first, bool horizontal);
};

class TGrid {
public:
  TGrid();
  TGridLines HorLines;
  TGridLines VertLines;

  void Assign(const TGrid& other) { *this = other; }
  void SetHorLines(const TGridLines& lines) { HorLines = lines; }
  void SetVertLines(const TGridLines& lines) { VertLines = lines; }

  // Lines only.
  void Paint(TCanvas& canvas, const TRect& rect, int firstX, int firstY);
  // Lines and labels; xFrom..xTo and yFrom..yTo are the label values at the edges.
  void Paint(TCanvas& canvas, const TRect& rect, double xFrom, double xTo, double yFrom, double yTo, int firstX,
             int firstY);
};
