/*
 * Lays a report's bands out on pages and returns a document of placed copies. Run opens the first
 * page and walks the records; title, column header and detail bands go through PrintBand, which
 * asks the band's handler, finds room by PlaceBand and lets Place write the band and move the
 * cursor. When a page is full, PrintBand calls FinishPage and then StartPage, which may call
 * PrintBand again for the repeated headers. They share one RunState, which lives for a single Run.
 */
#include "ui/report/TReport.h"

#include <algorithm>

using namespace ReportMath;

// Each item has its own allocation, so the returned pointer outlives growth of the list, until the
// item is removed.
TReportItem* TReportBand::Add(const TReportItem& item) {
  items.push_back(std::make_unique<TReportItem>(item));
  return items.back().get();
}

TReportItem* TReportBand::Find(const QString& name) const {
  for (const auto& item : items)
    if (item->Name == name) return item.get();
  return nullptr;
}

void TReportBand::RemoveIf(const std::function<bool(const TReportItem&)>& pick) {
  std::erase_if(items, [&](const std::unique_ptr<TReportItem>& item) { return pick(*item); });
}

TReportBand* TReport::AddBand(TReportBandKind kind, const QString& name, double height) {
  bands.push_back(std::make_unique<TReportBand>(kind, name, height));
  return bands.back().get();
}

TReportBand* TReport::FindBand(const QString& name) const {
  for (const auto& band : bands)
    if (band->Name == name) return band.get();
  return nullptr;
}

TReportBand* TReport::FirstBand(TReportBandKind kind) const {
  for (const auto& band : bands)
    if (band->Kind == kind) return band.get();
  return nullptr;
}

// Other bands point at this one without owning it, so those links are cleared before it is freed.
void TReport::DeleteBand(TReportBand* band) {
  for (const auto& other : bands) {
    if (other->HeaderBand == band) other->HeaderBand = nullptr;
    if (other->RepeatBand == band) other->RepeatBand = nullptr;
    if (other->FooterBand == band) other->FooterBand = nullptr;
  }
  std::erase_if(bands, [band](const std::unique_ptr<TReportBand>& b) { return b.get() == band; });
}

void TReport::ForEachItem(const std::function<void(TReportBand&, TReportItem&)>& visit) const {
  for (const auto& band : bands)
    for (const auto& item : band->Items()) visit(*band, *item);
}

// The cursor of one run: y is the next free position, limit the top of the footer's room,
// columnTop where the columns begin and maxY the lowest edge reached on the page.
struct TReport::RunState {
  TReportDocument doc;
  TPageGeometry page;
  double y = 0, limit = 0, columnTop = 0, maxY = 0;
  double columnWidth = 0;
  int column = 0;
  bool columnEmpty = true;
  bool pageHasBody = false;
  TReportBand* activeSub = nullptr;
};

namespace {
bool IsBody(TReportBandKind kind) {
  return kind != TReportBandKind::PageHeader && kind != TReportBandKind::PageFooter &&
         kind != TReportBandKind::ColumnHeader;
}
}  // namespace

// Items are copied as they stand now, so a handler that changes them for the next row leaves
// placed bands alone.
void TReport::Place(RunState& s, TReportBand* band, double left, double width, double height) {
  TPlacedBand placed{band->Kind, band->Name, left, s.y, width, std::max(0.0, height), band->Color, band->Frame, {}};
  for (const auto& item : band->Items())
    if (item->Enabled) placed.Items.push_back(*item);
  s.doc.Pages.back().Bands.push_back(std::move(placed));
  s.y += std::max(0.0, height);
  s.maxY = std::max(s.maxY, s.y);
  if (IsBody(band->Kind)) {
    s.pageHasBody = true;
    s.columnEmpty = false;
  }
}

