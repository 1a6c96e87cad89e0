/*
 * Runs one trace window: it owns the trace list and feeds the plot, which calls back for painting,
 * line fits and curve values. Traces work in time, km and dB, the plot in integers of 0.0001 km
 * and 0.001 dB with y mirrored, and the conversions between them are made here. A change of traces
 * goes from the list's ranges to the plot, then to event marks, readouts and overview. The
 * displays shared through MainContext are written while this window is active or being activated.
 * Closing asks first and then empties the window.
 */
#include "view/child/sd_Child.h"

#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QFontMetrics>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ui/TLanguageBox.h"
#include "ui/TPrompter.h"
#include "view/TTrcOverview.h"
#include "view/TrcDraw.h"
#include "trace/TrcCalc.h"
#include "view/child/ChildDialogLink.h"
#include "view/child/ChildTexts.h"
#include "view/events/sd_AVR.h"

namespace {

constexpr TColor kGridPenColor = 16512;  // dark orange-brown
constexpr TColor kOlive = 0x008080;
constexpr int kStatusWidths[TfrmChild::kStatusPanels] = {55, 60, 90, 70, 70, 80, 80, 70, 70};

QString FileNameOnly(const TString& path) {
  const QString name = QString::fromLocal8Bit(path.c_str());
  // Without a '/' lastIndexOf gives -1, so mid(0) keeps the whole name.
  return name.mid(name.lastIndexOf('/') + 1);
}

// The name with its extension (the part after the last '.' of the file name) replaced.
TString WithExtension(const TString& path, const char* extension) {
  std::string name = path.c_str();
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot counts only after the last slash: "a.b/trace" becomes "a.b/trace.xlsx", while
  // "dir/t.sor" becomes "dir/t.xlsx".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  return TString((name + extension).c_str());
}

// A code that is too short reads as a blank, so the comparisons with '0', '2' or 'O' simply fail
// instead of reading past its end.
char CodeChar(const TString& code, int i) { return code.Length() > i ? code.c_str()[i] : ' '; }

// One km is 10000 plot positions, so 1.5 km lies at 15000.
int32_t PositionOfTime(const TSorData& d, double t) { return SorTrunc(d.TimeToDistance(t) * 10000); }

QLabel* MakeLabel(QWidget* parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(parent);
  label->setAlignment(align);
  return label;
}

}  // namespace

// X allows four times the points per 5-pixel column: 16000 points on a 1920-pixel screen give
// 16000 / 384 x 4 = 166.7. Y divides the level span by the screen height in thousands: a span of
// 54 on 1080 rows gives 50. A screen size of 0 skips the division and leaves the default.
TZoomLimits ZoomLimitsOf(int32_t points, double shift, double bottomLevel, int screenWidth, int screenHeight) {
  TZoomLimits z;
  const int columns = screenWidth / 5;
  if (columns > 0) z.X = static_cast<double>(points) / columns * 4;
  if (screenHeight > 0) z.Y = (shift - bottomLevel) / (screenHeight * 0.001);
  // A limit of 0 (or one that cannot be worked out) would forbid every zoom.
  if (!(z.X != 0) || !std::isfinite(z.X)) z.X = 1.0;
  // NaN passes the test against 0, since it differs from every number; isfinite is what catches
  // it.
  if (!(z.Y != 0) || !std::isfinite(z.Y)) z.Y = 1.0;
  return z;
}

