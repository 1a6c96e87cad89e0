#pragma once
// The overview strip under the trace list: a picture that the overview painter draws into
// through a canvas (as on the plot) and paintEvent only shows. A press, and a drag while the
// button is held, report the point as fractions of the strip's width and height.
#include <QImage>
#include <QWidget>

#include <functional>

#include "ui/TCanvas.h"

class TOverviewBox : public QWidget {
  Q_OBJECT
public:
  explicit TOverviewBox(QWidget* parent = nullptr);

  TCanvas* Canvas() { return &FCanvas; }
  TRect ClientRect() const { return {0, 0, width(), height()}; }
  const QImage& Image() const { return FImage; }
  // Makes the picture empty (the background colour of the canvas's brush).
  void Clear();

  // The picture was made anew at another size: its owner draws it again.
  std::function<void()> OnResized;
  // Mouse down (pressed true) and moves while held: the point as x / width, y / height.
  std::function<void(double xFraction, double yFraction, bool pressed)> OnMouseDown;
  std::function<void()> OnMouseUp;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void Report(QMouseEvent* event, bool pressed);

  QImage FImage;
  TCanvas FCanvas;
};
