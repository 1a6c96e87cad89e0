#pragma once
// The averaging window: how the noise of a measured trace improved with averaging, against
// the ideal 0.75 dB per doubling, with a few dynamic-range figures from the trace and the
// positions of plot markers 1 and 3. A trace window owns at most one, refreshes it when its
// view changes and frees it when it closes; OK only hides it. The figures themselves are
// plain functions (AvrMath).
#include <QDialog>
#include <QImage>

#include "view/events/AvrMath.h"

class QLabel;
class QPushButton;
class TSorData;
class TTrc;

class TfrmAVR : public QDialog {
  Q_OBJECT
public:
  static constexpr int kImageWidth = 480;
  static constexpr int kImageHeight = 300;

  // With a trace document the caption is its file name and the figures are worked out at once.
  TfrmAVR(QWidget* owner, double marker1Km, double marker3Km, TTrc* trc);

  QLabel* imgPlot = nullptr;  // the white plot image
  QLabel* lblX = nullptr;
  QLabel* lblY = nullptr;
  QLabel* lblDB = nullptr;
  QLabel* lblDR98 = nullptr;
  QPushButton* btnOk = nullptr;

  // Recomputes the labels and the plot; a trace of fewer than 10 points leaves both as they were.
  void Update(TTrc* trc, double marker1Km, double marker3Km);
  void UpdateDR98(const TSorData& trace, double marker1Km, double marker3Km);
  void btnOkClick();

  const QImage& Picture() const { return picture; }
  const TAvrPlot& Plot() const { return plot; }

private:
  void Draw();

  QImage picture;
  TAvrPlot plot;
};
