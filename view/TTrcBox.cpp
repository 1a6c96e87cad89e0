/*
 * Keeps the visible window of a plot within its data range and paints the plot in layers. The
 * ranges and the window are stored in the drawing surface; scrolling, zooming and centring read
 * them as axis windows, leave the arithmetic to free functions and write the result back. The
 * scroll bars follow the window and are moved with their signals blocked, so that a move made by
 * code does not return as a user's scroll. After a change the owner is told the new window first
 * and the repaint follows. Until the ready flag is set, zooming, the window event and painting do
 * nothing.
 */
#include "view/TTrcBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <cstdlib>

#include "ui/TKeyHook.h"

namespace {

QScrollBar* MakeScrollBar(Qt::Orientation orientation, QWidget* parent) {
  auto* bar = new QScrollBar(orientation, parent);
  // The bar counts in its own steps, whatever the data range is; scrolling and adjusting convert
  // between these steps and the borders.
  bar->setRange(0, 1000);
  bar->setPageStep(10);
  bar->setFocusPolicy(Qt::NoFocus);  // not a tab stop: the arrow keys belong to the markers
  if (orientation == Qt::Vertical)
    bar->setFixedWidth(16);
  else
    bar->setFixedHeight(16);
  return bar;
}

}  // namespace

// Builds the control from the outside in: scroll bars, grid settings, then the drawing surface
// with its hooks. The event strip and the rubber band come after the surface because both are
// given a pointer to it.
TTrcBox::TTrcBox(QWidget* parent)
    : QFrame(parent),
      ApproxLine1(std::make_unique<TApproxLine>()),
      ApproxLine2(std::make_unique<TApproxLine>()),
      DeadZoneLine(std::make_unique<TApproxLine>()),
      EventBar(std::make_unique<TTrcEventBar>()),
      Grid(std::make_unique<TGrid>()) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setAutoFillBackground(true);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Scroll bars: the vertical one on the right, above a bottom strip that holds the
  // horizontal one and a corner square.
  VertScrollBar = MakeScrollBar(Qt::Vertical, this);
  connect(VertScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollBarScrolled(VertScrollBar); });
  BottomPanel = new QFrame(this);
  BottomPanel->setFixedHeight(16);
  CornerPanel = new QFrame(BottomPanel);
  CornerPanel->setFixedSize(16, 16);
  HorzScrollBar = MakeScrollBar(Qt::Horizontal, BottomPanel);
  connect(HorzScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollBarScrolled(HorzScrollBar); });
  auto* bottomLayout = new QHBoxLayout(BottomPanel);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  bottomLayout->setSpacing(0);
  bottomLayout->addWidget(HorzScrollBar, 1);
  bottomLayout->addWidget(CornerPanel);

  // Grid: nine dotted horizontal and nine dashed vertical lines of one-pixel white marks.
  for (TGridLines* lines : {&Grid->HorLines, &Grid->VertLines}) {
    lines->DrawBorder = false;
    lines->FixedInterval = false;
    lines->LinesCount = 9;
    lines->MarksCount = 49;
    lines->MarksSize = 1;
    lines->Pen.Color = clWhite;
    lines->Visible = true;
  }
  Grid->HorLines.Pen.Style = psDot;
  Grid->VertLines.Pen.Style = psDash;

  // Drawing surface with five markers.
  MarkersBox = new TMarkersBox(this, 5);
  layout->addWidget(MarkersBox, 0, 0);
  layout->addWidget(VertScrollBar, 0, 1);
  layout->addWidget(BottomPanel, 1, 0, 1, 2);
  MarkersBox->OnMarkerPositionChanged = [this](TMarker* m, int32_t p) { MarkerPositionChanged(m, p); };
  MarkersBox->OnBoxMouseDown = [this](TMarkersBox* s, Qt::MouseButton b, Qt::KeyboardModifiers k, int x, int y) {
    DoMouseDown(s, b, k, x, y);
  };
  MarkersBox->OnBoxMouseMove = [this](TMarkersBox* s, Qt::KeyboardModifiers k, int x, int y) {
    DoMouseMove(s, k, x, y);
  };
  MarkersBox->OnBoxMouseUp = [this](TMarkersBox* s, Qt::MouseButton b, Qt::KeyboardModifiers k, int x, int y) {
    DoMouseUp(s, b, k, x, y);
  };
  MarkersBox->OnBoxPaint = [this](TMarkersBox* s) { DoPaint(s); };
  MarkersBox->OnNeedValueForPosition = FOnNeedValueForPosition;
  MarkersBox->SetMarkerPosition(1, 22);
  MarkersBox->SetMarkerPosition(3, 42);
  Marker(0)->Length = 40;
  Marker(4)->Length = 40;
  Marker(2)->Length = 20;
  Marker(2)->Pen.Width = 2;

  EventBar->Box = MarkersBox;
  DampOffsetLeft = DampOffsetRight = DampOffsetMid = 0;
  UpdateMarkersColors(0, nullptr);

  ApproxLine1->Kind = 0;
  ApproxLine2->Kind = 0;
  DeadZoneLine->Kind = 5;

  // The band reports its end row before its start row, and RubberBandZoom relies on that order to
  // tell the drag direction.
  RubberBand = std::make_unique<TRubberBand>(MarkersBox, MarkersBox->Canvas());
  RubberBand->OnRubberBand = [this](int x1, int x2, int y1, int y2) { RubberBandZoom(x1, x2, y1, y2); };

  ViewAreaChanged();
}

