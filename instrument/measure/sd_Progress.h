#pragma once
// The small stay-on-top window of the automatic measurement set-up: a bar of ten steps
// while the probes run, and once, for 4 s, the warning that the fibre is badly connected.
#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QTimer;

class TfrmProgress : public QDialog {
  Q_OBJECT
public:
  explicit TfrmProgress(QWidget* owner = nullptr);

  QProgressBar* ProgressBar = nullptr;  // maximum 10
  QLabel* lblBadConnection = nullptr;   // bold
  QTimer* CloseTimer = nullptr;         // 4000 ms, off until the warning shows

  // Set when the set-up fell back to fixed parameters and the warning is still to be shown.
  std::uint8_t Warning = 0;

  // The warning look (caption 3608, text 3609, the timer on, the bar full) or the progress
  // look (caption 2560, no text).
  void FormActivate();
  // Stops the timer and hides the window.
  void CloseTimerTimer();
  // The caption in the current language.
  void Localize();
  // The bar raised by step, held at its maximum.
  void Advance(int step);

protected:
  void showEvent(QShowEvent* event) override;
};
