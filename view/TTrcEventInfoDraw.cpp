/*
 * Turns the events of a trace into small markers with labels and paints them over the plot. Build
 * reads the key events and the maker's events into one list, with distances and levels worked out
 * once. Each Paint has LayoutEventInfo convert these to pixels for the current window and decide
 * which items get labels, and DrawItem then draws them. The order of the list is the priority in
 * which labels claim room. Setup must supply a canvas before Paint can draw, and Build has to run
 * again when the trace data changes, because the items are copies.
 */
#include "view/TTrcEventInfoDraw.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"
#include "view/PlotMath.h"
#include "trace/TTrc.h"
#include "ui/ProgramText.h"

namespace {

constexpr int kHalfHeight = 10;

// The program's distance unit.
TLenUnit& Units() { return ProgramLenUnit(); }

// Formatter output as text; the unit object writes into a buffer of its own choosing size.
template <typename F>
QString Formatted(F format) {
  // If the formatter fails the result is an empty string, which the drawing helpers skip, so a
  // label is left out rather than drawn with garbage.
  char buffer[64];
  if (!format(buffer, sizeof buffer)) return {};
  return LanguageToQt(buffer);
}

// A code that is too short reads as a space, which matches none of the characters tested in Build.
char CodeChar(const TString& code, int i) { return code.Length() > i ? code.c_str()[i] : ' '; }

// An item at time t of the trace: its distance, position and level.
TEventInfoItem ItemAtTime(const TSorData& d, TEventInfoKind kind, double t) {
  TEventInfoItem item;
  item.Kind = kind;
  item.Distance = d.TimeToDistance(t);
  // Positions are whole ten-thousandths of the distance and levels whole thousandths: distance 1.5
  // becomes 15000 and level 20.5 becomes 20500.
  item.Position = TruncToInt(item.Distance * 10000);
  item.Level = TruncToInt(d.GetLevelAtTime(t, 1) * 1000);
  return item;
}

// A section item in the middle of two distances.
TEventInfoItem SectionBetween(const TSorData& d, TEventInfoKind kind, double km1, double km2) {
  TEventInfoItem item;
  item.Kind = kind;
  // For distances 1.0 and 2.0 the position is 15000, and the level is read from the trace at 1.5,
  // not averaged from the two ends.
  item.Position = TruncToInt((km1 + km2) * 10000 / 2);
  item.Level = TruncToInt(d.GetLevelAtDistance((km1 + km2) / 2, 1) * 1000);
  return item;
}

}  // namespace

int EventInfoHalfWidth(TEventInfoKind kind) {
  switch (kind) {
    case eikEvent: return 30;
    case eikEventSection: return 40;
    case eikMakerEdge: return 8;
    case eikMakerSection: return 40;
  }
  return 0;
}

bool EventInfoCollide(const TEventInfoItem& a, const TEventInfoItem& b) {
  // The two kinds of section may share a place because DrawItem writes one label above the trace
  // and the other below it.
  const bool sections = (a.Kind == eikEventSection && b.Kind == eikMakerSection) ||
                        (a.Kind == eikMakerSection && b.Kind == eikEventSection);
  if (sections) return false;
  const int wa = EventInfoHalfWidth(a.Kind), wb = EventInfoHalfWidth(b.Kind);
  // The comparisons are strict, so boxes that just touch do not collide: two events at X 100 and
  // 160, each 30 wide to either side, both fit, while at 159 they overlap.
  return a.X - wa < b.X + wb && b.X - wb < a.X + wa && a.Y - kHalfHeight < b.Y + kHalfHeight &&
         b.Y - kHalfHeight < a.Y + kHalfHeight;
}

