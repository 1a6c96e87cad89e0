/*
 * Keeps a plot picture with draggable markers in an image and ties the markers to the owner's
 * callbacks. Painting and mouse code both convert between plot and pixel coordinates through
 * Mapping, and drags, shifts and X range changes all move a marker through SetMarkerPosition and
 * its clamp. A marker gets its canvas and coordinates from MarkerNeedPaintData and reports moves
 * to MarkerPositionChanged. SetReadyForDrawing has to be called first: until then the picture is
 * plain background, mouse input is dropped and moves are not passed on.
 */
#include "view/TMarkersBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr Qt::KeyboardModifiers kModifierKeys = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;

}  // namespace

TMarkersBox::TMarkersBox(QWidget* parent, int markersCount)
    : QWidget(parent),
      FIntersection(std::make_unique<TIntersection>()),
      FMarkers(std::make_unique<TMarkersSet>(markersCount)) {
  setMouseTracking(true);  // moves without a button: cursor feedback and OnBoxMouseMove
  setAttribute(Qt::WA_OpaquePaintEvent);
  FCanvas.SetImage(&FImage, this);
  for (int i = 0; i < FMarkers->GetMarkersCount(); ++i) {
    TMarker* m = FMarkers->GetMarker(i);
    // The handlers capture this, which relies on the box owning its markers. They are assigned
    // only here, to the markers that exist at construction.
    m->OnPositionChanged = [this](TMarker* marker, int32_t p) { MarkerPositionChanged(marker, p); };
    m->OnNeedPaintData = [this](TMarker* marker, TCanvas*& canvas, int& x, int& y, int& top, int& bottom) {
      MarkerNeedPaintData(marker, canvas, x, y, top, bottom);
    };
    // A raw pointer: FIntersection is declared before FMarkers, so it is destroyed after the
    // markers that refer to it.
    m->Intersection = FIntersection.get();
  }
}

TMarkersBox::~TMarkersBox() = default;

// ---- ranges --------------------------------------------------------------------------

void TMarkersBox::SetXValueMin(int32_t v) {
  FXValueMin = v;
  // This only narrows the window: with a window of 0..100, a new minimum of 20 moves its left edge
  // to 20, and a later minimum of 0 leaves it there.
  if (FXBorderMin < v) FXBorderMin = v;
  ShiftMarkers(0);
}

void TMarkersBox::SetXValueMax(int32_t v) {
  FXValueMax = v;
  if (FXBorderMax > v) FXBorderMax = v;
  ShiftMarkers(0);
}

void TMarkersBox::SetYValueMin(int32_t v) {
  FYValueMin = v;
  if (FYBorderMin < v) FYBorderMin = v;
}

void TMarkersBox::SetYValueMax(int32_t v) {
  FYValueMax = v;
  if (FYBorderMax > v) FYBorderMax = v;
}

// In plot coordinates, not pixels: Top carries the smallest Y and Bottom the largest.
TRect TMarkersBox::GetBorderRect() const {
  return {FXBorderMin, FYBorderMin, FXBorderMax, FYBorderMax};
}

TRect TMarkersBox::GetValueRect() const {
  return {FXValueMin, FYValueMin, FXValueMax, FYValueMax};
}

void TMarkersBox::SetBorderRect(const TRect& r) {
  SetXBorderMin(r.Left);
  SetYBorderMin(r.Top);
  SetXBorderMax(r.Right);
  SetYBorderMax(r.Bottom);
}

void TMarkersBox::SetValueRect(const TRect& r) {
  SetXValueMin(r.Left);
  SetYValueMin(r.Top);
  SetXValueMax(r.Right);
  SetYValueMax(r.Bottom);
}

// Built anew on each call from the current window and widget size, so there is no stored scale to
// refresh after a resize or a zoom.
TPlotMapping TMarkersBox::Mapping() const {
  TPlotMapping m;
  m.XBorderMin = FXBorderMin;
  m.XBorderMax = FXBorderMax;
  m.YBorderMin = FYBorderMin;
  m.YBorderMax = FYBorderMax;
  m.Width = width();
  m.Height = height();
  return m;
}

// ---- markers -------------------------------------------------------------------------

void TMarkersBox::SetMarkerPosition(int n, int32_t p) {
  TMarker* marker = GetMarker(n);
  if (!marker) return;
  // The minimum gap is set in pixels but compared in positions, so it has to be converted at the
  // current zoom. The neighbours are the nearest visible markers by index; a null pointer tells
  // the clamp that there is none on that side.
  const int32_t spacing = TruncToInt(PositionsInPixels(MinMarkersSpace));
  const TMarker* next = FMarkers->GetNextMarker(n);
  const TMarker* prev = FMarkers->GetPrevMarker(n);
  const int32_t nextPos = next ? next->GetPosition() : 0;
  const int32_t prevPos = prev ? prev->GetPosition() : 0;
  marker->SetPosition(ClampMarkerPosition(p, FXValueMin, FXValueMax, spacing, next ? &nextPos : nullptr,
                                          prev ? &prevPos : nullptr));
}

void TMarkersBox::ShiftMarker(int n, int32_t d) {
  const TMarker* marker = GetMarker(n);
  if (!marker) return;
  // The sum is made in 64 bits because position + d can leave the int32_t range: 2147483600 + 100
  // would overflow before any clamp could act.
  SetMarkerPosition(n, ClampToInt(int64_t(marker->GetPosition()) + d));
}