void TReport::StartPage(RunState& s) {
  ++pageNumber;
  s.doc.Pages.emplace_back();
  s.y = s.page.Top;
  TReportBand* footer = FirstBand(TReportBandKind::PageFooter);
  double footerHeight = footer && footer->Enabled ? std::max(0.0, footer->Height) : 0;
  // With Top 10, Bottom 287 and a footer of 10 the body ends at 277; a footer taller than the page
  // leaves no body room rather than a negative one.
  s.limit = std::max(s.page.Top, s.page.Bottom - footerHeight);
  s.pageHasBody = false;
  s.column = 0;
  s.columnEmpty = true;
  if (TReportBand* header = FirstBand(TReportBandKind::PageHeader); header && header->Enabled) {
    bool print = true;
    if (header->BeforePrint) header->BeforePrint(print);
    if (print) Place(s, header, s.page.Left, s.page.PrintableWidth(), std::min(std::max(0.0, header->Height), s.limit - s.y));
  }
  // Run itself prints the column header of page one, below the title. pageHasBody is false here,
  // so a new-page request from these bands is ignored.
  if (pageNumber > 1) {
    PrintBand(s, FirstBand(TReportBandKind::ColumnHeader), false);
    if (s.activeSub) PrintBand(s, s.activeSub->RepeatBand, false);
  }
  s.columnTop = s.maxY = s.y;
}

void TReport::FinishPage(RunState& s) {
  TReportBand* footer = FirstBand(TReportBandKind::PageFooter);
  if (!footer || !footer->Enabled) return;
  bool print = true;
  if (footer->BeforePrint) footer->BeforePrint(print);
  if (!print) return;
  s.y = s.limit;
  Place(s, footer, s.page.Left, s.page.PrintableWidth(), std::min(std::max(0.0, footer->Height), s.page.Bottom - s.limit));
}

bool TReport::PrintBand(RunState& s, TReportBand* band, bool inColumns) {
  if (!band || !band->Enabled) return false;
  // Cleared before and after the handler, so only a request made during this band's BeforePrint
  // counts.
  newPageRequested = false;
  bool print = true;
  if (band->BeforePrint) band->BeforePrint(print);
  bool wantNewPage = newPageRequested || (band->ForceNewPage && IsBody(band->Kind));
  newPageRequested = false;
  // The break comes before the print test, so a band that suppresses itself can still start a
  // page. A page without body bands is not broken, which avoids blank pages.
  if (wantNewPage && s.pageHasBody) {
    FinishPage(s);
    StartPage(s);
    if (band->Kind == TReportBandKind::ColumnHeader) return true;  // the new page printed it
  }
  if (!print) return false;
  int columns = inColumns ? std::max(1, Columns) : 1;
  if (!inColumns && s.column > 0) {  // a full-width band after page columns: below the longest
    s.y = s.maxY;
    s.column = 0;
  }
  double height = std::max(0.0, band->Height);
  // The same band is tried again after each move to a new column or page, until it is placed whole
  // or clipped.
  for (;;) {
    double width = inColumns ? s.columnWidth : s.page.PrintableWidth();
    double left = inColumns ? ColumnLeft(s.page.Left, s.columnWidth, ColumnSpace, s.column) : s.page.Left;
    switch (PlaceBand(s.y, height, s.limit, s.columnEmpty, s.column, columns)) {
      case TBandPlace::Here:
      case TBandPlace::Clipped:
        Place(s, band, left, width, PlaceBand(s.y, height, s.limit, s.columnEmpty, s.column, columns) == TBandPlace::Here
                                        ? height
                                        : std::max(0.0, s.limit - s.y));
        if (!inColumns) s.columnTop = s.y;  // page columns start below a full-width band
        return true;
      case TBandPlace::NextColumn:
        ++s.column;
        s.y = s.columnTop;
        s.columnEmpty = true;
        break;
      case TBandPlace::NextPage:
        FinishPage(s);
        StartPage(s);
        break;
    }
  }
}

