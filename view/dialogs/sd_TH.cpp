/*
 * Copies four analysis thresholds of a trace into number edits when the form is built and writes
 * them back when OK is clicked. The trace is looked up once, in the constructor, so the form stays
 * with it even if another trace becomes active. Three thresholds live in the fixed parameters and
 * the fourth in a separate block; each block may be absent, so loading and storing both test for
 * it. Without a trace the form still opens, and OK merely closes it.
 */
#include "view/dialogs/sd_TH.h"

#include "core/sor/TSorData.h"
#include "trace/TTrcList.h"
#include "view/dialogs/DialogTexts.h"
#include "view/dialogs/SpinEdits.h"
#include "view/dialogs/TraceDialogLinks.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {
// The parent owns the label. Its height of 22 equals that of the edits, so the text lines up with
// them.
QLabel* NewLabel(QWidget* parent, int x, int y, int w) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, w, 22);
  return label;
}
}  // namespace

TfrmTH::TfrmTH(TTraceWindowLink& w) : QDialog(w.Window()), window(w) {
  trace = window.Traces()->GetActive();
  setFixedSize(330, 190);
  grpTH = new QGroupBox(this);
  grpTH->setGeometry(8, 4, 314, 140);
  lblLT = NewLabel(grpTH, 8, 24, 140);
  lblRT = NewLabel(grpTH, 8, 52, 140);
  lblET = NewLabel(grpTH, 8, 80, 140);
  lblCT = NewLabel(grpTH, 8, 108, 140);
  // Three decimals where the trace holds thousandths, so that OK without an edit keeps the
  // value; the reflectance threshold is edited to one decimal.
  EditLT = NewNumberEdit(grpTH, 0, 65, 0.01, 3);
  // Reflectance is a negative figure, hence the range below zero; a stored -70 would open as
  // -65.0, the nearest limit.
  EditRT = NewNumberEdit(grpTH, -65, 0, 0.1, 1);
  EditET = NewNumberEdit(grpTH, 0, 65, 0.01, 3);
  EditCT = NewNumberEdit(grpTH, 0, 65, 0.01, 3);
  QDoubleSpinBox* edits[4] = {EditLT, EditRT, EditET, EditCT};
  // Rows are 28 pixels apart: 24, 52, 80 and 108, the same heights as the labels on both sides.
  for (int i = 0; i < 4; ++i) edits[i]->setGeometry(150, 24 + 28 * i, 90, 22);
  lblUnitLT = NewLabel(grpTH, 246, 24, 64);
  lblUnitRT = NewLabel(grpTH, 246, 52, 64);
  lblUnitET = NewLabel(grpTH, 246, 80, 64);
  lblUnitCT = NewLabel(grpTH, 246, 108, 64);
  btnOk = new QPushButton(this);
  btnOk->setGeometry(150, 154, 80, 28);
  btnOk->setDefault(true);
  btnCancel = new QPushButton(this);
  btnCancel->setGeometry(242, 154, 80, 28);
  connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
  // Cancel never touches the trace, so whatever was typed goes away with the form.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  if (trace) {
    setWindowTitle(FileNameOnly(TraceFileName(trace)));
    const TSorBlockFixedParameters* f = trace->Data->FxdParams;
    if (f) {
      EditLT->setValue(f->GetLossThreshold());
      EditRT->setValue(f->GetReflectionThreshold());
      EditET->setValue(f->GetEndThreshold());
    }
    if (trace->Data->XKMParams) EditCT->setValue(trace->Data->XKMParams->GetCT());
    else EditCT->setEnabled(false);  // no maker's block: nothing to store it in
  }
  LocalizeCaptions();
  UpdateUnits();
}

// Nothing is compared with the opening values: with a trace present, OK marks the window modified
// even if no edit was touched.
void TfrmTH::Ok() {
  if (trace) {
    if (TSorBlockFixedParameters* f = trace->Data->FxdParams) {
      f->SetLossThreshold(EditValue(EditLT));
      f->SetReflectionThreshold(EditValue(EditRT));
      f->SetEndThreshold(EditValue(EditET));
    }
    // The same test as in the constructor, so the content of a disabled edit is never stored.
    if (trace->Data->XKMParams) trace->Data->XKMParams->SetCT(EditValue(EditCT));
    window.SetModified();
  }
  accept();
}

void TfrmTH::LocalizeCaptions() {
  LocalizeDialogCaption(grpTH, 29001, "Analysis thresholds");
  LocalizeDialogCaption(lblLT, 29002, "Event loss - LT:");
  LocalizeDialogCaption(lblRT, 29003, "Reflectance - RT:");
  LocalizeDialogCaption(lblET, 29004, "End-of-Fiber - ET:");
  LocalizeDialogCaption(lblCT, 29005, "Fiber loss - CT:");
  LocalizeDialogCaption(btnCancel, 1001, "&Cancel");
  LocalizeDialogCaption(btnOk, 1000, "&OK");
}

void TfrmTH::UpdateUnits() {
  lblUnitLT->setText(DbUnitName());
  lblUnitRT->setText(DbUnitName());
  lblUnitET->setText(DbUnitName());
  // Fibre loss is a loss per length, so its unit is joined from two names, as in dB/km.
  lblUnitCT->setText(DbUnitName() + "/" + KmUnitName());
}