TTrcBox::~TTrcBox() {
  // A hook left behind would call into a destroyed plot.
  TKeyHook::RemoveIfOwner(this);
  // Child widgets are deleted by the base class, after this body has run and the members are gone.
  // The surface therefore outlives the objects its hooks would reach through this, and the hooks
  // are cleared first.
  EventBar->Box = nullptr;
  MarkersBox->OnMarkerPositionChanged = nullptr;
  MarkersBox->OnBoxMouseDown = nullptr;
  MarkersBox->OnBoxMouseMove = nullptr;
  MarkersBox->OnBoxMouseUp = nullptr;
  MarkersBox->OnBoxPaint = nullptr;
}

// ---- events and settings -------------------------------------------------------------

void TTrcBox::SetOnNeedValueForPosition(std::function<int32_t(int32_t)> handler) {
  // The handler is held twice, here for automatic scrolling and in the surface for its own use, so
  // both copies have to be replaced together.
  FOnNeedValueForPosition = std::move(handler);
  MarkersBox->OnNeedValueForPosition = FOnNeedValueForPosition;
}

const std::function<void(int, bool&)>& TTrcBox::GetOnTrcEventMarkSelected() const {
  return EventBar->OnEventMarkSelected;
}

void TTrcBox::SetOnTrcEventMarkSelected(std::function<void(int, bool&)> handler) {
  // The strip itself holds this handler, so there is no second copy to keep in step.
  EventBar->OnEventMarkSelected = std::move(handler);
}

void TTrcBox::SetMinMaxValues(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
  SetXValueMin(xMin);
  SetXValueMax(xMax);
  SetYValueMin(yMin);
  SetYValueMax(yMax);
  SetXBorderMin(xMin);
  SetXBorderMax(xMax);
  SetYBorderMin(yMin);
  SetYBorderMax(yMax);
  // Adjusting comes last because it reads the value range and the borders of its axis from the
  // surface. A caller that wants the new window shown has to report and repaint it.
  AdjustBordersX();
  AdjustBordersY();
}

// Zoom, ViewAreaChanged and DoPaint test this flag, while ScrollTo still moves the window when it
// is 0.
void TTrcBox::SetReadyForDrawing(int value) {
  FReadyForDrawing = value;
  MarkersBox->SetReadyForDrawing();
  UpdateMarkersColors(0, nullptr);
}

void TTrcBox::Activate(int on) {
  if (on)
    DoEnter();
  else
    DoExit();
}

bool TTrcBox::Activated() const { return TKeyHook::Owner() == this; }

// ---- view window ---------------------------------------------------------------------

TAxisWindow TTrcBox::AxisX() const {
  return {GetXBorderMin(), GetXBorderMax(), GetXValueMin(), GetXValueMax()};
}

TAxisWindow TTrcBox::AxisY() const {
  return {GetYBorderMin(), GetYBorderMax(), GetYValueMin(), GetYValueMax()};
}

TBarRange TTrcBox::BarRange(const QScrollBar* bar) const {
  return {bar->minimum(), bar->maximum()};
}

void TTrcBox::SetBarPosition(QScrollBar* bar, int position) {
  // Moving a bar from code is not a user scroll.
  const QSignalBlocker block(bar);
  bar->setValue(position);
}

