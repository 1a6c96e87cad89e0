#pragma once
// A small RTF writer for laid-out reports: every text and picture item becomes a frame at its
// place on the page (positions in twips from the paper's corner), so tables keep their
// columns; shapes and band backgrounds are left out. Text is written as Unicode escapes, so
// any script survives; pictures are PNG in hexadecimal.
#include <QByteArray>
#include <QString>

#include "ui/report/TReport.h"

QByteArray ReportToRtf(const TReportDocument& doc);
// Writes the file whole or not at all (a failed write leaves an existing file as it was).
bool WriteReportRtf(const TReportDocument& doc, const QString& path, QString* error = nullptr);
