/*
 * Builds a fixed-size dialog that sets absolute or relative default levels for loss, reflectance
 * and attenuation beside a list of levels. The constructor creates and connects the controls
 * first, then takes trace 0 of the window, whose RFTSParams stay null when there is no trace. The
 * rows share their handlers, which are not told which row changed.
 */
#include "view/dialogs/sd_Base.h"

#include "core/sor/TSorData.h"
#include "trace/TTrcList.h"
#include "view/dialogs/DialogTexts.h"
#include "view/dialogs/SpinEdits.h"
#include "view/dialogs/TraceDialogLinks.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

TfrmBase::TfrmBase(TTraceWindowLink& window) : QDialog(window.Window()) {
  setFixedSize(480, 250);
  auto* grpDefaults = new QGroupBox(QStringLiteral("Default levels"), this);
  grpDefaults->setGeometry(8, 4, 260, 200);
  const char* names[3] = {"Loss", "Reflectance", "Attenuation"};
  // These tables hold the addresses of the member pointers, so the loop can store each new control
  // in its member. All four must keep the order of names.
  QDoubleSpinBox** abs[3] = {&spnLossAbs, &spnReflAbs, &spnAttAbs};
  QDoubleSpinBox** rel[3] = {&spnLossRel, &spnReflRel, &spnAttRel};
  QRadioButton** rbAbs[3] = {&rbLossAbs, &rbReflAbs, &rbAttAbs};
  QRadioButton** rbRel[3] = {&rbLossRel, &rbReflRel, &rbAttRel};
  for (int i = 0; i < 3; ++i) {
    // Each row its own radio group: absolute or relative.
    auto* row = new QGroupBox(QString::fromLatin1(names[i]), grpDefaults);
    // Tops fall at 18, 78 and 138; the last row ends at 196, within the group's 200 pixels.
    row->setGeometry(6, 18 + 60 * i, 248, 58);
    *rbAbs[i] = new QRadioButton(QStringLiteral("Absolute"), row);
    (*rbAbs[i])->setGeometry(6, 18, 90, 18);
    (*rbAbs[i])->setChecked(true);
    *rbRel[i] = new QRadioButton(QStringLiteral("Relative"), row);
    (*rbRel[i])->setGeometry(6, 36, 90, 18);
    *abs[i] = NewNumberEdit(row, -99, 99, 0.1, 1);
    (*abs[i])->setGeometry(110, 16, 70, 20);
    *rel[i] = NewNumberEdit(row, -99, 99, 0.1, 1);
    (*rel[i])->setGeometry(110, 36, 70, 20);
    connect(*abs[i], &QDoubleSpinBox::valueChanged, this, [this] { spnChange(); });
    connect(*rel[i], &QDoubleSpinBox::valueChanged, this, [this] { spnChange(); });
    // One connection serves both buttons: they exclude each other, so choosing relative also
    // toggles absolute. The initial setChecked came earlier and does not call the handler.
    connect(*rbAbs[i], &QRadioButton::toggled, this, [this] { AbsRelUpdate(); });
  }
  auto* lblLevels = new QLabel(QStringLiteral("Levels"), this);
  lblLevels->setGeometry(280, 4, 190, 18);
  lbxLevels = new QListWidget(this);
  lbxLevels->setGeometry(280, 22, 190, 110);
  btnAddLevel = new QPushButton(QStringLiteral("<< Add Level <<"), this);
  btnAddLevel->setGeometry(280, 138, 190, 24);
  edtLevelName = new QLineEdit(this);
  edtLevelName->setGeometry(280, 166, 190, 22);
  cbxEnableLevel = new QCheckBox(QStringLiteral("Enable Level"), this);
  cbxEnableLevel->setGeometry(280, 190, 190, 18);
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setGeometry(298, 216, 80, 26);
  BitBtn1 = new QPushButton(this);
  BitBtn1->setGeometry(390, 216, 80, 26);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // Slots run in the order they were connected, so BitBtn1Click finishes before reject closes the
  // dialog.
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  // Unlike toggled, clicked does not fire when code changes the check.
  connect(cbxEnableLevel, &QCheckBox::clicked, this, [this] { cbxEnableLevelClick(); });

  trace = window.Traces()->GetTrace(0);
  parameters = trace ? trace->Data->RFTSParams : nullptr;
  if (trace) setWindowTitle(FileNameOnly(TraceFileName(trace)));
  lbxLevels->clear();
  LocalizeCaptions();
}

// BitBtn1 is created without text and gets its caption here.
void TfrmBase::LocalizeCaptions() { LocalizeDialogCaption(BitBtn1, 1001, "&Cancel"); }
