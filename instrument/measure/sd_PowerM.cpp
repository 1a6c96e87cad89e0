/*
 * Builds the power window as two pages in one dialog, the indicators and the zero calibration, and
 * switches between them. A monitor thread polls LinearMode and CalibrationRequest; its readings
 * come back through ShowPower, which fills the matching field or, with a calibration pending,
 * closes the calibration page. LinearMode has to be set before the window is shown, because
 * showEvent chooses the panels from it. Hiding the window drops a pending calibration and ends
 * linear mode, so the next showing starts on the indicator page.
 */
#include "instrument/measure/sd_PowerM.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "instrument/TUnitOTDR.h"
#include "ui/TLanguageBox.h"

namespace {

// The parent owns the label, so nothing here is deleted by hand; the object name repeats the
// member's name.
QLabel* Label(QWidget* parent, const char* name, const QString& text = QString()) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

// A value field: sunken, yellow bold text on black.
QLabel* ValueField(QWidget* parent, const char* name) {
  QLabel* field = Label(parent, name);
  field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  field->setAlignment(Qt::AlignCenter);
  field->setMinimumWidth(90);
  // Without auto fill a plain label leaves its background unpainted, and the black set below would
  // not appear.
  field->setAutoFillBackground(true);
  QPalette palette = field->palette();
  palette.setColor(QPalette::Window, Qt::black);
  palette.setColor(QPalette::WindowText, Qt::yellow);
  field->setPalette(palette);
  QFont font = field->font();
  font.setBold(true);
  font.setPointSize(font.pointSize() + 4);
  field->setFont(font);
  return field;
}

void Red(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(palette);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
}

QFrame* Panel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  return panel;
}

// The plain caption in one place: the countdown appends to the button's text and is undone by
// setting this again.
QString OkCaption() { return LanguageText(1000, "&OK"); }

}  // namespace

