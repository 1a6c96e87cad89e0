/*
 * Paints laid-out pages and hands them to an image, a PDF, a printer or the print preview.
 * RenderReportPage does the drawing, multiplying millimetres by dotsPerMm. The image output calls
 * it for one page; the PDF and the printer go through PaintPages, which opens the painter and
 * turns the sheets, and the preview reuses the printer path. Resolution and page layout are set on
 * the device before painting starts, because positions and font sizes both depend on them.
 */
#include "ui/report/TReportRender.h"

#include <algorithm>

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

using namespace ReportMath;

QFont ReportQFont(const TReportFont& f) {
  QFont font(ReportFontFamily(f.Name));
  // Qt accepts only point sizes above 0, so a size of 0 or less becomes 1 point.
  font.setPointSizeF(f.Size > 0 ? f.Size : 1);
  font.setBold(f.Bold);
  font.setItalic(f.Italic);
  font.setUnderline(f.Underline);
  font.setStrikeOut(f.StrikeOut);
  return font;
}

namespace {

void DrawFrame(QPainter& p, const QRectF& r, const TReportFrame& frame) {
  if (!frame.Any()) return;
  // Width 0 makes a cosmetic pen: one device dot wide at any resolution.
  p.setPen(QPen(Qt::black, 0));
  if (frame.Top) p.drawLine(r.topLeft(), r.topRight());
  if (frame.Bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
  if (frame.Left) p.drawLine(r.topLeft(), r.bottomLeft());
  if (frame.Right) p.drawLine(r.topRight(), r.bottomRight());
}

void DrawText(QPainter& p, const TReportItem& item, const QRectF& r) {
  p.setFont(ReportQFont(item.Font));
  p.setPen(ColorToQColor(item.Font.Color));
  // Measured for the device being painted, so the line step matches its resolution: the same font
  // takes more dots at 300 dpi than at 96.
  QFontMetricsF metrics(p.font(), p.device());
  int align = item.Align == TReportAlign::Right ? Qt::AlignRight : item.Align == TReportAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft;
  // AutoSize wins over WordWrap: its width follows the text, so there is no fixed edge to wrap at.
  if (item.WordWrap && !item.AutoSize) {
    p.drawText(r, align | Qt::AlignTop | Qt::TextWordWrap, item.Text());
    return;
  }
  double y = r.top();
  for (const QString& line : item.Lines) {
    QRectF lineRect(r.left(), y, item.AutoSize ? metrics.horizontalAdvance(line) + 1 : r.width(), metrics.height());
    if (item.AutoSize && item.Align == TReportAlign::Right) lineRect.moveRight(r.right());
    p.drawText(lineRect, align | Qt::AlignTop | Qt::TextSingleLine, line);
    y += metrics.height();
  }
}

}  // namespace

void RenderReportPage(QPainter& painter, const TReportDocument& doc, int index, double dotsPerMm) {
  if (index < 0 || index >= static_cast<int>(doc.Pages.size())) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const TPlacedBand& band : doc.Pages[index].Bands) {
    QRectF br(band.Left * dotsPerMm, band.Top * dotsPerMm, band.Width * dotsPerMm, band.Height * dotsPerMm);
    if (band.Color != kReportTransparent) painter.fillRect(br, ColorToQColor(band.Color));
    painter.save();
    // Cuts items at the band's edge. The inner save and restore end this clip before the band's
    // own frame is drawn, whose right and bottom lines lie on that edge and could be cut away.
    painter.setClipRect(br);
    for (const TReportItem& item : band.Items) {
      QRectF r(br.left() + item.Left * dotsPerMm, br.top() + item.Top * dotsPerMm, item.Width * dotsPerMm,
               item.Height * dotsPerMm);
      if (item.Color != kReportTransparent) painter.fillRect(r, ColorToQColor(item.Color));
      switch (item.Kind) {
        case TReportItemKind::Label:
        case TReportItemKind::Memo:
          painter.save();
          // IntersectClip narrows the band's clip instead of replacing it, so text taller than its
          // band still stops there. AutoSize text may run past the item's stored size, since it is
          // measured again on this device.
          if (!item.AutoSize) painter.setClipRect(r, Qt::IntersectClip);
          DrawText(painter, item, r);
          painter.restore();
          break;
        case TReportItemKind::Shape:
          painter.setPen(QPen(ColorToQColor(item.Font.Color), 0));
          painter.setBrush(Qt::NoBrush);
          if (item.Shape == TReportShape::HorLine) painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
          else if (item.Shape == TReportShape::VertLine) painter.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
          else painter.drawRect(r);
          break;
        case TReportItemKind::Image:
          if (!item.Picture.isNull()) painter.drawImage(r, item.Picture);
          break;
      }
      // Comes last so that the background or picture does not cover the lines.
      DrawFrame(painter, r, item.Frame);
    }
    painter.restore();
    DrawFrame(painter, br, band.Frame);
  }
  painter.restore();
}

