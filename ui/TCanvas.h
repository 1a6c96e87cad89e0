#pragma once
// A drawing surface over a QImage backing store, with the pen, brush and font of a canvas.
// A pen in XOR mode combines with the picture (QPainter::RasterOp_SourceXorDestination), so
// drawing the same figure twice restores every pixel: overlays (markers, lines, frames) are
// erased by drawing them again. Qt paints on a widget only inside its paintEvent, so the
// canvas draws into the image at once and asks the widget to blit it.
#include <QImage>
#include <QLine>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include "ui/TColor.h"
#include "ui/TRect.h"

enum TPenMode { pmCopy, pmXor };
enum TPenStyle { psSolid, psDash, psDot, psClear };

struct TPen {
  TColor Color = clBlack;
  TPenMode Mode = pmCopy;
  TPenStyle Style = psSolid;
  int Width = 1;  // 0 and 1 both draw one pixel wide
  bool operator==(const TPen&) const = default;
};

enum TBrushStyle { bsSolid, bsClear };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  bool operator==(const TBrush&) const = default;
};

struct TFont {
  QString Name;     // empty: the application's font family
  int Height = 10;  // pixels
  TColor Color = clBlack;
  bool operator==(const TFont&) const = default;
};

class TCanvas {
public:
  TCanvas() = default;
  // The image to draw on and the widget that shows it (told to repaint after each drawing).
  void SetImage(QImage* image, QWidget* widget);
  QImage* Image() const { return FImage; }

  TPen Pen;
  TBrush Brush;
  TFont Font;
  QPoint PenPos;

  void MoveTo(int x, int y);
  // A line from PenPos; a one-pixel pen leaves out the end point, so that joined lines and
  // XOR outlines touch each pixel once. A wider pen has round ends; a line of no length
  // drawn with it is a round dot.
  void LineTo(int x, int y);
  void Line(int x1, int y1, int x2, int y2);
  void Polyline(const QPoint* points, int count);
  // Separate segments drawn with one painter (dashed grid lines are hundreds of them).
  void Segments(const QLine* lines, int count);
  // Ellipse in the box x1..x2-1, y1..y2-1, filled with the brush and outlined with the pen.
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipses(const TRect* boxes, int count);
  void FillRect(const TRect& r);  // Right and Bottom excluded
  // A dotted frame that inverts every other pixel of the outline of r (Right and Bottom
  // excluded); drawing it twice removes it.
  void DrawFocusRect(const TRect& r);
  // Text with its top-left corner at (x, y), on the brush colour unless the brush is clear.
  void TextOut(int x, int y, const QString& text);
  QSize TextExtent(const QString& text) const;
  // A picture drawn over the image, its transparent pixels leaving the image as it was.
  void Draw(int x, int y, const QImage& picture);
  TRect ClipRect() const;

private:
  void Changed();
  void Dot(int x, int y);
  QImage* FImage = nullptr;
  QPointer<QWidget> FWidget;
};
