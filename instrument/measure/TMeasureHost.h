#pragma once
// What the measurement thread and the power monitor ask of the main window. The main window
// implements it; tests give a stand-in. Every operation runs on the window thread unless
// its comment says otherwise.
#include <atomic>
#include <cstdint>
#include <string>

class QWidget;
class TOTDR;
class TQProgressBar;
class TSorData;
class TfrmProgress;
struct TAutoData;

class TMeasureHost {
public:
  virtual ~TMeasureHost() = default;

  // The instrument object; null when none exists.
  virtual TOTDR* Device() = 0;
  // The program folder with its trailing '/': "meas.sor", "damp.txt", "meas.xls" and
  // ThresH.ini live there.
  virtual std::string ProgramFolder() const = 0;

  // The status bar's progress bar and the picture beside it; either may be null.
  virtual TQProgressBar* StatusProgress() = 0;
  virtual QWidget* StatusPicture() = 0;
  // The progress window of the automatic set-up; may be null.
  virtual TfrmProgress* Progress() = 0;

  // Settings read at the end of a pass.
  virtual bool AutoRun() const = 0;        // the program runs "/AUTO"
  virtual bool ExcelExport() const = 0;    // a spreadsheet copy after the last pass
  virtual bool CorrectZero() const = 0;    // zero correction of each display

  // The automatic measurement set-up: whether a probe trace is plausible (not 0), and the
  // next set-up step (mode 0 on a probe trace; mode 6 with no trace takes the fallback
  // parameters); 0 when the set-up is complete.
  virtual int CheckSetupLevel(TSorData* trace) = 0;
  virtual int AutoSetup(TSorData* trace, int mode) = 0;

  // Measurement thread: the analysis module's run on a finished trace (code 2 when the pass
  // asks for the analysis, 5 when not); the module's answer, 0 when none is loaded.
  virtual int Analyse(int code, TAutoData* request) = 0;

  // The end of a pass that was not quick-stopped.
  virtual void StartPowerMeter() = 0;
  // Starts the next run of a series (1) or ends the series (0).
  virtual int NextSeriesMeasurement() = 0;

  // The end of an unattended run, in this order: the instrument object is deleted (its port
  // is code of a module), the modules are unloaded, the application is told to end.
  virtual void ReleaseDevice() = 0;
  virtual void UnloadModules() = 0;
  virtual void TerminateApplication() = 0;

  // Measurement thread: the spreadsheet copy of a trace into target (the thread's own copy
  // of the trace; nothing is reported).
  virtual void ExportTraceToExcel(const TSorData& trace, const std::string& target) = 0;

  // A sound: frequency 0 is the system's default beep. Must not block.
  virtual void Beep(int frequencyHz, int milliseconds);

  // Written by the measurement thread, read by the window thread and the power monitor.
  std::atomic<int> Measuring{0};
  // Written only on the window thread (the power monitor's readings); 1 at start.
  int FibreFree = 1;
};
