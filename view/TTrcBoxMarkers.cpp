// The marker side of TTrcBox: regimes and their markers, approximation and dead-zone
// lines, colours, mouse presses on the plot and the arrow keys.
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include "ui/TKeyHook.h"
#include "view/TTrcBox.h"

// A marker that does not exist counts as position 0, so callers can work out offsets and line ends
// without a null test of their own.
int32_t TTrcBox::MarkerPos(int n) const {
  const TMarker* m = Marker(n);
  return m ? m->GetPosition() : 0;
}

// Moves the two ends and nothing else: slope and offset stay as they were until
// OnApproxLineNeedData supplies new ones, so callers ask for the fit between this call and
// drawing.
void TTrcBox::SetLine(TApproxLine& line, int from, int to) {
  line.Position1 = MarkerPos(from);
  line.Position2 = MarkerPos(to);
}

// Erase, take the new ends, ask the owner for the fit, draw.
void TTrcBox::RefitLine(TApproxLine& line, int from, int to) {
  // Lines are drawn in XOR, so a second identical draw removes the first. This call therefore has
  // to come while the line still holds its old ends and fit; once SetLine has run, the old stroke
  // could no longer be reproduced and would stay on the plot.
  DrawApproxLine(&line);
  SetLine(line, from, to);
  if (OnApproxLineNeedData) OnApproxLineNeedData(&line);
  DrawApproxLine(&line);
}

// The dead-zone line lies on line 1's fit, from marker 0 to marker 1.
void TTrcBox::RefitDeadZone() {
  DrawApproxLine(ApproxLine1.get());
  DrawApproxLine(DeadZoneLine.get());
  SetLine(*ApproxLine1, 1, 3);
  SetLine(*DeadZoneLine, 0, 1);
  if (OnApproxLineNeedData) OnApproxLineNeedData(ApproxLine1.get());
  DeadZoneLine->Slope = ApproxLine1->Slope;
  DeadZoneLine->Offset = ApproxLine1->Offset;
  DeadZoneLine->PlotSlope = ApproxLine1->PlotSlope;
  DeadZoneLine->PlotOffset = ApproxLine1->PlotOffset;
  DrawApproxLine(ApproxLine1.get());
  DrawApproxLine(DeadZoneLine.get());
}

// ---- regimes -------------------------------------------------------------------------

