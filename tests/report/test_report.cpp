// The banded report layer: layout arithmetic as tables, page and column breaks of the engine,
// and its PDF and RTF output.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "ui/report/TReport.h"
#include "ui/report/TReportMath.h"
#include "ui/report/TReportRender.h"
#include "ui/report/TReportRtf.h"
#include "tests/support/TempDir.h"

using namespace ReportMath;

namespace {

// The width is what the gaps leave of the paper, shared evenly: 190 mm in 3 columns with 5 mm
// between them gives (190 - 2 * 5) / 3 = 60. ColumnLeft steps by width plus gap, so from a left
// edge of 20 the column with index 1 starts at 20 + 60 + 5 = 85.
TEST(ReportMath, Columns) {
  const struct {
    double printable;
    int columns;
    double space, width, secondLeft;
  } cases[] = {
      {267.2, 1, 0.5, 267.2, 287.7},
      {267.2, 2, 0.5, 133.35, 153.85},
      {190, 3, 5, 60, 85},
      {190, 0, 5, 190, 215},    // no columns count as one
      {190, -4, 5, 190, 215},
      {10, 8, 5, 0, 25},        // more space than paper: no width, never negative
  };
  for (const auto& c : cases) {
    double w = ColumnWidth(c.printable, c.columns, c.space);
    EXPECT_NEAR(w, c.width, 1e-9) << c.printable << " " << c.columns;
    EXPECT_NEAR(ColumnLeft(20, w, c.space, 1), c.secondLeft, 1e-9);
  }
}

// Ten rows of 3.7 mm must fit into 37 mm although 3.7 is not exact in binary, while 36.99 mm must
// lose the tenth. A row height of zero or less gives no rows instead of a division by it.
TEST(ReportMath, RowsAndPlaces) {
  const struct {
    double available, row;
    int rows;
  } rows[] = {{37, 3.7, 10}, {36.99, 3.7, 9}, {0, 3.7, 0}, {-5, 3.7, 0}, {10, 0, 0}, {10, -1, 0}, {172, 3.7, 46}};
  for (const auto& r : rows) EXPECT_EQ(RowsThatFit(r.available, r.row), r.rows) << r.available << "/" << r.row;

  // A band stays while its lower edge does not pass the limit: 10 + 10 = 20 still fits, 10 + 11 =
  // 21 goes to the next column, or from the last column to the next page. With nothing placed yet,
  // moving on would gain no room, so a band that is too tall is clipped there instead of starting
  // pages without end.
  const struct {
    double y, height, limit;
    bool empty;
    int column, columns;
    TBandPlace place;
  } places[] = {
      {10, 5, 20, false, 0, 1, TBandPlace::Here},       {10, 10, 20, false, 0, 1, TBandPlace::Here},
      {10, 11, 20, false, 0, 1, TBandPlace::NextPage},  {10, 11, 20, false, 0, 2, TBandPlace::NextColumn},
      {10, 11, 20, false, 1, 2, TBandPlace::NextPage},  {10, 500, 20, true, 0, 1, TBandPlace::Clipped},
      {10, 500, 20, true, 0, 3, TBandPlace::Clipped},
  };
  for (const auto& p : places)
    EXPECT_EQ(PlaceBand(p.y, p.height, p.limit, p.empty, p.column, p.columns), p.place) << p.y << "+" << p.height;
}

TEST(ReportMath, PageGeometry) {
  // Margins are given as left, top, right, bottom: 297 - 20 - 10 = 267 mm across and 210 - 10 - 10
  // = 190 mm down.
  TPageGeometry landscape = PageGeometry(false, {20, 10, 10, 10});
  EXPECT_DOUBLE_EQ(landscape.Width, 297);
  EXPECT_DOUBLE_EQ(landscape.PrintableWidth(), 267);
  EXPECT_DOUBLE_EQ(landscape.PrintableHeight(), 190);
  // A negative margin counts as 0. Top and bottom ask for 400 mm of a 297-mm page, so each is cut
  // to (297 - 10) / 2 = 143.5 mm.
  TPageGeometry odd = PageGeometry(true, {-5, 200, 0, 200});
  EXPECT_DOUBLE_EQ(odd.Left, 0);
  EXPECT_NEAR(odd.PrintableHeight(), 10, 1e-9);  // reduced evenly, never inverted
  EXPECT_NEAR(odd.Top, 143.5, 1e-9);
  // 96 pixels to the inch, rounded to the nearest: 135.7 / 25.4 * 96 = 512.88 gives 513.
  EXPECT_EQ(MmToScreenPixels(135.7), 513);
  EXPECT_EQ(MmToScreenPixels(76.5), 289);
  EXPECT_EQ(MmToScreenPixels(58.2), 220);
  EXPECT_EQ(MmToScreenPixels(36.2), 137);
}

// A report of `rows` table rows on a page of 190 mm: header 10, title 30, captions 8 and rows
// of 3.7 mm, footer 5.
struct TableReport {
  TReport report;
  // The call of NeedData that answers false advances next as well, and nothing sets it back, so
  // each run needs a new object.
  int next = 0, rows;
  explicit TableReport(int n, int columns = 1) : rows(n) {
    report.Margins = {10, 10, 10, 10};
    report.Columns = columns;
    TReportItem label;
    label.Name = "text";
    label.Width = 20, label.Height = 3.7;
    report.AddBand(TReportBandKind::PageHeader, "header", 10)->Add(label);
    report.AddBand(TReportBandKind::Title, "title", 30);
    TReportBand* captions = report.AddBand(TReportBandKind::GroupHeader, "captions", 8);
    TReportBand* column = report.AddBand(TReportBandKind::ColumnHeader, "column", 6);
    // On page 1 no row has been asked for when this band comes up, so next is 0 and the column
    // header stays out; later pages get it. The handlers capture this, so a TableReport must not
    // be copied or moved.
    column->BeforePrint = [this](bool& print) { print = next > 0; };
    TReportBand* sub = report.AddBand(TReportBandKind::SubDetail, "row", 3.7);
    TReportItem* cell = sub->Add(label);
    sub->HeaderBand = captions;
    // The same cell is rewritten for each row, so a placed row has to keep its own copy of the
    // text.
    sub->NeedData = [this, cell](bool& more) {
      more = next < rows;
      cell->SetText(QString::number(next++));
    };
    report.AddBand(TReportBandKind::PageFooter, "footer", 5);
    report.Portrait = true;
  }
};

int Count(const TReportPage& page, const QString& name) {
  return static_cast<int>(std::count_if(page.Bands.begin(), page.Bands.end(), [&](const TPlacedBand& b) { return b.Name == name; }));
}

TEST(ReportEngine, PageBreaks) {
  // Portrait A4 with 10 mm margins: 277 mm, less the footer: 272 mm. Page 1 holds the header,
  // title and captions (48 mm) and 60 rows; later pages the header and column header (16 mm)
  // and 69 rows.
  const struct {
    int rows;
    std::vector<int> perPage;
  } cases[] = {{0, {0}}, {1, {1}}, {60, {60}}, {61, {60, 1}}, {129, {60, 69}}, {130, {60, 69, 1}}};
  // Row 60 of page 1 ends at 58 + 60 * 3.7 = 280 mm; row 61 would end at 283.7, past the footer's
  // top at 282. On later pages the rows start at 26 mm and row 69 ends at 281.3.
  for (const auto& c : cases) {
    TableReport t(c.rows);
    TReportDocument doc = t.report.Run();
    // A wrong page count has to end the test here, because the loop below indexes perPage by page.
    ASSERT_EQ(doc.Pages.size(), c.perPage.size()) << c.rows;
    for (size_t p = 0; p < doc.Pages.size(); ++p) {
      const TReportPage& page = doc.Pages[p];
      EXPECT_EQ(Count(page, "row"), c.perPage[p]) << c.rows << " page " << p;
      EXPECT_EQ(Count(page, "header"), 1);
      EXPECT_EQ(Count(page, "footer"), 1);
      EXPECT_EQ(Count(page, "title"), p == 0 ? 1 : 0);
      EXPECT_EQ(Count(page, "column"), p == 0 ? 0 : 1);
      EXPECT_DOUBLE_EQ(page.Bands.back().Top, 287 - 5);  // the footer at the bottom
      for (const TPlacedBand& b : page.Bands) EXPECT_LE(b.Top + b.Height, 287 + 1e-9) << b.Name.toStdString();
    }
  }
  // Each row carries the text it had when it printed.
  TableReport t(3);
  TReportDocument doc = t.report.Run();
  // Band positions count from the paper's edge and item positions from their band. The first row
  // stands at 10 + 10 + 30 + 8 = 58 mm.
  QString dump = DumpReportDocument(doc);
  EXPECT_TRUE(dump.contains("  row 10.00,58.00 190.00x3.70\n    text 0.00,0.00: 0\n"
                            "  row 10.00,61.70 190.00x3.70\n    text 0.00,0.00: 1\n")) << dump.toStdString();
}

// The columns are (190 - 10) / 2 = 90 mm wide, so the second starts at 10 + 90 + 10 = 110 mm. On
// page 1 both begin under the title at 27 mm; page 2 has no title and begins at the top margin.
TEST(ReportEngine, DetailBandsFlowThroughPageColumns) {
  TReport report;
  report.Portrait = true;
  report.Columns = 2;
  report.ColumnSpace = 10;
  report.Margins = {10, 10, 10, 10};
  report.AddBand(TReportBandKind::Title, "title", 17);
  report.AddBand(TReportBandKind::Detail, "trace", 100);
  int records = 0;
  report.NeedData = [&](bool& more) { more = records++ < 5; };
  TReportDocument doc = report.Run();
  // 260 mm under the title: two traces a column, four a page.
  ASSERT_EQ(doc.Pages.size(), 2u);
  std::vector<std::pair<double, double>> places;
  for (const auto& page : doc.Pages)
    for (const auto& b : page.Bands)
      if (b.Name == "trace") places.emplace_back(b.Left, b.Top);
  const std::vector<std::pair<double, double>> expected = {{10, 27}, {10, 127}, {110, 27}, {110, 127}, {10, 10}};
  EXPECT_EQ(places, expected);
  EXPECT_DOUBLE_EQ(doc.Pages[0].Bands[1].Width, 90);
}

// The rows have no height and so never fill a page, which leaves kMaxRecords as the one thing that
// ends the run. They still fit below the title that was cut to the page's 190 mm, hence a single
// page with 1 + kMaxRecords bands.
TEST(ReportEngine, OversizeBandsAndEndlessHandlersTerminate) {
  TReport report;
  report.Portrait = false;
  report.AddBand(TReportBandKind::Title, "title", 5000);  // taller than any page: cut
  TReportBand* row = report.AddBand(TReportBandKind::SubDetail, "row", 0);
  row->NeedData = [](bool& more) { more = true; };  // never says stop
  TReportDocument doc = report.Run();
  ASSERT_EQ(doc.Pages.size(), 1u);
  EXPECT_DOUBLE_EQ(doc.Pages[0].Bands[0].Height, 190);
  EXPECT_EQ(static_cast<int>(doc.Pages[0].Bands.size()), 1 + TReport::kMaxRecords);
}

// One report runs three times with changed settings, so each run must start afresh, and the
// pointers from AddBand must stay valid after later bands are added. Detail bands without a
// NeedData handler print once.
TEST(ReportEngine, ForcedPageBreakAndRequest) {
  TReport report;
  report.AddBand(TReportBandKind::Title, "title", 10);
  TReportBand* a = report.AddBand(TReportBandKind::Detail, "a", 10);
  TReportBand* b = report.AddBand(TReportBandKind::Detail, "b", 10);
  b->ForceNewPage = true;
  TReportDocument doc = report.Run();
  ASSERT_EQ(doc.Pages.size(), 2u);
  EXPECT_EQ(Count(doc.Pages[1], "b"), 1);
  b->ForceNewPage = false;
  // A break requested in BeforePrint comes before the band itself, so a opens page 2 and b follows
  // it there.
  a->BeforePrint = [&](bool&) { report.RequestNewPage(); };
  doc = report.Run();
  ASSERT_EQ(doc.Pages.size(), 2u);
  EXPECT_EQ(Count(doc.Pages[1], "a"), 1);
  a->Enabled = false;
  doc = report.Run();
  EXPECT_EQ(doc.Pages.size(), 1u);
  EXPECT_EQ(Count(doc.Pages[0], "a"), 0);
}

// A one-page report with a label, a right-aligned bold Cyrillic memo and a picture.
TReportDocument SmallDocument() {
  TReport report;
  report.Portrait = true;
  // The RTF writer must escape these braces and the backslash in the label, as all three are
  // control characters there.
  report.Title = "Small {report}";
  TReportBand* title = report.AddBand(TReportBandKind::Title, "title", 30);
  TReportItem label;
  label.Name = "lblA";
  label.Left = 5, label.Top = 2, label.Width = 40, label.Height = 5;
  label.SetText("Loss \\ 0.5 dB");
  title->Add(label);
  TReportItem memo = label;
  memo.Kind = TReportItemKind::Memo;
  memo.Name = "memo";
  memo.Top = 10;
  memo.Lines = {QString::fromUtf8("Кабель 7"), "Line 2"};
  memo.Font.Bold = true;
  memo.Font.Size = 12;
  // Blue stands in the high byte, the reverse of the usual RRGGBB order.
  memo.Font.Color = 0xFF0000;  // blue
  memo.Align = TReportAlign::Right;
  title->Add(memo);
  // The shape gives no paragraph in the expected RTF, where the picture follows the memo directly.
  TReportItem shape;
  shape.Kind = TReportItemKind::Shape;
  shape.Width = 10, shape.Height = 10;
  title->Add(shape);
  TReportItem picture;
  picture.Kind = TReportItemKind::Image;
  picture.Left = 50, picture.Width = 2, picture.Height = 1;
  picture.Picture = QImage(2, 1, QImage::Format_RGB32);
  picture.Picture.fill(Qt::black);
  title->Add(picture);
  return report.Run();
}

TEST(ReportOutput, RtfOfASmallReport) {
  QByteArray rtf = ReportToRtf(SmallDocument());
  // Lengths are in twips, about 56.69 to the millimetre, from the paper's edge: the label's left
  // is 10 + 5 = 15 mm or 850 twips. Its height of 5 mm is -283, where the minus sign asks for an
  // exact height. Font sizes are in half points, so 12 pt is fs24. Cyrillic letters are written by
  // number with ? as the substitute: U+041A is 1050.
  QByteArray head =
      "{\\rtf1\\ansi\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil DejaVu Sans Mono;}}\n"
      "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\n"
      "{\\info{\\title Small \\{report\\}}}\n"
      "\\paperw11906\\paperh16838\\margl0\\margr0\\margt0\\margb0\n"
      "{\\pard\\pvpg\\phpg\\posx850\\posy680\\absw2268\\absh-283\\f0\\fs18\\cf1 Loss \\\\ 0.5 dB\\par}\n"
      "{\\pard\\pvpg\\phpg\\posx850\\posy1134\\absw2268\\absh-283\\qr\\f0\\fs24\\b\\cf2 "
      "\\u1050?\\u1072?\\u1073?\\u1077?\\u1083?\\u1100? 7\\line Line 2\\par}\n"
      "{\\pard\\pvpg\\phpg\\posx3402\\posy567\\absw113\\absh-57{\\pict\\pngblip\\picw2\\pich1\\picwgoal113\\pichgoal57\n";
  EXPECT_EQ(rtf.left(head.size()), head);
  EXPECT_TRUE(rtf.endsWith("}\\par}\n\\pard\\plain\\par}\n")) << rtf.right(60).toStdString();
  // The title's escaped braces are counted too, but as a pair they cancel out.
  int depth = 0;
  for (char c : rtf) {
    depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);  // balanced (the escaped braces of the title excepted by the check below)
}

TEST(ReportOutput, PdfHasItsPagesAndText) {
  TTempDir dir;
  TableReport t(200);
  TReportDocument doc = t.report.Run();
  // Changed after the run, so the PDF has to come from the finished document and not from the
  // report.
  doc.Pages[0].Bands[0].Items[0].SetText(QString::fromUtf8("Трасса Cable"));
  std::string path = dir.File("table.pdf");
  QString error;
  ASSERT_TRUE(WriteReportPdf(doc, QString::fromStdString(path), &error)) << error.toStdString();
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray pdf = file.readAll();
  EXPECT_TRUE(pdf.startsWith("%PDF-"));
  // The [^s] keeps the page tree's /Type /Pages from being counted as a page.
  QRegularExpression page("/Type\\s*/Page[^s]");
  EXPECT_EQ(QString::fromLatin1(pdf).count(page), static_cast<int>(doc.Pages.size()));
  EXPECT_EQ(doc.Pages.size(), 4u);  // 60 + 69 + 69 + 2 rows
#ifdef QV_PDFTOTEXT
  QProcess p;
  p.start(QV_PDFTOTEXT, {QString::fromStdString(path), "-"});
  ASSERT_TRUE(p.waitForFinished(30000));
  QString text = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QString::fromUtf8("Трасса Cable"))) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains("199"));
