/*
 * Offers the strip's position, margins and mouse steps as plain calls, which the Qt event handlers
 * use too. Moves are reported through the virtual PositionChanged, which by default calls
 * OnPositionChanged when it is set.
 */
#pragma once
// A strip with one draggable vertical XOR line kept between two margins.
#include <QImage>
#include <QWidget>
#include <functional>

#include "ui/TCanvas.h"

class TMarkerBox : public QWidget {
  Q_OBJECT
public:
  explicit TMarkerBox(QWidget* parent = nullptr);

  std::function<void(TMarkerBox* Sender)> OnPositionChanged;
  // Takes effect at the next Paint; assigning it redraws nothing.
  TColor Color = clSilver;

  int GetMarkerPos() const { return FMarkerPos; }
  int GetLeftMargin() const { return FLeftMargin; }
  int GetRightMargin() const { return FRightMargin; }
  bool GetDragging() const { return FDragging; }
  void SetMarkerPos(int x);
  void SetLeftMargin(int m);
  void SetRightMargin(int m);
  void DrawMarker();
  // With the line at 50 it accepts x from 49 to 51; row 0 and column 0 do not count as inside.
  bool PointedOut(int x, int y) const;
  virtual void PositionChanged();

  const QImage& Image() const { return FImage; }
  void Paint();

  void MouseDown(Qt::MouseButton button, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(Qt::MouseButton button, int x, int y);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  int FMarkerPos = 5, FLeftMargin = 5, FRightMargin = 5;
  bool FDragging = false;
  bool FPointing = false;  // the pointer rests on the line: a press starts a drag at once
  QImage FImage;
  // Bound to the address of FImage in the constructor, so a new picture is assigned to that
  // member.
  TCanvas FCanvas;
};
