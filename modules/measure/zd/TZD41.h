#pragma once
// A reflectometer of the ZD family: a DSP instrument driven by byte commands. TZD41 holds
// the state, the defaults, the set-up arithmetic and the section readers; TZD49, the
// device the module makes, overrides the operations that depend on its memory sections.
// Every operation that sends a command does nothing while the error byte is set.
#include <cstdint>

#include "core/text/TString.h"
#include "instrument/TParametersMF.h"
#include "modules/measure/common/TDeviceDSP.h"
#include "modules/measure/zd/TADC.h"
#include "modules/measure/zd/TSumScale.h"

class TArrayParameters;
class TIni;
class TLinCode;
class TMLinCode;
class TRangeView;
class TSorData;
class TUnitOTDR;

class TZD41 : public TDeviceDSP {
public:
  // Pass kinds of an acquisition: the normal pass and the two extra gain passes.
  enum : int { kNormalPass = 0, kFirstExtraPass = 1, kSecondExtraPass = 2 };

  TZD41();
  ~TZD41() override;

  // ---- the virtual operations, in slot order after Identify ----
  int Attach(TXKMDevInfo* info, TPort* port) override;
  void SelectWavelength() override;  // the wavelength switch register (0x38)
  virtual double StartOffset();
  virtual int SetMeasure();
  virtual void StartPulses(double dL, int serial, int takt, double sum);
  virtual int ReadZero(int a, int b, int c, std::uint32_t* zero, std::uint32_t* noise, std::uint32_t* full);
  virtual int LoadBlock(int a, int b, int c, int d, std::uint32_t* values, int wide);
  virtual int LoadOverlap(int a, int b, int c, int d, std::uint32_t* values, std::uint32_t e, std::uint32_t f);
  virtual int ReadTrace(int a, int b, int n, std::uint32_t* values, std::uint32_t* full, std::uint32_t* limit);
  virtual int AfterAttach();
  // The end of Attach and AfterAttach: the status record checked (when the instrument keeps
  // one), the serial number text, the device text read and the unit made from its code.
  int FinishAttach();
  void SetDefaults();

  // ---- set-up and chunks ----
  int ApplyParameters(TParametersMF& set);
  int TimeToPoint(double t, int section);
  int WaitChunk(const TParametersMF& set);
  // Chunk time of a set, seconds: one sweep of the range per cycle series and average.
  static double ChunkTime(const TParametersMF& set);

  // ---- reading ----
  int LoadOverlapRanges(int a, int b, int c, int d, std::uint32_t* values, std::uint32_t e, std::uint32_t f,
                        int section);
  // Section record the compressed overlap read asks the instrument about (its length).
  virtual int SectionLength(int section) const;

  // ---- control ----
  void WriteControlWord(std::uint16_t word);
  int WriteDac(int value, int mode);
  void SetZeroLevel(double fraction);
  void SelectChannel(std::uint8_t mode);
  // The unit from the unit code (odd: one module, even: two).
  void CreateUnitFromCode(std::uint16_t code);
  void ReadUnit();
  // The device text's keys (an INI text, unnamed section).
  void ParseDeviceText(const char* text);
  // The device text's delay key; only a device with a delay of its own reads it.
  virtual void DelayFromText(TIni& ini);
  // Offset calibration of the attach: steps the offset DAC until the zero level lies in
  // range, then sets it from the measured slope. 1 done, 0 failed (error byte or no level).
  virtual int CalibrateOffset(double target);
  double MeasureZeroLevel();
  int ZeroStep(TParametersMF& set, TLinCode& A);
  // Service 16: 0 stops the live mode, 1 starts it from the parameter file.
  int SetLiveMode(int n);

  // ---- chunk processing ----
  void LayoutSections(TLinCode& A, const TRangeView& V);
  int ReadSections(TLinCode& A);
  int ProcessChunk(TLinCode& A);
  void FilterSpikes(TLinCode& A);
  void CorrectTail(TLinCode& A);
  int ExtraPass(TLinCode** cell, TParametersMF* set, TRangeView* view);
  void PrepareTrace(TParametersMF& set, TSorData* trace);
  void ReleaseAccumulators();
  // The factor of the current module's power switch.
  double SwitchFactor() const;

  // ---- estimates ----
  double EstimateTime(const TParametersMF& set, int averages) const;
  int ChunksForTime(const TParametersMF& set, double seconds) const;
  int ExtraPassSweeps(const TParametersMF& set) const;
  int MeasFull(TSorData* trace, char averaged) override;

