/*
 * Draws plot markers and their crossing dots, and erases them by drawing the same strokes again.
 * Show asks the owner for fresh geometry and stores it; Hide reuses what is stored. Each Show of a
 * visible marker must therefore be matched by a Hide before the geometry changes.
 */
#include "view/TMarker.h"

TIntersection::TIntersection() {
  Pen.Color = 0x00C0C0;
  Pen.Mode = pmXor;
  Pen.Style = psSolid;
  Pen.Width = 5;
}

void TIntersection::Draw(TCanvas& canvas, int x, int y, bool restorePen) {
  const TPen saved = canvas.Pen;
  canvas.Pen = Pen;
  canvas.Line(x, y, x, y);
  if (restorePen) canvas.Pen = saved;
}

TMarker::TMarker() {
  Pen.Color = clWhite;
  Pen.Mode = pmXor;
  Pen.Style = psSolid;
  Pen.Width = 1;
}

void TMarker::SetPosition(int32_t p) {
  if (p != FPosition) {
    // Must come before Show, which overwrites the stored geometry needed for erasing.
    if (FVisible) Hide();
    FPosition = p;
    if (FVisible) Show();
  }
  // Reported also when unchanged: a re-clamp tells the owner where every marker stands.
  if (OnPositionChanged) OnPositionChanged(this, FPosition);
}

void TMarker::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  if (v)
    Show();
  else
    Hide();
}

void TMarker::Show() {
  if (!ReadyForDrawing || !OnNeedPaintData) return;
  OnNeedPaintData(this, Canvas, PixelX, CrossingY, LineTop, LineBottom);
  if (!Canvas) return;
  const TPen saved = Canvas->Pen;
  Canvas->Pen = Pen;
  Draw();
  Canvas->Pen = saved;
}

void TMarker::Hide() {
  if (!ReadyForDrawing || !Canvas) return;
  // Draw replaces the pen, so the caller's is kept.
  const TPen saved = Canvas->Pen;
  Canvas->Pen = Pen;
  Draw();
  Canvas->Pen = saved;
}

void TMarker::Paint() {
  if (ReadyForDrawing && FVisible) Show();
}

void TMarker::Draw() {
  // Skips a marker outside this pixel range on drawing and erasing alike.
  if (!ReadyForDrawing || !Canvas || PixelX < 0 || PixelX > 32000) return;
  Canvas->Line(PixelX, LineTop, PixelX, LineBottom);
  // The dot's pen may stay on the canvas, since Show and Hide restore the original.
  if (ShowIntersection && Intersection) Intersection->Draw(*Canvas, PixelX, CrossingY, false);
}
