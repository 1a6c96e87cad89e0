/*
 * Draws lines, shapes, text and pictures straight into a QImage set by SetImage, then asks the
 * widget to repaint. Without an image the drawing calls do nothing, though the line calls still
 * move PenPos, which the next LineTo starts from. Methods that use a QPainter end it before
 * Changed or before pixels are written directly.
 */
#include "ui/TCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

namespace {

QFont ToQFont(const TFont& f) {
  QFont font;
  if (!f.Name.isEmpty()) font.setFamily(f.Name);
  // Qt accepts only pixel sizes above zero.
  font.setPixelSize(f.Height > 0 ? f.Height : 1);
  return font;
}

// Gives the painter the canvas pen: raster XOR for pmXor, no antialiasing (a blended pixel
// would not come back when drawn twice), one-pixel lines without their end point and wide
// lines with round ends and joins.
void ApplyPen(QPainter& p, const TPen& pen) {
  p.setRenderHint(QPainter::Antialiasing, false);
  // The mode applies to the whole painter, so an ellipse's fill is combined by XOR too, even with
  // a clear pen. FillRect and TextOut do not come through here and ignore Pen.Mode.
  if (pen.Mode == pmXor) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  if (pen.Style == psClear) {
    p.setPen(Qt::NoPen);
    return;
  }
  QPen q(ColorToQColor(pen.Color));
  if (pen.Width <= 1) {
    q.setWidth(1);
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
  } else {
    q.setWidth(pen.Width);
    q.setCapStyle(Qt::RoundCap);
    q.setJoinStyle(Qt::RoundJoin);
  }
  if (pen.Style == psDash) q.setStyle(Qt::DashLine);
  if (pen.Style == psDot) q.setStyle(Qt::DotLine);
  p.setPen(q);
}

}  // namespace

void TCanvas::SetImage(QImage* image, QWidget* widget) {
  // The image is kept as a plain pointer and must stay alive until another is set. The widget is
  // held by a QPointer, which turns null when the widget is deleted.
  FImage = image;
  FWidget = widget;
}

void TCanvas::Changed() {
  if (FWidget) FWidget->update();
}

void TCanvas::MoveTo(int x, int y) {
  PenPos = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y) {
  const QPoint from = PenPos;
  // Moved before the checks, so a clear pen or absent image still leaves the position right for
  // the next line.
  PenPos = QPoint(x, y);
  if (!FImage || FImage->isNull() || Pen.Style == psClear) return;
  QPainter p(FImage);
  ApplyPen(p, Pen);
  if (from == PenPos) {
    // Dot writes through scanLine, so the painter has to let go of the image first.
    p.end();
    if (Pen.Width > 1) Dot(x, y);  // a thin line of no length covers no pixel
    return;
  }
  p.drawLine(from, PenPos);
  p.end();
  Changed();
}

// The round dot of a wide pen, set pixel by pixel: Qt's aliased ellipses come out square
// at this size, and each pixel must be touched once for XOR.
void TCanvas::Dot(int x, int y) {
  // Pixels are written as QRgb, which needs 32 bits each. The caller has already checked that
  // there is an image.
  if (FImage->depth() != 32) return;
  const int w = Pen.Width;
  // Width 4 spans -1..2 around the point with centre 0.5 and squared radius 4. A corner lies at
  // 2.25 + 2.25 = 4.5 and is left out, so 12 of the 16 pixels are set.
  const int lo = -(w - 1) / 2, hi = lo + w - 1;
  const double c = (lo + hi) / 2.0, r2 = (w / 2.0) * (w / 2.0);
  // Without the alpha byte, XOR leaves the image's opacity alone.
  const QRgb colour = ColorToRgb(Pen.Color) & 0x00FFFFFF;
  for (int dy = lo; dy <= hi; ++dy) {
    const int py = y + dy;
    if (py < 0 || py >= FImage->height()) continue;
    QRgb* line = reinterpret_cast<QRgb*>(FImage->scanLine(py));
    for (int dx = lo; dx <= hi; ++dx) {
      const int px = x + dx;
      if (px < 0 || px >= FImage->width() || (dx - c) * (dx - c) + (dy - c) * (dy - c) > r2) continue;
      if (Pen.Mode == pmXor)
        line[px] ^= colour;
      else
        line[px] = 0xFF000000 | colour;
    }
  }
  Changed();
}

void TCanvas::Line(int x1, int y1, int x2, int y2) {
  MoveTo(x1, y1);
  LineTo(x2, y2);
}

