#pragma once
// The arithmetic of the banded report: millimetres to device pixels, the A4 page and its
// printable area, page columns, and where the next band goes. Pure functions without a
// toolkit, so the layout rules are tested as tables without painting anything.
namespace ReportMath {

constexpr double kMmPerInch = 25.4;
constexpr double kScreenDpi = 96;  // the report's "screen pixels" (pictures, item sizes)
constexpr double kA4Width = 210, kA4Height = 297;

double MmToPixels(double mm, double dpi);
double PixelsToMm(double pixels, double dpi);
// Rounded to whole screen pixels (96 per inch): the size of a picture drawn for an item.
int MmToScreenPixels(double mm);

struct TMargins {
  double Left = 10, Top = 10, Right = 10, Bottom = 10;
};

struct TPageGeometry {
  double Width = kA4Width, Height = kA4Height;  // the paper, mm
  double Left = 0, Top = 0, Right = 0, Bottom = 0;  // the printable area, mm from the paper's corner
  double PrintableWidth() const { return Right - Left; }
  double PrintableHeight() const { return Bottom - Top; }
};

// An A4 page in either orientation. Margins below 0 count as 0; margins that leave less than
// 10 mm either way are reduced evenly, so the printable area is never empty or inverted.
TPageGeometry PageGeometry(bool portrait, const TMargins& margins);

// The width of one of `columns` page columns (fewer than 1 count as 1) with `space` between
// neighbours; never below 0.
double ColumnWidth(double printableWidth, int columns, double space);
// Left edge of column `index` (0-based).
double ColumnLeft(double printableLeft, double columnWidth, double space, int index);

// How many rows of rowHeight fit into available (0 for no room or a row of no height).
int RowsThatFit(double available, double rowHeight);

// Where a band of `height` goes when the cursor is at y and the usable area ends at `limit`.
enum class TBandPlace {
  Here,        // it fits
  NextColumn,  // move to the next page column (the page has one left)
  NextPage,    // start a new page
  Clipped,     // taller than an empty column: placed here, cut at the limit
};
// `columnEmpty`: nothing is in this column yet (a band that does not fit an empty column
// never fits, so moving on would never end). `column`/`columns`: the current column and
// how many the page has.
TBandPlace PlaceBand(double y, double height, double limit, bool columnEmpty, int column, int columns);

}  // namespace ReportMath
