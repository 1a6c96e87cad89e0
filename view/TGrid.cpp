/*
 * Paints the grid on a canvas: coordinates and label values come from the grid arithmetic, and the
 * line sets turn them into strokes, dots and text. Painting a line set swaps its pen onto the
 * canvas, draws each line through DrawMarks and puts the old pen back if asked. Labels go through
 * PaintGradMarks for both axes, which swaps the font in the same way. TGrid runs its two line sets
 * one after the other and, in the longer Paint, adds the labels on top.
 */
#include "view/TGrid.h"

#include <QLine>
#include <vector>

#include "view/PlotMath.h"

TGridLines::TGridLines() {
  Pen.Color = clBlack;
  Pen.Mode = pmCopy;
  Pen.Style = psSolid;
  Pen.Width = 1;
  GradMarkFont.Color = clBlack;
  GradMarkFont.Height = 10;
}

// Interval is copied as it stands; the grid arithmetic itself treats 0 or less as 1.
TGridSpacing TGridLines::Spacing() const {
  TGridSpacing s;
  s.DrawBorder = DrawBorder;
  s.FixedInterval = FixedInterval;
  s.Interval = Interval;
  s.LinesCount = LinesCount;
  return s;
}

// One line from a to b, at `across` on the other axis. A solid pen draws it whole; a dashed
// or dotted one draws it as MarksCount solid marks.
void TGridLines::DrawMarks(TCanvas& canvas, int a, int b, int across, bool horizontal) {
  // Looks at this object's own Pen, not the canvas pen, whose style is changed below.
  if (Pen.Style != psDash && Pen.Style != psDot) {
    if (horizontal)
      canvas.Line(a, across, b, across);
    else
      canvas.Line(across, a, across, b);
    return;
  }
  // The gaps come from the computed marks, so the strokes themselves must be solid. The canvas pen
  // is left solid; the Paint methods restore it when restorePen is set.
  canvas.Pen.Style = psSolid;
  const std::vector<TGridMark> marks = GridMarkCoords(a, b, MarksCount, MarksSize);
  if (Pen.Style == psDash) {
    std::vector<QLine> lines;
    lines.reserve(marks.size());
    for (const TGridMark& m : marks)
      lines.push_back(horizontal ? QLine(m.From, across, m.To, across) : QLine(across, m.From, across, m.To));
    canvas.Segments(lines.data(), int(lines.size()));
  } else {
    // A dot uses only the start of its mark, so its size is fixed: a start of 9 gives a box from 8
    // to 10 whatever MarksSize is.
    std::vector<TRect> dots;
    dots.reserve(marks.size());
    for (const TGridMark& m : marks)
      dots.push_back(horizontal ? TRect{m.From - 1, across - 1, m.From + 1, across + 1}
                                : TRect{across - 1, m.From - 1, across + 1, m.From + 1});
    canvas.Ellipses(dots.data(), int(dots.size()));
  }
}

void TGridLines::DrawHorLine(TCanvas& canvas, int x1, int x2, int y) {
  DrawMarks(canvas, x1, x2, y, true);
}

void TGridLines::DrawVertLine(TCanvas& canvas, int x, int y1, int y2) {
  DrawMarks(canvas, y1, y2, x, false);
}

void TGridLines::PaintHorizontal(TCanvas& canvas, const TRect& rect, int first, bool restorePen) {
  if (!Visible) return;
  // Taken before Pen is assigned, as DrawMarks may also alter the canvas pen.
  const TPen saved = canvas.Pen;
  canvas.Pen = Pen;
  // Painting corrects the stored setting itself, so a later reader of Interval sees 1.
  if (FixedInterval && Interval <= 0) Interval = 1;
  for (int y : GridLineCoords(Spacing(), rect.Top, rect.Bottom, first)) DrawHorLine(canvas, rect.Left, rect.Right, y);
  if (restorePen) canvas.Pen = saved;
}

void TGridLines::PaintVertical(TCanvas& canvas, const TRect& rect, int first, bool restorePen) {
  if (!Visible) return;
  const TPen saved = canvas.Pen;
  canvas.Pen = Pen;
  if (FixedInterval && Interval <= 0) Interval = 1;
  for (int x : GridLineCoords(Spacing(), rect.Left, rect.Right, first)) DrawVertLine(canvas, x, rect.Top, rect.Bottom);
  if (restorePen) canvas.Pen = saved;
}

double TGridLines::CalculateInterval(int span) const {
  return GridLabelInterval(Spacing(), span);
}

void TGridLines::PaintGradMarks(TCanvas& canvas, int from, int to, int across, double valueFrom, double valueTo,
                                int first, bool horizontal) {
  if (!Visible) return;
  const TFont savedFont = canvas.Font;
  canvas.Font = GradMarkFont;
  const double interval = CalculateInterval(to - from);
  // Evenly spread labels start at the edge; an offset applies only to fixed intervals.
  const int f = FixedInterval ? first : 0;
  // The value difference between neighbouring labels decides their decimals. Values 0..20 over 500
  // pixels with 9 lines give an interval of 50 and a step of 2, hence one decimal. An empty span
  // would divide by zero.
  const double step = to == from ? 0.0 : (valueTo - valueFrom) * interval / (to - from);
  const int decimals = GridLabelDecimals(step);
  for (const TGridLabel& label : GridLabels(from, to, valueFrom, valueTo, interval, f)) {
    // Negating a zero gives minus zero, whose sign FormatFixed removes from the text.
    const double shown = horizontal ? -label.Value : label.Value;
    const QString text = QString::fromStdString(FormatFixed(shown, decimals));
    if (horizontal)
      DrawTextA(canvas, across, label.Pixel, text);
    else
      DrawTextA(canvas, label.Pixel, across, text);
  }
  canvas.Font = savedFont;
}

void TGridLines::PaintVerticalGradMarks(TCanvas& canvas, int from, int to, int y, double valueFrom, double valueTo,
                                        int first, bool) {
  PaintGradMarks(canvas, from, to, y, valueFrom, valueTo, first, false);
}

void TGridLines::PaintHorizontalGradMarks(TCanvas& canvas, int from, int to, int x, double valueFrom,
                                          double valueTo, int first, bool) {
  PaintGradMarks(canvas, from, to, x, valueFrom, valueTo, first, true);
}

void TGridLines::DrawTextA(TCanvas& canvas, int x, int y, const QString& text) {
  canvas.TextOut(x, y, text);
}

TGrid::TGrid() = default;

void TGrid::Paint(TCanvas& canvas, const TRect& rect, int firstX, int firstY) {
  VertLines.PaintVertical(canvas, rect, firstX, true);
  // Restoring the pen in both calls returns the canvas with the pen it came with.
  HorLines.PaintHorizontal(canvas, rect, firstY, true);
}

void TGrid::Paint(TCanvas& canvas, const TRect& rect, double xFrom, double xTo, double yFrom, double yTo, int firstX,
                  int firstY) {
  // Lines go first so that they do not cross out the labels.
  Paint(canvas, rect, firstX, firstY);
  const int height = rect.Bottom - rect.Top;
  // Places the X labels two thirds of a horizontal line interval above the bottom edge: a height
  // of 300 with 9 lines gives 30 * 2 / 3 = 20 pixels.
  const int labelY = rect.Bottom - TruncToInt(HorLines.CalculateInterval(height)) * 2 / 3;
  VertLines.PaintVerticalGradMarks(canvas, rect.Left, rect.Right, labelY, xFrom, xTo, 0, false);
  HorLines.PaintHorizontalGradMarks(canvas, rect.Top, rect.Bottom, 5, yFrom, yTo, 0, false);
}
