#pragma once
// The plot control of a trace window: the drawing surface with five markers, two scroll
// bars, the grid, the event strip, the zoom rubber band and three approximation lines.
// It owns the view window over the data range (zoom, rubber-band zoom, scrolling, centring)
// and the marker side of the plot (regimes, coupled markers, fitted lines, mouse and arrow
// keys). The traces themselves are painted by the owner in OnPaint.
#include <QFrame>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/TCanvas.h"
#include "view/PlotMath.h"
#include "view/TApproxLine.h"
#include "view/TGrid.h"
#include "view/TMarkersBox.h"
#include "view/TRubberBand.h"
#include "view/TTrcEventBar.h"

class QKeyEvent;
class QScrollBar;

enum TTrcRegime {
  rgNone,
  rgLength,
  rgApprox,
  rgDamping,
  rgReflection,
  rgDeadZone,
  rgORL,
  rgElLog,
  rgElLin,
  rgLengthT,
  rgDampingT,
  rgLandmark
};

enum TExtRegime { erNone, erTouchScr };

class TTrcBox : public QFrame {
  Q_OBJECT
public:
  using TViewAreaChanged =
      std::function<void(int32_t XBorderMin, int32_t XBorderMax, int32_t XValueMin, int32_t XValueMax,
                          int32_t YBorderMin, int32_t YBorderMax, int32_t YValueMin, int32_t YValueMax)>;

  explicit TTrcBox(QWidget* parent = nullptr);
  ~TTrcBox() override;

  // ---- events (each called only when set) ----
  std::function<void(TMarkersBox* Sender)> OnPaint;
  TViewAreaChanged OnViewAreaChanged;
  std::function<void(TMarker* Marker, int32_t UPosition)> OnMarkerPositionChanged;
  std::function<void(TApproxLine* ApproxLine)> OnApproxLineNeedData;
  std::function<int(TApproxLine* ApproxLine, TRect ClipRect)> OnClipLine;
  const std::function<int32_t(int32_t)>& GetOnNeedValueForPosition() const { return FOnNeedValueForPosition; }
  void SetOnNeedValueForPosition(std::function<int32_t(int32_t Position)> handler);
  const std::function<void(int, bool&)>& GetOnTrcEventMarkSelected() const;
  void SetOnTrcEventMarkSelected(std::function<void(int Mark, bool& CanDraw)> handler);

  // ---- state ----
  int KeyRepeatCount = 0;
  int RepeatMouse = 0;
  int32_t AutoScrollLevel = -65535;
  int32_t DampOffsetLeft = 0, DampOffsetRight = 0, DampOffsetMid = 0;

  QScrollBar* VertScrollBar = nullptr;
  QFrame* BottomPanel = nullptr;
  QScrollBar* HorzScrollBar = nullptr;
  QFrame* CornerPanel = nullptr;
  TMarkersBox* MarkersBox = nullptr;
  std::unique_ptr<TApproxLine> ApproxLine1, ApproxLine2, DeadZoneLine;
  std::unique_ptr<TTrcEventBar> EventBar;
  std::unique_ptr<TGrid> Grid;
  std::unique_ptr<TRubberBand> RubberBand;

  // ---- settings (plain stores; they take effect at the next use or paint) ----
  TColor Color = clSilver;  // panel background, given to the drawing surface by UpdateMarkersColors
  TExtRegime ExtRegime = erNone;
  TZoomMode ZoomMode = zmLeft;
  TColor ApproxLineColor = clBlack;
  int ApproxLineWidth = 2;
  int32_t ApproxMarkerOffset = 0;
  bool AutoMarkerJamp = false;
  bool AutoScrollV = false;
  TColor DeadZoneLineColor = clBlack;
  int DeadZoneLineWidth = 0;
  int32_t DeadZoneMarkerOffset = 0;
  double MaxZoomScaleX = 0.0, MaxZoomScaleY = 0.0;  // must be set by the owner before use
  double MarkerMoveSpeedHi = 1.0, MarkerMoveSpeedLo = 0.1;
  int MarkerAccelDelay = 10;
  int ZoomScaleLargeHorz = 500, ZoomScaleLargeVert = 500;
  int ZoomScaleSmallHorz = 130, ZoomScaleSmallVert = 130;
  double GridMarksScaleX = 1.0, GridMarksScaleY = 1.0;
  double GridMarksOffsetX = 0.0, GridMarksOffsetY = 0.0;
  bool GridMarks = false;

