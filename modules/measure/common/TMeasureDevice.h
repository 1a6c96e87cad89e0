#pragma once
// The part every measured instrument shares: the error byte, the current parameter set,
// the common service codes and the step protocol of a measurement (start, wait, read,
// decide, done) with the host's stop and abort requests. A family fills in the work of
// each step; the order of the steps and the reaction to the host live here once.
#include <cstdint>

#include "core/text/TString.h"
#include "instrument/TParametersMF.h"

class TPort;
class TRangeView;
class TSorData;
class TUnitOTDR;
class TXKMDevInfo;

class TMeasureDevice {
public:
  // Step states, also the values of the host's state cell.
  enum : int { kStart = 1, kRead = 2, kDecide = 3, kWait = 4, kStopRequest = 5, kAbortRequest = 6, kDone = 7 };
  // Stop flag values.
  enum : std::uint8_t { kRunning = 0, kStopAfterRead = 1, kPassEnd = 2, kAbort = 3 };

  TMeasureDevice();
  virtual ~TMeasureDevice();
  TMeasureDevice(const TMeasureDevice&) = delete;
  TMeasureDevice& operator=(const TMeasureDevice&) = delete;

  // After identification: makes the instrument ready. Returns the error byte.
  virtual int Attach(TXKMDevInfo* info, TPort* port) = 0;
  // The common codes first, then the family's own. 1 handled, 0 unknown. A family whose
  // instrument runs the steps its own way (the text-command instruments) overrides these.
  virtual int ServiceFunction(unsigned char code, int* value, void* record);
  virtual int InitMeasure(TSorData* trace, char averaged);
  virtual int MeasStep(TSorData* trace, TRangeView* view, int* state);
  // A whole measurement in one call; a family without one returns the error byte.
  virtual int MeasFull(TSorData* trace, char averaged);
  void FillRangeView(TRangeView& view) const;

  int ErrorByte() const { return static_cast<signed char>(error); }
  // Fast measurements: how many sweeps fill fastMs, in whole multiples of the device's
  // granularity, 1 to 65536 - granularity (1 also when the chunk time is not usable).
  static std::uint16_t FastSweepCount(double fastMs, double sweepSeconds, int granularity);

  std::uint8_t error = 0;
  std::uint8_t Averaged = 0;
  std::uint8_t StepState = kDone;
  std::uint8_t StopFlag = kRunning;
  std::uint8_t NextAssemblyFlag = 0;  // service 18: used once by the next trace assembly
  std::uint32_t SweepCount = 0;       // sweeps accumulated in this pass
  TParametersMF* Params;              // the current set, replaced at every InitMeasure

protected:
  // Work of the step states. StartMeasure with a null trace restarts a fast measurement.
  virtual void StartMeasure(TSorData* trace) = 0;
  virtual bool WaitStep() = 0;  // false: the wait failed
  virtual void ReadData(TSorData& trace, TRangeView& view) = 0;
  virtual void StartPulses() = 0;
  // Switches the optical unit to its current module's wavelength.
  virtual void SelectWavelength() {}
  // Family codes after the common ones. 1 handled, 0 unknown.
  virtual int OwnService(unsigned char code, int* value, void* record);

  // What the common services and the parameter check ask of the family.
  virtual const char* MeasFilePath() const = 0;
  virtual std::uint16_t DeviceType() const = 0;
  virtual TUnitOTDR* Unit() = 0;
  virtual TString* NameText() = 0;
  virtual TString* SerialText() = 0;
  virtual int TraceCapacity() const = 0;
  virtual double EstimateTime(const TParametersMF& set) const;       // seconds
  virtual int ChunksForTime(const TParametersMF& set, int seconds) const;
  // After the set was read and checked: the family's own adjustments and the trace blocks
  // that depend on the set.
  virtual void ApplyMeasParams(TSorData* trace, bool fast);

  // InitMeasure, then the step protocol with no view data until done or an error.
  int MeasureWhole(TSorData* trace, char averaged);
  // Reads the set from the file, checks it against the device, keeps the fast flag.
  void LoadMeasParams(TSorData* trace, bool fast);
  // Averaging target of the set: ScaleAVR x AVR sweeps.
  std::uint32_t TargetSweeps() const;

private:
  int CommonService(unsigned char code, int* value, void* record);
  void Decide(int& state);
};