QSizeF ReportTextSize(const TReportFont& font, const QStringList& lines) {
  // Font metrics need a device with a known resolution. This one-pixel image plays a 96 dpi
  // screen: 96 / 25.4 * 1000 rounds to 3780 dots per metre.
  QImage device(1, 1, QImage::Format_RGB32);
  int dotsPerMeter = static_cast<int>(kScreenDpi / kMmPerInch * 1000 + 0.5);
  device.setDotsPerMeterX(dotsPerMeter);
  device.setDotsPerMeterY(dotsPerMeter);
  QFontMetricsF metrics(ReportQFont(font), &device);
  double width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  return QSizeF(width, metrics.height() * std::max<qsizetype>(1, lines.size()));
}

QImage RenderReportPageImage(const TReportDocument& doc, int index, double dpi) {
  // Adding 0.5 rounds to the nearest pixel: A4 portrait at 96 dpi gives 794 by 1123.
  QImage image(static_cast<int>(MmToPixels(doc.Width, dpi) + 0.5), static_cast<int>(MmToPixels(doc.Height, dpi) + 0.5),
               QImage::Format_RGB32);
  int dotsPerMeter = static_cast<int>(dpi / kMmPerInch * 1000 + 0.5);
  // Qt turns point sizes into pixels through this resolution; without it the text would not grow
  // with dpi while the positions do.
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderReportPage(painter, doc, index, dpi / kMmPerInch);
  return image;
}

namespace {
// Zero margins, because band positions already count from the paper's corner and a device margin
// would shift them again.
QPageLayout DocumentLayout(const TReportDocument& doc) {
  return QPageLayout(QPageSize(QPageSize::A4), doc.Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Draws every page on a device that is already set up; newPage moves to the next sheet.
bool PaintPages(const TReportDocument& doc, QPaintDevice& device, const std::function<bool()>& newPage, QString* error) {
  QPainter painter;
  if (!painter.begin(&device)) {
    if (error) *error = QStringLiteral("the output cannot be opened");
    return false;
  }
  double dotsPerMm = device.logicalDpiX() / kMmPerInch;
  for (int i = 0; i < static_cast<int>(doc.Pages.size()); ++i) {
    // The device opens with its first sheet ready, so three pages need two calls; a call before
    // page 0 would put a blank sheet in front.
    if (i > 0 && !newPage()) {
      if (error) *error = QStringLiteral("a new page cannot be started");
      painter.end();
      return false;
    }
    RenderReportPage(painter, doc, i, dotsPerMm);
  }
  return painter.end();
}
}  // namespace

bool WriteReportPdf(const TReportDocument& doc, const QString& path, QString* error) {
  QPdfWriter writer(path);
  writer.setTitle(doc.Title);
  writer.setCreator(QStringLiteral("quorvex"));
  writer.setResolution(300);
  writer.setPageLayout(DocumentLayout(doc));
  bool ok = PaintPages(doc, writer, [&] { return writer.newPage(); }, error);
  // Covers a failure for which PaintPages sets no text, such as painter.end() returning false.
  if (!ok && error && error->isEmpty()) *error = QStringLiteral("the file cannot be written: ") + path;
  return ok;
}

bool PrintReportDocument(const TReportDocument& doc, QPrinter& printer, QString* error) {
  printer.setFullPage(true);
  printer.setPageLayout(DocumentLayout(doc));
  printer.setDocName(doc.Title);
  return PaintPages(doc, printer, [&] { return printer.newPage(); }, error);
}

std::unique_ptr<QPrintPreviewDialog> CreateReportPreview(const TReportDocument& doc, QWidget* parent) {
  auto dialog = std::make_unique<QPrintPreviewDialog>(parent);
  QPrinter* printer = dialog->printer();
  printer->setFullPage(true);
  printer->setPageLayout(DocumentLayout(doc));
  dialog->setWindowTitle(doc.Title);
  dialog->setWindowState(Qt::WindowMaximized);
  TReportDocument copy = doc;  // the dialog may repaint after the caller's document is gone
  // Each paint request draws the whole document again. With the dialog as context, the connection
  // and the copy held by the lambda go away with it.
  QObject::connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(),
                   [copy](QPrinter* p) { PrintReportDocument(copy, *p); });
  return dialog;
}