std::vector<TEventInfoShow> LayoutEventInfo(std::vector<TEventInfoItem>& items, const TRect& clientRect,
                                            const TRect& valueRect, int32_t shift, const TRect& borderRect) {
  std::vector<TEventInfoShow> show(items.size(), eisNothing);
  const double bw = double(borderRect.Right) - borderRect.Left, bh = double(borderRect.Bottom) - borderRect.Top;
  // Also keeps the scale factors below from dividing by zero.
  if (bw == 0 || bh == 0) {  // an empty window shows nothing
    for (TEventInfoItem& item : items) item.Visible = false;
    return show;
  }
  const double sx = (clientRect.Right - clientRect.Left) / bw, sy = (clientRect.Bottom - clientRect.Top) / bh;
  for (size_t k = 0; k < items.size(); ++k) {
    TEventInfoItem& item = items[k];
    // With a border from 10000 to 14000 and a client width of 1000 pixels, sx is 0.25 and position
    // 12000 lands at X 500.
    item.X = TruncToInt((double(item.Position) - borderRect.Left) * sx);
    // The level is subtracted, so a higher level lies further up the screen. The added 0.5 rounds
    // to the nearest pixel.
    item.Y = TruncToInt((double(shift) - item.Level - (double(borderRect.Top) - valueRect.Top)) * sy + 0.5);
    item.Visible = false;
    const int w = EventInfoHalfWidth(item.Kind);
    const bool inside = item.X >= clientRect.Left && item.X < clientRect.Right && item.Y >= clientRect.Top &&
                        item.Y < clientRect.Bottom;
    if (!inside) continue;
    if (item.X - w < clientRect.Left || item.X + w >= clientRect.Right) {
      show[k] = eisMarkerOnly;  // the label box crosses a side
      continue;
    }
    // An item competes with earlier items that got their labels, not with those reduced to a
    // marker. For events at X 100, 140 and 180 on one height, the second collides with the first
    // and loses its labels, and the third is then free to show its own.
    bool clear = true;
    for (size_t j = 0; j < k && clear; ++j)
      if (items[j].Visible && EventInfoCollide(item, items[j])) clear = false;
    item.Visible = clear;
    show[k] = clear ? eisMarkerAndLabels : eisMarkerOnly;
  }
  return show;
}

void TTrcEventInfoDraw::Setup(TCanvas* canvas, TColor colour1, TColor colour2) {
  Canvas = canvas;
  Colour1 = colour1;
  Colour2 = colour2;
  Horizontal = QFont();
  if (canvas) {
    if (!canvas->Font.Name.isEmpty()) Horizontal.setFamily(canvas->Font.Name);
    // Qt requires a pixel size above zero.
    Horizontal.setPixelSize(canvas->Font.Height > 0 ? canvas->Font.Height : 1);
  }
  // The distances read upwards in a small font.
  Rotated = QFont(QStringLiteral("Arial"));
  Rotated.setPixelSize(12);
}

void TTrcEventInfoDraw::Build(const TTrc* trc) {
  Clear();
  if (!trc || !trc->Data) return;
  const TSorData& d = *trc->Data;
  const int keyCount = d.KeyEvents->events.Count();
  // Without key events the list stays empty, even if there are maker's events.
  if (keyCount == 0) return;
  // Collected separately so that they can be joined in order of priority, as LayoutEventInfo
  // settles collisions by index.
  std::vector<TEventInfoItem> events, sections, edges, makerSections;
  // The first key event gets no item of its own and serves as the start of the first section. Four
  // key events thus give three events and three sections.
  double prev = d.KeyEvents->events.Get(0)->EPT;
  for (int i = 1; i < keyCount; ++i) {
    const TSorBlockKeyEvents1E& e = *d.KeyEvents->events.Get(i);
    TEventInfoItem item = ItemAtTime(d, eikEvent, e.EPT);
    const char c0 = CodeChar(e.EC, 0), c1 = CodeChar(e.EC, 1);
    item.End = e.IsEndCode() && c1 != 'O';
    item.Saturated = c0 == '2';
    item.Value = e.GetLoss();
    // Zero stands for no reflectance, and DrawItem leaves that label out.
    item.Reflectance = c0 == '0' ? 0 : e.GetReflectance();
    events.push_back(item);

    TEventInfoItem section = SectionBetween(d, eikEventSection, d.TimeToDistance(prev), d.TimeToDistance(e.EPT));
    section.Value = e.GetAttenuation();
    sections.push_back(section);
    prev = e.EPT;
  }
  for (int j = 0; j < d.XKMEvents->events.Count(); ++j) {
    const TSorBlockXKMEvents1E& m = *d.XKMEvents->events.Get(j);
    TEventInfoItem first = ItemAtTime(d, eikMakerEdge, m.ML[0]);
    TEventInfoItem second = ItemAtTime(d, eikMakerEdge, m.ML[1]);
    first.Begin = true;
    TEventInfoItem section = SectionBetween(d, eikMakerSection, first.Distance, second.Distance);
    // Two markers at one distance make a section without length: no attenuation to give.
    const double length = second.Distance - first.Distance;
    // The zero test comes before the division. The finite test also rejects a quotient that
    // overflows because the length is tiny.
    section.HasValue = length != 0 && std::isfinite(m.GetLoss() / length);
    section.Value = section.HasValue ? m.GetLoss() / length : 0;
    edges.push_back(first);
    edges.push_back(second);
    makerSections.push_back(section);
  }
  // Priority: key events, maker's edges, key-event sections, maker's sections.
  for (auto* part : {&events, &edges, &sections, &makerSections}) Items.insert(Items.end(), part->begin(), part->end());
}

QString TTrcEventInfoDraw::LossText(const TEventInfoItem& item) {
  return Formatted([&](char* b, size_t n) { return Units().FormatDb(b, n, item.Value, 0); });
}

