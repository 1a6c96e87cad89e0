/*
 * Swaps red and blue between 0x00BBGGRR and Qt's order: 0x0000FF becomes 0xFFFF0000, and the way
 * back drops alpha.
 */
#include "ui/TColor.h"

QRgb ColorToRgb(TColor c) {
  const uint32_t u = uint32_t(c);
  return qRgb(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

QColor ColorToQColor(TColor c) {
  return QColor(ColorToRgb(c));
}

TColor ColorFromRgb(QRgb rgb) {
  return TColor(uint32_t(qRed(rgb)) | (uint32_t(qGreen(rgb)) << 8) | (uint32_t(qBlue(rgb)) << 16));
}
