#include "view/dialogs/sd_BC.h"

#include "core/sor/TSorData.h"
#include "view/TTrcBox.h"
#include "trace/TTrcList.h"
#include "trace/TrcCalc.h"
#include "view/dialogs/DialogTexts.h"
#include "view/dialogs/SpinEdits.h"
#include "view/dialogs/TraceDialogLinks.h"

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

double MarkerKm(TTrcBox* plot, int n) {
  const TMarker* m = plot->MarkersBox->GetMarker(n);
  return m ? m->GetPosition() * 0.0001 : 0;
}
}  // namespace

TfrmBC::TfrmBC(TTraceWindowLink& w) : QDialog(w.Window()), window(w) {
  trace = window.Traces()->GetActive();
  setFixedSize(360, 130);
  grpBC = new QGroupBox(this);
  grpBC->setGeometry(8, 4, 344, 80);
  lblR = NewLabel(grpBC, 8, 22, 180);
  lblRValue = NewLabel(grpBC, 190, 22, 90);
  lblRValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblRUnit = NewLabel(grpBC, 286, 22, 50);
  lblBC = NewLabel(grpBC, 8, 50, 180);
  BC = NewNumberEdit(grpBC, -90, -40, 0.1, 1);
  BC->setGeometry(190, 50, 90, 22);
  lblBC->setBuddy(BC);
  lblR->setBuddy(BC);  // the readout takes no focus; its mnemonic leads to the edit
  lblBCUnit = NewLabel(grpBC, 286, 50, 50);
  btnOk = new QPushButton(this);
  btnOk->setGeometry(180, 94, 80, 28);
  btnOk->setDefault(true);
  btnCancel = new QPushButton(this);
  btnCancel->setGeometry(272, 94, 80, 28);
  connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  if (trace) {
    setWindowTitle(FileNameOnly(TraceFileName(trace)));
    TSorData* d = trace->Data;
    BC->setValue(d->FxdParams->GetBackscatter());
    shown = BC->value();
    TTrcBox* plot = window.Plot();
    if (plot->GetRegime() == rgReflection) {
      const double r1 = ReflectanceBetween(d, d->DistanceToTime(MarkerKm(plot, 1)), d->DistanceToTime(MarkerKm(plot, 3)));
      r = std::isfinite(r1) ? r1 : 0;
    }
  }
  connect(BC, &QDoubleSpinBox::valueChanged, this, [this] { BCChange(); });
  LocalizeCaptions();
  UpdateUnits();
  BCChange();
}

void TfrmBC::BCChange() {
  if (r == 0 || !trace) {
    lblRValue->setText(QString());
    return;
  }
  // The reflectance follows the coefficient one to one.
  lblRValue->setText(QString::number(r - trace->Data->FxdParams->GetBackscatter() + BC->value(), 'f', 3));
}

void TfrmBC::Ok() {
  const double value = EditValue(BC);
  // Compared as the trace stores it: tenths of a dB, sign turned. A coefficient outside the
  // edit's limits (0 in files that have none) opens as the nearest limit; left so, it is not a
  // change, so the events' reflectances are not moved by a value nobody chose.
  if (trace && value != shown && std::trunc(-value / 0.1 + 0.5) != trace->Data->FxdParams->BC) {
    ChangeBackscatter(trace->Data, value);
    window.Reactivate();
    window.UpdateMarkerReadouts();
    window.SetModified();
  }
  accept();
}

void TfrmBC::LocalizeCaptions() {
  LocalizeDialogCaption(grpBC, 24501, "Backscatter coefficient setup");
  LocalizeDialogCaption(lblR, 24503, "&Reflection Coeffinient:");
  LocalizeDialogCaption(lblBC, 24502, "&Backscatter Coefficient:");
  LocalizeDialogCaption(btnCancel, 1001, "&Cancel");
  LocalizeDialogCaption(btnOk, 1000, "&OK");
}

void TfrmBC::UpdateUnits() {
  lblRUnit->setText(DbUnitName());
  lblBCUnit->setText(DbUnitName());
}
