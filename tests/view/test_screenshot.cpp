// The plot grabbed to a PNG, checked pixel by pixel against the coordinate mapping.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QScrollBar>
#include <set>

#include "PlotFixture.h"
#include "tests/support/TempDir.h"
#include "ui/TImageList.h"
#include "view/GridMath.h"

TEST(PlotScreenshot, TraceMarkersAndGridWhereTheMappingSays) {
  TPlot plot(QSize(640, 480));
  TTrcBox& box = *plot.Box;
  box.GridMarks = true;
  box.GridMarksScaleX = 0.0001;  // labels in km
  box.GridMarksScaleY = 0.001;   // and in dB
  TImageList icons(12, 12);
  QImage icon(12, 12, QImage::Format_ARGB32);
  icon.fill(qRgb(0, 160, 0));
  icons.Add(icon);
  box.EventBar->ImageList = &icons;
  box.EventBar->Visible = true;
  auto mark = std::make_unique<TEventMarkItem>();
  mark->Position = 40000;  // the step
  box.EventBar->Marks.push_back(std::move(mark));
  plot.Surface().SetMarkerPosition(3, 61234);
  plot.Surface().SetMarkerPosition(1, 25000);
  box.Repaint();

  TTempDir dir;
  const QString path = QString::fromStdString(dir.File("plot_screenshot.png"));
  ASSERT_TRUE(box.grab().save(path, "PNG"));
  const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), box.size());
  const QPoint origin = plot.Surface().mapTo(&box, QPoint(0, 0));
  const int w = plot.Surface().width(), h = plot.Surface().height();
  ASSERT_GT(w, 500);
  ASSERT_GT(h, 400);
  auto at = [&](int x, int y) { return ColorFromRgb(shot.pixel(origin.x() + x, origin.y() + y)); };

  // Where the grid lies: lines at tenths, labels along the left and near the bottom.
  std::set<int> gridColumns, gridRows;
  for (int k = 1; k <= 9; ++k) {
    gridColumns.insert(k * w / 10);
    gridRows.insert(k * h / 10);
  }
  const int labelRow = h - (h / 10) * 2 / 3;
  auto nearGrid = [&](int x, int y) {
    for (int d = -1; d <= 1; ++d)
      if (gridColumns.count(x + d) || gridRows.count(y + d)) return true;
    return x < 60 || (y >= labelRow - 1 && y < labelRow + 16);
  };

  // Markers: whole-height lines in their colours, where the mapping puts their positions.
  const TColor grid = 0x004080;
  for (const auto& [position, colour] : {std::pair{25000, TColor(0x0000FF)}, std::pair{61234, TColor(0xFF0000)}}) {
    const int x = plot.PixelOf(position);
    const int crossing = TruncToInt(plot.Surface().ValueToPixel(plot.Trace.ValueAt(position)));
    int exact = 0, rows = 0;
    for (int y = 0; y < h; ++y) {
      if (nearGrid(x, y) || std::abs(y - crossing) < 4 || y > h - 18) continue;
      ++rows;
      exact += at(x, y) == colour;
    }
    EXPECT_GT(rows, 300);
    EXPECT_EQ(exact, rows) << position;
    EXPECT_EQ(at(x - 2, 20), clSilver) << position;
    EXPECT_EQ(at(x + 2, 20), clSilver) << position;
    // The crossing dot in its colour just above the trace.
    EXPECT_EQ(at(x + 1, crossing - 2), 0x00C0C0) << position;
  }

  // The trace: each point's pixel is black where no grid, label or marker covers it.
  int checked = 0;
  for (size_t i = 0; i < plot.Trace.Values.size(); i += 37) {
    const int32_t p = int32_t(i) * plot.Trace.Spacing;
    const int x = plot.PixelOf(p), y = TruncToInt(plot.Surface().ValueToPixel(plot.Trace.Values[i]));
    if (nearGrid(x, y) || std::abs(x - plot.PixelOf(25000)) < 4 || std::abs(x - plot.PixelOf(61234)) < 4 ||
        y >= h - 16 || i + 1 == plot.Trace.Values.size())
      continue;
    EXPECT_EQ(at(x, y), clBlack) << "point " << i << " at " << x << "," << y;
    ++checked;
  }
  EXPECT_GT(checked, 15);

  // Grid: dashes down the vertical lines and dots along the horizontal ones.
  const int column = 3 * w / 10;
  for (const TGridMark& m : GridMarkCoords(0, h, 49, 1)) {
    if (m.From > h / 2 && m.From < labelRow - 4) {
      EXPECT_EQ(at(column, m.From), grid) << m.From;
    }
  }
  const int row = 6 * h / 10;
  for (const TGridMark& m : GridMarkCoords(0, w, 49, 1)) {
    if (m.From > 60 && std::abs(m.From - plot.PixelOf(25000)) > 3 && std::abs(m.From - plot.PixelOf(61234)) > 3) {
      EXPECT_EQ(at(m.From, row), grid) << m.From;
    }
  }

  // The event icon sits on the bottom edge at its position.
  EXPECT_EQ(at(plot.PixelOf(40000) + 6, h - 6), TColor(0x00A000));
  // The scroll bars are there beside the plot.
  EXPECT_EQ(box.VertScrollBar->geometry().left(), origin.x() + w);
  EXPECT_EQ(box.HorzScrollBar->mapTo(&box, QPoint(0, 0)).y(), origin.y() + h);
}
