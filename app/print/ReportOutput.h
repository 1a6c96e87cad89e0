#pragma once
// What the report windows (the trace report and the batch report) do with a laid-out report
// on its way to paper. Inline, so that a window whose library does not link the trace report
// has it all the same: it needs only the report layer and Qt's print support.
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>

#include "ui/report/TReportRender.h"

// Prints the document on printer, or with none given on the system's default printer.
// False on failure, error saying why ("no printer is installed" when there is none).
inline bool PrintReportOn(const TReportDocument& doc, QPrinter* printer, QString* error) {
  if (printer) return PrintReportDocument(doc, *printer, error);
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    if (error) *error = QStringLiteral("no printer is installed");
    return false;
  }
  QPrinter current(QPrinterInfo::defaultPrinter());
  return PrintReportDocument(doc, current, error);
}