#endif
  EXPECT_FALSE(WriteReportPdf(doc, QString::fromStdString(dir.File("no/such/folder/x.pdf")), &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(ReportOutput, RenderedPageShowsItsItems) {
  // A4 at 96 pixels to the inch is 793.7 by 1122.5, rounded to 794 by 1123.
  QImage image = RenderReportPageImage(SmallDocument(), 0, 96);
  EXPECT_EQ(image.size(), QSize(794, 1123));
  // The picture (black) at 50 mm, 0 mm in the band, which starts at the 10-mm margins; white
  // paper elsewhere.
  EXPECT_EQ(image.pixel(MmToScreenPixels(60.5), MmToScreenPixels(10.5)) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(700, 1000) & 0xFFFFFF, 0xFFFFFFu);
  // The label's box runs from 15 to 55 mm across and from 12 to 17 mm down. Glyph shapes depend on
  // the font at hand, so a modest number of dark pixels is asked for, not an exact one.
  int dark = 0;
  for (int y = MmToScreenPixels(12); y < MmToScreenPixels(17); ++y)
    for (int x = MmToScreenPixels(15); x < MmToScreenPixels(55); ++x) dark += qGray(image.pixel(x, y)) < 128;
  EXPECT_GT(dark, 20);  // the label's text
  TTempDir dir;
  EXPECT_TRUE(image.save(QString::fromStdString(dir.File("report_small_page.png"))));
}

}  // namespace