void TTrcBox::SetRegime(TTrcRegime r) {
  // Switches in three stages: store the marker offsets of the old regime and erase its lines,
  // place and show the markers of the new one, then draw its lines. Setting the current regime
  // again must do nothing, since the XOR drawing below would otherwise be repeated for no change.
  if (r == FRegime) return;
  TMarkersBox& box = *MarkersBox;
  // Markers 1 and 3 are hidden before their ShowIntersection flags change further down, so that
  // each is erased in the same form in which it was drawn.
  Marker(1)->SetVisible(false);
  Marker(3)->SetVisible(false);

  // Leave the old regime, remembering its marker arrangement.
  switch (FRegime) {
    case rgDamping:
      DampOffsetLeft = MarkerPos(1) - MarkerPos(0);
      DampOffsetRight = MarkerPos(4) - MarkerPos(3);
      DampOffsetMid = MarkerPos(2) - MarkerPos(1);
      // XOR again: with ends and fit unchanged, this draw takes the line off the plot. The new
      // regime can then reuse ApproxLine1 with other ends.
      DrawApproxLine(ApproxLine1.get());
      DrawApproxLine(ApproxLine2.get());
      break;
    case rgApprox: DrawApproxLine(ApproxLine1.get()); break;
    case rgDeadZone:
      DrawApproxLine(ApproxLine1.get());
      DrawApproxLine(DeadZoneLine.get());
      // Kept so that a later return to this regime puts marker 0 at the same distance left of
      // marker 1, wherever marker 1 is by then.
      DeadZoneMarkerOffset = MarkerPos(1) - MarkerPos(0);
      break;
    default: break;
  }

  // Marker 3 may have wandered left of marker 1 while only marker 1 was shown.
  const TTrcRegime old = FRegime;
  Marker(1)->SetVisible(true);
  if (old == rgLandmark) box.SetMarkerPosition(3, MarkerPos(3));
  Marker(1)->SetVisible(false);
  // While the markers are being placed the regime is none, so a MarkerPositionChanged arriving in
  // between takes its default branch. With the old or new regime set here it would refit and XOR
  // lines that are not on the plot yet, leaving stray strokes.
  FRegime = rgNone;

  if (r == rgDamping) {
    // A zero offset means that no arrangement is stored for this side. The default is used if
    // marker 1 has more than 10 positions of room to the left end, and marker 2 goes halfway: with
    // markers 1 and 3 at 1000 and 5000 the middle offset is 2000, which puts marker 2 at 3000. The
    // subtraction is done in 64 bits because the difference of two 32-bit positions may not fit in
    // 32.
    if (DampOffsetLeft == 0 && int64_t(MarkerPos(1)) - GetXValueMin() > 10) {
      DampOffsetLeft = ApproxMarkerOffset;
      DampOffsetMid = (MarkerPos(3) - MarkerPos(1)) / 2;
    }
    if (DampOffsetRight == 0 && int64_t(GetXValueMax()) - MarkerPos(3) > 10) {
      DampOffsetRight = ApproxMarkerOffset;
      DampOffsetMid = (MarkerPos(3) - MarkerPos(1)) / 2;
    }
    Marker(1)->ShowIntersection = false;
    Marker(3)->ShowIntersection = false;
    Marker(1)->SetVisible(true);
    Marker(3)->SetVisible(true);
    // The outer and middle markers are placed relative to markers 1 and 3, which keep their
    // positions. The sums are formed in 64 bits and clamped, so an offset near the end of the
    // integer range cannot wrap round to the other side.
    box.SetMarkerPosition(0, ClampToInt(int64_t(MarkerPos(1)) - DampOffsetLeft));
    Marker(0)->SetVisible(true);
    box.SetMarkerPosition(2, ClampToInt(int64_t(MarkerPos(1)) + DampOffsetMid));
    Marker(2)->SetVisible(true);
    box.SetMarkerPosition(4, ClampToInt(int64_t(MarkerPos(3)) + DampOffsetRight));
    Marker(4)->SetVisible(true);
    SetLine(*ApproxLine1, 0, 1);
    if (OnApproxLineNeedData) OnApproxLineNeedData(ApproxLine1.get());
    DrawApproxLine(ApproxLine1.get());
    SetLine(*ApproxLine2, 3, 4);
    if (OnApproxLineNeedData) OnApproxLineNeedData(ApproxLine2.get());
    DrawApproxLine(ApproxLine2.get());
  } else if (r == rgLandmark) {
    Marker(0)->SetVisible(false);
    Marker(0)->ShowIntersection = false;
    // The dot is set before the marker is shown, so that the marker is erased later with
    // exactly what was drawn.
    Marker(1)->ShowIntersection = true;
    Marker(1)->SetVisible(true);
    for (int i : {2, 3, 4}) {
      Marker(i)->SetVisible(false);
      Marker(i)->ShowIntersection = false;
    }
  } else {
    for (int i : {0, 2, 4}) Marker(i)->SetVisible(false);
    Marker(1)->ShowIntersection = false;
    Marker(3)->ShowIntersection = false;
    if (r == rgApprox) {
      SetLine(*ApproxLine1, 1, 3);
      if (OnApproxLineNeedData) OnApproxLineNeedData(ApproxLine1.get());
      DrawApproxLine(ApproxLine1.get());
    } else if (r == rgDeadZone) {
      // Marker 0 has to be in place before SetLine reads its position as the start of the
      // dead-zone line.
      box.SetMarkerPosition(0, ClampToInt(int64_t(MarkerPos(1)) - DeadZoneMarkerOffset));
      SetLine(*ApproxLine1, 1, 3);
      SetLine(*DeadZoneLine, 0, 1);
      if (OnApproxLineNeedData) OnApproxLineNeedData(ApproxLine1.get());
      DeadZoneLine->Slope = ApproxLine1->Slope;
      DeadZoneLine->Offset = ApproxLine1->Offset;
      DeadZoneLine->PlotSlope = ApproxLine1->PlotSlope;
      DeadZoneLine->PlotOffset = ApproxLine1->PlotOffset;
      DrawApproxLine(ApproxLine1.get());
      DrawApproxLine(DeadZoneLine.get());
      Marker(0)->SetVisible(true);
    } else {
      // With no fitted line to show, both markers carry their intersection dots instead.
      Marker(1)->ShowIntersection = true;
      Marker(3)->ShowIntersection = true;
    }
    Marker(1)->SetVisible(true);
    Marker(3)->SetVisible(true);
  }
  // Set last, when markers and lines agree with the new regime; from here on marker moves refit
  // the lines.
  FRegime = r;
}