  // Sampling phases a measurement may ask for (the pass list's columns): hPoints + 1, with
  // hPoints taken up to 31. The cap is this module's guard against an option that would ask
  // for a pass list of billions of columns, not the point multiplier's rule: that one takes
  // hPoints AND 31, so an hPoints of 40 gives 32 phases here and a multiplier of 2 to the 8.
  static constexpr std::uint32_t kMaxPhases = 32;
  double BaseInterval() const { return ClockPeriod(); }

  // ---- state ----
  TAcqOptions Opt;              // the set's options as this device works with them
  TString SR;
  std::int16_t lsT = 6;
  std::int16_t CmdOver = 0;
  std::int16_t Vf = 0;
  std::int32_t TS = 0;
  std::int32_t StartOffs = 0;   // start of the window, clock ticks
  std::int32_t Gap = 0;         // ticks skipped between the window's two parts
  std::int32_t Tail = 0;
  std::int32_t PointsPerSeries = 0;  // minus one
  std::int32_t Skipped = 0;     // points skipped in the gap
  std::int32_t WindowPoints = 0;
  TString Supplier = "XKM";
  TString ModelName = "ZD-5-2 ";
  TString SerialTxt = "?";
  TString Version = "v1.1";
  bool ReadStatusRecord = true;
  std::uint8_t StatusRecord[8] = {};
  std::int32_t Capacity = 15360;   // trace capacity, points
  std::int32_t FirstWord = 1024;   // first word of the trace buffer
  std::int32_t EA = 0;
  std::int32_t RingStart = 0;
  std::int32_t NumOvl = 2;         // memory banks
  std::uint8_t ZeroState = 1;
  // Level record.
  std::uint32_t RingMask = 255;
  std::int32_t OffsetDac = 0;
  double ZeroLow = 0.03, ZeroHigh = 0.11, ZeroTarget = 0.05;
  double ZeroLevel[3] = {0.05, 0.05, 0.0};  // per pass kind, fraction of full scale
  double DacSlope = 0;
  // Ring addressing.
  std::uint32_t TraceBase = 0;
  std::uint32_t RingPos = 0;
  std::int32_t LastOverlap = -1;
  std::uint32_t RingSize = 0x3F00;
  // Averaging.
  std::int32_t Granularity = 64;
  std::int32_t PulsesPerAcc = 1;
  std::int32_t AccPerChunk = 1;
  std::uint16_t DeviceCount = 0;
  std::int32_t TargetChunks = 64;
  std::int32_t PulseCode = 0;
  TSumScale Scale;
  // Sampling copy of the set.
  double dL = 0;
  std::int16_t Serial = 1;
  std::int16_t Takt = 2;
  double Sum = 1;
  double FixedDelay = 140.0;
  // Accumulators (filled by the chunk processing).
  TLinCode* Kept = nullptr;
  TLinCode* Extra1 = nullptr;
  TLinCode* Extra2 = nullptr;
  TMLinCode* Passes = nullptr;
  std::int32_t PassKind = kNormalPass;
  double GainRatio = 1.0;
  double GainWork = 1.0;
  // Owned objects.
  TArrayParameters* Tables = nullptr;
  TADC* Adc = nullptr;
  TUnitOTDR* UnitObj = nullptr;

protected:
  // The step protocol's work (the chunk processing and the trace assembly build on these).
  void StartMeasure(TSorData* trace) override;
  bool WaitStep() override;
  void ReadData(TSorData& trace, TRangeView& view) override;
  void StartPulses() override;
  double EstimateTime(const TParametersMF& set) const override;
  int ChunksForTime(const TParametersMF& set, int seconds) const override;
  void ApplyMeasParams(TSorData* trace, bool fast) override;
  int OwnService(unsigned char code, int* value, void* record) override;
  const char* MeasFilePath() const override { return Record.MeasFile; }
  std::uint16_t DeviceType() const override { return Record.DevType; }
  TUnitOTDR* Unit() override { return UnitObj; }
  TString* NameText() override { return &ModelName; }
  TString* SerialText() override { return &SerialTxt; }
  int TraceCapacity() const override { return Capacity; }

  // A zero-level measurement as a fraction of full scale; false on error or no full scale.
  bool MeasureZero(double& fraction);
  // Sends bytes in one write; false while the error byte is set.
  bool SendBytes(const std::uint8_t* bytes, int n);
  // The ring and absolute address of point a, as the reads send them.
  std::uint16_t RingAddress(std::int64_t a) const;
};