// CustomizeWindowHint switches off the default title bar, so the title, the system menu and the
// close button are each asked for; minimise and maximise are left out.
TfrmPowerMeas::TfrmPowerMeas(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("frmPowerMeas");
  setWindowTitle("Power meter");
  auto* outer = new QVBoxLayout(this);

  panSubFormIndicators = Panel(this, "panSubFormIndicators");
  auto* page = new QVBoxLayout(panSubFormIndicators);
  lblMeasStop1 = Label(panSubFormIndicators, "lblMeasStop1");
  lblMeasStop = Label(panSubFormIndicators, "lblMeasStop");
  lblMeasStop2 = Label(panSubFormIndicators, "lblMeasStop2");
  lblMeasStop3 = Label(panSubFormIndicators, "lblMeasStop3");
  lblMeasStop4 = Label(panSubFormIndicators, "lblMeasStop4");
  Red(lblMeasStop1);
  Red(lblMeasStop);
  Red(lblMeasStop4);
  // The other two warnings are added after the value panels, so that they stand below the reading.
  for (QLabel* l : {lblMeasStop1, lblMeasStop, lblMeasStop2}) {
    l->setAlignment(Qt::AlignCenter);
    page->addWidget(l);
  }

  // Of panDouble, panSingle and panLinear one is visible at a time once the window is shown;
  // showEvent makes the choice.
  panDouble = Panel(panSubFormIndicators, "panDouble");
  auto* two = new QGridLayout(panDouble);
  lblWL0 = Label(panDouble, "lblWL0");
  lblWL1 = Label(panDouble, "lblWL1");
  lblOr = Label(panDouble, "lblOr");
  lbldBm = Label(panDouble, "lbldBm");
  stxtPowerMM0 = ValueField(panDouble, "stxtPowerMM0");
  stxtPowerMM1 = ValueField(panDouble, "stxtPowerMM1");
  two->addWidget(lblWL0, 0, 0, Qt::AlignCenter);
  two->addWidget(lblWL1, 0, 2, Qt::AlignCenter);
  two->addWidget(stxtPowerMM0, 1, 0);
  two->addWidget(lblOr, 1, 1, Qt::AlignCenter);
  two->addWidget(stxtPowerMM1, 1, 2);
  two->addWidget(lbldBm, 1, 3);
  page->addWidget(panDouble);

  panSingle = Panel(panSubFormIndicators, "panSingle");
  auto* one = new QHBoxLayout(panSingle);
  stxtPowerSM = ValueField(panSingle, "stxtPowerSM");
  lblDBunit = Label(panSingle, "lblDBunit", "dBm");
  one->addStretch();
  one->addWidget(stxtPowerSM);
  one->addWidget(lblDBunit);
  one->addStretch();
  page->addWidget(panSingle);

  panLinear = Panel(panSubFormIndicators, "panLinear");
  auto* lin = new QHBoxLayout(panLinear);
  Label1 = Label(panLinear, "Label1", "Level:");
  stxtPowerLin = ValueField(panLinear, "stxtPowerLin");
  lin->addStretch();
  lin->addWidget(Label1);
  lin->addWidget(stxtPowerLin);
  lin->addStretch();
  page->addWidget(panLinear);
  panLinear->setVisible(false);  // shown by the showing in linear mode only

  for (QLabel* l : {lblMeasStop3, lblMeasStop4}) {
    l->setAlignment(Qt::AlignCenter);
    page->addWidget(l);
  }
  auto* buttons = new QHBoxLayout;
  btnZeroLevel = new QPushButton(panSubFormIndicators);
  btnZeroLevel->setObjectName("btnZeroLevel");
  btnOk = new QPushButton(panSubFormIndicators);
  btnOk->setObjectName("btnOk");
  btnOk->setVisible(false);
  buttons->addWidget(btnZeroLevel);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  page->addLayout(buttons);
  outer->addWidget(panSubFormIndicators);

  panSubFormCalibration = Panel(this, "panSubFormCalibration");
  auto* cal = new QVBoxLayout(panSubFormCalibration);
  lblCalibrationCap = Label(panSubFormCalibration, "lblCalibrationCap");
  QFont bold = lblCalibrationCap->font();
  bold.setBold(true);
  lblCalibrationCap->setFont(bold);
  lblCalibrationHint = Label(panSubFormCalibration, "lblCalibrationHint");
  lblCalibrationHint->setWordWrap(true);
  btnDoCalibrZero = new QPushButton(panSubFormCalibration);
  btnDoCalibrZero->setObjectName("btnDoCalibrZero");
  btnCancelCalibration = new QPushButton(panSubFormCalibration);
  btnCancelCalibration->setObjectName("btnCancelCalibration");
  cal->addWidget(lblCalibrationCap);
  cal->addWidget(lblCalibrationHint);
  auto* calButtons = new QHBoxLayout;
  calButtons->addStretch();
  calButtons->addWidget(btnDoCalibrZero);
  calButtons->addWidget(btnCancelCalibration);
  cal->addLayout(calButtons);
  panSubFormCalibration->setVisible(false);
  outer->addWidget(panSubFormCalibration);

  tmrFormClose = new QTimer(this);
  tmrFormClose->setObjectName("tmrFormClose");
  // Only a starting value: the timer is not started here, and StartCloseTimer sets the real
  // interval first.
  tmrFormClose->setInterval(0);

  connect(btnOk, &QPushButton::clicked, this, &TfrmPowerMeas::btnOkClick);
  connect(btnZeroLevel, &QPushButton::clicked, this, &TfrmPowerMeas::btnZeroLevelClick);
  connect(btnDoCalibrZero, &QPushButton::clicked, this, &TfrmPowerMeas::btnDoCalibrZeroClick);
  connect(btnCancelCalibration, &QPushButton::clicked, this, &TfrmPowerMeas::btnCancelCalibrationClick);
  connect(tmrFormClose, &QTimer::timeout, this, &TfrmPowerMeas::tmrFormCloseTimer);
  // Comes last because it writes into the widgets created above; the buttons have no caption until
  // then.
  Localize();
}

// Reads entries 0 and 1 without checking how many are in use, so it is meant for a unit with at
// least two.
void TfrmPowerMeas::SetWavelengthCaptions(const TUnitOTDR& unit) {
  const QString nm = LanguageText(2012, "nm");
  lblWL0->setText(QString::number(unit.PhD[0].W) + nm);
  lblWL1->setText(QString::number(unit.PhD[1].W) + nm);
}

// The value is in thousandths: -23456 is shown as "-23.5", or as ">-23.5" when over is set.
void TfrmPowerMeas::ShowPower(std::int32_t value, std::int32_t index, bool over) {
  // The monitor lets a reading through with a request pending only after storing it as the zero
  // level. This is therefore the normal end of a calibration: the request is cleared and the
  // reading itself is not displayed.
  if (CalibrationRequest) {
    btnCancelCalibrationClick();
    return;
  }
  const QString text = (over ? ">" : "") + QString::asprintf("%.1f", value * 0.001);
  // Index -1, the linear level, is tested first so that it never reaches the wavelength choice.
  // With a single wavelength any other index goes to the one field; with two, 0 goes to the first
  // field and the rest to the second.
  if (index == -1)
    stxtPowerLin->setText(text);
  else if (!TwoWavelengths)
    stxtPowerSM->setText(text);
  else if (index != 0)
    stxtPowerMM1->setText(text);
  else
    stxtPowerMM0->setText(text);
}