void TCanvas::Polyline(const QPoint* points, int count) {
  if (count < 2 || !points) return;
  PenPos = points[count - 1];
  if (!FImage || FImage->isNull() || Pen.Style == psClear) return;
  QPainter p(FImage);
  ApplyPen(p, Pen);
  p.drawPolyline(points, count);
  p.end();
  Changed();
}

void TCanvas::Segments(const QLine* lines, int count) {
  if (count < 1 || !lines) return;
  // The position follows the last segment even if that one has no length. Such segments are
  // skipped here, whereas LineTo draws a dot for them with a wide pen.
  PenPos = lines[count - 1].p2();
  if (!FImage || FImage->isNull() || Pen.Style == psClear) return;
  QPainter p(FImage);
  ApplyPen(p, Pen);
  for (int i = 0; i < count; ++i)
    if (lines[i].p1() != lines[i].p2()) p.drawLine(lines[i]);
  p.end();
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  const TRect box{x1, y1, x2, y2};
  Ellipses(&box, 1);
}

void TCanvas::Ellipses(const TRect* boxes, int count) {
  if (!FImage || FImage->isNull() || count < 1 || !boxes) return;
  QPainter p(FImage);
  ApplyPen(p, Pen);
  // With a clear brush the painter keeps its default of no fill, leaving just the outline.
  if (Brush.Style == bsSolid) p.setBrush(ColorToQColor(Brush.Color));
  for (int i = 0; i < count; ++i) {
    const TRect& b = boxes[i];
    // Qt's outline straddles the rectangle's edges: one pixel less keeps the figure
    // inside Left..Right-1 and Top..Bottom-1.
    if (b.Right > b.Left && b.Bottom > b.Top)
      p.drawEllipse(QRect(b.Left, b.Top, b.Right - b.Left - 1, b.Bottom - b.Top - 1));
  }
  p.end();
  Changed();
}

void TCanvas::FillRect(const TRect& r) {
  if (!FImage || FImage->isNull() || r.Right <= r.Left || r.Bottom <= r.Top) return;
  QPainter p(FImage);
  // Fills with the brush colour even when the brush style is clear.
  p.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), ColorToQColor(Brush.Color));
  p.end();
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& r) {
  if (!FImage || FImage->isNull() || FImage->depth() != 32) return;
  const int left = r.Left, top = r.Top, right = r.Right - 1, bottom = r.Bottom - 1;
  if (right < left || bottom < top) return;
  const int w = FImage->width(), h = FImage->height();
  auto invert = [&](int x, int y) {
    // The pattern depends on image coordinates, not on the frame's corner, so a second call with
    // the same rectangle hits the same pixels.
    if (x < 0 || y < 0 || x >= w || y >= h || ((x + y) & 1)) return;
    QRgb* line = reinterpret_cast<QRgb*>(FImage->scanLine(y));
    line[x] ^= 0x00FFFFFF;
  };
  // Each pixel of the outline once, so that a second frame undoes the first.
  for (int x = left; x <= right; ++x) invert(x, top);
  if (bottom > top)
    for (int x = left; x <= right; ++x) invert(x, bottom);
  // The corners belong to the horizontal edges, so the sides start one row in. The tests for a
  // single row or column keep a pixel from being inverted twice.
  for (int y = top + 1; y < bottom; ++y) invert(left, y);
  if (right > left)
    for (int y = top + 1; y < bottom; ++y) invert(right, y);
  Changed();
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  if (!FImage || FImage->isNull() || text.isEmpty()) return;
  const QFont font = ToQFont(Font);
  const QFontMetrics metrics(font);
  QPainter p(FImage);
  if (Brush.Style == bsSolid)
    p.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), ColorToQColor(Brush.Color));
  p.setFont(font);
  p.setPen(ColorToQColor(Font.Color));
  // drawText takes the baseline, so the ascent is added to make y the top of the text.
  p.drawText(x, y + metrics.ascent(), text);
  p.end();
  Changed();
}

QSize TCanvas::TextExtent(const QString& text) const {
  // Uses the same font and metrics as TextOut, so the size matches the background filled there.
  const QFontMetrics metrics(ToQFont(Font));
  return QSize(metrics.horizontalAdvance(text), metrics.height());
}

void TCanvas::Draw(int x, int y, const QImage& picture) {
  if (!FImage || FImage->isNull() || picture.isNull()) return;
  QPainter p(FImage);
  p.drawImage(x, y, picture);
  p.end();
  Changed();
}

TRect TCanvas::ClipRect() const {
  if (!FImage) return {};
  return {0, 0, FImage->width(), FImage->height()};
}
