#pragma once
// The batch report: a cable passport (mode 0) or a test protocol (mode 1) of the batch on A4
// portrait pages, made of two reports run one after the other: the header with the cable
// titles and the first trace's settings, the fibre table (module groups side by side) and
// its summary; then the fibre types with their refractive index and the signature fields.
// The window is never shown: it holds the reports and runs them into the print preview, the
// printer or a PDF. The rows restart at every run, so a preview that paints again prints the
// same pages.
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

#include "app/batch/TBatchReport.h"
#include "ui/report/TReport.h"

class QPrinter;
class QPrintPreviewDialog;

class TfrmPrintR : public QWidget {
public:
  TfrmPrintR(QWidget* owner, TBatchDataList* batch);
  ~TfrmPrintR() override;

  // The passport's logo and address line (the issuing organisation's; from the settings).
  void SetOrganisation(const QImage& logo, const QString& location);
  // The same from the settings file iniPath (quorvex.ini): section [passport], key "logo" (a
  // picture file; a bare name lies in the folder of iniPath) and key "address" (code page
  // 1251, as the settings files hold their texts). A missing key or unreadable picture leaves
  // that part empty.
  void SetOrganisationFromSettings(const std::string& iniPath);

  // Both reports laid out, first then second (the composite report).
  TReportDocument RunReport();
  void QCReportAddReports(TReportDocument& doc);
  void QCDetail1NeedData(bool& more);
  void QCDetail2NeedData(bool& more);
  void SetProtocolHeader();
  void FillHeader();

  std::unique_ptr<QPrintPreviewDialog> CreatePreview();
  bool Preview();
  // null: the system's default printer. False (LastError says why) on failure.
  bool PrintReport(QPrinter* printer = nullptr);
  bool SavePdf(const QString& path);

  TBatchDataList* Batch;
  TBatchReport Data;
  TReport QCDetail1, QCDetail2;
  QString LastError;

private:
  TReportItem* Label(TReport& report, const QString& name) const;
  void SetText(TReport& report, const QString& name, const QString& text);
};

// The batch report as every output makes it: the report of the batch with the issuing
// organisation's logo and address from the program's settings file (quorvex.ini) iniPath.
std::unique_ptr<TfrmPrintR> MakeBatchReport(QWidget* owner, TBatchDataList& batch, const std::string& iniPath);

// Where the main window's batch report command sends the report.
enum class TBatchOutput { Preview, Print, Pdf, Rtf };

// The main window's batch report command: makes the report (MakeBatchReport) and previews it,
// prints it on printer (null: the system's default printer) or writes it as PDF or RTF to
// path. False on failure (error through the prompter, with path as caption).
bool RunBatchReport(QWidget* owner, TBatchDataList& batch, const std::string& iniPath, TBatchOutput output,
                    const QString& path = QString(), QPrinter* printer = nullptr);
