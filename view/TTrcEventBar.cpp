/*
 * Draws event icons at the bottom of a plot, finds the one under a click and frames the selected
 * one together with its partner. A click goes from DoMouseDown to SetActiveMark, which asks the
 * selection handler and then moves the frame. The frame is drawn in XOR, so ActiveMark must match
 * what is on the surface: the same call that draws a frame also removes it, provided the mark, its
 * place and the colours have not changed.
 */
#include "view/TTrcEventBar.h"

#include "ui/TImageList.h"
#include "view/PlotMath.h"
#include "view/TMarkersBox.h"

bool TTrcEventBar::s_SelectRunning = false;
int TTrcEventBar::s_SelectPending = -1;

TTrcEventBar::TTrcEventBar() = default;

TTrcEventBar::~TTrcEventBar() {
  // May still erase a frame, so if a mark is active, Box and ImageList must be alive here or null.
  ClearEventList();
}

void TTrcEventBar::Assign(const TTrcEventBar& other) {
  if (&other == this) return;
  ActiveMarkColor = other.ActiveMarkColor;
  MarkColor = other.MarkColor;
  MarkAlign = other.MarkAlign;
  Height = other.Height;
  ImageList = other.ImageList;
  Visible = other.Visible;
  OnEventMarkSelected = other.OnEventMarkSelected;
}

void TTrcEventBar::ClearEventList() {
  // The frame goes first, as its rectangle is computed from the mark that is about to be deleted.
  if (ActiveMark >= 0) {
    XorSelectionForMark(ActiveMark);
    ActiveMark = -1;
  }
  Marks.clear();
}

void TTrcEventBar::SetVisiblePos(int32_t min, int32_t max) {
  VisiblePosMin = min;
  VisiblePosMax = max;
}

int TTrcEventBar::PosToPix(int32_t p) const {
  return EventBarPosToPix(p, VisiblePosMin, VisiblePosMax, Box ? Box->width() : 0);
}

int32_t TTrcEventBar::PixToPos(int x) const {
  return EventBarPixToPos(x, VisiblePosMin, VisiblePosMax, Box ? Box->width() : 0);
}

TRect TTrcEventBar::GetEventMarkRect(int n) const {
  if (!ImageList || !Box || !InList(n)) return {};
  const TEventMarkItem& mark = *Marks[size_t(n)];
  const int iw = ImageList->Width(), ih = ImageList->Height();
  // Height caps how far an icon is raised. In a box 300 high, a 16-pixel icon with VertOffset 10
  // and Height 30 gets h = 26 and spans 274 to 290.
  int h = ih + mark.VertOffset;
  if (h > Height) h = Height;
  TRect r;
  r.Top = Box->height() - h;
  const int x = PosToPix(mark.Position);
  switch (MarkAlign) {
    case emaLeft: r.Left = x; break;
    case emaRight: r.Left = x - iw; break;
    case emaCenter: r.Left = x - iw / 2; break;
  }
  r.Right = r.Left + iw;
  r.Bottom = r.Top + ih;
  return r;
}

std::array<QPoint, 5> TTrcEventBar::RectToPolyline(const TRect& r) {
  return {QPoint(r.Left, r.Top), QPoint(r.Right, r.Top), QPoint(r.Right, r.Bottom), QPoint(r.Left, r.Bottom),
          QPoint(r.Left, r.Top)};
}

void TTrcEventBar::XorSelectionForMark(int n) {
  if (!InList(n) || !Box || !ImageList) return;
  TCanvas& canvas = *Box->Canvas();
  const TPen saved = canvas.Pen;
  canvas.Pen.Color = Box->Color ^ ActiveMarkColor;
  canvas.Pen.Mode = pmXor;
  canvas.Pen.Style = psSolid;
  canvas.Pen.Width = 3;
  const auto outline = RectToPolyline(GetEventMarkRect(n));
  canvas.Polyline(outline.data(), int(outline.size()));
  // The partner must be another mark: framing the same rectangle twice would cancel the frame.
  const int partner = Marks[size_t(n)]->Partner;
  if (InList(partner)) {
    const auto partnerOutline = RectToPolyline(GetEventMarkRect(partner));
    canvas.Polyline(partnerOutline.data(), int(partnerOutline.size()));
  }
  canvas.Pen = saved;
}

void TTrcEventBar::SetActiveMark(int n) {
  // A negative n is accepted and removes the selection.
  if (n >= int(Marks.size())) return;
  s_SelectPending = n;
  // If the handler for mark 2 calls SetActiveMark(5), the inner call stores 5 and returns here;
  // the outer one then frames 5 without calling the handler again.
  if (s_SelectRunning) return;
  // Cleared again however the handler leaves (it may throw).
  struct TRunning {
    TRunning() { s_SelectRunning = true; }
    ~TRunning() { s_SelectRunning = false; }
  } running;
  bool canDraw = true;
  if (OnEventMarkSelected) OnEventMarkSelected(s_SelectPending, canDraw);
  // The old frame is removed even if the handler refused drawing, which leaves no active mark.
  if (ActiveMark >= 0) {
    XorSelectionForMark(ActiveMark);
    ActiveMark = -1;
  }
  // The pending index may have been changed by the handler, also through another bar with
  // more marks: frame it only when it is a mark of this bar.
  if (canDraw && InList(s_SelectPending)) {
    ActiveMark = s_SelectPending;
    XorSelectionForMark(ActiveMark);
  }
}

void TTrcEventBar::EventMarkPaint(int n) {
  if (!ImageList || !Visible || !Box || !InList(n)) return;
  const TEventMarkItem& mark = *Marks[size_t(n)];
  if (mark.Position < VisiblePosMin || mark.Position > VisiblePosMax) return;
  const TRect r = GetEventMarkRect(n);
  ImageList->Draw(*Box->Canvas(), r.Left, r.Top, mark.ImageIndex);
}

void TTrcEventBar::Paint() {
  if (!Box || !Visible) return;
  for (int i = 0; i < int(Marks.size()); ++i) EventMarkPaint(i);
  // Expects a freshly drawn surface, since a frame still there would be erased by this.
  if (ActiveMark >= 0) XorSelectionForMark(ActiveMark);
}

bool TTrcEventBar::DoMouseDown(Qt::MouseButton, int x, int y) {
  if (!Visible || !Box || y < Box->height() - Height) return false;
  // Where icons overlap, the lowest index is selected. Any mouse button counts.
  for (int i = 0; i < int(Marks.size()); ++i) {
    if (GetEventMarkRect(i).Contains(x, y)) {
      SetActiveMark(i);
      return true;
    }
  }
  return false;
}