// Limits the window and moves the bar to match it. The helper works on a copy, so the borders are
// written back before the early return; when it reports the whole range, the bar and
// AutoScrollLevel stay as they were.
void TTrcBox::AdjustBordersX() {
  TAxisWindow x = AxisX();
  const TAdjustResult result = ::AdjustBorders(x, MaxZoomScaleX, BarRange(HorzScrollBar), false);
  SetXBorderMin(x.BorderMin);
  SetXBorderMax(x.BorderMax);
  if (result.WholeRange) return;
  SetBarPosition(HorzScrollBar, result.BarPosition);
  // The value at the middle of the window becomes the reference level for automatic vertical
  // scrolling: with borders 1000 and 3000 it is asked for at 2000. The sum is taken in 64 bits
  // because two large borders could overflow int32_t.
  if (FOnNeedValueForPosition)
    AutoScrollLevel = FOnNeedValueForPosition(ClampToInt((int64_t(x.BorderMax) + x.BorderMin) / 2));
}

// Works as for X, but leaves AutoScrollLevel alone, since that level is tied to the horizontal
// middle.
void TTrcBox::AdjustBordersY() {
  TAxisWindow y = AxisY();
  const TAdjustResult result = ::AdjustBorders(y, MaxZoomScaleY, BarRange(VertScrollBar), true);
  SetYBorderMin(y.BorderMin);
  SetYBorderMax(y.BorderMax);
  if (result.WholeRange) return;
  SetBarPosition(VertScrollBar, result.BarPosition);
}

void TTrcBox::CheckBordersX(int32_t& min, int32_t& max, int32_t center) {
  CheckBorders(min, max, center, GetXValueMin(), GetXValueMax(), MaxZoomScaleX);
}

void TTrcBox::CheckBordersY(int32_t& min, int32_t& max, int32_t center) {
  CheckBorders(min, max, center, GetYValueMin(), GetYValueMax(), MaxZoomScaleY);
}

// The :: in the call matters: the free function takes the same arguments as this member, so
// without it the member would call itself without end.
void TTrcBox::CheckBorders(int32_t& borderMin, int32_t& borderMax, int32_t center, int32_t valueMin,
                           int32_t valueMax, double maxZoomScale) {
  ::CheckBorders(borderMin, borderMax, center, valueMin, valueMax, maxZoomScale);
}

// Moves the window of one axis to a bar position, keeping its width. Positions beyond the bar's
// ends are held at the ends. With notify false neither the event nor the repaint happens, and the
// caller has to see to both.
void TTrcBox::ScrollTo(int position, bool horizontal, bool notify) {
  QScrollBar* bar = horizontal ? HorzScrollBar : VertScrollBar;
  const TBarRange range = BarRange(bar);
  if (position < range.Min) position = range.Min;
  if (position > range.Max) position = range.Max;
  SetBarPosition(bar, position);
  if (horizontal) {
    const TAxisWindow x = AxisX();
    const double f = ScrollPositionX(x, position, range);
    // The window would not move, so the event and the repaint are skipped even when notify is set.
    // The bar has already been placed by then.
    if (f == double(x.BorderMin)) return;
    const bool movingRight = double(x.BorderMin) < f;
    SetXBorderMin(TruncToInt(f));
    // The width comes from the window read before the move. With borders 1000 and 3000 and f =
    // 1500.6 the new ones are 1500 and 3500.
    SetXBorderMax(TruncToInt(double(x.Width()) + f));
    if (AutoScrollV && FOnNeedValueForPosition) {
      TAxisWindow y = AxisY();
      // The vertical window follows the part of the trace now in view, so this needs the X borders
      // already moved. It changes the copy y, which is then written back.
      AutoScrollVertical(y, GetXBorderMin(), GetXBorderMax(), movingRight, AutoScrollLevel, FOnNeedValueForPosition);
      SetYBorderMin(y.BorderMin);
      SetYBorderMax(y.BorderMax);
    }
  } else {
    const TAxisWindow y = AxisY();
    const int32_t n = ScrollPositionY(y, position, range);
    if (n == y.BorderMin) return;
    SetYBorderMin(n);
    SetYBorderMax(ClampToInt(int64_t(n) + y.Width()));
  }
  if (notify) {
    ViewAreaChanged();
    Repaint();
  }
}

void TTrcBox::ScrollBy(int delta, bool horizontal, bool notify) {
  const QScrollBar* bar = horizontal ? HorzScrollBar : VertScrollBar;
  // The sum is made in 64 bits so that a large delta cannot wrap round. ScrollTo then stops at the
  // end of the bar: 990 plus 50 gives 1000.
  ScrollTo(ClampToInt(int64_t(bar->value()) + delta), horizontal, notify);
}

