#pragma once
// Grid arithmetic without any toolkit: where grid lines and their marks fall, how far apart
// the graduation labels are, how many decimals they show and how a label value is written.
#include <string>
#include <vector>

// The spacing settings of one set of grid lines.
struct TGridSpacing {
  bool DrawBorder = false;
  bool FixedInterval = false;
  int Interval = 1;     // pixels between lines with FixedInterval; 0 or less counts as 1
  int LinesCount = 9;   // lines spread evenly without FixedInterval
};

// Pixel coordinates of the lines across an extent: `start` is the rectangle's Top (or Left),
// `end` its Bottom (or Right), `first` the offset of the first line with FixedInterval.
std::vector<int> GridLineCoords(const TGridSpacing& s, int start, int end, int first);

// One mark of a dashed or dotted line: a dash spans From..To, a dot is centred on From.
struct TGridMark {
  int From = 0, To = 0;
};
// The marks that make up a line from a to b.
std::vector<TGridMark> GridMarkCoords(int a, int b, int marksCount, int marksSize);

// Pixels between graduation labels over a span of pixels.
double GridLabelInterval(const TGridSpacing& s, int span);

// Decimals of the labels for a value step between labels. An empty value range gives a step
// of 0, which has no logarithm: such labels (and non-finite steps) get no decimals.
int GridLabelDecimals(double step);

// A label's place and value.
struct TGridLabel {
  int Pixel = 0;
  double Value = 0.0;
};
// Labels from pixel `from` up to (not including) `to`, for values vFrom..vTo across that
// span, one every `interval` pixels starting `first` pixels in. A non-positive or
// non-finite interval gives no labels.
std::vector<TGridLabel> GridLabels(int from, int to, double vFrom, double vTo, double interval, int first);

// Fixed-point text of a value with 15 significant digits and `decimals` decimals.
// A value that rounds to zero is written without a minus sign.
std::string FormatFixed(double value, int decimals);
