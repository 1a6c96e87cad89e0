#pragma once
// Draws laid-out report pages with QPainter, and sends a whole document to a PDF file, a
// printer or the print preview. Every output draws the same pages the same way; pictures are
// finished images (never XOR), so a PDF shows what the screen shows.
#include <QFont>
#include <QSizeF>
#include <QString>

#include <memory>

#include "ui/report/TReport.h"

class QPainter;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

// The Qt font of a report font (the family mapped to an installed one).
QFont ReportQFont(const TReportFont& font);
// The size of lines of text in screen pixels (96 per inch): the widest line, and one line
// height per line (at least one).
QSizeF ReportTextSize(const TReportFont& font, const QStringList& lines);

// Draws page `index` with the paper's corner at the painter's origin; dotsPerMm: the device's
// resolution.
void RenderReportPage(QPainter& painter, const TReportDocument& doc, int index, double dotsPerMm);
// The page as an image at dpi dots per inch (white paper).
QImage RenderReportPageImage(const TReportDocument& doc, int index, double dpi);

// Writes the document as a PDF (fonts embedded, text in Unicode). False with a reason when the
// file cannot be written.
bool WriteReportPdf(const TReportDocument& doc, const QString& path, QString* error = nullptr);
// Prints every page on printer (A4, the document's orientation, paper corner as origin).
bool PrintReportDocument(const TReportDocument& doc, QPrinter& printer, QString* error = nullptr);
// A print preview of the document (not shown; exec() or show() it). It draws through the
// dialog's own printer, whose page follows the document.
std::unique_ptr<QPrintPreviewDialog> CreateReportPreview(const TReportDocument& doc, QWidget* parent = nullptr);
