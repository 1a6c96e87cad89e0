#pragma once
// A list of icons of one size, drawn by index onto a canvas.
#include <QImage>
#include <vector>

class TCanvas;

class TImageList {
public:
  TImageList(int width, int height);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const { return int(FImages.size()); }
  // Adds an icon (scaled to the list's size when it differs); returns its index.
  int Add(const QImage& image);
  // Draws icon `index` with its top-left corner at (x, y); an index outside the list draws nothing.
  void Draw(TCanvas& canvas, int x, int y, int index) const;
  // Icon `index` itself; a null image for an index outside the list.
  QImage Image(int index) const;

private:
  int FWidth, FHeight;
  std::vector<QImage> FImages;
};
