#pragma once
// The drawing surface of the trace plot. It keeps the data range (value rectangle) and the
// visible window (border rectangle) in plot coordinates, maps them to pixels, and carries
// XOR markers that the user drags with the mouse. It paints no trace itself: the owner
// paints the picture (OnBoxPaint) and answers the trace value under a position.
//
// The picture lives in a QImage backing store: every drawing goes into the image at once
// (so XOR overlays can be drawn and erased at any time) and paintEvent only blits it.
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/TCanvas.h"
#include "view/PlotMath.h"
#include "view/TMarkersSet.h"

class TMarkersBox : public QWidget {
  Q_OBJECT
public:
  using TMouseButtonEvent = std::function<void(TMarkersBox* Sender, Qt::MouseButton Button,
                                               Qt::KeyboardModifiers Shift, int X, int Y)>;
  using TMouseMoveEvent = std::function<void(TMarkersBox* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

  TMarkersBox(QWidget* parent, int markersCount);
  ~TMarkersBox() override;

  // Notifications, each called only when set.
  std::function<void(TMarker* Marker, int32_t UPosition)> OnMarkerPositionChanged;
  TMouseButtonEvent OnBoxMouseDown;  // presses that do not grab a marker
  TMouseMoveEvent OnBoxMouseMove;    // every move while ready
  TMouseButtonEvent OnBoxMouseUp;    // releases that do not end a drag
  std::function<int32_t(int32_t Position)> OnNeedValueForPosition;
  std::function<void(TMarkersBox* Sender)> OnBoxPaint;

  bool Dragging = false;
  int DragMarker = 0;
  int ReadyForDrawing = 0;
  int MinMarkersSpace = 0;  // pixels between neighbouring visible markers
  TFont Font;
  TColor Color = clSilver;

  TIntersection* Intersection() const { return FIntersection.get(); }
  TMarkersSet* Markers() const { return FMarkers.get(); }
  TCanvas* Canvas() { return &FCanvas; }
  const QImage& Image() const { return FImage; }

  // Ranges. Border setters store only; value setters pull the window in and re-clamp markers.
  int32_t GetXBorderMin() const { return FXBorderMin; }
  int32_t GetXBorderMax() const { return FXBorderMax; }
  int32_t GetXValueMin() const { return FXValueMin; }
  int32_t GetXValueMax() const { return FXValueMax; }
  int32_t GetYBorderMin() const { return FYBorderMin; }
  int32_t GetYBorderMax() const { return FYBorderMax; }
  int32_t GetYValueMin() const { return FYValueMin; }
  int32_t GetYValueMax() const { return FYValueMax; }
  void SetXBorderMin(int32_t v) { FXBorderMin = v; }
  void SetXBorderMax(int32_t v) { FXBorderMax = v; }
  void SetYBorderMin(int32_t v) { FYBorderMin = v; }
  void SetYBorderMax(int32_t v) { FYBorderMax = v; }
  void SetXValueMin(int32_t v);
  void SetXValueMax(int32_t v);
  void SetYValueMin(int32_t v);
  void SetYValueMax(int32_t v);
  TRect GetBorderRect() const;
  TRect GetValueRect() const;
  void SetBorderRect(const TRect& r);
  void SetValueRect(const TRect& r);

  // Mapping over the current window and client size.
  TPlotMapping Mapping() const;
  double PositionToPixel(int32_t x) const { return Mapping().PositionToPixel(x); }
  double ValueToPixel(int32_t v) const { return Mapping().ValueToPixel(v); }
  double PositionsInPixels(double n) const { return Mapping().PositionsInPixels(n); }
  double ValuesInPixels(int32_t n) const { return Mapping().ValuesInPixels(n); }
  double PixelToPosition(int32_t px) const { return Mapping().PixelToPosition(px); }
  double PixelToValue(int32_t py) const { return Mapping().PixelToValue(py); }

  // Markers.
  TMarker* GetMarker(int n) const { return FMarkers->GetMarker(n); }
  void SetMarkerPosition(int n, int32_t p);
  void ShiftMarker(int n, int32_t d);
  void ShiftMarkers(int32_t d);
  void SetReadyForDrawing();
  void MarkerPositionChanged(TMarker* marker, int32_t position);
  void MarkerNeedPaintData(TMarker* marker, TCanvas*& canvas, int& x, int& crossingY, int& top, int& bottom);

  // Builds the whole picture again now (owner's picture, then markers) and shows it.
  void Repaint();
  // The picture: background, then (when ready) the owner's painting and the markers.
  void Paint();

  // Mouse handling in client pixels (the Qt mouse events come here).
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void EnsureImageSize();
  int32_t FXBorderMin = 0, FXBorderMax = 100, FXValueMin = 0, FXValueMax = 100;
  int32_t FYBorderMin = 0, FYBorderMax = 30, FYValueMin = 0, FYValueMax = 30;
  std::unique_ptr<TIntersection> FIntersection;
  std::unique_ptr<TMarkersSet> FMarkers;
  QImage FImage;
  TCanvas FCanvas;
};
