#pragma once
// The live-fibre power monitor: between measurements a worker polls the instrument's power
// meter (measurement module service 14) and hands each reading to the window thread, which
// warns while light arrives from the fibre and blocks measurements until it is gone. In
// linear mode it reads the meter's raw level and, on request, stores it as the zero level.
#include <cstdint>
#include <string>

#include "core/text/TString.h"
#include "ui/THandOver.h"

class TMeasureHost;
class TOTDR;
class TfrmPowerMeas;

class TPowerMeasure : public TServedThread {
  Q_OBJECT
public:
  // Not running until started. Takes the zero level of the module's optical unit from
  // ThresH.ini in the program folder and sets up the window's wavelength display.
  TPowerMeasure(TfrmPowerMeas& window, TMeasureHost& main);
  ~TPowerMeasure() override;

  // The polling loop, until told to end or the power service stops answering.
  void Execute() override;
  // Window thread: one reading into the window and the fibre-free flag.
  void ShowReading();

  TString ZeroKey;           // "oPW_" + the own unit's OMSN
  TOTDR* Device = nullptr;
  TfrmPowerMeas* Window = nullptr;
  TMeasureHost* MainForm = nullptr;
  std::int32_t Reading = 0;  // dBm x 1000, or the raw level in linear mode
  std::int32_t Index = 0;    // -1 linear; 1 asks for a normal reading; 0..n-1 the entry shown

private:
  std::string FThresholdsFile;
  // This reading was stored as the zero level. A reading taken before the request was seen
  // must not close the calibration page as if it had been stored.
  bool FCalibrated = false;
  // The zero level stored from a linear reading into the module's unit and ThresH.ini.
  void StoreZeroLevel();
};

// Starts a monitor (the caller has none running) when the instrument answers the power
// service; the new thread, or null.
TPowerMeasure* StartPowerMeasure(TfrmPowerMeas& window, TMeasureHost& main);
// Tells the monitor to end, waits for it while serving its hand-overs, frees it and sets
// thread to null. Window thread.
void StopPowerMeasure(TPowerMeasure*& thread);
