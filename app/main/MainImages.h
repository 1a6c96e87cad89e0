#pragma once
// The main window's image list: the icons of the trace windows' event strip, one per kind of
// event mark, and the status bar's lamp, each at the index the windows ask for; and the glyph of
// its open dialog's preview button. Drawn in code.
#include <QIcon>

#include <memory>

class TImageList;

inline constexpr int kMainImageSize = 16;   // every icon of the list is this square
inline constexpr int kEventImageCount = 8;  // the event marks use indexes 0..7
inline constexpr int kStatusLampImage = 37;  // the status bar's picture while a measurement runs

// The status bar's picture while a measurement runs: a lamp of this size and colour.
inline constexpr int kStatusPictureSize = kMainImageSize;
inline constexpr unsigned kStatusPictureColor = 0xE02020;  // 0xRRGGBB

// The event icons, by index: 0 a reflective event, 1 a non-reflective event with a gain,
// 2 a non-reflective event with a loss, 3 and 4 the start and end of a maker's section,
// 5 a non-reflective fibre end, 6 a reflective fibre end, 7 an end out of range.
std::unique_ptr<TImageList> MakeMainImages();

// The glyph of the open dialog's preview button (the file's information), of the list's size.
QIcon MakePreviewButtonGlyph();
