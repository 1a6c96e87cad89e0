/*
 * Paints a progress bar with an optional text that stays readable across the edge of the filled
 * part. The setters store a value and schedule a repaint; paintEvent then has Picture compose the
 * whole bar from the current fields. Picture takes the fill width from ProgressFillWidth and the
 * text from FormatProgressText, which gets Position itself, not a percentage.
 */
#include "view/TQProgressBar.h"

#include <QPainter>
#include <cstdint>

namespace {

// The button face colour follows the widget's palette; other colours are converted directly.
QColor Resolve(const QWidget& w, TColor c) {
  return c == clBtnFace ? w.palette().color(QPalette::Button) : ColorToQColor(c);
}

}  // namespace

// Fills the first integer conversion of a printf-style mask with the value: "%d%%" with 42 gives
// "42%". An empty mask gives the bare number.
QString FormatProgressText(const QString& mask, int value) {
  if (mask.isEmpty()) return QString::number(value);
  QString out;
  bool replaced = false;
  for (qsizetype i = 0; i < mask.size(); ++i) {
    const QChar ch = mask[i];
    if (ch != '%') {
      out += ch;
      continue;
    }
    if (i + 1 < mask.size() && mask[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // A conversion: flags, width, precision and length, then its letter.
    qsizetype j = i + 1;
    bool left = false, zero = false, plus = false, space = false;
    for (; j < mask.size() && QStringLiteral("-0+ #").contains(mask[j]); ++j) {
      left |= mask[j] == '-';
      zero |= mask[j] == '0';
      plus |= mask[j] == '+';
      space |= mask[j] == ' ';
    }
    int width = 0, precision = -1;
    // Capped at 255, so a long run of digits can neither overflow nor ask for huge padding.
    for (; j < mask.size() && mask[j].isDigit(); ++j) width = qMin(width * 10 + mask[j].digitValue(), 255);
    if (j < mask.size() && mask[j] == '.') {
      precision = 0;
      for (++j; j < mask.size() && mask[j].isDigit(); ++j) precision = qMin(precision * 10 + mask[j].digitValue(), 255);
    }
    while (j < mask.size() && QStringLiteral("hlLqjzt").contains(mask[j])) ++j;
    const bool integer = j < mask.size() && (mask[j] == 'd' || mask[j] == 'i');
    if (!integer || replaced) {  // not ours to fill: shown as written
      out += mask.mid(i, j < mask.size() ? j - i + 1 : j - i);
      // The loop's ++i then steps past the conversion letter, or ends the loop if the mask stopped
      // before one.
      i = j < mask.size() ? j : j - 1;
      continue;
    }
    // Widened first, since the absolute value of the smallest int does not fit in an int.
    QString digits = QString::number(qAbs(qint64(value)));
    if (precision >= 0 && digits.size() < precision) digits = QString(precision - digits.size(), '0') + digits;
    if (precision == 0 && value == 0) digits.clear();
    const QString sign = value < 0 ? QStringLiteral("-") : plus ? QStringLiteral("+") : space ? QStringLiteral(" ") : QString();
    QString number = sign + digits;
    if (number.size() < width) {
      const qsizetype pad = width - number.size();
      if (left)
        number += QString(pad, ' ');
      else if (zero && precision < 0)
        number = sign + QString(pad, '0') + digits;
      else
        number = QString(pad, ' ') + number;
    }
    out += number;
    replaced = true;
    i = j;
  }
  return out;
}

int ProgressFillWidth(int width, int min, int max, int position) {
  // An empty or reversed range fills nothing and never reaches the division.
  if (max <= min || width <= 0) return 0;
  // The product is made in 64 bits. For width 200, range 0..100 and position 25 it gives 5000 /
  // 100 = 50.
  const int64_t f = int64_t(width) * position / (int64_t(max) - min);
  return int(f < 0 ? 0 : (f > width ? width : f));
}

TQProgressBar::TQProgressBar(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TQProgressBar::SetMin(int v) { Min = v; update(); }
void TQProgressBar::SetMax(int v) { Max = v; update(); }
void TQProgressBar::SetPosition(int v) { Position = v; update(); }
void TQProgressBar::SetShowText(bool v) { ShowText = v; update(); }
void TQProgressBar::SetClrForeground(TColor c) { clrForeground = c; update(); }
void TQProgressBar::SetClrBackground(TColor c) { clrBackground = c; update(); }
void TQProgressBar::SetClrText(TColor c) { clrText = c; update(); }
void TQProgressBar::SetTextMask(const QString& mask) { TextMask = mask; update(); }

QImage TQProgressBar::Picture() const {
  const int w = width(), h = height();
  // At least one pixel each way, because QPainter cannot paint on a null image.
  QImage bar(qMax(w, 1), qMax(h, 1), QImage::Format_RGB32);
  QPainter p(&bar);
  const int f = ProgressFillWidth(w, Min, Max, Position);
  p.fillRect(0, 0, f, h, Resolve(*this, clrForeground));
  p.fillRect(f, 0, w - f, h, Resolve(*this, clrBackground));
  if (!ShowText) return bar;
  // The text on black, laid over the bar in XOR: black leaves the bar as it is.
  QImage text(bar.size(), QImage::Format_RGB32);
  text.fill(Qt::black);
  {
    // The inner block ends this painter before the text image is drawn onto the bar.
    QPainter t(&text);
    t.setFont(font());
    t.setPen(Resolve(*this, clrText));
    const QString s = FormatProgressText(TextMask, Position);
    const QFontMetrics m(font());
    // drawText takes the baseline, hence the ascent: height 20 with a font height of 14 and an
    // ascent of 11 gives y = 3 + 11 = 14.
    t.drawText((w - m.horizontalAdvance(s)) / 2, (h - m.height()) / 2 + m.ascent(), s);
  }
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.drawImage(0, 0, text);
  return bar;
}

void TQProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Picture());
}
