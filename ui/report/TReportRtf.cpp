/*
 * Writes a laid-out document as RTF in which each text and picture sits in its own absolutely
 * positioned frame. ReportToRtf builds the body first, because writing the items fills the font
 * and colour tables; RTF wants those tables ahead of the text that refers to them, so the header
 * is put together afterwards and the body appended. Shapes, band colours and frame lines are not
 * written. WriteReportRtf saves the finished bytes.
 */
#include "ui/report/TReportRtf.h"

#include <QBuffer>
#include <QSaveFile>

#include <cmath>
#include <vector>

#include "ui/report/TReportMath.h"

namespace {

// RTF measures in twips, 1440 to the inch: 210 mm becomes 11906.
int Twips(double mm) { return static_cast<int>(std::lround(mm * 1440 / ReportMath::kMmPerInch)); }

QByteArray Escape(const QString& text) {
  QByteArray out;
  for (QChar c : text) {
    char16_t u = c.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u == '\t') {
      out += "\\tab ";
    } else if (u < 0x20) {
      continue;
    } else if (u < 0x80) {
      out += static_cast<char>(u);
    } else {
      out += "\\u" + QByteArray::number(static_cast<int16_t>(u)) + '?';
    }
  }
  return out;
}

// Tables of the fonts and colours the document uses, in order of first use.
struct Tables {
  std::vector<QString> fonts;
  std::vector<TColor> colours;
  int Font(const QString& family) {
    for (size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i] == family) return static_cast<int>(i);
    fonts.push_back(family);
    return static_cast<int>(fonts.size()) - 1;
  }
  int Colour(TColor c) {  // 1-based: entry 0 is the automatic colour
    for (size_t i = 0; i < colours.size(); ++i)
      if (colours[i] == c) return static_cast<int>(i) + 1;
    colours.push_back(c);
    return static_cast<int>(colours.size());
  }
};

// The minus sign after \absh makes the height exact instead of a minimum, so a long text does not
// stretch its frame.
QByteArray FramePosition(double left, double top, double width, double height) {
  return "\\pard\\pvpg\\phpg\\posx" + QByteArray::number(Twips(left)) + "\\posy" + QByteArray::number(Twips(top)) +
         "\\absw" + QByteArray::number(Twips(width)) + "\\absh-" + QByteArray::number(Twips(height));
}

QByteArray TextItem(const TPlacedBand& band, const TReportItem& item, Tables& t) {
  QByteArray out = "{" + FramePosition(band.Left + item.Left, band.Top + item.Top, item.Width, item.Height);
  if (item.Align == TReportAlign::Right) out += "\\qr";
  if (item.Align == TReportAlign::Center) out += "\\qc";
  out += "\\f" + QByteArray::number(t.Font(ReportFontFamily(item.Font.Name)));
  // RTF counts font sizes in half points, so 9 becomes 18.
  out += "\\fs" + QByteArray::number(static_cast<int>(std::lround(item.Font.Size * 2)));
  if (item.Font.Bold) out += "\\b";
  if (item.Font.Italic) out += "\\i";
  if (item.Font.Underline) out += "\\ul";
  if (item.Font.StrikeOut) out += "\\strike";
  // The space ends the control word; without it a text starting with 5 would turn \cf1 into \cf15.
  out += "\\cf" + QByteArray::number(t.Colour(item.Font.Color)) + ' ';
  for (int i = 0; i < item.Lines.size(); ++i) {
    if (i > 0) out += "\\line ";
    out += Escape(item.Lines[i]);
  }
  return out + "\\par}\n";
}

QByteArray PictureItem(const TPlacedBand& band, const TReportItem& item) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  item.Picture.save(&buffer, "PNG");
  QByteArray out = "{" + FramePosition(band.Left + item.Left, band.Top + item.Top, item.Width, item.Height);
  // \picw and \pich give the size in pixels, the goal values the size in twips, so the picture is
  // stretched to the item.
  out += "{\\pict\\pngblip\\picw" + QByteArray::number(item.Picture.width()) + "\\pich" +
         QByteArray::number(item.Picture.height()) + "\\picwgoal" + QByteArray::number(Twips(item.Width)) +
         "\\pichgoal" + QByteArray::number(Twips(item.Height)) + "\n";
  QByteArray hex = png.toHex();
  // Breaks the hex into lines of 128 digits, 64 bytes of PNG each; RTF readers skip the line
  // breaks.
  for (qsizetype i = 0; i < hex.size(); i += 128) out += hex.mid(i, 128) + '\n';
  return out + "}\\par}\n";
}

}  // namespace

QByteArray ReportToRtf(const TReportDocument& doc) {
  Tables tables;
  QByteArray body;
  for (size_t p = 0; p < doc.Pages.size(); ++p) {
    if (p > 0) body += "\\pard\\plain\\page\n";
    for (const TPlacedBand& band : doc.Pages[p].Bands) {
      for (const TReportItem& item : band.Items) {
        if (item.Kind == TReportItemKind::Label || item.Kind == TReportItemKind::Memo)
          body += TextItem(band, item, tables);
        else if (item.Kind == TReportItemKind::Image && !item.Picture.isNull())
          body += PictureItem(band, item);
      }
    }
  }
  QByteArray out = "{\\rtf1\\ansi\\deff0\\uc1\n{\\fonttbl";
  for (size_t i = 0; i < tables.fonts.size(); ++i)
    out += "{\\f" + QByteArray::number(static_cast<int>(i)) + "\\fnil " + Escape(tables.fonts[i]) + ";}";
  out += "}\n{\\colortbl;";
  // TColor keeps red in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
  for (TColor c : tables.colours)
    out += "\\red" + QByteArray::number(c & 0xFF) + "\\green" + QByteArray::number((c >> 8) & 0xFF) + "\\blue" +
           QByteArray::number((c >> 16) & 0xFF) + ';';
  out += "}\n";
  if (!doc.Title.isEmpty()) out += "{\\info{\\title " + Escape(doc.Title) + "}}\n";
  out += "\\paperw" + QByteArray::number(Twips(doc.Width)) + "\\paperh" + QByteArray::number(Twips(doc.Height));
  if (!doc.Portrait) out += "\\landscape";
  out += "\\margl0\\margr0\\margt0\\margb0\n";
  out += body;
  out += "\\pard\\plain\\par}\n";
  return out;
}

bool WriteReportRtf(const TReportDocument& doc, const QString& path, QString* error) {
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
  // open or write leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(ReportToRtf(doc)) < 0 || !file.commit()) {
    if (error) *error = QStringLiteral("the file cannot be written: ") + path + QStringLiteral(" (") + file.errorString() + ')';
    return false;
  }
  return true;
}