void TfrmPowerMeas::ShowIndicators(bool hide) {
  for (QLabel* l : {lblMeasStop1, lblMeasStop, lblMeasStop2, lblMeasStop3, lblMeasStop4}) l->setVisible(!hide);
}

// The number is appended to the caption as it stands, so 5000 adds " (5)" and 1600, rounded, adds
// " (2)". It is written once and does not count down while the timer runs.
void TfrmPowerMeas::StartCloseTimer(int ms) {
  tmrFormClose->setInterval(ms);
  if (ms != 0) {
    btnOk->setText(btnOk->text() + " (" + QString::number(std::lround(ms * 0.001)) + ")");
    tmrFormClose->start();
  } else {
    // An interval of 0 ends a running countdown and takes its number off the caption. The window
    // is still shown below, so a caller that wants it gone has to hide it afterwards.
    tmrFormClose->stop();
    btnOk->setText(OkCaption());
  }
  show();
}

void TfrmPowerMeas::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the desktop.
  if (QScreen* desktop = screen()) move(desktop->availableGeometry().center() - rect().center());
  // In linear mode the user opened the window for the raw level, so the warnings go and OK
  // appears. The other branch leaves the warnings alone; the monitor turns them on when light
  // arrives.
  if (LinearMode) {
    panDouble->setVisible(false);
    panSingle->setVisible(false);
    panLinear->setVisible(true);
    btnOk->setVisible(true);
    ShowIndicators(true);
  } else {
    panDouble->setVisible(TwoWavelengths != 0);
    panSingle->setVisible(TwoWavelengths == 0);
    panLinear->setVisible(false);
    btnOk->setVisible(false);
  }
}

// Runs for OK, the close timer and the monitor's own hide alike, so no calibration request
// outlives the visible window.
void TfrmPowerMeas::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  btnCancelCalibrationClick();
  // Has to follow the cancel, which sets LinearMode back to 1 when the linear panel was in use; in
  // the reverse order the monitor would go on reading the linear level for a hidden window.
  LinearMode = 0;
}

void TfrmPowerMeas::btnOkClick() { hide(); }

// Stopping the repeating timer makes it fire once. The caption is reset so that the next countdown
// is appended to the plain text.
void TfrmPowerMeas::tmrFormCloseTimer() {
  tmrFormClose->stop();
  hide();
  btnOk->setText(OkCaption());
}

// Only swaps the pages; nothing is requested from the monitor until Start is pressed.
void TfrmPowerMeas::btnZeroLevelClick() {
  panSubFormIndicators->setVisible(false);
  panSubFormCalibration->setVisible(true);
}

// The monitor looks at the request only after a linear reading, so linear mode is switched on with
// it even when the window shows wavelengths. The panels stay as they are, which lets the cancel
// find the earlier mode again.
void TfrmPowerMeas::btnDoCalibrZeroClick() {
  LinearMode = 1;
  CalibrationRequest = 1;
}

// Serves the Cancel button, the end of a calibration and the hiding of the window.
void TfrmPowerMeas::btnCancelCalibrationClick() {
  panSubFormIndicators->setVisible(true);
  panSubFormCalibration->setVisible(false);
  CalibrationRequest = 0;
  // The panel remembers the mode the window was shown in: opened for wavelengths, panLinear is
  // hidden and LinearMode returns to 0. isHidden reports the panel's own flag, so a hidden parent
  // does not change the answer, as it would with isVisible.
  LinearMode = panLinear->isHidden() ? 0 : 1;
}

// Sets the fixed texts only; the wavelength captions come from SetWavelengthCaptions. The OK
// caption is written plain, so a countdown number on it is lost.
void TfrmPowerMeas::Localize() {
  lblMeasStop1->setText(LanguageText(29101, "ATTENTION!"));
  lblMeasStop->setText(LanguageText(29102, "OTDR detected external optical radiation in optical fiber"));
  lblMeasStop2->setText(LanguageText(29103, "Approximate power level:"));
  lblMeasStop3->setText(LanguageText(29104, "OTDR measurement is disabled"));
  lblMeasStop4->setText(LanguageText(29105, "Disconnect the optical fiber from the OTDR"));
  const QString calibration = LanguageText(29106, "Zero level calibration (protection from misoperation)");
  btnZeroLevel->setText(calibration);
  lblCalibrationCap->setText(calibration);
  lblCalibrationHint->setText(
      LanguageText(29107, "Optical fiber must be disconnected from the OTDR during zero level calibration"));
  btnDoCalibrZero->setText(LanguageText(29108, "Start"));
  lblOr->setText(LanguageText(29109, "or"));
  lbldBm->setText(LanguageText(29110, "dBm"));
  btnCancelCalibration->setText(LanguageText(1001, "&Cancel"));
  btnOk->setText(OkCaption());
}
