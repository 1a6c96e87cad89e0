#pragma once
// What the open dialog's preview shows of the selected trace: its description lines, and how
// the small plot draws it.
#include <string>

class TSorData;
class TLenUnit;
class TTrc;

// The description under the preview, one line each: date and time, instrument and serial
// number, group index and fibre, range and point spacing, start and end, averaging, pulse
// width; every distance in the unit's current display unit. Line kPreviewTraceLine holds the
// trace's own texts (code page 1251); every other line is language text (unit and fibre
// names in the language's character set, numbers): each line is shown decoded by its kind.
std::string PreviewDescription(const TSorData& trace, TLenUnit& unit);
constexpr int kPreviewTraceLine = 1;

// How the preview box draws its trace with the overview painter: the whole trace with its
// background, in the trace's colour, no vertical offset, 1000 level units per dB, 10000
// distance units per km, no zoom frame. Null trace: nothing is drawn.
struct TPreviewDrawing {
  const TTrc* trace = nullptr;
  int color = 0;
  bool withBackground = true;
  double yOffset = 0.0;
  double yScale = 1000.0;
  double xScale = 10000.0;
  bool zoomFrame = false;
};