void TTrcBox::ScrollBarScrolled(QScrollBar* sender) {
  ScrollTo(sender->value(), sender == HorzScrollBar, true);
}

// One axis with room for its command is enough, so the answer can be true while the other axis is
// at its limit.
bool TTrcBox::CanDoZoom(TZoomCommand horizontal, TZoomCommand vertical) const {
  const TAxisWindow x = AxisX(), y = AxisY();
  return CanZoomAxis(horizontal, x.Width(), x.Range(), MaxZoomScaleX) ||
         CanZoomAxis(vertical, y.Width(), y.Range(), MaxZoomScaleY);
}

void TTrcBox::ZoomCalc(bool horizontal, int32_t& borderMin, int32_t& borderMax, double anchor, TZoomCommand command) {
  ::ZoomCalc(borderMin, borderMax, anchor, command, ZoomMode, horizontal ? ZoomScaleSmallHorz : ZoomScaleSmallVert,
             horizontal ? ZoomScaleLargeHorz : ZoomScaleLargeVert);
}

// Applies one command to each axis: 1 shows the whole range, 2 to 5 rescale the window, and other
// values leave the borders to the adjusting step alone. The owner gets one event and one repaint
// for both axes together.
void TTrcBox::Zoom(TZoomCommand horizontal, TZoomCommand vertical) {
  if (!FReadyForDrawing) return;
  auto zoomAxis = [this](bool isX, TZoomCommand command, QScrollBar* bar) {
    if (command == 1) {
      if (isX) {
        SetXBorderMin(GetXValueMin());
        SetXBorderMax(GetXValueMax());
      } else {
        SetYBorderMin(GetYValueMin());
        SetYBorderMax(GetYValueMax());
      }
    } else if (command >= 2 && command <= 5) {
      int32_t min = isX ? GetXBorderMin() : GetYBorderMin();
      int32_t max = isX ? GetXBorderMax() : GetYBorderMax();
      const TBarRange range = BarRange(bar);
      // The bar's position as a fraction tells which part of the window to hold on to: 250 on a
      // bar of 0 to 1000 gives 0.25. A bar without a range gives 0 instead of a division by zero.
      const double anchor = range.Max == range.Min ? 0.0 : double(bar->value()) / (double(range.Max) - range.Min);
      ZoomCalc(isX, min, max, anchor, command);
      if (isX) {
        SetXBorderMin(min);
        SetXBorderMax(max);
      } else {
        SetYBorderMin(min);
        SetYBorderMax(max);
      }
    }
  };
  zoomAxis(true, horizontal, HorzScrollBar);
  // Runs after the new borders are stored, since it reads them back to limit them and to place the
  // bar. It does so without a command for X too.
  AdjustBordersX();
  zoomAxis(false, vertical, VertScrollBar);
  AdjustBordersY();
  ViewAreaChanged();
  Repaint();
}

void TTrcBox::RubberBandZoom(int xFrom, int xTo, int yFrom, int yTo) {
  // Too small to be meant as a zoom. The band has already erased itself on release, so
  // nothing is drawn again here (another draw would leave its frame on the plot).
  if (std::abs(xTo - xFrom) < 5 || std::abs(yTo - yFrom) < 5) return;
  int32_t min, max;
  // X: dragged leftwards shows the whole range.
  if (xTo < xFrom) {
    min = GetXValueMin();
    max = GetXValueMax();
  } else {
    min = TruncToInt(MarkersBox->PixelToPosition(xFrom));
    max = TruncToInt(MarkersBox->PixelToPosition(xTo));
    // In a deep zoom both pixels can fall on the same position after truncation; one unit more
    // keeps the window from having no width.
    if (min == max) max = ClampToInt(int64_t(min) + 1);
  }
  // The middle of the band is passed as the centre for the check, and its sum is made in 64 bits
  // to avoid overflow.
  CheckBordersX(min, max, ClampToInt((int64_t(min) + max) / 2));
  SetXBorderMin(min);
  SetXBorderMax(max);
  AdjustBordersX();
  // Y: the band passes its end row first, so yTo < yFrom is a band dragged downwards, which
  // shows the whole range; a band dragged upwards zooms.
  if (yTo < yFrom) {
    min = GetYValueMin();
    max = GetYValueMax();
  } else {
    // A press at row 200 released at row 40 arrives as yFrom = 40 and yTo = 200, so it comes here
    // and zooms.
    min = TruncToInt(MarkersBox->PixelToValue(yFrom));
    max = TruncToInt(MarkersBox->PixelToValue(yTo));
    if (min == max) max = ClampToInt(int64_t(min) + 1);
  }
  CheckBordersY(min, max, ClampToInt((int64_t(min) + max) / 2));
  SetYBorderMin(min);
  SetYBorderMax(max);
  AdjustBordersY();
  ViewAreaChanged();
  Repaint();
}