// Keeps the fitted lines attached to their markers, then passes the move on. In damping, markers 0
// and 1 affect the left line, 3 and 4 the right one, and marker 2 neither. Without a fit handler
// the lines are left alone, but the move is still reported.
void TTrcBox::MarkerPositionChanged(TMarker* marker, int32_t position) {
  if (!FReadyForDrawing) return;
  if (OnApproxLineNeedData) {
    switch (FRegime) {
      case rgApprox: RefitLine(*ApproxLine1, 1, 3); break;
      case rgDamping:
        if (marker->Index == 0 || marker->Index == 1)
          RefitLine(*ApproxLine1, 0, 1);
        else if (marker->Index == 3 || marker->Index == 4)
          RefitLine(*ApproxLine2, 3, 4);
        break;
      case rgDeadZone: RefitDeadZone(); break;
      default: break;
    }
  }
  if (OnMarkerPositionChanged) OnMarkerPositionChanged(marker, position);
}

// Draws or erases, depending on whether the same line is already on the plot, as the pen works in
// XOR. Callers must therefore pair the calls, with the same ends, fit, scale and colours in both.
// Nothing is drawn without a source of trace values.
void TTrcBox::DrawApproxLine(TApproxLine* line) {
  if (!FOnNeedValueForPosition || !line) return;
  TCanvas& canvas = *MarkersBox->Canvas();
  // The canvas is shared with other drawing, so its pen is put back at the end; otherwise XOR mode
  // would leak into whatever is drawn next.
  const TPen saved = canvas.Pen;
  canvas.Pen = MarkersBox->Intersection()->Pen;
  canvas.Pen.Mode = pmXor;
  if (line->Kind == 0) {
    canvas.Pen.Color = ApproxLineColor;
    canvas.Pen.Width = ApproxLineWidth;
  } else {
    canvas.Pen.Color = DeadZoneLineColor;
    canvas.Pen.Width = DeadZoneLineWidth;
  }
  const TMarkersBox& box = *MarkersBox;
  // Level of the fitted line at a position: with PlotSlope 0.5 and PlotOffset 100, position 200
  // gives 200.
  auto lineValueAt = [line](int32_t p) { return TruncToInt(line->PlotSlope * p + line->PlotOffset); };
  // With a clip handler, this code fills in the horizontal pixels and uses Y1 and Y2 as the
  // handler leaves them; a false result means that nothing of the line is drawn. Without one, both
  // heights come from the fit.
  if (OnClipLine) {
    line->X1 = box.PositionToPixel(line->Position1);
    line->X2 = box.PositionToPixel(line->Position2);
    if (OnClipLine(line, canvas.ClipRect()))
      canvas.Line(TruncToInt(ApproxLineWidth / 2 + line->X1), TruncToInt(line->Y1), TruncToInt(line->X2),
                  TruncToInt(line->Y2));
  } else {
    const int x1 = TruncToInt(box.PositionToPixel(line->Position1)) + canvas.Pen.Width / 2;
    const int y1 = TruncToInt(box.ValueToPixel(lineValueAt(line->Position1)));
    const int x2 = TruncToInt(box.PositionToPixel(line->Position2));
    const int y2 = TruncToInt(box.ValueToPixel(lineValueAt(line->Position2)));
    canvas.Line(x1, y1, x2, y2);
  }
  // This connecting stroke is XORed too, and one end of it depends on the trace value at
  // Position1. Erasing it needs the same trace value as drawing it did.
  if (line->Kind == 5) {
    // From the line down (or up) to the trace at the dead zone's start.
    const int x = TruncToInt(box.PositionToPixel(line->Position1));
    canvas.Line(x, TruncToInt(box.ValueToPixel(lineValueAt(line->Position1))), x,
                TruncToInt(box.ValueToPixel(FOnNeedValueForPosition(line->Position1))));
  }
  canvas.Pen = saved;
}

