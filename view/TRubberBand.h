#pragma once
// The dotted zoom frame dragged on the plot. The frame is drawn as an XOR focus rectangle, so
// drawing it again removes it.
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

class TCanvas;

class TRubberBand {
public:
  TRubberBand(QWidget* control, TCanvas* canvas);

  // The pixels of a released band: X from start to end, Y end first (so that a band dragged
  // upwards has YFrom < YTo).
  std::function<void(int XFrom, int XTo, int YFrom, int YTo)> OnRubberBand;
  int BandWidth = 1;  // nested frames
  bool Enabled = true;
  bool Banding = false;

  void Assign(const TRubberBand& other);
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void DrawRubberband(int x1, int y1, int x2, int y2);
  void NormalizeXY(int& x, int& y) const;
  // Draws the last released band once more.
  void XorRedraw();

  QPoint StartPoint() const { return FStart; }
  QPoint CurrentPoint() const { return FCurrent; }
  QPoint EndPoint() const { return FEnd; }

private:
  QPoint FStart, FEnd, FCurrent;
  Qt::MouseButton FButton = Qt::LeftButton;
  QPointer<QWidget> FControl;
  TCanvas* FCanvas;
};
