/*
 * Keeps a picture the size of the widget, lets others draw into it through the canvas and copies
 * it to the screen on paint. A resize replaces and clears the picture before OnResized runs, so
 * the owner must draw again there.
 */
#include "app/main/TOverviewBox.h"

#include <QMouseEvent>
#include <QPainter>

TOverviewBox::TOverviewBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  FCanvas.SetImage(&FImage, this);
  FCanvas.Brush = TBrush{clWhite, bsSolid};
}

void TOverviewBox::Clear() {
  if (FImage.isNull()) return;
  FCanvas.FillRect(ClientRect());
}

void TOverviewBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (FImage.size() == size()) return;
  // An empty size such as 0 x 20 gives a null image, which Clear and paintEvent test for.
  FImage = size().isEmpty() ? QImage() : QImage(size(), QImage::Format_RGB32);
  Clear();
  if (OnResized) OnResized();
}

void TOverviewBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (FImage.isNull())
    p.fillRect(rect(), Qt::white);
  else
    p.drawImage(0, 0, FImage);
}

void TOverviewBox::Report(QMouseEvent* event, bool pressed) {
  if (!OnMouseDown || width() <= 0 || height() <= 0) return;
  const QPointF at = event->position();
  // At width 200, x = 50 gives 0.25; a drag past the edge gives values below 0 or above 1.
  OnMouseDown(at.x() / width(), at.y() / height(), pressed);
}

void TOverviewBox::mousePressEvent(QMouseEvent* event) { Report(event, true); }

void TOverviewBox::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) Report(event, false);
}

void TOverviewBox::mouseReleaseEvent(QMouseEvent*) {
  if (OnMouseUp) OnMouseUp();
}
