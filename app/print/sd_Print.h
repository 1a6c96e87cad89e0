#pragma once
// The single-trace report: an A4 landscape page with the file name in the page header, a title
// block (the trace picture, an overview of the whole trace, the general texts, the acquisition
// and analysis values, the end-to-end and return losses, the shown plot window) and two tables,
// the key events and the maker's loss sections, which the report's handlers fill row by row
// while the report runs. The window is never shown: it holds the report and runs it into the
// print preview, the printer, a PDF or an RTF document.
#include <functional>
#include <QString>
#include <QWidget>

#include "app/print/TReportRows.h"
#include "ui/TRect.h"
#include "ui/report/TReport.h"

class QPrinter;
class QPrintPreviewDialog;
class TSorData;
class TTraceColors;
class TTrcList;
class TTrcPreferences;

// A report document's file name: ext (".pdf", ".rtf") is appended unless the name already
// holds it somewhere (case-sensitive, so "A.PDF" becomes "A.PDF.pdf").
QString ReportDocumentName(const QString& name, const QString& ext);

class TfrmPrint : public QWidget {
public:
  explicit TfrmPrint(QWidget* owner = nullptr);
  ~TfrmPrint() override;

  // Fills the report from trace 0 of the list. colour: the PrintColor preference. The
  // rectangles: the plot's whole data range and its shown part (plot units).
  void Build(TTrcList* list, const TRect* valueRect, int colour, const TRect* viewRect);

  // Lay the report out and run it: the modal preview, the printer (null: the system's current
  // printer), the save dialog and the chosen document. False (LastError says why) on failure;
  // a cancelled save dialog is no failure.
  bool Preview();
  bool PrintReport(QPrinter* printer = nullptr);
  bool SaveReport();
  // The preview dialog itself, not shown (tests show it without a modal loop).
  std::unique_ptr<QPrintPreviewDialog> CreatePreview();
  // The laid-out pages: PrepareLayout, then the report run.
  TReportDocument RunReport();
  void PrepareLayout();

  // Report handlers, bound to the report and its bands by the constructor.
  void QuickReportBeforePrint();
  void QuickReportNeedData(bool& more);
  void QRSubDetailNeedData(bool& more);
  void ColumnHeaderBandBeforePrint(bool& print);
  void GroupHeaderBandBeforePrint(bool& print);
  void DetailBandBeforePrint(bool& print);

  // Text of every band and item (name, tag, enabled state, text) for the golden tests.
  QString Dump() const;

  // Read before Build: the ShowEventBar and ShowEventInfo preferences and the colours of the
  // event texts (null: neither is drawn, black texts).
  const TTrcPreferences* Preferences = nullptr;
  const TTraceColors* Colours = nullptr;
  // The save dialog: the chosen name and filter (1 PDF, 2 RTF); false when cancelled.
  std::function<bool(QString& name, int& filter)> ChooseFile;
  QString LastError;

  TReport Report;
  TReportBand *PageHeaderBand, *TitleBand, *ColumnHeaderBand, *ColumnBand, *DetailBand, *GroupHeaderBand,
      *QRSubDetail, *GroupFooterBand, *PageFooterBand;
  TReportItem *lblFileName, *imgTrc, *imgTrcOverview, *TrcMemo1, *TrcMemo, *lblEEL, *lblEELV, *lblORL, *lblORLV,
      *lblViewAreaX, *lblViewAreaY, *lblFooter;

  TSorData* ReportData = nullptr;
  TReportRows Rows;  // the table state: pass, row counter, cumulative loss, the two table flags
  int Group = 0;     // one report per trace

private:
  struct Column;
  TReportItem* AddLabel(TReportBand* band, const QString& name, double left, double top, double width, double height,
                        int tag, double size = 8, bool bold = false);
  void AddTableColumns();
  TReportItem* Label(const QString& name) const;
  void SetCaption(const QString& name, const QString& text);
  void CopyColumnHeaderStates();
  bool prepared = false;
};
