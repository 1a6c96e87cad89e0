#include "view/TRubberBand.h"

#include <utility>

#include "ui/TCanvas.h"

TRubberBand::TRubberBand(QWidget* control, TCanvas* canvas) : FControl(control), FCanvas(canvas) {}

void TRubberBand::Assign(const TRubberBand& other) {
  FCanvas = other.FCanvas;
  FControl = other.FControl;
  Enabled = other.Enabled;
  BandWidth = other.BandWidth;
  OnRubberBand = other.OnRubberBand;
}

void TRubberBand::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
  // The left button with Alt, or the middle button, which window managers leave to the program.
  if (!Enabled || (button != Qt::LeftButton && button != Qt::MiddleButton)) return;
  FStart = FCurrent = QPoint(x, y);
  FButton = button;
  Banding = true;
}

void TRubberBand::MouseMove(Qt::KeyboardModifiers, int x, int y) {
  if (!Enabled || !Banding) return;
  NormalizeXY(x, y);
  DrawRubberband(FStart.x(), FStart.y(), FCurrent.x(), FCurrent.y());  // erase
  DrawRubberband(FStart.x(), FStart.y(), x, y);
  FCurrent = QPoint(x, y);
}

void TRubberBand::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
  if (!Enabled || button != FButton || !Banding) return;  // the button that started the band
  Banding = false;
  NormalizeXY(x, y);
  // Erase the band that is on the screen (the one of the last move), wherever the release
  // happens, so that no frame is left behind when the handler does not repaint.
  DrawRubberband(FStart.x(), FStart.y(), FCurrent.x(), FCurrent.y());
  FCurrent = FEnd = QPoint(x, y);
  if (OnRubberBand) OnRubberBand(FStart.x(), FEnd.x(), FEnd.y(), FStart.y());
}

void TRubberBand::DrawRubberband(int x1, int y1, int x2, int y2) {
  if (!FCanvas) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (BandWidth <= 1) {
    FCanvas->DrawFocusRect({x1, y1, x2, y2});
    return;
  }
  for (int i = 0; i < BandWidth; ++i) FCanvas->DrawFocusRect({x1 + i, y1 + i, x2 - i, y2 - i});
}

void TRubberBand::NormalizeXY(int& x, int& y) const {
  const int w = FControl ? FControl->width() : 0;
  const int h = FControl ? FControl->height() : 0;
  if (x < 0) x = 0;
  if (x > w) x = w;
  if (y < 0) y = 0;
  if (y > h) y = h;
}

void TRubberBand::XorRedraw() {
  DrawRubberband(FStart.x(), FStart.y(), FEnd.x(), FEnd.y());
}
