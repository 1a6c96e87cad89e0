#include "view/dialogs/sd_Shift.h"

#include "core/sor/TSorData.h"
#include "view/TTrcBox.h"
#include "trace/TTrcList.h"
#include "view/dialogs/DialogTexts.h"
#include "view/dialogs/TraceDialogLinks.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

TfrmTrcShift::TfrmTrcShift(TTraceWindowLink& w) : QDialog(w.Window()), window(w) {
  trace = window.Traces()->GetActive();
  setFixedSize(260, 140);
  lblShift = new QLabel(this);
  lblShift->setGeometry(8, 4, 244, 18);
  lblShiftUp = new QLabel(this);
  lblShiftUp->setGeometry(24, 30, 140, 18);
  lblShiftUp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblShiftDown = new QLabel(this);
  lblShiftDown->setGeometry(24, 54, 140, 18);
  lblShiftDown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  UpDown = new QWidget(this);
  btnUp = new QToolButton(UpDown);
  btnUp->setArrowType(Qt::UpArrow);
  btnUp->setAutoRepeat(true);
  btnDown = new QToolButton(UpDown);
  btnDown->setArrowType(Qt::DownArrow);
  btnDown->setAutoRepeat(true);
  btnShiftRestore = new QPushButton(this);
  btnShiftRestore->setGeometry(8, 102, 140, 28);
  btnOk = new QPushButton(this);
  btnOk->setGeometry(172, 102, 80, 28);
  btnOk->setDefault(true);
  connect(btnUp, &QToolButton::clicked, this, [this] { UpDownShift(true); });
  connect(btnDown, &QToolButton::clicked, this, [this] { UpDownShift(false); });
  connect(btnShiftRestore, &QPushButton::clicked, this, [this] { ShiftRestore(); });
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  if (trace) setWindowTitle(FileNameOnly(TraceFileName(trace)));
  LocalizeCaptions();
  FormActivate();
}

void TfrmTrcShift::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TfrmTrcShift::FormActivate() {
  UpDown->setGeometry(170, 27, 32, 48);
  btnUp->setGeometry(0, 0, 32, 24);
  btnDown->setGeometry(0, 24, 32, 24);
  // A plot too small (or too far zoomed) to map a pixel still moves by one unit a click.
  const double pixel = window.Plot()->MarkersBox->ValuesInPixels(1);
  const double whole = std::isfinite(pixel) ? std::trunc(pixel) : 1.0;
  step = whole >= 1.0 && whole <= 1e9 ? static_cast<int32_t>(whole) : 1;
}

void TfrmTrcShift::UpDownShift(bool up) {
  if (!trace) return;
  // The plot's Y values grow downward (a trace is drawn at YMin + YMax + Shift - level), so
  // moving the trace up takes the step off its shift.
  trace->Shift += up ? -step : step;
  ShiftChanged();
}

void TfrmTrcShift::ShiftRestore() {
  if (!trace) return;
  trace->Shift = trace->Data->GetShift() * 1000;
  ShiftChanged();
}

void TfrmTrcShift::ShiftChanged() {
  // The markers stay where they are along the fibre; reporting them again makes their
  // crossings with the moved trace follow it.
  TTrcBox* plot = window.Plot();
  plot->MarkersBox->ShiftMarkers(0);
  plot->Repaint();
}

void TfrmTrcShift::LocalizeCaptions() {
  LocalizeDialogCaption(lblShift, 21004, "Shift trace vertically");
  LocalizeDialogCaption(lblShiftUp, 21001, "Shift up:");
  LocalizeDialogCaption(lblShiftDown, 21003, "Shift down:");
  LocalizeDialogCaption(btnShiftRestore, 21002, "&Restore position");
  LocalizeDialogCaption(btnOk, 1000, "&OK");
}
