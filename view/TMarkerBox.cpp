/*
 * Draws a strip with one vertical line into a backing image and lets the left mouse button move
 * it. Paint rebuilds the whole image and paintEvent copies it to the screen, while SetMarkerPos
 * changes the line in place by erasing and redrawing it. The mouse events go through MouseDown,
 * MouseMove and MouseUp, which share FDragging and FPointing, and both the margins and the mouse
 * move the line through SetMarkerPos.
 */
#include "view/TMarkerBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

TMarkerBox::TMarkerBox(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  FCanvas.SetImage(&FImage, this);
}

void TMarkerBox::DrawMarker() {
  // XOR with white flips the colour bits under the line, so a second call at the same position
  // restores them.
  const TPen saved = FCanvas.Pen;
  FCanvas.Pen = TPen{clWhite, pmXor, psSolid, 1};
  FCanvas.Line(FMarkerPos, 0, FMarkerPos, height() - 1);
  FCanvas.Pen = saved;
}

void TMarkerBox::Paint() {
  const QSize size(width() > 0 ? width() : 0, height() > 0 ? height() : 0);
  if (FImage.size() != size) FImage = size.isEmpty() ? QImage() : QImage(size, QImage::Format_RGB32);
  if (!FImage.isNull()) FImage.fill(ColorToRgb(Color));
  DrawMarker();
  update();
}

void TMarkerBox::SetMarkerPos(int x) {
  if (x < FLeftMargin) x = FLeftMargin;
  // The right limit is applied last: with width 100 and margin 5, x = 97 becomes 94.
  if (x > width() - FRightMargin - 1) x = width() - FRightMargin - 1;
  if (x == FMarkerPos) return;
  DrawMarker();  // erase
  FMarkerPos = x;
  DrawMarker();
  PositionChanged();
}

void TMarkerBox::SetLeftMargin(int m) {
  if (m >= width() - FRightMargin) return;
  FLeftMargin = m;
  if (FMarkerPos < m) SetMarkerPos(m);
}

void TMarkerBox::SetRightMargin(int m) {
  if (width() - m - 1 < FLeftMargin) return;
  FRightMargin = m;
  if (FMarkerPos > width() - m - 1) SetMarkerPos(width() - m - 1);
}

bool TMarkerBox::PointedOut(int x, int y) const {
  if (x <= 0 || x >= width() || y <= 0 || y >= height()) return false;
  return std::abs(x - FMarkerPos) < 2;
}

void TMarkerBox::PositionChanged() {
  if (OnPositionChanged) OnPositionChanged(this);
}

void TMarkerBox::MouseDown(Qt::MouseButton button, int x, int y) {
  if (button != Qt::LeftButton) return;
  // Already on the line: the drag starts without moving it, even when the press is one pixel off.
  if (FPointing) {
    FDragging = true;
    return;
  }
  SetMarkerPos(x);
  // A press inside a margin is clamped and starts no drag: x = 2 with left margin 5 puts the line
  // on 5.
  if (FMarkerPos == x) {
    FDragging = true;
    FPointing = true;
    setCursor(Qt::SplitHCursor);
  }
  (void)y;
}

void TMarkerBox::MouseMove(int x, int y) {
  if (FDragging) {
    SetMarkerPos(x);
    return;
  }
  FPointing = PointedOut(x, y);
  if (FPointing)
    setCursor(Qt::SplitHCursor);
  else
    unsetCursor();
}

void TMarkerBox::MouseUp(Qt::MouseButton button, int x, int y) {
  if (button != Qt::LeftButton || !FDragging) return;
  FDragging = false;
  // The clamp may have left the line behind the pointer, so the hover state is tested afresh.
  FPointing = PointedOut(x, y);
  if (FPointing)
    setCursor(Qt::SplitHCursor);
  else
    unsetCursor();
}

void TMarkerBox::paintEvent(QPaintEvent*) {
  if (FImage.size() != size()) Paint();
  QPainter painter(this);
  painter.drawImage(0, 0, FImage);
}

void TMarkerBox::resizeEvent(QResizeEvent*) {
  Paint();
}

void TMarkerBox::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseDown(event->button(), p.x(), p.y());
}

void TMarkerBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseMove(p.x(), p.y());
}

void TMarkerBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseUp(event->button(), p.x(), p.y());
}
