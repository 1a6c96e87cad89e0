#pragma once
// A banded report: bands (page header, title, column header, detail, group header and footer
// around sub-detail rows, page footer) holding items (labels, memos, shapes, pictures) placed
// in millimetres. Running the report asks the record handlers for data, lets each band's
// before-print handler decide, and lays the bands out on A4 pages, in page columns where the
// report has them. The result (TReportDocument) is a list of pages with a snapshot of every
// item as it was when its band was placed; it is drawn to any paint device or written as RTF.
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "ui/TColor.h"
#include "ui/report/TReportMath.h"

constexpr TColor kReportTransparent = -1;  // no background

struct TReportFrame {
  bool Top = false, Bottom = false, Left = false, Right = false;
  bool Any() const { return Top || Bottom || Left || Right; }
  bool operator==(const TReportFrame&) const = default;
};

struct TReportFont {
  QString Name = QStringLiteral("Courier New");  // mapped to an installed family when drawn
  double Size = 9;                                 // points
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  TColor Color = clBlack;
  int Charset = 204;  // kept for the record; text is Unicode throughout
};

enum class TReportItemKind { Label, Memo, Shape, Image };
enum class TReportAlign { Left, Right, Center };
enum class TReportShape { Rectangle, HorLine, VertLine };

// One printable item. Plain value: the engine copies it into the page when its band prints.
struct TReportItem {
  TReportItemKind Kind = TReportItemKind::Label;
  QString Name;
  double Left = 0, Top = 0, Width = 0, Height = 0;  // mm within the band
  int Tag = 0;
  bool Enabled = true;  // a disabled item does not print
  QStringList Lines;    // labels have one line
  TReportFont Font;
  TReportAlign Align = TReportAlign::Left;
  bool AutoSize = false;  // the width follows the text (the height one line per text line)
  bool WordWrap = false;
  TColor Color = kReportTransparent;  // background
  TReportFrame Frame;
  TReportShape Shape = TReportShape::Rectangle;
  QImage Picture;  // drawn stretched into the item
  QString Hint;    // the caller's own text (a template, picture options)

  QString Text() const { return Lines.join(QLatin1Char('\n')); }
  void SetText(const QString& text) { Lines = text.split(QLatin1Char('\n')); }
  double Bottom() const { return Top + Height; }
};

enum class TReportBandKind { PageHeader, Title, ColumnHeader, Detail, GroupHeader, SubDetail, GroupFooter, PageFooter };

class TReport;

class TReportBand {
public:
  TReportBand(TReportBandKind kind, QString name, double height) : Kind(kind), Name(std::move(name)), Height(height) {}

  TReportItem* Add(const TReportItem& item);
  TReportItem* Find(const QString& name) const;
  // Removes and frees the items the predicate picks.
  void RemoveIf(const std::function<bool(const TReportItem&)>& pick);
  const std::vector<std::unique_ptr<TReportItem>>& Items() const { return items; }

  TReportBandKind Kind;
  QString Name;
  double Height;  // mm
  TColor Color = clWhite;
  TReportFrame Frame;
  bool ForceNewPage = false;  // starts a new page (unless the page holds nothing but its headers)
  bool Enabled = true;
  int Tag = 0;

  // Asked each time the band is about to print; print := false leaves it out this time.
  std::function<void(bool& print)> BeforePrint;
  // Sub-detail rows: asked before each row; more := false ends the rows.
  std::function<void(bool& more)> NeedData;
  // A sub-detail's bands: printed before its rows, again at the top of each new page while the
  // rows run, and after them.
  TReportBand* HeaderBand = nullptr;
  TReportBand* RepeatBand = nullptr;
  TReportBand* FooterBand = nullptr;

private:
  std::vector<std::unique_ptr<TReportItem>> items;
};

// A band as placed on a page, with its items as they were at that moment.
struct TPlacedBand {
  TReportBandKind Kind;
  QString Name;
  double Left = 0, Top = 0, Width = 0, Height = 0;  // mm from the paper's corner
  TColor Color = clWhite;
  TReportFrame Frame;
  std::vector<TReportItem> Items;
};

struct TReportPage {
  std::vector<TPlacedBand> Bands;
};

struct TReportDocument {
  double Width = ReportMath::kA4Width, Height = ReportMath::kA4Height;  // paper, mm
  bool Portrait = true;
  QString Title;
  std::vector<TReportPage> Pages;
};

class TReport {
public:
  TReport() = default;
  TReport(const TReport&) = delete;
  TReport& operator=(const TReport&) = delete;

  TReportBand* AddBand(TReportBandKind kind, const QString& name, double height);
  TReportBand* FindBand(const QString& name) const;
  TReportBand* FirstBand(TReportBandKind kind) const;
  // Frees the band; links of other bands to it are cleared.
  void DeleteBand(TReportBand* band);
  const std::vector<std::unique_ptr<TReportBand>>& Bands() const { return bands; }

  // Every item of every band, with its band.
  void ForEachItem(const std::function<void(TReportBand&, TReportItem&)>& visit) const;

  // Lays the report out. Calls BeforeRun, then for each master record (NeedData; without it,
  // one record) the detail bands and each sub-detail with its rows.
  TReportDocument Run();
  // From a before-print handler: the band being asked about goes on a new page.
  void RequestNewPage() { newPageRequested = true; }
  // The current page number while the report runs (1-based).
  int PageNumber() const { return pageNumber; }

  QString Title;
  bool Portrait = false;
  ReportMath::TMargins Margins;
  int Columns = 1;
  double ColumnSpace = 0.5;
  TReportFont Font;

  std::function<void()> BeforeRun;
  std::function<void(bool& more)> NeedData;  // master records

  // A runaway record handler stops after this many records or rows.
  static constexpr int kMaxRecords = 100000;

private:
  struct RunState;
  bool PrintBand(RunState& s, TReportBand* band, bool inColumns);
  void StartPage(RunState& s);
  void FinishPage(RunState& s);
  void PrintPageStart(RunState& s);
  void Place(RunState& s, TReportBand* band, double left, double width, double height);

  std::vector<std::unique_ptr<TReportBand>> bands;
  bool newPageRequested = false;
  int pageNumber = 0;
};

// A family that is installed for a family the report names ("Courier New" gives the DejaVu
// monospace, "Times New Roman" and "MS Serif" the serif, the rest the sans-serif).
QString ReportFontFamily(const QString& name);
// Text dump of a laid-out document: page by page, each band with its place and its items'
// names, places and texts. What the golden tests compare.
QString DumpReportDocument(const TReportDocument& doc);
