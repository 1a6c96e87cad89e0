/*
 * Holds icons in one pixel format and size; entries are only ever appended, so an index from Add
 * stays valid.
 */
#include "ui/TImageList.h"

#include "ui/TCanvas.h"

TImageList::TImageList(int width, int height) : FWidth(width > 0 ? width : 1), FHeight(height > 0 ? height : 1) {}

int TImageList::Add(const QImage& image) {
  QImage icon = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The aspect ratio is not kept: 32x16 into 16x16 halves the width only.
  if (icon.size() != QSize(FWidth, FHeight)) icon = icon.scaled(FWidth, FHeight);
  FImages.push_back(icon);
  return int(FImages.size()) - 1;
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
  if (index < 0 || index >= Count()) return;
  canvas.Draw(x, y, FImages[size_t(index)]);
}

QImage TImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return {};
  return FImages[size_t(index)];
}
