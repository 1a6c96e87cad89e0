#pragma once
// The parameter set of one measurement: the current choices of a parameter table turned into
// what a measurement module needs (times in ns, cycle, pulse, averaging) plus the acquisition
// options. The program writes it as [MEAS] of the measurement parameter file (Model.ini
// FMEAS) that the module reads in _InitMeasure, and hands it by pointer to the module's
// estimate services 8 and 15: the layout is shared with the modules, so the field order is
// fixed.
#include <cstdint>

#include "core/text/TString.h"

class TArrayParameters;
class TIni;
class TIniSection;
class TUnitOTDR;

// The acquisition options: carried for the measurement module, which gives them meaning.
struct TAcqOptions {
  std::uint32_t vA = 0, vZ = 0, vG = 0, vM = 0, vP = 0, vA2 = 0;
  std::uint32_t lowPower = 0, lowG = 0, lowM = 0;
  std::uint32_t crcMode = 0, sseMode = 0, clcOffs = 0, twoK = 0;
  std::uint32_t swFilter = 0;  // bit 0 SW_Filter, bit 1 SW_Filter2
  std::uint32_t hwFilter = 0;  // bit 0 HW_Filter, bit 1 HW_Filter2
  std::uint32_t hPoints = 0, ModeZ = 0;

  void Clear();
  // Each option from its key, the present value as the default; absent keys are not added.
  void Read(const TIniSection& section);
  // Each option that is not 0, as an integer.
  void Write(TIniSection& section) const;
};
static_assert(sizeof(TAcqOptions) == 17 * 4);

class TParametersMF {
public:
  TParametersMF();
  ~TParametersMF();
  TParametersMF(const TParametersMF&) = delete;
  TParametersMF& operator=(const TParametersMF&) = delete;

  // From the table's current choices and the unit's current optical module.
  void Fill(const TArrayParameters& table, const TUnitOTDR& unit);
  // Fill, then the module of that nominal wavelength (the first module when none has it).
  void FillForWavelength(const TArrayParameters& table, const TUnitOTDR& unit, int wavelength);
  // The section "MEAS" + suffix; keys already there are overwritten.
  void WriteSection(TIni& ini, const char* suffix) const;
  // A new file holding [MEAS] only: 0 written, 1 cannot be created, 4 no permission.
  int WriteFile(const char* path) const;

  std::uint16_t Model = 0;
  TString Unit;
  TString Name;
  double GI = 0;
  double BC = 0;
  double Lmax = 0;      // km
  double LmaxNs = 0;    // Lmax(nS): two-way time of the range, ns
  double L1 = 0;        // ns, two-way
  double L2 = 0;        // ns, two-way
  double dL = 0;
  std::int16_t Serial = 0;
  std::int16_t Takt = 0;
  double Sum = 0;
  double Pulse = 0;     // ns, nominal
  double PulseNs = 0;   // Pulse(nS): ns sent
  std::int16_t flTime = 0;
  std::uint16_t ScaleAVR = 0;
  std::uint16_t AVR = 0;
  std::uint16_t TimeS = 0;   // Time(s)
  std::uint16_t FastMs = 0;  // Fast(ms)
  std::int32_t Fast = 0;     // the module's own
  std::uint16_t PointMul = 0;
  std::int16_t NumLaser = 0;
  std::int16_t WL = 0;
  TAcqOptions Options;
  TIniSection* Flags = nullptr;  // owned copy of the table's [Flags], or null

  // Reading, on the measurement module's side (TParametersMFRead.cpp). Every key is read
  // with the present value as its default. ReadFile: 0 read, 1 the file cannot be opened.
  int ReadFile(const char* path);
  void ReadSection(const TIni& ini, const char* suffix);
  void Read(const TIniSection& section);
  // Sweep counts at which the live view is sent: the refresh table times ScaleAVR, then
  // every 4 x ScaleAVR sweeps. None while ScaleAVR is 0.
  static constexpr int kRefreshSteps = 23;
  static const std::uint16_t kRefreshTable[kRefreshSteps];
  bool IsRefreshCount(std::int64_t count) const;
  // How many leading refresh-table entries are not greater than count (negative: AVR).
  int RefreshStepIndex(std::int32_t count) const;
};
