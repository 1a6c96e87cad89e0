/*
 * Turns spacing settings and a pixel extent into line coordinates, dash marks, label places and
 * label text. Nothing is kept between calls. For labels the results feed one another: the interval
 * gives the value step, the step gives the number of decimals, and each label value is then
 * formatted with that number.
 */
#include "view/GridMath.h"

#include <cmath>
#include <cstdio>

#include "view/PlotMath.h"

std::vector<int> GridLineCoords(const TGridSpacing& s, int start, int end, int first) {
  std::vector<int> coords;
  const int extent = end - start;
  if (s.FixedInterval) {
    const int interval = s.Interval <= 0 ? 1 : s.Interval;
    // The limit is the extent itself, as the lines were always laid out from a zero origin.
    for (long long c = (long long)start + first; c <= extent; c += interval) coords.push_back(int(c));
    return coords;
  }
  if (s.DrawBorder) {
    coords.push_back(start);
    coords.push_back(end - 1);
  }
  // One more gap than lines, so neither edge gets a line: 9 lines over 100 pixels fall at 10, 20
  // up to 90.
  const double spacing = double(extent) / (s.LinesCount + 1);
  for (int k = 1; k <= s.LinesCount; ++k) coords.push_back(TruncToInt(start + k * spacing));
  return coords;
}

std::vector<TGridMark> GridMarkCoords(int a, int b, int marksCount, int marksSize) {
  std::vector<TGridMark> marks;
  if (marksCount <= 0) return marks;
  const double d = double(b - a) / (marksCount + 1);
  // Centres each mark on its division point; marks of size 2 on points 10 apart start with 9..11.
  double e = a + d - marksSize / 2;
  for (int k = 0; k < marksCount; ++k, e += d) marks.push_back({TruncToInt(e), TruncToInt(e + marksSize)});
  return marks;
}

double GridLabelInterval(const TGridSpacing& s, int span) {
  if (s.FixedInterval) return s.Interval <= 0 ? 1 : s.Interval;
  return double(span) / (s.LinesCount + 1);
}

int GridLabelDecimals(double step) {
  const double g = std::fabs(step);
  if (!std::isfinite(g) || g == 0.0) return 0;
  if (g >= 5) return 0;
  if (g >= 1) return 1;
  // Steps of 0.5 and 0.02 give 1 and 3 decimals.
  const int decimals = TruncToInt(1.5 - std::log10(g));
  return decimals > 15 ? 15 : decimals;  // no more decimals than significant digits
}

std::vector<TGridLabel> GridLabels(int from, int to, double vFrom, double vTo, double interval, int first) {
  std::vector<TGridLabel> labels;
  if (!std::isfinite(interval) || interval <= 0 || to == from) return labels;
  const double span = double(to) - from;
  const double g = (vTo - vFrom) * interval / span;
  double p = double(from) + first;
  double v = vFrom + first * (vTo - vFrom) / span;
  for (; p < to; p += interval, v += g) labels.push_back({TruncToInt(p), v});
  return labels;
}

std::string FormatFixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
  char buf[64];
  if (std::fabs(value) >= 1e15) {
    std::snprintf(buf, sizeof buf, "%.14E", value);  // too long for fixed notation
    return buf;
  }
  // Only 15 significant digits are written; decimals beyond them are zeros.
  const int exponent = value == 0.0 ? 0 : int(std::floor(std::log10(std::fabs(value))));
  // The first digit uses up one of the 15: 123.4 has exponent 2, which leaves room for 12
  // decimals.
  int written = 14 - exponent;
  if (written < 0) written = 0;
  if (written > decimals) written = decimals;
  std::snprintf(buf, sizeof buf, "%.*f", written, value);
  std::string text(buf);
  if (written < decimals) {
    // With no decimals printed there is no point in the text yet, so it must precede the padding
    // zeros.
    if (written == 0) text += '.';
    text.append(size_t(decimals - written), '0');
  }
  // Turns "-0.0", as printed for -0.04 with one decimal, into "0.0".
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
    text.erase(0, 1);
  return text;
}