TReportDocument TReport::Run() {
  RunState s;
  pageNumber = 0;
  newPageRequested = false;
  // Runs before the geometry is read, so a handler can still change orientation, margins or
  // columns.
  if (BeforeRun) BeforeRun();
  s.page = PageGeometry(Portrait, Margins);
  s.doc.Width = s.page.Width;
  s.doc.Height = s.page.Height;
  s.doc.Portrait = Portrait;
  s.doc.Title = Title;
  s.columnWidth = ColumnWidth(s.page.PrintableWidth(), Columns, ColumnSpace);

  StartPage(s);
  PrintBand(s, FirstBand(TReportBandKind::Title), false);
  PrintBand(s, FirstBand(TReportBandKind::ColumnHeader), false);

  int records = 0, rows = 0;
  for (;;) {
    bool more = true;
    // Without a handler the body is printed once: records is 0 on the first pass and 1 on the
    // second, which ends the loop.
    if (NeedData) {
      more = false;
      NeedData(more);
    } else if (records == 1) {
      break;
    }
    if (!more || ++records > kMaxRecords) break;
    // Bands are collected first: a handler may not add or delete bands while the report runs.
    std::vector<TReportBand*> details, subs;
    for (const auto& band : bands) {
      if (band->Kind == TReportBandKind::Detail) details.push_back(band.get());
      if (band->Kind == TReportBandKind::SubDetail) subs.push_back(band.get());
    }
    for (TReportBand* band : details) PrintBand(s, band, true);
    for (TReportBand* sub : subs) {
      PrintBand(s, sub->HeaderBand, true);
      // Set after the header and cleared before the footer, so RepeatBand is repeated only on
      // pages begun while the rows print.
      s.activeSub = sub;
      if (!sub->NeedData) {
        PrintBand(s, sub, true);
      } else {
        for (;;) {
          bool row = false;
          sub->NeedData(row);
          // rows counts over the whole run, not per band: past kMaxRecords every later row loop
          // ends at its first row.
          if (!row || ++rows > kMaxRecords) break;
          PrintBand(s, sub, true);
        }
      }
      s.activeSub = nullptr;
      PrintBand(s, sub->FooterBand, true);
    }
  }
  FinishPage(s);
  return std::move(s.doc);
}

QString ReportFontFamily(const QString& name) {
  const QString n = name.toLower();
  if (n.contains(QLatin1String("courier")) || n.contains(QLatin1String("mono"))) return QStringLiteral("DejaVu Sans Mono");
  // "MS Sans Serif" holds both words and must fall through to the sans default, hence the second
  // test.
  if (n.contains(QLatin1String("serif")) && !n.contains(QLatin1String("sans"))) return QStringLiteral("DejaVu Serif");
  if (n.contains(QLatin1String("times"))) return QStringLiteral("DejaVu Serif");
  return QStringLiteral("DejaVu Sans");
}

namespace {
QString Mm(double v) { return QString::number(v, 'f', 2); }
}  // namespace

QString DumpReportDocument(const TReportDocument& doc) {
  QString out;
  for (size_t p = 0; p < doc.Pages.size(); ++p) {
    out += QStringLiteral("page %1\n").arg(p + 1);
    for (const TPlacedBand& band : doc.Pages[p].Bands) {
      out += QStringLiteral("  %1 %2,%3 %4x%5\n").arg(band.Name, Mm(band.Left), Mm(band.Top), Mm(band.Width), Mm(band.Height));
      for (const TReportItem& item : band.Items) {
        QString text = item.Kind == TReportItemKind::Image ? QStringLiteral("<picture>") : item.Lines.join(QLatin1String(" | "));
        // The multi-argument arg fills all places in one pass, so a %1 inside a name or text is
        // not replaced.
        out += QStringLiteral("    %1 %2,%3: %4\n").arg(item.Name, Mm(item.Left), Mm(item.Top), text);
      }
    }
  }
  return out;
}