void TMarkersBox::ShiftMarkers(int32_t d) {
  const int count = FMarkers->GetMarkersCount();
  if (d != 0) {
    // Each marker is bounded by its neighbours. In a shift to the right, starting with the last
    // one means that the next marker has already moved on when its predecessor follows.
    for (int i = count - 1; i >= 0; --i) ShiftMarker(i, d);
  } else {
    // A zero shift still sends each position through the clamp, which is how a changed X range
    // pulls the markers back inside.
    for (int i = 0; i < count; ++i) ShiftMarker(i, 0);
  }
}

void TMarkersBox::SetReadyForDrawing() {
  ReadyForDrawing = 1;
  FMarkers->SetReadyForDrawing();
}

void TMarkersBox::MarkerPositionChanged(TMarker* marker, int32_t position) {
  if (ReadyForDrawing && OnMarkerPositionChanged) OnMarkerPositionChanged(marker, position);
}

void TMarkersBox::MarkerNeedPaintData(TMarker* marker, TCanvas*& canvas, int& x, int& crossingY, int& top,
                                      int& bottom) {
  canvas = &FCanvas;
  const int32_t position = marker->GetPosition();
  x = TruncToInt(PositionToPixel(position));
  if (OnNeedValueForPosition)
    crossingY = TruncToInt(ValueToPixel(OnNeedValueForPosition(position)));
  else
    crossingY = height() / 3;
  if (marker->Length == 0) {
    top = 0;
    bottom = height();
  } else {
    // Centred on the crossing, with the half length rounded down: crossingY 100 and Length 41 give
    // 80 to 120.
    top = crossingY - marker->Length / 2;
    bottom = crossingY + marker->Length / 2;
  }
}

// ---- painting ------------------------------------------------------------------------

void TMarkersBox::EnsureImageSize() {
  const QSize size(width() > 0 ? width() : 0, height() > 0 ? height() : 0);
  // An unchanged size keeps the image together with everything drawn in it.
  if (FImage.size() == size) return;
  if (size.isEmpty())
    FImage = QImage();
  else
    FImage = QImage(size, QImage::Format_RGB32);
  if (!FImage.isNull()) FImage.fill(ColorToRgb(Color));
}

void TMarkersBox::Paint() {
  EnsureImageSize();
  if (!FImage.isNull()) FImage.fill(ColorToRgb(Color));
  // Set on each pass, since the owner draws on the same canvas in OnBoxPaint and may leave another
  // font or brush behind.
  FCanvas.Font = Font;
  FCanvas.Brush.Color = Color;
  FCanvas.Brush.Style = bsSolid;
  if (!ReadyForDrawing) return;
  if (OnBoxPaint) OnBoxPaint(this);
  // Markers come after the owner's picture: an XOR line can be erased by redrawing only if what
  // lies under it has not changed in between.
  for (int i = 0; i < FMarkers->GetMarkersCount(); ++i) FMarkers->GetMarker(i)->Paint();
}

void TMarkersBox::Repaint() {
  Paint();
  update();
}

void TMarkersBox::paintEvent(QPaintEvent*) {
  if (FImage.size() != size()) Paint();
  QPainter painter(this);
  painter.drawImage(0, 0, FImage);
}

void TMarkersBox::resizeEvent(QResizeEvent*) {
  // No update() is needed, as Qt sends a paint event after a resize.
  Paint();
}

// ---- mouse ---------------------------------------------------------------------------

void TMarkersBox::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  if (!ReadyForDrawing) return;
  if (button == Qt::LeftButton && !(shift & kModifierKeys)) {
    // Three pixels turned into positions, so the grab zone stays about equally wide on screen at
    // any zoom. When they span less than one position this truncates to 0 and only the exact
    // position matches.
    const int32_t tolerance = TruncToInt(PositionsInPixels(3));
    const int32_t p = TruncToInt(PixelToPosition(x));
    if (const TMarker* m = FMarkers->FindMarkerAtPosition(p, tolerance)) {
      // The press grabs the mouse for the widget until the release (Qt's implicit grab).
      Dragging = true;
      DragMarker = m->Index;
      setCursor(Qt::SplitHCursor);
      return;
    }
  }
  if (OnBoxMouseDown) OnBoxMouseDown(this, button, shift, x, y);
}

void TMarkersBox::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
  if (!ReadyForDrawing) return;
  const int32_t p = TruncToInt(PixelToPosition(x));
  if (Dragging) {
    SetMarkerPosition(DragMarker, p);
  } else {
    const int32_t tolerance = TruncToInt(PositionsInPixels(3));
    if (FMarkers->FindMarkerAtPosition(p, tolerance))
      setCursor(Qt::SplitHCursor);
    else
      unsetCursor();
  }
  if (OnBoxMouseMove) OnBoxMouseMove(this, shift, x, y);
}

void TMarkersBox::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  if (!ReadyForDrawing) return;
  if (button == Qt::LeftButton && Dragging && !(shift & kModifierKeys)) {
    Dragging = false;
    unsetCursor();
    return;
  }
  if (OnBoxMouseUp) OnBoxMouseUp(this, button, shift, x, y);
}

void TMarkersBox::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TMarkersBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseMove(event->modifiers(), p.x(), p.y());
}

void TMarkersBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}
