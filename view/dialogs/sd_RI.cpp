#include "view/dialogs/sd_RI.h"

#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"
#include "view/TTrcBox.h"
#include "trace/TTrcList.h"
#include "trace/TrcCalc.h"
#include "view/dialogs/DialogTexts.h"
#include "view/dialogs/SpinEdits.h"
#include "view/dialogs/TraceDialogLinks.h"
#include "ui/ProgramText.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace {
QLabel* NewLabel(QWidget* parent, int x, int y, int w) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, w, 22);
  return label;
}

int32_t MarkerAt(TTrcBox* plot, int n) {
  const TMarker* m = plot->MarkersBox->GetMarker(n);
  return m ? m->GetPosition() : 0;
}

// A distance in km as the current unit shows it, without the unit's name.
QString DistanceText(double km) {
  if (!g_LenUnit) return QString::number(km, 'f', 4);
  char text[64];
  g_LenUnit->FormatCurrent(text, sizeof text, km, 0);
  return LanguageToQt(text);
}

// A plot position (km x 10000) from km, kept inside the position range.
int32_t PositionOf(double km) {
  const double p = std::trunc(km * 10000);
  if (!(p > -2147483647.0)) return -2147483647;
  if (!(p < 2147483647.0)) return 2147483647;
  return static_cast<int32_t>(p);
}
}  // namespace

TfrmRI::TfrmRI(TTraceWindowLink& w) : QDialog(w.Window()), window(w) {
  trace = window.Traces()->GetActive();
  setFixedSize(360, 160);
  grpRI = new QGroupBox(this);
  grpRI->setGeometry(8, 4, 344, 110);
  lblLeft = NewLabel(grpRI, 8, 22, 180);
  lblRight = NewLabel(grpRI, 8, 48, 180);
  lblRI = NewLabel(grpRI, 8, 76, 180);
  lblLeftValue = NewLabel(grpRI, 190, 22, 90);
  lblRightValue = NewLabel(grpRI, 190, 48, 90);
  lblLeftValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblRightValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblLeftUnit = NewLabel(grpRI, 286, 22, 50);
  lblRightUnit = NewLabel(grpRI, 286, 48, 50);
  RI = NewNumberEdit(grpRI, 1.0, 2.0, 0.00001, 5);
  RI->setGeometry(190, 76, 90, 22);
  lblRI->setBuddy(RI);
  btnOk = new QPushButton(this);
  btnOk->setGeometry(180, 124, 80, 28);
  btnOk->setDefault(true);
  btnCancel = new QPushButton(this);
  btnCancel->setGeometry(272, 124, 80, 28);
  connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  if (trace) {
    setWindowTitle(FileNameOnly(TraceFileName(trace)));
    RI->setValue(trace->Data->FxdParams->GetGroupIndex());
    shown = RI->value();
    // The places under the markers, as times of flight: what stays fixed when the index changes.
    TTrcBox* plot = window.Plot();
    t1 = DistanceToTime(MarkerAt(plot, 1) * 0.0001, RI->value());
    t3 = DistanceToTime(MarkerAt(plot, 3) * 0.0001, RI->value());
  }
  connect(RI, &QDoubleSpinBox::valueChanged, this, [this] { RIChange(); });
  LocalizeCaptions();
  UpdateUnits();
  RIChange();
}

void TfrmRI::RIChange() {
  const double n = RI->value();
  lblLeftValue->setText(DistanceText(TimeToDistance(t1, n)));
  lblRightValue->setText(DistanceText(TimeToDistance(t3, n)));
}

void TfrmRI::Ok() {
  const double value = EditValue(RI);
  // The edit holds five decimals, the trace the index x 100000: compared as the trace stores it.
  // An index outside the edit's limits opens as the nearest limit; left so, it is not a change.
  if (trace && value != shown && std::trunc(value / 0.00001 + 0.5) != trace->Data->FxdParams->GI) {
    ChangeGroupIndex(trace->Data, value);
    window.FitView(false);
    TTrcBox* plot = window.Plot();
    plot->MarkersBox->SetMarkerPosition(1, PositionOf(TimeToDistance(t1, value)));
    plot->MarkersBox->SetMarkerPosition(3, PositionOf(TimeToDistance(t3, value)));
    window.Reactivate();
    window.UpdateMarkerReadouts();
    window.SetModified();
  }
  accept();
}

void TfrmRI::LocalizeCaptions() {
  LocalizeDialogCaption(grpRI, 24001, "Refractive index setup");
  LocalizeDialogCaption(lblLeft, 24002, "Distance to left marker:");
  LocalizeDialogCaption(lblRight, 24003, "Distance to right marker:");
  LocalizeDialogCaption(lblRI, 24004, "&Refractive index:");
  LocalizeDialogCaption(btnCancel, 1001, "&Cancel");
  LocalizeDialogCaption(btnOk, 1000, "&OK");
}

void TfrmRI::UpdateUnits() {
  lblLeftUnit->setText(DistanceUnitName());
  lblRightUnit->setText(DistanceUnitName());
}