QString TTrcEventInfoDraw::ReflectanceText(const TEventInfoItem& item) {
  const QString number = Formatted([&](char* b, size_t n) { return Units().FormatDb(b, n, item.Reflectance, 0); });
  return item.Saturated ? QStringLiteral(">") + number : number;
}

QString TTrcEventInfoDraw::DistanceText(const TEventInfoItem& item) {
  return Formatted([&](char* b, size_t n) { return Units().FormatCurrent(b, n, item.Distance, 0); });
}

QString TTrcEventInfoDraw::AttenuationText(const TEventInfoItem& item) {
  if (!item.HasValue) return {};
  TLenUnit& u = Units();
  const QString number = Formatted([&](char* b, size_t n) { return u.FormatDb(b, n, item.Value, 0); });
  return number + ' ' + LanguageToQt(u.GetDbName()) + '/' + LanguageToQt(u.GetNameOf(0));
}

void TTrcEventInfoDraw::Paint(const TRect& clientRect, const TRect& valueRect, int32_t shift,
                              const TRect& borderRect) {
  if (!Canvas || !Canvas->Image() || Canvas->Image()->isNull()) return;
  // Worked out again for each paint, since pixel places and collisions change with the window and
  // its zoom.
  const std::vector<TEventInfoShow> show = LayoutEventInfo(Items, clientRect, valueRect, shift, borderRect);
  for (size_t k = 0; k < Items.size(); ++k)
    if (show[k] != eisNothing) DrawItem(Items[k], show[k] == eisMarkerAndLabels);
}

// Without labels the tick marks are still drawn. Sections have no tick, so for them nothing
// appears.
void TTrcEventInfoDraw::DrawItem(const TEventInfoItem& item, bool labels) {
  QPainter p(Canvas->Image());
  p.setRenderHint(QPainter::Antialiasing, false);
  const int x = item.X, y = item.Y;
  const bool maker = item.Kind == eikMakerEdge || item.Kind == eikMakerSection;
  const QColor colour = ColorToQColor(maker ? Colour2 : Colour1);
  p.setPen(QPen(colour, 1, Qt::SolidLine, Qt::FlatCap));
  // Text with its reference point at (rx, ry): flags say which corner or edge that is.
  auto text = [&](const QFont& font, int rx, int ry, const QString& s, Qt::Alignment h, bool top) {
    if (s.isEmpty()) return;
    const QFontMetrics m(font);
    p.setFont(font);
    const int w = m.horizontalAdvance(s);
    const int left = h == Qt::AlignRight ? rx - w : (h == Qt::AlignHCenter ? rx - w / 2 : rx);
    // Qt places text by its baseline. Adding the ascent makes ry the top edge, subtracting the
    // descent makes it the bottom edge.
    p.drawText(left, top ? ry + m.ascent() : ry - m.descent(), s);
  };
  // Reads upwards, ending at (rx, ry), its baseline on x = rx.
  auto upward = [&](int rx, int ry, const QString& s) {
    if (s.isEmpty()) return;
    p.save();
    p.setFont(Rotated);
    p.translate(rx, ry);
    p.rotate(-90);
    // After the turn by -90 degrees the text runs up the screen. Starting at minus its width puts
    // the beginning that far below ry and the end at ry itself.
    p.drawText(-QFontMetrics(Rotated).horizontalAdvance(s), 0, s);
    p.restore();
  };
  switch (item.Kind) {
    case eikEvent:
      p.drawLine(x, y - 10, x, y + 10);
      p.drawLine(x - 4, y + 10, x + 5, y + 10);
      if (!labels) break;
      if (!item.End) text(Horizontal, x - 3, y - 13, LossText(item), Qt::AlignRight, false);
      if (item.Reflectance != 0) {
        // Reflectance goes one text line above the loss, and keeps that place when an end event
        // shows no loss.
        const int up = QFontMetrics(Horizontal).height();
        text(Horizontal, x - 3, y - 13 - up, ReflectanceText(item), Qt::AlignRight, false);
      }
      upward(x - 5, y + 16, DistanceText(item));
      break;
    case eikEventSection:
      if (labels) text(Horizontal, x, y - 10, AttenuationText(item), Qt::AlignHCenter, false);
      break;
    case eikMakerEdge:
      p.drawLine(x, y - 10, x, y + 10);
      // The foot points right at the beginning of a maker's section and left at its end, so the
      // two feet face each other.
      p.drawLine(x, y + 10, item.Begin ? x + 5 : x - 5, y + 10);
      if (labels) upward(x - 5, y + 16, DistanceText(item));
      break;
    case eikMakerSection:
      if (labels) text(Horizontal, x, y + 10, AttenuationText(item), Qt::AlignHCenter, true);
      break;
  }
}
