#pragma once
// Waiting for the main window's measurements in tests: the window thread is served (the
// measurement thread hands its steps over to it) until a condition holds.
#include <chrono>
#include <functional>

#include "app/main/sd_Main.h"
#include "instrument/measure/sd_Meas.h"
#include "ui/THandOver.h"

namespace main_measure {

// Serves the window thread until ready, for at most `seconds`; whether it got ready.
inline bool ServeUntil(const std::function<bool()>& ready, int seconds) {
  for (int i = 0; i < seconds * 200; ++i) {
    if (ready()) return true;
    THandOver::ServeFor(std::chrono::milliseconds(5));
  }
  return ready();
}

// No measurement runs or is being handed over.
inline bool Idle(const TfrmMain& window) {
  TMeasure* run = window.Measurement();
  return window.Measuring.load() == 0 && (!run || run->Ended()) && THandOver::Pending() == 0;
}

}  // namespace main_measure
