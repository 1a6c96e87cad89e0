#pragma once
// The report printer of the program. A trace window hands it its traces and the two
// rectangles of its plot and asks for a preview, a printout or a document of the trace report.
// It builds the single-trace report (TfrmPrint) and, when the user chose an extended print
// set-up, rewrites the report from that "._pe" file: page, bands, and freely placed texts and
// pictures; such a file can also make one report band per trace, in page columns.
//
// For the trace window's print commands:
//   Print(list, valueRect, kPrintPreview / kPrintPrint / kPrintSave, viewRect)
//   Export(list, valueRect, viewRect, "report.pdf" or "report.rtf")   (no dialog)
// Both return 1 on success (a cancelled save dialog included) and 0 after a failure, which
// has then been logged and shown through the prompter.
#include <QString>
#include <memory>
#include <string>

#include "app/print/TPrintSetup.h"
#include "ui/TRect.h"

class QPrinter;
class TfrmPrint;
class TTraceColors;
class TTrcList;
class TTrcPreferences;
struct TReportItem;
class TReportBand;

constexpr int kPrintPreview = 0, kPrintPrint = 1, kPrintSave = 3;

class TModulePrint {
public:
  TModulePrint();
  ~TModulePrint();
  TModulePrint(const TModulePrint&) = delete;
  TModulePrint& operator=(const TModulePrint&) = delete;

  // mode 0 preview, 1 print, 3 save as a document (the save dialog); any other mode builds
  // the report and shows nothing.
  int Print(TTrcList* list, TRect* valueRect, int mode, TRect* viewRect);
  // The report saved as path without a dialog: PDF, or RTF when the name ends in ".rtf".
  int Export(TTrcList* list, TRect* valueRect, TRect* viewRect, const QString& path);

  // Set once by the main window: the preferences (PrintColor, PrintEx, PrintExSetupFile) and
  // the trace colours (event texts of the picture).
  TTrcPreferences* Preferences = nullptr;
  const TTraceColors* Colours = nullptr;
  // Where the "._pe" files are; empty: the program folder.
  std::string SetupFolder;
  // The printer the printer set-up chose (not owned); null: the system's default printer.
  QPrinter* Printer = nullptr;

  // The report of the last call (kept until the next call).
  TfrmPrint* ReportWindow() const { return report.get(); }
  int CurrentTrace() const { return currentTrace; }

private:
  int Run(TTrcList* list, TRect* valueRect, int mode, TRect* viewRect, const QString* exportPath);
  void RemoveItems();
  void ApplyReportSection();
  void ApplyBandSection(TReportBand* band, const TPrintSetupBand& section);
  void AddTextItem(TReportBand* band, const TPrintSetupItem& item, int index);
  void AddImageItem(TReportBand* band, const TPrintSetupItem& item, int index);
  void ExpandTemplate(TReportItem& item);
  void DrawImageItem(TReportItem& item);
  void MakeMonochrome();
  void NextGroupRecord(bool& more);
  void RefreshGroupItems(TReportBand* band);
  void Fail(int32_t textId, const char* logText, const QString& caption, const std::string& argument);

  int currentTrace = 0;
  TPrintSetup setup;
  TRect* valueRect = nullptr;
  TRect* viewRect = nullptr;
  TTrcList* list = nullptr;
  std::unique_ptr<TfrmPrint> report;
};