TfrmChild::TfrmChild(MainContext& main, QWidget* parent) : QWidget(parent), main(main) {
  setWindowTitle("frmChild");
  resize(kClientWidth, kClientHeight);
  setMinimumSize(150, 150);

  TrcBox = new TTrcBox(this);
  TrcBox->Color = clWhite;
  for (TGridLines* lines : {&TrcBox->Grid->HorLines, &TrcBox->Grid->VertLines}) {
    lines->Interval = 1;
    lines->LinesCount = 9;
    lines->MarksCount = 49;
    lines->MarksSize = 1;
    lines->Pen.Color = kGridPenColor;
    lines->Pen.Style = psDash;
    lines->GradMarkFont = TFont{"Tahoma", 12, kOlive};
    lines->Visible = true;
  }
  TTrcEventBar& bar = *TrcBox->EventBar;
  bar.ActiveMarkColor = clRed;
  bar.MarkAlign = emaCenter;
  bar.Height = 48;
  bar.ImageList = main.EventImages();
  bar.Visible = true;
  TrcBox->SetRegime(rgLength);
  TrcBox->ApproxLineWidth = 3;
  TrcBox->AutoMarkerJamp = true;
  TrcBox->DeadZoneLineWidth = 1;
  TrcBox->DeadZoneMarkerOffset = 22;
  TrcBox->MarkerMoveSpeedHi = 1.0;
  TrcBox->MarkerMoveSpeedLo = 0.3;
  TrcBox->MarkerAccelDelay = 10;
  TrcBox->SetMinMarkersSpace(1);
  TrcBox->ZoomScaleLargeHorz = TrcBox->ZoomScaleLargeVert = 500;
  TrcBox->ZoomScaleSmallHorz = TrcBox->ZoomScaleSmallVert = 130;
  TrcBox->GridMarksScaleX = TrcBox->GridMarksScaleY = 1.0;
  TrcBox->GridMarks = true;
  TrcBox->MaxZoomScaleX = TrcBox->MaxZoomScaleY = 1.0;

  // These handlers read Traces, which is created only near the end of the constructor. Nothing
  // between here and there may make the plot call them.
  TrcBox->OnApproxLineNeedData = [this](TApproxLine* line) { TrcBoxApproxLineNeedData(line); };
  TrcBox->OnClipLine = [this](TApproxLine* line, TRect clip) { return TrcBoxClipLine(line, clip); };
  TrcBox->OnMarkerPositionChanged = [this](TMarker* m, int32_t p) { TrcBoxMarkerPositionChanged(m, p); };
  TrcBox->OnViewAreaChanged = [this](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                                     int32_t h) { TrcBoxViewAreaChanged(a, b, c, d, e, f, g, h); };
  TrcBox->SetOnNeedValueForPosition([this](int32_t p) { return TrcBoxNeedValueForPosition(p); });
  TrcBox->OnPaint = [this](TMarkersBox* sender) { TrcBoxPaint(sender); };
  TrcBox->SetOnTrcEventMarkSelected([this](int mark, bool& canDraw) { TrcBoxEventMarkSelected(mark, canDraw); });
  TrcBox->MarkersBox->installEventFilter(this);  // a press on the plot gives it the keys back

  // The bottom panel: the view-area texts at the left, buffer and template names at the right.
  panBottom = new QFrame(this);
  panBottom->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panBottom->setFixedHeight(40);
  auto* bottom = new QHBoxLayout(panBottom);
  bottom->setContentsMargins(4, 1, 4, 1);
  auto* area = new QVBoxLayout;
  area->setSpacing(0);
  lblViewAreaX = MakeLabel(panBottom);
  lblViewAreaY = MakeLabel(panBottom);
  area->addWidget(lblViewAreaX);
  area->addWidget(lblViewAreaY);
  bottom->addLayout(area, 1);
  panLblsName = new QFrame(panBottom);
  panLblsName->setFixedWidth(72);
  auto* names = new QVBoxLayout(panLblsName);
  names->setContentsMargins(0, 0, 0, 0);
  names->setSpacing(0);
  QFont bold = font();
  bold.setBold(true);
  bold.setPixelSize(13);
  lblTemplate = MakeLabel(panLblsName, Qt::AlignRight | Qt::AlignVCenter);
  lblBuffer = MakeLabel(panLblsName, Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* l : {lblTemplate, lblBuffer}) {
    l->setFont(bold);
    names->addWidget(l);
  }
  bottom->addWidget(panLblsName);
  panLbls = new QFrame(panBottom);
  panLbls->setFixedWidth(302);
  auto* values = new QVBoxLayout(panLbls);
  values->setContentsMargins(4, 0, 0, 0);
  values->setSpacing(0);
  lblTrcTemplateName = MakeLabel(panLbls);
  lblTrcBufferName = MakeLabel(panLbls);
  values->addWidget(lblTrcTemplateName);
  values->addWidget(lblTrcBufferName);
  bottom->addWidget(panLbls);

  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  QFont small = font();
  small.setPixelSize(10);
  StatusBar->setFont(small);
  // The panels sit side by side without a layout: a window narrower than all of them cuts the
  // last ones off at its edge instead of laying them over each other.
  auto* strip = new QWidget(StatusBar);
  strip->setObjectName("StatusPanelStrip");
  const int panelHeight = QFontMetrics(small).height() + 4;
  for (int i = 0; i < kStatusPanels; ++i) {
    StatusPanels[i] = new QLabel(strip);
    StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }
  // The labels are still empty here, so the panels get their designed widths; UpdateStatusBar lays
  // them out again once they have texts.
  LayOutStatusPanels();
  // The minimum width of 0 lets the window become narrower than the row of panels.
  strip->setMinimumSize(0, panelHeight);
  StatusBar->addWidget(strip, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(TrcBox, 1);
  layout->addWidget(panBottom);
  layout->addWidget(StatusBar);

  Traces = std::make_unique<TTrcList>();
  // This and the next call refresh texts and repaint, which goes through Traces, so the list has
  // to exist first.
  LocalizeCaptions();
  ApplyPreferences();
  if (TrcBox->ApproxMarkerOffset == 0) TrcBox->ApproxMarkerOffset = 10000;
}

// TrcBox is a child widget, which Qt deletes in ~QWidget, after members such as Traces are already
// destroyed. That is why the plot is disconnected here, while the window is still whole.
TfrmChild::~TfrmChild() {
  delete AvrWindow;
  AvrWindow = nullptr;
  // The plot's handlers point back into this window: no handler may run on a half-gone window.
  TrcBox->OnPaint = nullptr;
  TrcBox->OnMarkerPositionChanged = nullptr;
  TrcBox->OnViewAreaChanged = nullptr;
  TrcBox->MarkersBox->removeEventFilter(this);
}

// The guard in front of code that reads levels or converts distances: null both when there is no
// active trace and when the active one holds no points yet.
TTrc* TfrmChild::ActiveWithPoints() const {
  TTrc* trc = Traces->GetActive();
  return trc && PointsHeld(trc->Data) > 0 ? trc : nullptr;
}

void TfrmChild::SetMarker(int n, int32_t position) { TrcBox->MarkersBox->SetMarkerPosition(n, position); }

int32_t TfrmChild::MarkerPosition(int n) const {
  const TMarker* m = TrcBox->MarkersBox->GetMarker(n);
  // A marker that does not exist reads as 0, which callers cannot tell from a marker standing at
  // position 0.
  return m ? m->GetPosition() : 0;
}

// ---- traces and ranges ---------------------------------------------------------------

void TfrmChild::ApplyZoomLimits(const TTrc* trc) {
  if (!trc) return;
  const TSorData& d = *trc->Data;
  // While the live state is set the number of points comes from the measurement, otherwise from
  // the stored count.
  const int32_t points = d.live.state ? d.live.pointCount : d.DataPts->TNDP;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->geometry().size() : QSize(0, 0);
  const TZoomLimits z = ZoomLimitsOf(points, d.GetShift(), d.GetBottomLevel(), size.width(), size.height());
  TrcBox->MaxZoomScaleX = z.X;
  TrcBox->MaxZoomScaleY = z.Y;
}

// Takes ownership of trc: when the list refuses it, it is deleted here and the caller must not use
// the pointer again. Null means that the traces are already in the list and only the ranges are
// worked out anew. A first trace is appended and sets up zoom limits, ranges and markers; a later
// one goes in at the series position and leaves them alone.
void TfrmChild::AddTrace(TTrc* trc, bool asFirst) {
  if (!trc) {
    Traces->UpdateRanges(true);
    ApplyRangesToPlot();
  } else {
    const int added = asFirst ? Traces->Add(trc) : Traces->Insert(trc, main.SeriesPosition());
    if (!added) {
      delete trc;
      return;
    }
    if (asFirst) {
      ApplyZoomLimits(trc);
      ApplyRangesToPlot();
    }
    FillTraceList();
    if (asFirst) {
      // Marker 1 goes to the left end and marker 3 to the middle: a range of 0 to 200000 puts them
      // at 0 and 100000, which is 10 km.
      SetMarker(1, TrcBox->GetXValueMin());
      SetMarker(3, (TrcBox->GetXValueMin() + TrcBox->GetXValueMax()) / 2);
    }
    TrcBox->SetReadyForDrawing(true);
    ApplyColors();
  }
  AutoAddToBatch();
  if (IsActive()) {
    RebuildEventMarks(true);
    TrcBoxMarkerPositionChanged(nullptr, 0);
  }
}

// Works out the ranges again. Only with resetView do the plot's ranges, the zoom and markers 1 and
// 3 start over; without it the user's view stays. The zoom limits follow the first trace of the
// list, not the active one.
void TfrmChild::FitView(bool resetView) {
  Traces->UpdateRanges(true);
  ApplyZoomLimits(Traces->GetTrace(0));
  if (resetView) {
    ApplyRangesToPlot();
    SetMarker(1, TrcBox->GetXValueMin());
    SetMarker(3, (TrcBox->GetXValueMin() + TrcBox->GetXValueMax()) / 2);
    TrcBox->Zoom(1, 1);
    TrcBoxMarkerPositionChanged(nullptr, 0);
    UpdateStatusBar();
  }
  RebuildEventMarks(true);
  if (IsActive()) {
    TrcBoxMarkerPositionChanged(nullptr, 0);
    ViewAreaChangedNow();
    UpdateOverview();
  }
  TrcBox->Repaint();
  // The averaging window keeps no link to the markers, so it is handed the active trace and both
  // distances in km again.
  if (AvrWindow) AvrWindow->Update(Traces->GetActive(), MarkerPosition(1) * 0.0001, MarkerPosition(3) * 0.0001);
  // A measurement's window receives its trace when the pass ends and the view is fitted.
  AutoAddToBatch();
}

void TfrmChild::ShowAvrWindow() {
  TTrc* trc = Traces->GetActive();
  const double m1 = MarkerPosition(1) * 0.0001, m3 = MarkerPosition(3) * 0.0001;
  // The window is created on the first call and reused afterwards; FormClose and the destructor
  // delete it and reset the pointer.
  if (!AvrWindow) AvrWindow = new TfrmAVR(this, m1, m3, trc);
  AvrWindow->Update(trc, m1, m3);
  AvrWindow->show();
}

void TfrmChild::ApplyRangesToPlot() {
  TrcBox->SetMinMaxValues(Traces->XMin, Traces->XMax, Traces->YMin, Traces->YMax);
  TrcBox->GridMarksScaleX = 0.0001;  // labels in km
  TrcBox->GridMarksScaleY = 0.001;   // and in dB
  TrcBox->GridMarksOffsetX = 0;
  // The offset is minus the constant of the mirrored y axis: a range of 0 to 40000 gives -40 dB.
  // Working in double keeps the sum of the two ends from overflowing int32.
  TrcBox->GridMarksOffsetY = (-static_cast<double>(TrcBox->GetYValueMin()) - TrcBox->GetYValueMax()) * 0.001;
  ViewAreaChangedNow();
  TrcBox->Repaint();
}

void TfrmChild::FillTraceList() {
  // Activating lets FormActivate fill the list box even if the main window does not yet report
  // this window as the active one.
  if (!IsActive() && !Activating) return;
  std::vector<TTraceListItem> items;
  for (const TTrc* trc : Traces->Items) items.push_back({FileNameOnly(trc->FileName), trc->Color});
  main.FillTraceList(Traces->Active, items);
  UpdateOverview();
  UpdateStatusBar();
}

void TfrmChild::UpdateOverview() {
  TTrcOverview* overview = main.Overview();
  TTrc* trc = Traces->GetActive();
  // Without a canvas or an active trace the strip keeps what it shows, and the main window is not
  // told of a change.
  if (!overview || !overview->Canvas || !trc) return;
  // The linear form takes only the trace; the other one also needs the plot's data range and view,
  // and gets the two marker cursors on top.
  if (LinearOverview) {
    overview->DrawLinear(trc);
  } else {
    const TRect value = TrcBox->MarkersBox->GetValueRect(), border = TrcBox->MarkersBox->GetBorderRect();
    overview->DrawTrace(trc, &value, true, true, true, 0, 1000, 10000, &border);
    overview->DrawCursors(MarkerPosition(1), MarkerPosition(3), true);
  }
  main.OverviewChanged();
}

void TfrmChild::SetModified() {
  Modified = true;
  // With false the marks are built anew from the changed events, but the events table is not bound
  // to the trace again. The Modified flag is what makes FormCloseQuery ask.
  RebuildEventMarks(false);
  TrcBox->Repaint();
}

double TfrmChild::LevelToPlotY(double v) const {
  const TTrc* trc = Traces->GetActive();
  if (!trc) return 10.0;
  // Mirrors a level in 0.001 dB into plot y, so that higher levels lie higher: with a range of 0
  // to 40000 and no shift, 30000 becomes 10000. The active trace's own shift moves the result down
  // the axis. ShowEventAtMarkers mirrors in the same way, so a change of the axis must reach both.
  return trc->Shift + Traces->YMin + Traces->YMax - v;
}

// ---- status bar, texts and readouts ---------------------------------------------------

void TfrmChild::UpdateStatusBar() {
  const TTrc* trc = ActiveWithPoints();
  // With no points to describe, the panels keep their last texts.
  if (!trc) return;
  const std::array<QString, 8> texts = StatusBarTexts(*trc->Data, TrcBox->GetXBorderMin());
  for (size_t i = 0; i < texts.size(); ++i) StatusPanels[i]->setText(texts[i]);
  // Has to follow the texts, because the widths are measured from them.
  LayOutStatusPanels();
}

void TfrmChild::LayOutStatusPanels() {
  // Each panel has its designed width, or more where its text needs more in the bar's font
  // (the designed widths were made for narrower fonts): a text is never cut.
  int x = 0;
  for (int i = 0; i < kStatusPanels; ++i) {
    QLabel& panel = *StatusPanels[i];
    const QFontMetrics metrics(panel.font());
    // Text, both frame edges and the width of one 'x' as air: 75 + 2 + 6 = 83 pixels replaces a
    // designed width of 70 and pushes the later panels right.
    const int needed = metrics.horizontalAdvance(panel.text()) + 2 * panel.frameWidth() + metrics.horizontalAdvance('x');
    const int width = panel.text().isEmpty() ? kStatusWidths[i] : std::max(kStatusWidths[i], needed);
    panel.setGeometry(x, 0, width, metrics.height() + 4);
    x += width + 2;
  }
}

// The flag chooses between two extras: false also refreshes the view-area lines, true refreshes
// the main window's regime labels instead, as needed after the regime was switched.
void TfrmChild::UpdateReadouts(bool withRegimeLabels) {
  if (!withRegimeLabels) ViewAreaChangedNow();
  TrcBoxMarkerPositionChanged(nullptr, 0);
  UpdateStatusBar();
  if (withRegimeLabels) main.UpdateRegimeLabels(TrcBox->GetRegime());
}

void TfrmChild::ViewAreaChangedNow() {
  TrcBoxViewAreaChanged(TrcBox->GetXBorderMin(), TrcBox->GetXBorderMax(), TrcBox->GetXValueMin(),
                        TrcBox->GetXValueMax(), TrcBox->GetYBorderMin(), TrcBox->GetYBorderMax(),
                        TrcBox->GetYValueMin(), TrcBox->GetYValueMax());
}

// The unnamed parameters are the data range in x, which the texts do not use; the y range is
// needed to mirror y back into levels.
void TfrmChild::TrcBoxViewAreaChanged(int32_t XBorderMin, int32_t XBorderMax, int32_t, int32_t, int32_t YBorderMin,
                                      int32_t YBorderMax, int32_t YValueMin, int32_t YValueMax) {
  if (!ActiveWithPoints()) return;
  TViewArea area;
  area.XBorderMin = XBorderMin;
  area.XBorderMax = XBorderMax;
  area.YBorderMin = YBorderMin;
  area.YBorderMax = YBorderMax;
  area.YValueMin = YValueMin;
  area.YValueMax = YValueMax;
  area.VertLines = TrcBox->Grid->VertLines.LinesCount;
  area.HorLines = TrcBox->Grid->HorLines.LinesCount;
  const std::array<QString, 2> texts = ViewAreaTexts(area, DivText);
  lblViewAreaX->setText(texts[0]);
  lblViewAreaY->setText(texts[1]);
  TTrcOverview* overview = main.Overview();
  // The strip is shared by all trace windows, so an inactive one updates its own labels above but
  // must not draw its frame there.
  if (TrcBox->GetReadyForDrawing() && IsActive() && overview && overview->Canvas) {
    overview->DrawZoomFrame(true, TrcBox->MarkersBox->GetBorderRect());
    main.OverviewChanged();
  }
}

void TfrmChild::ClearReadouts() {
  for (TReadout r : {TReadout::L1, TReadout::L2, TReadout::DL, TReadout::DB, TReadout::DBL}) main.SetReadout(r, {});
}

// Handles two cases: with a marker, that one has moved to position; with null, everything is
// refreshed from the markers as they stand. Both end by computing the distance and the regime's
// two values.
void TfrmChild::TrcBoxMarkerPositionChanged(TMarker* marker, int32_t position) {
  const bool active = IsActive();
  // A moved marker counts only in the active window, while a full refresh is also let through
  // during FormActivate.
  if ((marker && !active) || (!active && !Activating) || Traces->GetCount() == 0) return;
  TTrc* trc = ActiveWithPoints();
  if (!trc) {
    ClearReadouts();
    return;
  }
  const TTrcRegime regime = TrcBox->GetRegime();
  if (marker) {
    if (marker->Index == 1) main.SetReadout(TReadout::L1, DistanceText(position * 0.0001));
    if (marker->Index == 3) main.SetReadout(TReadout::L2, DistanceText(position * 0.0001));
    main.EventsTableMarkerMoved(marker);
  } else {
    main.SetReadout(TReadout::L1, DistanceText(MarkerPosition(1) * 0.0001));
    main.SetReadout(TReadout::L2, DistanceText(MarkerPosition(3) * 0.0001));
    // The values below are computed from the slopes and offsets of these lines, so a full refresh
    // must fit the ones its regime uses first.
    if (regime == rgDamping || regime == rgApprox || regime == rgDeadZone) TrcBoxApproxLineNeedData(TrcBox->ApproxLine1.get());
    if (regime == rgDamping) TrcBoxApproxLineNeedData(TrcBox->ApproxLine2.get());
    if (regime == rgDeadZone) TrcBoxApproxLineNeedData(TrcBox->DeadZoneLine.get());
  }
  std::array<int32_t, 5> positions;
  for (int n = 0; n < 5; ++n) positions[n] = MarkerPosition(n);
  auto lineOf = [](const TApproxLine& l) { return TReadoutLine{l.Slope, l.Offset}; };
  // The order is fixed by ReadoutTexts: 0 and 1 are the approximation lines, 2 is the dead zone
  // line.
  const std::array<TReadoutLine, 3> lines = {lineOf(*TrcBox->ApproxLine1), lineOf(*TrcBox->ApproxLine2),
                                             lineOf(*TrcBox->DeadZoneLine)};
  // The text of L1 is read back from the main window, so it must be set before this point; the
  // reflection regime shows it a second time.
  const TReadoutTexts texts = ReadoutTexts(regime, *trc->Data, positions, lines, main.Readout(TReadout::L1));
  main.SetReadout(TReadout::DL, texts.DL);
  main.SetReadout(TReadout::DB, texts.DB);
  main.SetReadout(TReadout::DBL, texts.DBL);
  TTrcOverview* overview = main.Overview();
  if (overview && overview->Canvas) {
    overview->DrawCursors(MarkerPosition(1), MarkerPosition(3), false);
    main.OverviewChanged();
  }
}

// Fits a straight line to the trace between the line's two positions and stores it twice: Slope
// and Offset as dB over time for the readouts, PlotSlope and PlotOffset in plot units for drawing.
void TfrmChild::TrcBoxApproxLineNeedData(TApproxLine* line) {
  TTrc* trc = ActiveWithPoints();
  if (!trc || !line) return;
  const TSorData& d = *trc->Data;
  const double t1 = d.DistanceToTime(line->Position1 * 0.0001), t2 = d.DistanceToTime(line->Position2 * 0.0001);
  double slope = 0, intercept = 0;
  LeastSquaresLineAt(&d, t1, t2, slope, intercept);
  line->Slope = slope;
  line->Offset = intercept;
  // The fit cannot be drawn as it is, since y is mirrored and x is a distance. Its two ends are
  // converted, with 1000 plot units to a dB, and a new line is laid through them.
  LineThroughPoints(line->Position1, LevelToPlotY((slope * t1 + intercept) * 1000), line->Position2,
                    LevelToPlotY((slope * t2 + intercept) * 1000), line->PlotSlope, line->PlotOffset);
}

// X1 and X2 arrive as pixels, and the matching heights come from the plot form of the line at its
// two positions. The clipped ends are written back even when the line is not visible, so the plot
// has to go by the returned value.
int TfrmChild::TrcBoxClipLine(TApproxLine* line, TRect clip) {
  const TMarkersBox& box = *TrcBox->MarkersBox;
  auto pixelAt = [&](int32_t p) {
    return static_cast<int32_t>(box.ValueToPixel(static_cast<int32_t>(line->PlotSlope * p + line->PlotOffset)));
  };
  int32_t x1 = static_cast<int32_t>(line->X1), x2 = static_cast<int32_t>(line->X2);
  int32_t y1 = pixelAt(line->Position1), y2 = pixelAt(line->Position2);
  const int visible = ClipLineToRect(x1, y1, x2, y2, clip.Left, clip.Top, clip.Right, clip.Bottom);
  line->X1 = x1;
  line->Y1 = y1;
  line->X2 = x2;
  line->Y2 = y2;
  return visible;
}

int32_t TfrmChild::TrcBoxNeedValueForPosition(int32_t position) {
  const TTrc* trc = ActiveWithPoints();
  if (!trc) return 0;
  // Gives the plot y of the active curve at a position: 12.5 dB is 12500, which in a range of 0 to
  // 40000 without shift lies at 27500.
  return static_cast<int32_t>(LevelToPlotY(trc->Data->GetLevelAtDistance(position * 0.0001, 1) * 1000));
}

void TfrmChild::TrcBoxPaint(TMarkersBox* sender) {
  const int count = Traces->GetCount();
  if (count == 0) return;
  const int active = Traces->Active;
  // The active trace last, so that it lies on top.
  for (int i = 0; i < count; ++i)
    if (i != active) DrawTrace(this, Traces->GetTrace(i), sender, 0, 1000, 10000);
  TTrc* trc = Traces->GetActive();
  DrawTrace(this, trc, sender, 0, 1000, 10000);
  // The event information belongs to the active trace and is painted after the curves, so it is
  // left out when that trace is hidden.
  if (main.Preferences().ShowEventInfo && trc && !trc->Hidden)
    EventInfo.Paint(TRect{0, 0, sender->width(), sender->height()}, sender->GetValueRect(),
                    static_cast<int32_t>(trc->Shift), sender->GetBorderRect());
}

// ---- event marks ---------------------------------------------------------------------

void TfrmChild::TrcBoxEventMarkSelected(int mark, bool& canDraw) {
  // Set while ShowEventAtMarkers activates a mark itself. Without this check that selection would
  // be sent back to the events table as if the user had clicked the mark.
  if (MarkSelecting) return;
  if (!main.EventsTableVisible() || !IsActive()) {
    canDraw = false;
    return;
  }
  const auto& marks = TrcBox->EventBar->Marks;
  if (mark < 0 || mark >= int(marks.size())) return;
  const TEventMarkItem& item = *marks[mark];
  // A negative Partner identifies a key event; the marks of a maker's event carry the index of
  // their other edge.
  main.EventsTableSelect(item.Partner < 0, item.EventNumber);
}

// Builds the event information and the marks of the bar from the active trace: first one mark for
// each key event, then two for each maker's event. Other code finds events through EventNumber and
// the sign of Partner, so both must stay as set here.
void TfrmChild::RebuildEventMarks(bool refreshTable) {
  TTrc* trc = Traces->GetActive();
  if (trc)
    EventInfo.Build(trc);
  else
    EventInfo.Clear();
  TTrcEventBar& bar = *TrcBox->EventBar;
  bar.ClearEventList();
  if (trc) {
    const TSorData& d = *trc->Data;
    const int keyCount = d.KeyEvents->events.Count();
    // Key event 0 gets no mark, which ShowEventAtMarkers allows for.
    for (int i = 1; i < keyCount; ++i) {
      const TSorBlockKeyEvents1E& e = *d.KeyEvents->events.Get(i);
      auto item = std::make_unique<TEventMarkItem>();
      const char c0 = CodeChar(e.EC, 0), c1 = CodeChar(e.EC, 1);
      if (c0 == '0') {
        item->ImageIndex = e.GetLoss() >= 0 ? 2 : 1;
      } else {
        item->ImageIndex = 0;
        item->Value2 = e.GetReflectance();
      }
      // An end code replaces the image chosen above. The second character is tested first, so 'O'
      // gives 7 whatever the first one is; otherwise a leading '0' gives 5 and anything else 6.
      if (e.IsEndCode()) item->ImageIndex = c1 == 'O' ? 7 : c0 == '0' ? 5 : 6;
      item->EventNumber = i;
      item->Position = PositionOfTime(d, e.EPT);
      item->Value = e.GetLoss();
      item->Partner = -1;
      bar.Marks.push_back(std::move(item));
    }
    // Partner holds an index into the whole mark list, so the section marks count from here. With
    // 3 key marks, section 1 has its edges at 3 + 2 = 5 and 6, and they name each other. This
    // holds only while each section adds exactly two marks.
    const int k = static_cast<int>(bar.Marks.size());
    for (int i = 0; i < d.XKMEvents->events.Count(); ++i) {
      const TSorBlockXKMEvents1E& e = *d.XKMEvents->events.Get(i);
      for (int edge = 0; edge < 2; ++edge) {
        auto item = std::make_unique<TEventMarkItem>();
        item->ImageIndex = static_cast<int8_t>(3 + edge);
        item->EventNumber = i;
        item->Position = PositionOfTime(d, e.ML[edge]);
        item->Value = e.EN;
        // The two items of one section point at each other.
        item->Partner = edge == 0 ? k + 2 * i + 1 : k + 2 * i;
        bar.Marks.push_back(std::move(item));
      }
    }
  }
  if (IsActive() && refreshTable) main.EventsTableShowTrace(this, trc);
}

// Selects the mark of an event and, in a zoomed view, centres the view on it. A mode of 1 or more
// also switches the regime and puts the markers on the event. A negative index or one past the end
// clears the selection.
void TfrmChild::ShowEventAtMarkers(int index, bool isKeyEvent, int mode) {
  TTrcEventBar& bar = *TrcBox->EventBar;
  if (index < 0) {
    bar.SetActiveMark(-1);
    return;
  }
  TTrc* trc = ActiveWithPoints();
  if (!trc) return;
  TSorData& d = *trc->Data;
  // An index the trace does not hold (a table out of step with the trace) shows nothing.
  const int count = isKeyEvent ? d.KeyEvents->events.Count() : d.XKMEvents->events.Count();
  if (index >= count) {
    bar.SetActiveMark(-1);
    return;
  }
  int mark = -1;
  for (int i = 0; i < int(bar.Marks.size()); ++i) {
    const TEventMarkItem& item = *bar.Marks[i];
    if (item.EventNumber == index && (item.Partner < 0) == isKeyEvent) {
      mark = i;
      break;
    }
  }
  // An event without a mark loses its marker placement: mode 1 becomes -1.
  if (mark < 0 && mode >= 1) mode = -1;
  MarkSelecting = true;
  bar.SetActiveMark(mark);
  MarkSelecting = false;
  // Key event 0 never has a mark, so it would always lose its mode above. It gets 1 back, and its
  // markers are placed although nothing is selected in the bar.
  if (isKeyEvent && index == 0 && mode == -1) mode = 1;

  // A view that shows the whole data range contains the event already, so only a smaller one is
  // moved further down.
  const bool zoomed = TrcBox->GetXBorderMin() != TrcBox->GetXValueMin() ||
                      TrcBox->GetXBorderMax() != TrcBox->GetXValueMax() ||
                      TrcBox->GetYBorderMin() != TrcBox->GetYValueMin() ||
                      TrcBox->GetYBorderMax() != TrcBox->GetYValueMax();
  double centreTime;
  if (isKeyEvent) {
    centreTime = d.KeyEvents->events.Get(index)->EPT;
  } else {
    const TSorBlockXKMEvents1E& e = *d.XKMEvents->events.Get(index);
    // The middle of the section; the sum is made in 64 bits because two large times could overflow
    // 32.
    centreTime = static_cast<int32_t>((static_cast<int64_t>(e.ML[0]) + e.ML[1]) / 2);
  }
  const int32_t centrePosition = PositionOfTime(d, centreTime);
  const int32_t centreValue = static_cast<int32_t>(d.GetLevelAtTime(centreTime, 1) * 1000);

  if (mode >= 1) {
    if (isKeyEvent) {
      const TSorBlockKeyEvents1E& e = *d.KeyEvents->events.Get(index);
      // A file that stores no marker positions gets them from the event's own position.
      int32_t ml[5];
      KeyEventMarkerTimes(&d, index, ml);
      TrcBox->SetRegime(rgDamping);
      // Markers 0 to 3 are first parked at positions 0 to 3 and then placed from 4 down to 0. In
      // this way only markers already in place lie to the right of the one being moved, and none
      // has to pass a neighbour that still waits.
      for (int n = 0; n < 4; ++n) SetMarker(n, n);
      SetMarker(4, PositionOfTime(d, ml[3]));
      SetMarker(3, PositionOfTime(d, ml[2]));
      // Marker 2 takes the event's own time; the first four stored times go to the markers around
      // it.
      SetMarker(2, PositionOfTime(d, e.EPT));
      SetMarker(1, PositionOfTime(d, ml[1]));
      SetMarker(0, PositionOfTime(d, ml[0]));
    } else {
      const TSorBlockXKMEvents1E& e = *d.XKMEvents->events.Get(index);
      TrcBox->SetRegime(CodeChar(e.EC, 0) == '2' ? rgLength : rgApprox);
      // Marker 1 steps aside to 0 first, so that marker 3 can go to the section's end even when
      // that lies left of where marker 1 stood.
      SetMarker(1, 0);
      SetMarker(3, PositionOfTime(d, e.ML[1]));
      SetMarker(1, PositionOfTime(d, e.ML[0]));
    }
    UpdateReadouts(true);
  }

  if (zoomed) {
    // The size of the view is kept and only its centre moves: a view of 100000 to 140000 with the
    // event at 60000 becomes 40000 to 80000.
    const int32_t halfWidth = (TrcBox->GetXBorderMax() - TrcBox->GetXBorderMin()) / 2;
    const int32_t halfHeight = std::abs(TrcBox->GetYBorderMax() - TrcBox->GetYBorderMin()) / 2;
    TrcBox->SetXBorderMin(centrePosition - halfWidth);
    TrcBox->SetXBorderMax(centrePosition + halfWidth);
    TrcBox->AdjustBordersX();
    const int32_t levels = TrcBox->GetYValueMin() + TrcBox->GetYValueMax();
    // The value is mirrored into plot y: in a range of 0 to 40000, a value of 30000 centres the
    // view on 10000.
    TrcBox->SetYBorderMin(levels - centreValue - halfHeight);
    TrcBox->SetYBorderMax(levels - centreValue + halfHeight);
    TrcBox->AdjustBordersY();
    ViewAreaChangedNow();
    TrcBox->Repaint();
  }
}

// ---- captions, colours, preferences --------------------------------------------------

void TfrmChild::LocalizeCaptions() {
  DivText = LanguageText(2501, "div");
  lblBuffer->setText(LanguageText(2511, "Buffer:"));
  lblTemplate->setText(LanguageText(2512, "Template:"));
  // DivText is part of the view-area lines, so they have to be written again after a change of
  // language.
  UpdateReadouts(false);
}

void TfrmChild::ApplyColors() {
  const TTraceColors& c = main.Colors();
  TColor colors[TTraceColors::kCount];
  for (int i = 0; i < TTraceColors::kCount; ++i) colors[i] = c.GetColor(i);
  TrcBox->UpdateMarkersColors(TTraceColors::kCount, colors);
  // The colours are picked by index: 8 and 9 for the event information, 11 for the grid's labels.
  // A change of order in TTraceColors has to be followed here.
  EventInfo.Setup(TrcBox->MarkersBox->Canvas(), colors[8], colors[9]);
  TrcBox->Grid->HorLines.GradMarkFont.Color = colors[11];
  TrcBox->Grid->VertLines.GradMarkFont.Color = colors[11];
}

void TfrmChild::ApplyPreferences() {
  const TTrcPreferences& p = main.Preferences();
  TrcBox->AutoScrollV = p.AutoScrollV != 0;
  TrcBox->EventBar->Visible = p.ShowEventBar != 0;
  TrcBox->Grid->HorLines.Visible = TrcBox->Grid->VertLines.Visible = p.ShowGrid != 0;
  TrcBox->GridMarks = p.ShowGridMarks != 0;
  // The settings hold whole numbers, hundredths for the low speed and tenths for the high one: 30
  // gives 0.3 and 10 gives 1.0.
  TrcBox->MarkerMoveSpeedLo = p.MarkerSpeedLo * 0.01;
  TrcBox->MarkerMoveSpeedHi = p.MarkerSpeedHi * 0.1;
  TrcBox->MarkerAccelDelay = p.AccelDelay;
  // A stored number outside the known zoom modes falls back to zmLeft instead of being cast to a
  // value the plot does not have.
  TrcBox->ZoomMode = p.ZoomMode >= zmLeft && p.ZoomMode <= zmScroll ? static_cast<TZoomMode>(p.ZoomMode) : zmLeft;
  TrcBox->ZoomScaleLargeHorz = p.ZoomHorzValue;
  TrcBox->ZoomScaleLargeVert = p.ZoomVertValue;
  // The setting works in reverse: 0 turns the touch regime on, anything else turns it off.
  TrcBox->ExtRegime = p.MoveOnClick == 0 ? erTouchScr : erNone;
  TrcBox->Repaint();
}

// ---- saving --------------------------------------------------------------------------

bool TfrmChild::Save(bool ask) {
  TTrc* first = Traces->GetTrace(0);
  if (!first) return false;
  if (ask && first->Data->revision < 200) {
    const TPromptAnswer answer = TPrompter::QuestionCancel(
        this, LanguageText(3503, "The file has an older format. Update it to the new format?"), windowTitle());
    if (answer == TPromptAnswer::Cancel) return false;
    if (answer == TPromptAnswer::Yes) first->Data->revision = 200;
  }
  TTraceFiles& files = main.Files();
  bool written = false;
  // One own trace is saved as a single document, two or more as a list without the compared
  // copies.
  if (Traces->CountOwn() < 2) {
    written = files.Save(first) != 0;
    if (written) first->NoFile = 0;
  } else {
    written = files.SaveList(Traces.get(), true) != 0;
  }
  if (written) Modified = false;
  FillTraceList();
  if (main.ExportToSpreadsheet()) main.ExportTraceToSpreadsheet(first, WithExtension(first->FileName, ".xlsx"));
  return written;
}

void TfrmChild::SaveAs() {
  TTrc* first = Traces->GetTrace(0);
  if (!first) return;
  const TTrcPreferences& p = main.Preferences();
  TTraceFiles& files = main.Files();
  const bool several = Traces->CountOwn() > 1;
  TString name = first->FileName;
  // For several traces the chosen name is the base of a set, so the index of the first file is
  // taken off before it is offered.
  if (several) files.StripIndexSuffix(name);
  TString lastSaved = name;
  // A number is proposed only for a trace that has no file yet, and only after some file was saved
  // in this run, since the next name is derived from the last saved one.
  const bool numbered = p.FileAutonumbering && first->NoFile && main.FileSavedThisRun();
  if (numbered) {
    files.NextNumberedName(lastSaved, -2);
    files.NextNumberedName(name, 1);
  }
  // With SaveAsExNewOnly set, the extended dialog is kept for traces without a file; those that
  // have one get the plain dialog.
  const bool extended = p.SaveAsEx && !(p.SaveAsExNewOnly && !first->NoFile);
  const int filter = files.ChooseSaveName(name, extended);
  if (filter == 0) {
    // The proposed number was not used, so the name noted before the dialog is put back as the
    // last saved one.
    if (numbered) files.NextNumberedName(lastSaved, -1);
    return;
  }
  // A save that is refused leaves the window as it was: it names the files it came from, in
  // their format, and the next save writes those.
  struct TKept {
    TTrc* trace;
    TString fileName;
    uint16_t revision;
    TSorBlockXKMParameters linked;
  };
  std::vector<TKept> kept(static_cast<size_t>(Traces->CountOwn()));
  for (size_t i = 0; i < kept.size(); ++i) {
    TTrc* own = Traces->GetOwn(static_cast<int>(i));
    kept[i].trace = own;
    kept[i].fileName = own->FileName;
    kept[i].revision = own->Data->revision;
    kept[i].linked.Assign(*own->Data->XKMParams);
  }
  // Filters 1 to 3 set the revision of the first trace; the higher ones leave it as it is.
  if (filter == 1) first->Data->revision = 200;
  if (filter == 2) first->Data->revision = 110;
  if (filter == 3) first->Data->revision = 100;
  main.NoteFileSaved();
  first->FileName = name;
  bool written = true;
  if (several) written = files.SaveLinkedSet(Traces.get(), name, true) != 0;
  // False, because the user has just chosen the format in the dialog and must not be asked about
  // it again.
  written = Save(false) && written;
  if (written) {
    // The caption names the new file only once it is written: while a refusal's box is up the
    // window still shows the file it holds.
    setWindowTitle(FileNameOnly(name));
  } else {
    // Name, revision and linked parameters go back together, so that no trace is left half in the
    // new set and half in the old one.
    for (TKept& k : kept) {
      k.trace->FileName = k.fileName;
      k.trace->Data->revision = k.revision;
      k.trace->Data->XKMParams->Assign(k.linked);
    }
  }
  FillTraceList();
  // The events table's caption names the file: it takes the new name.
  if (IsActive()) main.EventsTableShowTrace(this, Traces->GetActive());
}

// ---- form events ---------------------------------------------------------------------

void TfrmChild::FormActivate() {
  if (main.ChildCount() > 1)
    if (TfrmChild* behind = main.PreviousChild(this)) behind->TrcBox->EventBar->SetActiveMark(-1);
  // FillTraceList and the marker readouts ignore a window that is not active. This flag lets them
  // work until the activation is complete, and it must be off again afterwards, or an inactive
  // window could overwrite the shared displays.
  Activating = true;
  if (Traces->GetCount() > 0) {
    FillTraceList();
    TrcBoxMarkerPositionChanged(nullptr, 0);
    main.EventsTableShowTrace(this, Traces->GetActive());
  }
  main.UpdateRegimeLabels(TrcBox->GetRegime());
  TrcBox->Activate(true);
  Activating = false;
}

void TfrmChild::FormDeactivate() { TrcBox->Activate(false); }

void TfrmChild::FormCloseQuery(bool& canClose) {
  // A window whose measurement still runs refuses to close without asking anything.
  if (!MeasureDone) {
    canClose = false;
    return;
  }
  canClose = true;
  if (!main.Preferences().RemindSave || main.NoToAll() || !Modified) return;
  // The plot gives up the keys while the question is open and takes them back at the end, whatever
  // the answer; FormClose releases them again if the window does close.
  TrcBox->Activate(false);
  const TCloseAnswer answer = main.AskCloseConfirm(windowTitle(), LanguageText(3502, "\nData not saved. Save?"));
  switch (answer) {
    case TCloseAnswer::Cancel: canClose = false; break;
    case TCloseAnswer::Yes: {
      const TTrc* first = Traces->GetTrace(0);
      if (!first) break;  // nothing to save
      if (first->NoFile)
        SaveAs();
      else
        Save(true);
      // A save that failed or was cancelled keeps the window, so that nothing is lost.
      canClose = !Modified;
      break;
    }
    case TCloseAnswer::NoToAll: main.SetNoToAll(true); break;
    case TCloseAnswer::No: break;
  }
  TrcBox->Activate(true);
}

void TfrmChild::FormClose() {
  // A second call returns here. The flag also keeps event and eventFilter from handing the keys to
  // a window that has been emptied.
  if (closed) return;
  closed = true;
  TrcBox->Activate(false);
  // An event editor open on one of these traces goes first: it must not outlive them.
  main.EventsTableRelease(this);
  // The count still includes this window, so 1 means that it is the last.
  if (main.ChildCount() <= 1) {
    main.LastChildClosed();
    main.EventsTableShowTrace(nullptr, nullptr);
    main.EventsTableHide();
  }
  main.SetNoToAll(false);
  // The traces are freed by swapping in an empty list, not a null pointer: a repaint that comes
  // later still reads Traces and finds a count of 0.
  Traces = std::make_unique<TTrcList>();
  delete AvrWindow;
  AvrWindow = nullptr;
  EventInfo.Clear();
  TrcBox->EventBar->ClearEventList();
}

bool TfrmChild::event(QEvent* event) {
  // The program's window is active again (after the events table, a dialog, another
  // program): the active trace window's plot takes the arrow keys again.
  if (event->type() == QEvent::WindowActivate && !closed && IsActive()) TrcBox->Activate(true);
  return QWidget::event(event);
}

bool TfrmChild::eventFilter(QObject* watched, QEvent* event) {
  // A click on the active window's plot gives it the arrow keys again when a command or
  // another window took them while the program's window stayed active (no activation comes).
  if (watched == TrcBox->MarkersBox && event->type() == QEvent::MouseButtonPress && !closed && IsActive() &&
      !TrcBox->Activated())
    TrcBox->Activate(true);
  // The press is not consumed: the base class returns false, so the plot goes on to handle the
  // same click.
  return QWidget::eventFilter(watched, event);
}

void TfrmChild::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  // The question comes before anything is taken down, because FormClose frees the traces and
  // cannot be undone.
  FormCloseQuery(canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}