// ---- colours -------------------------------------------------------------------------

void TTrcBox::UpdateMarkersColors(int count, const TColor* colors) {
  // XOR pens hold the wanted colour XORed with the background. On background 0xFFFFFF a wanted
  // 0x0000FF is stored as 0xFFFF00, and drawing that over the background gives 0x0000FF again. The
  // array may be shorter than the full set: entries beyond count leave their colours unchanged.
  TIntersection& intersection = *MarkersBox->Intersection();
  if (count > 0 && colors) {
    // The background first, so that every XOR colour below is computed against it.
    if (count > 10) Color = colors[10];
    const TColor b = Color;
    // The array order is not the marker order: entries 0 to 3 belong to markers 1, 3, 4 and 2.
    Marker(1)->Pen.Color = colors[0] ^ b;
    if (count > 1) Marker(3)->Pen.Color = colors[1] ^ b;
    if (count > 2) Marker(4)->Pen.Color = colors[2] ^ b;
    if (count > 3) Marker(2)->Pen.Color = colors[3] ^ b;
    if (count > 4) Grid->HorLines.Pen.Color = colors[4];
    if (count > 5) ApproxLineColor = colors[5] ^ b;
    if (count > 6) intersection.Pen.Color = colors[6] ^ b;
    // Stored plain, unlike the pens around it, because XorSelectionForMark does the XOR with the
    // background itself.
    if (count > 7) EventBar->ActiveMarkColor = colors[7];
    if (count > 8) DeadZoneLineColor = colors[8] ^ b;
  } else {
    const TColor b = Color;
    Marker(1)->Pen.Color = b ^ 0x0000FF;
    Marker(2)->Pen.Color = b ^ 0x404080;
    Marker(3)->Pen.Color = b ^ 0xFF0000;
    intersection.Pen.Color = b ^ 0x00C0C0;
    Grid->HorLines.Pen.Color = 0x004080;
    ApproxLineColor = intersection.Pen.Color;
  }
  // Marker 0 has no entry of its own and shares marker 4's colour. The copy follows both branches,
  // so it picks up a colour that was just set.
  Marker(0)->Pen.Color = Marker(4)->Pen.Color;
  MarkersBox->Color = Color;
  Grid->VertLines.Pen.Color = Grid->HorLines.Pen.Color;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ColorToQColor(Color));
  setPalette(pal);
  Repaint();
}

// ---- marker placement and stepping ---------------------------------------------------

void TTrcBox::SetViewMarkers() {
  // Spreads the markers over the visible window. They are parked starting from the rightmost and
  // then placed starting from the leftmost, so each one moves through space that its neighbours
  // have already left. Markers 0 and 4 end one position outside markers 1 and 3.
  TMarkersBox& box = *MarkersBox;
  const bool damping = FRegime == rgDamping;
  const bool deadZone = FRegime == rgDeadZone;
  // Everything to the right edge first, so that no marker blocks another on its way.
  const int32_t right = GetXBorderMax();
  if (damping || deadZone) box.SetMarkerPosition(4, right);
  box.SetMarkerPosition(3, right);
  if (damping) box.SetMarkerPosition(2, right);
  box.SetMarkerPosition(1, right);
  if (damping) box.SetMarkerPosition(0, right);
  const TViewThirds t = ViewThirds(GetXBorderMin(), GetXBorderMax());
  if (damping || deadZone) box.SetMarkerPosition(0, ClampToInt(int64_t(t.A) - 1));
  box.SetMarkerPosition(1, t.A);
  if (damping) box.SetMarkerPosition(2, ClampToInt(int64_t(t.A) + t.Mid));
  box.SetMarkerPosition(3, t.B);
  if (damping) box.SetMarkerPosition(4, ClampToInt(int64_t(t.B) + 1));
}

