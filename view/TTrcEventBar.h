#pragma once
// The strip of event icons along the bottom of the plot. One mark at a time may be framed
// in XOR (the active mark); a click in the strip selects the mark under it.
#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/TCanvas.h"

class TImageList;
class TMarkersBox;

enum TTrcEventMarkAlign { emaLeft, emaRight, emaCenter };

// One mark, filled in by the trace window.
struct TEventMarkItem {
  int8_t ImageIndex = 0;
  int EventNumber = 0;
  int32_t Position = 0;
  double Value = 0.0;
  double Value2 = 0.0;
  int Partner = -1;    // a second mark framed together with this one, -1 for none
  int VertOffset = 0;  // pixels added to the icon height when the icon is placed
};

class TTrcEventBar {
public:
  TTrcEventBar();
  ~TTrcEventBar();
  TTrcEventBar(const TTrcEventBar&) = delete;
  TTrcEventBar& operator=(const TTrcEventBar&) = delete;

  bool Visible = false;
  int ActiveMark = -1;
  int Height = 16;
  int32_t VisiblePosMin = 0, VisiblePosMax = 0;
  TColor ActiveMarkColor = clRed;
  TColor MarkColor = clBlack;
  TTrcEventMarkAlign MarkAlign = emaLeft;
  std::vector<std::unique_ptr<TEventMarkItem>> Marks;
  TImageList* ImageList = nullptr;  // not owned
  TMarkersBox* Box = nullptr;       // drawing surface, not owned
  std::function<void(int Mark, bool& CanDraw)> OnEventMarkSelected;

  // Copies the settings and the selection handler, not the marks or the surface.
  void Assign(const TTrcEventBar& other);
  void ClearEventList();
  void SetVisiblePos(int32_t min, int32_t max);
  int PosToPix(int32_t p) const;
  int32_t PixToPos(int x) const;
  void SetActiveMark(int n);
  void EventMarkPaint(int n);
  void XorSelectionForMark(int n);
  void Paint();
  bool DoMouseDown(Qt::MouseButton button, int x, int y);
  TRect GetEventMarkRect(int n) const;
  static std::array<QPoint, 5> RectToPolyline(const TRect& r);

private:
  bool InList(int n) const { return n >= 0 && n < int(Marks.size()); }
  // Shared by every bar of the program: a selection handler that selects on any bar only
  // changes the index that the running selection applies.
  static bool s_SelectRunning;
  static int s_SelectPending;
};
