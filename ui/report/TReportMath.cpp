/*
 * Converts millimetres to device dots and back, trims page margins, splits the page into columns
 * and decides where the next band goes. No state is kept: each result depends on the arguments
 * alone, so the calls can come in any order.
 */
#include "ui/report/TReportMath.h"

#include <algorithm>
#include <cmath>

namespace ReportMath {

double MmToPixels(double mm, double dpi) { return mm * dpi / kMmPerInch; }
double PixelsToMm(double pixels, double dpi) { return dpi > 0 ? pixels * kMmPerInch / dpi : 0; }
int MmToScreenPixels(double mm) { return static_cast<int>(std::lround(MmToPixels(mm, kScreenDpi))); }

namespace {
// Reduces a pair of margins so that at least `keep` mm stay between them.
void Fit(double& a, double& b, double size, double keep) {
  a = std::max(0.0, a);
  b = std::max(0.0, b);
  double excess = a + b + keep - size;
  if (excess > 0) {
    // The sum is taken first because a changes before b is worked out. Each side gives way in
    // proportion: margins of 150 and 100 on 210 mm with 10 kept are 50 too many, so they become
    // 120 and 80.
    double sum = a + b;
    a -= excess * a / sum;
    b -= excess * b / sum;
  }
}
}  // namespace

TPageGeometry PageGeometry(bool portrait, const TMargins& margins) {
  TPageGeometry g;
  g.Width = portrait ? kA4Width : kA4Height;
  g.Height = portrait ? kA4Height : kA4Width;
  TMargins m = margins;
  Fit(m.Left, m.Right, g.Width, 10);
  Fit(m.Top, m.Bottom, g.Height, 10);
  g.Left = m.Left;
  g.Top = m.Top;
  g.Right = g.Width - m.Right;
  g.Bottom = g.Height - m.Bottom;
  return g;
}

double ColumnWidth(double printableWidth, int columns, double space) {
  columns = std::max(columns, 1);
  // 190 mm in 3 columns with 5 mm between them gives (190 - 10) / 3 = 60 mm each.
  return std::max(0.0, (printableWidth - (columns - 1) * space) / columns);
}

double ColumnLeft(double printableLeft, double columnWidth, double space, int index) {
  return printableLeft + index * (columnWidth + space);
}

int RowsThatFit(double available, double rowHeight) {
  if (rowHeight <= 0 || available <= 0) return 0;
  // A hair of tolerance, so 10 rows of 3.7 mm fit into 37 mm despite rounding.
  return static_cast<int>(std::floor(available / rowHeight + 1e-9));
}

TBandPlace PlaceBand(double y, double height, double limit, bool columnEmpty, int column, int columns) {
  if (y + height <= limit + 1e-9) return TBandPlace::Here;
  if (columnEmpty) return TBandPlace::Clipped;
  if (column + 1 < columns) return TBandPlace::NextColumn;
  return TBandPlace::NextPage;
}

}  // namespace ReportMath
