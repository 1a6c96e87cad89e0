/*
 * Shows the figures worked out by AvrFigures as four labels and a plot painted into an image.
 * Update takes over the labels and the plot, then Draw repaints the image from the stored plot;
 * UpdateDR98 replaces the last label alone. The window keeps no pointer to the trace, so its owner
 * has to call one of the two again when the trace or the markers change.
 */
#include "core/sor/TSorData.h"
#include "trace/TTrc.h"
#include "view/events/sd_AVR.h"
#include "ui/ProgramText.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Colours as the plot has always drawn them: olive grid, red measured curve, green ideal line.
const QColor kGridColor(0x80, 0x80, 0x00);
const QColor kCurveColor(0xFF, 0x00, 0x00);
const QColor kIdealColor(0x00, 0x80, 0x00);

QLabel* MakeLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

TfrmAVR::TfrmAVR(QWidget* owner, double marker1Km, double marker3Km, TTrc* trc)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("frmAVR");
  setModal(false);
  imgPlot = new QLabel(this);
  imgPlot->setFixedSize(kImageWidth, kImageHeight);
  // A new QImage has undefined pixels, so it is filled before it is first shown.
  picture = QImage(kImageWidth, kImageHeight, QImage::Format_RGB32);
  picture.fill(Qt::white);
  imgPlot->setPixmap(QPixmap::fromImage(picture));

  auto* bottom = new QWidget(this);
  auto* labels = new QVBoxLayout;
  lblX = MakeLabel(bottom);
  lblY = MakeLabel(bottom);
  lblDB = MakeLabel(bottom);
  lblDR98 = MakeLabel(bottom);
  for (QLabel* l : {lblX, lblY, lblDB, lblDR98}) labels->addWidget(l);
  btnOk = new QPushButton("Ok", bottom);
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  auto* row = new QHBoxLayout(bottom);
  row->setContentsMargins(4, 2, 4, 2);
  row->addLayout(labels, 1);
  row->addWidget(btnOk, 0, Qt::AlignBottom);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(imgPlot);
  layout->addWidget(bottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Centred on the desktop.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The size must be settled first, because the centring below uses the window's own rectangle.
    adjustSize();
    move(screen->availableGeometry().center() - rect().center());
  }
  if (trc) {
    // The caption is set only here; Update leaves it alone.
    setWindowTitle(QString::fromLocal8Bit(trc->FileName.c_str()));
    Update(trc, marker1Km, marker3Km);
  }
}

void TfrmAVR::Update(TTrc* trc, double marker1Km, double marker3Km) {
  if (!trc) return;
  const TAvrFigures f = AvrFigures(*trc->Data, marker1Km, marker3Km, kImageWidth, kImageHeight);
  // Leaving before the first label is set keeps the labels and the plot from the same calculation.
  if (!f.Done) return;
  lblX->setText(LanguageToQt(f.LabelX));
  lblY->setText(LanguageToQt(f.LabelY));
  lblDB->setText(LanguageToQt(f.LabelDB));
  lblDR98->setText(LanguageToQt(f.LabelDR98));
  plot = f.Plot;
  Draw();
}

// Leaves the plot and the other three labels alone, so the noise curve is not worked out again.
void TfrmAVR::UpdateDR98(const TSorData& trace, double marker1Km, double marker3Km) {
  lblDR98->setText(LanguageToQt(Dr98Text(trace, marker1Km, marker3Km)));
}

void TfrmAVR::Draw() {
  // Cleared even when there is nothing to draw, so that an earlier curve does not stay on view.
  picture.fill(Qt::white);
  if (plot.Drawn) {
    // The painter lives only in this block: it must have finished with the image before the image
    // is copied to the label.
    QPainter p(&picture);
    p.setPen(kGridColor);
    for (const TAvrLine& l : plot.Grid) p.drawLine(l.X1, l.Y1, l.X2, l.Y2);
    p.setPen(kCurveColor);
    // Starting at 1 joins each point to the one before it; an empty or one-point curve draws
    // nothing.
    for (size_t i = 1; i < plot.Curve.size(); ++i)
      p.drawLine(plot.Curve[i - 1].first, plot.Curve[i - 1].second, plot.Curve[i].first, plot.Curve[i].second);
    p.setPen(kIdealColor);
    for (const TAvrLine& l : {plot.IdealFromLast, plot.IdealFromFirst}) p.drawLine(l.X1, l.Y1, l.X2, l.Y2);
  }
  imgPlot->setPixmap(QPixmap::fromImage(picture));
}

// Hiding keeps the labels and the picture for the next time the window is shown.
void TfrmAVR::btnOkClick() { hide(); }
