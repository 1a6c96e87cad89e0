#pragma once
// Annotations over a plotted trace: at every key event a marker with its loss, reflectance
// and distance; between neighbouring key events the attenuation of the fibre section; for
// every maker's event (a loss section measured between markers) its two edges with their
// distances and the section's attenuation. A label that would collide with one already
// placed is left out, so the items earlier in the list (key events first) win.
//
// The placement is a pure function (LayoutEventInfo) over the items; Paint draws what it
// decided on the canvas.
#include <QFont>
#include <QString>
#include <cstdint>
#include <vector>

#include "ui/TCanvas.h"

class TTrc;

enum TEventInfoKind { eikEvent = 0, eikEventSection = 1, eikMakerEdge = 2, eikMakerSection = 3 };

struct TEventInfoItem {
  TEventInfoKind Kind = eikEvent;
  int32_t Level = 0;       // trace level at the item's place, dB x 1000
  int32_t Position = 0;    // km x 10000
  double Value = 0;        // event: loss in dB; sections: attenuation in dB/km
  bool HasValue = true;    // false for a maker's section of no length (no attenuation to give)
  double Reflectance = 0;  // dB; 0 for a non-reflective event
  double Distance = 0;     // km (events and edges)
  bool End = false;        // an end event (its loss is not shown)
  bool Saturated = false;  // reflectance shown as "more than"
  bool Begin = false;      // maker's edge: the first marker
  int X = 0, Y = 0;        // pixels, from the last layout
  bool Visible = false;    // the last layout gave it its labels
};

// What a layout decided for one item.
enum TEventInfoShow { eisNothing, eisMarkerOnly, eisMarkerAndLabels };

// Half-width in pixels of the label box of each kind; every box is 20 pixels high.
int EventInfoHalfWidth(TEventInfoKind kind);
// Whether two label boxes (x - w .. x + w, y - 10 .. y + 10) collide: any overlap does,
// except that a key-event section and a maker's section may overlap each other.
bool EventInfoCollide(const TEventInfoItem& a, const TEventInfoItem& b);

// Places the items (X, Y, Visible) in list order for a plot of clientRect pixels showing
// borderRect of the data range valueRect (plot units), with the active trace shifted by
// shift (dB x 1000), and says what to draw of each.
std::vector<TEventInfoShow> LayoutEventInfo(std::vector<TEventInfoItem>& items, const TRect& clientRect,
                                            const TRect& valueRect, int32_t shift, const TRect& borderRect);

class TTrcEventInfoDraw {
public:
  TTrcEventInfoDraw() = default;

  void Clear() { Items.clear(); }
  void Setup(TCanvas* canvas, TColor colour1, TColor colour2);
  // Rebuilds the items from the trace's key events and maker's events.
  void Build(const TTrc* trc);
  void Paint(const TRect& clientRect, const TRect& valueRect, int32_t shift, const TRect& borderRect);

  // The label texts of an item (numbers in the current distance unit).
  static QString LossText(const TEventInfoItem& item);
  static QString ReflectanceText(const TEventInfoItem& item);
  static QString DistanceText(const TEventInfoItem& item);
  static QString AttenuationText(const TEventInfoItem& item);

  std::vector<TEventInfoItem> Items;  // in drawing priority order

private:
  void DrawItem(const TEventInfoItem& item, bool labels);
  TCanvas* Canvas = nullptr;
  TColor Colour1 = 0, Colour2 = 0;
  QFont Horizontal, Rotated;
};
