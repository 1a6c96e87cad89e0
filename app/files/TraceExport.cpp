/*
 * Writes a trace to a text file or a workbook and logs failures. The text export also shows the
 * user a message, while the workbook export returns its error text, and the posted form runs it
 * later from the application's event loop.
 */
#include "app/files/TraceExport.h"

#include <QCoreApplication>
#include <QString>

#include "app/files/TExcel.h"
#include "app/files/TraceText.h"
#include "core/system/TLogFile.h"
#include "ui/TLanguageBox.h"
#include "ui/TPrompter.h"

bool WriteTraceText(const TSorData& trace, const std::string& fileName) {
  if (WriteTraceTextFile(trace, fileName.c_str()) == 0) return true;
  if (g_Log) g_Log->Error('D', "error writting data to file ", fileName.c_str());
  QString name = QString::fromLocal8Bit(fileName.c_str());
  TPrompter::Error(nullptr, name + " - " + LanguageText(3102, "Error writing file."), LanguageText(3001, "Error!"));
  return false;
}

bool ExportTraceToExcel(const TSorData& trace, const std::string& target, std::string* error) {
  TExcel excel;
  bool saved = excel.SaveTraceAs(trace, target);
  if (!saved && g_Log) g_Log->Error('D', "error exporting trace: ", excel.GetLastError().c_str());
  // The text is copied after success too, so the result, not the text, tells whether the export
  // worked.
  if (error) *error = excel.GetLastError();
  return saved;
}

void PostExportTraceToExcel(std::function<const TSorData*()> fetch, std::string target,
                            std::function<void(bool, const std::string&)> done) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object nothing is queued and done is not called.
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [fetch = std::move(fetch), target = std::move(target), done = std::move(done)] {
        // The trace is fetched when the queued call runs, not when it is posted, so one closed in
        // between can be answered with null.
        const TSorData* trace = fetch ? fetch() : nullptr;
        std::string error;
        bool saved = trace && ExportTraceToExcel(*trace, target, &error);
        if (!trace) error = "no trace to export";
        if (done) done(saved, error);
      },
      Qt::QueuedConnection);
}