// One step of a held button. A negative n moves all markers together, and direction gives the
// sign; direction 0 moves nothing and passes false to AcceleratedStep.
void TTrcBox::ShiftMarker(int n, int direction) {
  TMarkersBox& box = *MarkersBox;
  const int32_t step = AcceleratedStep(box.Mapping(), MarkerMoveSpeedLo, MarkerMoveSpeedHi, MarkerAccelDelay,
                                       RepeatMouse, direction != 0);
  const int32_t delta = ClampToInt(int64_t(step) * direction);
  if (n < 0) {
    if (direction != 0)
      box.ShiftMarkers(delta);
    else
      box.ShiftMarker(1, 0);
    return;
  }
  // A marker outside the window that is moved towards it is first brought to the nearer edge and
  // then still takes its step. With a window of 1000 to 5000, a marker at 9000 and a step of 10 to
  // the left, it goes to 5000 and on to 4990.
  if (AutoMarkerJamp) {
    const int32_t p = MarkerPos(n);
    if (p > GetXBorderMax() && direction < 0)
      box.SetMarkerPosition(n, GetXBorderMax());
    else if (p < GetXBorderMin() && direction > 0)
      box.SetMarkerPosition(n, GetXBorderMin());
  }
  box.ShiftMarker(n, delta);
}

// ---- mouse ---------------------------------------------------------------------------

void TTrcBox::DoMouseDown(TMarkersBox*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  // The tests run from the most specific gesture to the plainest, and the first match ends the
  // handling. Ctrl and Shift count only in the regimes that have the markers concerned; elsewhere
  // such a press goes on as a plain one.
  if (!FReadyForDrawing) return;
  TMarkersBox& box = *MarkersBox;
  const int32_t p = TruncToInt(box.PixelToPosition(x));
  // The zoom frame: Alt + left drag, or a middle-button drag where the window manager takes
  // Alt + drag to move the window.
  if ((shift & Qt::AltModifier) || ExtRegime == erTouchScr || button == Qt::MiddleButton) {
    RubberBand->MouseDown(button, shift, x, y);
    return;
  }
  if ((shift & Qt::ControlModifier) && FRegime == rgDamping) {
    box.SetMarkerPosition(2, p);
    return;
  }
  if ((shift & Qt::ShiftModifier) && (FRegime == rgDamping || FRegime == rgDeadZone)) {
    if (button == Qt::LeftButton)
      box.SetMarkerPosition(0, p);
    else if (button == Qt::RightButton && FRegime == rgDamping)
      box.SetMarkerPosition(4, p);
    return;
  }
  // The event strip is asked before the markers, so a click on an icon selects its mark without
  // dragging a marker there as well.
  if (EventBar->DoMouseDown(button, x, y)) return;
  if (button == Qt::LeftButton) {
    if (Marker(1)->GetVisible()) box.SetMarkerPosition(1, p);
  } else if (button == Qt::RightButton) {
    if (Marker(3)->GetVisible()) box.SetMarkerPosition(3, p);
  }
}

void TTrcBox::DoMouseMove(TMarkersBox*, Qt::KeyboardModifiers shift, int x, int y) {
  if (!FReadyForDrawing) return;
  if (RubberBand->Banding) RubberBand->MouseMove(shift, x, y);
}

void TTrcBox::DoMouseUp(TMarkersBox*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  if (!FReadyForDrawing) return;
  if (RubberBand->Banding) RubberBand->MouseUp(button, shift, x, y);
}

// ---- keys ----------------------------------------------------------------------------

void TTrcBox::DoEnter() {
  // If no window is active, activeWindow returns null and the keys are still taken.
  TKeyHook::Install(this, [this](QKeyEvent& message, bool& handled) {
    // The keys belong to the plot only while its own window is the active one: typed into the
    // events table or any other window of the program, they stay with that window's controls.
    const QWidget* active = QApplication::activeWindow();
    if (active && active != window()) return;
    ProcessMessage(message, handled);
  });
}

