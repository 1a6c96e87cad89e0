/*
 * Builds the small set-up window in code and switches it between its two looks. Each show event
 * centres the window on its owner and runs FormActivate, which reads Warning, so the flag has to
 * be set before the window is shown. In the progress look the bar moves through Advance; in the
 * warning look the timer hides the window.
 */
#include "instrument/measure/sd_Progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/TLanguageBox.h"

TfrmProgress::TfrmProgress(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmProgress");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 10);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  lblBadConnection = new QLabel(this);
  lblBadConnection->setObjectName("lblBadConnection");
  lblBadConnection->setAlignment(Qt::AlignCenter);
  QFont bold = lblBadConnection->font();
  bold.setBold(true);
  lblBadConnection->setFont(bold);
  layout->addWidget(ProgressBar);
  layout->addWidget(lblBadConnection);
  CloseTimer = new QTimer(this);
  CloseTimer->setObjectName("CloseTimer");
  CloseTimer->setInterval(4000);
  connect(CloseTimer, &QTimer::timeout, this, &TfrmProgress::CloseTimerTimer);
  setFixedSize(320, 90);
  Localize();
}

void TfrmProgress::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the owner.
  if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
  FormActivate();
}

void TfrmProgress::FormActivate() {
  // A window shown again within the 4 s would otherwise be hidden by the timer of the earlier
  // warning.
  CloseTimer->stop();
  if (Warning) {
    setWindowTitle(LanguageText(3608, "W A R N I N G !"));
    lblBadConnection->setText(LanguageText(3609, "Bad connection of fiber"));
    CloseTimer->start();
    ProgressBar->setValue(ProgressBar->maximum());
  } else {
    setWindowTitle(LanguageText(2560, "Automatic setup in progress..."));
    lblBadConnection->setText(QString());
  }
}

void TfrmProgress::CloseTimerTimer() {
  // A QTimer repeats unless it is single-shot, so without this stop it would keep firing on the
  // hidden window.
  CloseTimer->stop();
  hide();
}

void TfrmProgress::Localize() { setWindowTitle(LanguageText(2560, "Automatic setup in progress...")); }

void TfrmProgress::Advance(int step) {
  // A reset QProgressBar holds one less than its minimum, here -1, so counting starts from 0
  // instead.
  int value = ProgressBar->value() < ProgressBar->minimum() ? ProgressBar->minimum() : ProgressBar->value();
  value += step;
  // setValue ignores a value outside the range: at 9 a step of 3 gives 12, which would leave the
  // bar at 9 rather than fill it.
  if (value > ProgressBar->maximum()) value = ProgressBar->maximum();
  ProgressBar->setValue(value);
}
