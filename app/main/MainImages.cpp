#include "app/main/MainImages.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPainter>
#include <QPolygon>

#include "ui/TImageList.h"

namespace {

constexpr int S = kMainImageSize;

// The event icons are drawn without smoothing: every pixel is either the icon's colour or
// transparent, so that the plot under an icon shows through only where the icon leaves it.
QImage Blank() {
  QImage image(S, S, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QPen Stroke(const QColor& colour) {
  QPen pen(colour, 2);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

const QColor kReflective(0, 0, 192);
const QColor kGain(0, 140, 0);
const QColor kLoss(0, 0, 0);
const QColor kSection(160, 0, 160);
const QColor kEnd(200, 0, 0);

// A peak standing on the bottom line between x0 and x1.
void Spike(QPainter& p, const QColor& colour, int x0, int x1) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(QPolygon({QPoint(x0, S - 2), QPoint((x0 + x1) / 2, 1), QPoint(x1, S - 2)}));
  p.setPen(Stroke(colour));
  p.drawLine(1, S - 2, S - 2, S - 2);
}

// The bar that closes a fibre at its end.
void EndBar(QPainter& p) {
  p.setPen(Stroke(kEnd));
  p.drawLine(S - 3, 1, S - 3, S - 2);
}

QImage EventIcon(int kind) {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (kind) {
    case 0:  // reflective: a peak
      Spike(p, kReflective, 4, 12);
      break;
    case 1:  // non-reflective with a gain: a step up
      p.setPen(Stroke(kGain));
      p.drawPolyline(QPolygon({QPoint(1, 11), QPoint(7, 11), QPoint(7, 4), QPoint(S - 2, 4)}));
      break;
    case 2:  // non-reflective with a loss: a step down
      p.setPen(Stroke(kLoss));
      p.drawPolyline(QPolygon({QPoint(1, 4), QPoint(7, 4), QPoint(7, 11), QPoint(S - 2, 11)}));
      break;
    case 3:  // a section's start: an opening bracket
      p.setPen(Stroke(kSection));
      p.drawPolyline(QPolygon({QPoint(10, 2), QPoint(4, 2), QPoint(4, S - 3), QPoint(10, S - 3)}));
      break;
    case 4:  // a section's end: a closing bracket
      p.setPen(Stroke(kSection));
      p.drawPolyline(QPolygon({QPoint(5, 2), QPoint(11, 2), QPoint(11, S - 3), QPoint(5, S - 3)}));
      break;
    case 5:  // a non-reflective end: the level drops to nothing before the bar
      p.setPen(Stroke(kEnd));
      p.drawPolyline(QPolygon({QPoint(1, 4), QPoint(7, 4), QPoint(7, S - 2)}));
      EndBar(p);
      break;
    case 6:  // a reflective end: a peak before the bar
      Spike(p, kEnd, 1, 9);
      EndBar(p);
      break;
    case 7:  // an end out of range: an arrow past the bar
      p.setPen(Stroke(kEnd));
      p.drawLine(1, S / 2, S - 5, S / 2);
      p.setPen(Qt::NoPen);
      p.setBrush(kEnd);
      p.drawPolygon(QPolygon({QPoint(S - 7, 3), QPoint(S - 1, S / 2), QPoint(S - 7, S - 3)}));
      break;
    default:
      break;
  }
  return image;
}

// The status lamp: a red disc with a dark rim.
QImage Lamp() {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(128, 0, 0), 1));
  p.setBrush(QColor::fromRgb(kStatusPictureColor));
  p.drawEllipse(QRectF(1.5, 1.5, kStatusPictureSize - 3, kStatusPictureSize - 3));
  return image;
}

}  // namespace

QIcon MakePreviewButtonGlyph() {
  // A blue disc with a white "i": the button shows what the information module tells of the file.
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 40, 120), 1));
  p.setBrush(QColor(30, 90, 200));
  p.drawEllipse(QRectF(0.5, 0.5, S - 1, S - 1));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(7, 3, 2, 2);   // the dot
  p.drawRect(7, 6, 2, 7);   // the stem
  p.drawRect(6, 6, 1, 1);   // its serif
  p.drawRect(6, 12, 4, 1);  // its foot
  p.end();
  return QIcon(QPixmap::fromImage(image));
}

std::unique_ptr<TImageList> MakeMainImages() {
  auto list = std::make_unique<TImageList>(S, S);
  for (int i = 0; i < kEventImageCount; ++i) list->Add(EventIcon(i));
  // The places between hold no picture of their own here; they keep the lamp at its index.
  while (list->Count() < kStatusLampImage) list->Add(Blank());
  list->Add(Lamp());
  return list;
}
