#pragma once
// A flat progress bar for the status bar: the filled part in one colour, the rest in
// another, and optionally the position as a centred text made from a mask such as
// "%d %%" or "Pass %d". The text is drawn in XOR over the bar, so it shows in the bar
// colour XOR clrText over each part.
#include <QImage>
#include <QString>
#include <QWidget>

#include "ui/TColor.h"

// The system's button-face colour, resolved from the palette when painting.
constexpr TColor clBtnFace = TColor(0xFF00000F);

// The mask with its first integer conversion (%d or %i, with flags, width and precision)
// replaced by value, "%%" by "%"; anything else is kept as it stands, so a mask cannot
// read further arguments. An empty mask gives the plain number.
QString FormatProgressText(const QString& mask, int value);

// The width of the filled part: width x position / (max - min), held in 0..width; 0 when
// max does not exceed min.
int ProgressFillWidth(int width, int min, int max, int position);

class TQProgressBar : public QWidget {
  Q_OBJECT
public:
  explicit TQProgressBar(QWidget* parent = nullptr);

  TColor clrBackground = clBtnFace;
  TColor clrForeground = 0xFF0000;  // blue
  TColor clrText = 0xFFFFFF;
  int Max = 100;
  int Min = 0;
  int Position = 10;
  bool ShowText = true;
  QString TextMask;  // empty: the plain number

  void SetMin(int v);
  void SetMax(int v);
  void SetPosition(int v);
  void SetShowText(bool v);
  void SetClrForeground(TColor c);
  void SetClrBackground(TColor c);
  void SetClrText(TColor c);
  void SetTextMask(const QString& mask);

  // The bar as painted at the current size.
  QImage Picture() const;

protected:
  void paintEvent(QPaintEvent* event) override;
};