void TTrcBox::DoExit() {
  TKeyHook::Remove();
}

// Moves a marker by a key; a hidden marker stays where it is.
void TTrcBox::MoveVisibleMarker(int n, int32_t delta) {
  // Unlike jumpOrStep below, this has no jump to the window edge: a marker outside the window
  // approaches it step by step.
  const TMarker* m = Marker(n);
  if (m && m->GetVisible()) MarkersBox->ShiftMarker(n, delta);
}

// Arrow keys as plot commands. Plain Left and Up move marker 1 left and right, plain Right and
// Down move marker 3 right and left. Shift addresses the outer markers 0 and 4, Ctrl the middle
// marker or all markers together, and Alt scrolls. If several modifiers are held, Shift wins over
// Ctrl and Ctrl over Alt.
void TTrcBox::ProcessMessage(QKeyEvent& message, bool& handled) {
  if (message.type() == QEvent::KeyRelease) {
    KeyRepeatCount = 0;
    return;
  }
  if (message.type() != QEvent::KeyPress) return;
  const Qt::KeyboardModifiers mods = message.modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  TMarkersBox& box = *MarkersBox;
  // Every press counts towards the acceleration, arrow or not, until a key is released.
  const int32_t step =
      AcceleratedStep(box.Mapping(), MarkerMoveSpeedLo, MarkerMoveSpeedHi, MarkerAccelDelay, KeyRepeatCount, true);
  int32_t hs = QuarterWindowBarStep(AxisX(), BarRange(HorzScrollBar));
  // A quarter of a window may round down to nothing on the horizontal bar; at least one unit keeps
  // Alt with Left or Right working.
  if (hs == 0) hs = 1;
  const int32_t vs = QuarterWindowBarStep(AxisY(), BarRange(VertScrollBar));

  // A marker outside the window that is moved towards it lands on the nearer edge.
  auto jumpOrStep = [&](int n, int32_t delta) {
    // The jump replaces the step here, so a marker at 9000 with the right edge at 5000 stops at
    // exactly 5000.
    const TMarker* m = Marker(n);
    if (!m || !m->GetVisible()) return;
    const int32_t p = m->GetPosition();
    if (AutoMarkerJamp && delta < 0 && p > GetXBorderMax())
      box.SetMarkerPosition(n, GetXBorderMax());
    else if (AutoMarkerJamp && delta > 0 && p < GetXBorderMin())
      box.SetMarkerPosition(n, GetXBorderMin());
    else
      box.ShiftMarker(n, delta);
  };

  switch (message.key()) {
    case Qt::Key_Left:
      if (shift)
        MoveVisibleMarker(0, -step);
      else if (ctrl)
        MoveVisibleMarker(2, -step);
      else if (alt)
        ScrollBy(-hs, true, true);
      else
        jumpOrStep(1, -step);
      break;
    case Qt::Key_Up:
      if (shift)
        MoveVisibleMarker(0, step);
      else if (ctrl)
        box.ShiftMarkers(step);
      else if (alt)
        ScrollBy(-vs, false, true);
      else
        jumpOrStep(1, step);
      break;
    case Qt::Key_Right:
      if (shift)
        MoveVisibleMarker(4, step);
      else if (ctrl)
        MoveVisibleMarker(2, step);
      else if (alt)
        ScrollBy(hs, true, true);
      else
        jumpOrStep(3, step);
      break;
    case Qt::Key_Down:
      if (shift)
        MoveVisibleMarker(4, -step);
      else if (ctrl)
        box.ShiftMarkers(-step);
      else if (alt)
        ScrollBy(vs, false, true);
      else
        jumpOrStep(3, -step);
      break;
    default: return;  // not ours: left to the focused control
  }
  // Set for all four arrows, even if the marker was hidden and nothing moved, so that the focused
  // control does not react to the arrow as well.
  handled = true;
}
