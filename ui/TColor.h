#pragma once
// Colours are kept as 0x00BBGGRR integers (red in the low byte), the form in which settings
// files store them and in which XOR colours are computed; they become Qt colours only at
// the painter.
#include <QColor>
#include <cstdint>

using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clSilver = 0xC0C0C0;

// The opaque pixel value of a colour in a 32-bit image.
QRgb ColorToRgb(TColor c);
QColor ColorToQColor(TColor c);
TColor ColorFromRgb(QRgb rgb);