  // ---- ranges and window (on the drawing surface) ----
  int32_t GetXValueMin() const { return MarkersBox->GetXValueMin(); }
  int32_t GetXValueMax() const { return MarkersBox->GetXValueMax(); }
  int32_t GetYValueMin() const { return MarkersBox->GetYValueMin(); }
  int32_t GetYValueMax() const { return MarkersBox->GetYValueMax(); }
  int32_t GetXBorderMin() const { return MarkersBox->GetXBorderMin(); }
  int32_t GetXBorderMax() const { return MarkersBox->GetXBorderMax(); }
  int32_t GetYBorderMin() const { return MarkersBox->GetYBorderMin(); }
  int32_t GetYBorderMax() const { return MarkersBox->GetYBorderMax(); }
  void SetXValueMin(int32_t v) { MarkersBox->SetXValueMin(v); }
  void SetXValueMax(int32_t v) { MarkersBox->SetXValueMax(v); }
  void SetYValueMin(int32_t v) { MarkersBox->SetYValueMin(v); }
  void SetYValueMax(int32_t v) { MarkersBox->SetYValueMax(v); }
  void SetXBorderMin(int32_t v) { MarkersBox->SetXBorderMin(v); }
  void SetXBorderMax(int32_t v) { MarkersBox->SetXBorderMax(v); }
  void SetYBorderMin(int32_t v) { MarkersBox->SetYBorderMin(v); }
  void SetYBorderMax(int32_t v) { MarkersBox->SetYBorderMax(v); }
  // Data range and window on the whole range, then the clamps; no event, no repaint.
  void SetMinMaxValues(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax);
  int GetMinMarkersSpace() const { return MarkersBox->MinMarkersSpace; }
  void SetMinMarkersSpace(int v) { MarkersBox->MinMarkersSpace = v; }

  void SetGrid(const TGrid& grid) { Grid->Assign(grid); }
  void SetEventBar(const TTrcEventBar& bar) { EventBar->Assign(bar); }
  void SetRubberBand(const TRubberBand& band) { RubberBand->Assign(band); }

  void SetReadyForDrawing(int value);
  int GetReadyForDrawing() const { return FReadyForDrawing; }
  // Gives (non-zero) or takes away the arrow keys: the plot of the active window owns them.
  void Activate(int on);
  // Whether the plot holds the program's key hook (the arrow keys are its own).
  bool Activated() const;

  // ---- view operations ----
  void AdjustBordersX();
  void AdjustBordersY();
  void CheckBordersX(int32_t& min, int32_t& max, int32_t center);
  void CheckBordersY(int32_t& min, int32_t& max, int32_t center);
  void CheckBorders(int32_t& borderMin, int32_t& borderMax, int32_t center, int32_t valueMin, int32_t valueMax,
                    double maxZoomScale);
  void ScrollTo(int position, bool horizontal, bool notify);
  void ScrollBy(int delta, bool horizontal, bool notify);
  void ScrollBarScrolled(QScrollBar* sender);
  bool CanDoZoom(TZoomCommand horizontal, TZoomCommand vertical) const;
  void ZoomCalc(bool horizontal, int32_t& borderMin, int32_t& borderMax, double anchor, TZoomCommand command);
  void Zoom(TZoomCommand horizontal, TZoomCommand vertical);
  void RubberBandZoom(int xFrom, int xTo, int yFrom, int yTo);
  void SetViewCenter(double xFraction, double yFraction);
  void ViewAreaChanged();
  // Builds the plot picture again and shows it.
  void Repaint();

  // ---- markers, regimes and keys ----
  TTrcRegime GetRegime() const { return FRegime; }
  void SetRegime(TTrcRegime r);
  void MarkerPositionChanged(TMarker* marker, int32_t position);
  void DrawApproxLine(TApproxLine* line);
  // A colour table (at least one entry) or, with count 0 or no table, the default colours.
  void UpdateMarkersColors(int count, const TColor* colors);
  void SetViewMarkers();
  void ShiftMarker(int n, int direction);
  void SetRepeatMouse(int count) { RepeatMouse = count; }
  void DoMouseDown(TMarkersBox* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void DoMouseMove(TMarkersBox* sender, Qt::KeyboardModifiers shift, int x, int y);
  void DoMouseUp(TMarkersBox* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void DoEnter();
  void DoExit();
  // The keyboard hook: arrow keys move markers or scroll, and are swallowed.
  void ProcessMessage(QKeyEvent& message, bool& handled);
  // Paints the plot under the markers: owner's picture, lines, grid, event marks.
  void DoPaint(TMarkersBox* sender);

private:
  TMarker* Marker(int n) const { return MarkersBox->GetMarker(n); }
  int32_t MarkerPos(int n) const;
  void SetLine(TApproxLine& line, int from, int to);
  void RefitLine(TApproxLine& line, int from, int to);
  void RefitDeadZone();
  void MoveVisibleMarker(int n, int32_t delta);
  TAxisWindow AxisX() const;
  TAxisWindow AxisY() const;
  TBarRange BarRange(const QScrollBar* bar) const;
  void SetBarPosition(QScrollBar* bar, int position);

  TTrcRegime FRegime = rgNone;
  int FReadyForDrawing = 0;
  std::function<int32_t(int32_t)> FOnNeedValueForPosition;
};