// Moves both windows to new centres with their widths kept, then lets the adjusting step limit
// them and move the bars.
void TTrcBox::SetViewCenter(double xFraction, double yFraction) {
  const int32_t oldX = GetXBorderMin(), oldY = GetYBorderMin();
  const TAxisWindow x = AxisX();
  const int32_t xMin = CenteredBorderMin(x, xFraction);
  SetXBorderMin(xMin);
  SetXBorderMax(ClampToInt(int64_t(xMin) + x.Width()));
  AdjustBordersX();
  const TAxisWindow y = AxisY();
  const int32_t yMin = CenteredBorderMin(y, yFraction);
  SetYBorderMin(yMin);
  SetYBorderMax(ClampToInt(int64_t(yMin) + y.Width()));
  AdjustBordersY();
  // The comparison comes after the adjusting because the limits can push a window back to where it
  // was; an event and a repaint would then be for nothing.
  if (oldX != GetXBorderMin() || oldY != GetYBorderMin()) {
    ViewAreaChanged();
    Repaint();
  }
}

void TTrcBox::ViewAreaChanged() {
  // Ranges set up before the plot is ready go unreported, so the owner is not called for a
  // half-prepared window.
  if (FReadyForDrawing && OnViewAreaChanged)
    OnViewAreaChanged(GetXBorderMin(), GetXBorderMax(), GetXValueMin(), GetXValueMax(), GetYBorderMin(),
                      GetYBorderMax(), GetYValueMin(), GetYValueMax());
}

void TTrcBox::Repaint() {
  MarkersBox->Repaint();
}

// ---- painting ------------------------------------------------------------------------

void TTrcBox::DoPaint(TMarkersBox*) {
  // The order below is the order of the layers: the owner's picture, the fitted lines, the grid,
  // then the event marks, each over the one before.
  if (!FReadyForDrawing) return;
  TCanvas& canvas = *MarkersBox->Canvas();
  // The regime is chosen before anything else is painted, because the fill that follows would wipe
  // out the owner's picture.
  if (FRegime == rgNone) {
    SetRegime(rgLength);
    // The switch drew its markers over the picture being built; start it again so the
    // markers are drawn once, below.
    canvas.FillRect(canvas.ClipRect());
  }
  if (OnPaint) OnPaint(MarkersBox);
  // Damping uses two fitted lines, approximation one, and the dead zone a fitted line with its own
  // line; other regimes add none here.
  switch (FRegime) {
    case rgDamping:
      DrawApproxLine(ApproxLine1.get());
      DrawApproxLine(ApproxLine2.get());
      break;
    case rgApprox: DrawApproxLine(ApproxLine1.get()); break;
    case rgDeadZone:
      DrawApproxLine(ApproxLine1.get());
      DrawApproxLine(DeadZoneLine.get());
      break;
    default: break;
  }
  const TRect rect{0, 0, MarkersBox->width(), MarkersBox->height()};
  // With marks on, the grid gets the window borders converted to label numbers by scale and
  // offset: a border of 2000 with scale 0.5 and offset 10 becomes 1010.
  if (GridMarks)
    Grid->Paint(canvas, rect, GetXBorderMin() * GridMarksScaleX + GridMarksOffsetX,
                GetXBorderMax() * GridMarksScaleX + GridMarksOffsetX, GetYBorderMin() * GridMarksScaleY + GridMarksOffsetY,
                GetYBorderMax() * GridMarksScaleY + GridMarksOffsetY, 0, 0);
  else
    Grid->Paint(canvas, rect, 0, 0);
  // The strip keeps a visible range of its own, so it is given the current window before each
  // painting; otherwise its marks would stay at the places of an earlier window.
  EventBar->SetVisiblePos(GetXBorderMin(), GetXBorderMax());
  EventBar->Paint();
}
