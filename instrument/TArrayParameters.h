#pragma once
// The measurement parameter table of one instrument model: what a user may choose (ranges,
// sampling cycles, pulses, averaging counts and times, refresh intervals, the section of the
// fibre, group index and backscatter, switches) and what is chosen now. Built-in tables by
// model (sets A, B, C), replaced by the model parameter file (Model.ini FILE); the choices
// go to and come from the device parameter file (FINILAS), one section per optical module;
// the automatic set-up reads its [MEAS<suffix>] sections (FAUMEAS).
//
// The ZD measurement module keeps a table of its own with this layout, so the field order is
// fixed. Every index that comes from a file is held inside its table, and a table
// never has fewer than one entry, so the accessors below never read past an end.
#include <cstdint>

#include "core/text/TString.h"

class TIni;
class TIniSection;

// A distance range.
struct TLmaxEntry {
  double Label;            // range, km
  double Value;            // sweep time of the range, ns (10000 ns per km in the built-in tables)
  std::uint16_t Diskret;   // grid steps into which section lists divide the range
};

// A sampling cycle (resolution).
struct TCiklEntry {
  double Label;            // sampling factor (the parameter set's dL)
  std::int16_t Serial;     // interleaved series, at least 1
  std::int16_t Takt;       // sample step in nominal clock intervals
  double Sum;
  double Lmin;             // smallest range sweep time (ns) for which the cycle is offered
  double Lmax;             // largest such sweep time, ns
  double OffsBeg;          // allowance at the start, ns
  double OffsEnd;          // allowance at the end, ns
};

// A pulse width.
struct TPulseEntry {
  double Label;            // nominal width, ns
  double Value;            // width actually sent, ns
};

class TArrayParameters {
public:
  static constexpr int kTimeALength = 128;  // TimeA holds at most 127 characters
  static constexpr int kMaxTableCount = 32767;

  TArrayParameters(int model, const char* modelFile);
  ~TArrayParameters();
  TArrayParameters(const TArrayParameters&) = delete;
  TArrayParameters& operator=(const TArrayParameters&) = delete;

  // The tables of the model's set (A 500..598, B 600, C any other) with their default
  // indexes, then ResetToDefaults; no extra section.
  void SetBuiltinTables(int model);
  void ResetToDefaults();
  void FreeTables();

  // Accessors on the current entries.
  double GetRangeLabel() const;
  double GetRangeValue() const;
  int GetSerial() const;
  double GetSweepTime() const;   // s per acquisition
  double GetBlockTime() const;   // s per averaging block
  double GetAverageTime() const; // s
  double GetL(int which) const;  // L1 (0) or L2 (1), km
  double GetRangeTime(int which) const;
  double PointsToDistance(double k, int rangeIndex) const;
  double EffectiveClock(int ciklIndex) const;
  double GetGroupIndex() const;
  void SetGroupIndex(double n);
  double GetBC() const;
  void SetBC(double dB);
  // The configured ScaleAVR below a 900000 ns range, else (ScaleAVR / 2) / Serial - 1; at
  // least 1.
  std::uint16_t DefaultScaleAVR() const;
  int PulseLimit(double p, double d, int last) const;

  // Selections.
  void SelectRange(double km, int reset);
  void SelectCikl(int n, double km);
  void SelectPulse(double ns);
  void SelectAverages(int count);

  // The extra switches ([Flags] of the model parameter file).
  void SetDefaultFlags();
  bool HasFlag(const char* name) const;
  int GetFlag(const char* name, int def) const;
  int SetFlag(const char* name, int value);
  void CopyChoices(const TArrayParameters& source);

  // Files. Each stores its load or save result as the file result.
  int ReadModelFile(const char* path);
  int ReadDeviceFile(const char* path, const char* unit, TString& section, int n);
  int ReadDeviceFileByUnit(const char* path, const char* unit, TString& section);
  int ReadSection(const char* path, const char* section);
  int ReadMainSection(const char* path);
  int WriteDeviceFile(const char* path, const char* unit, const char* section);
  int WriteDeviceFileN(const char* path, const char* unit, const char* section, int n);
  int ReadMeasSection(const char* path, const char* suffix);
  void WriteChoices(TIni& ini, const char* section) const;
  void ReadChoices(TIni& ini, const char* section);

  // TimeA, cut to 127 characters.
  void SetTimeA(const char* text);

  // Held inside the tables (every table has at least one entry).
  void SetCurLmax(int i);
  void SetCurCikl(int i);
  void SetCurPulse(int i);
  void SetCurAVR(int i);
  void SetCurTime(int i);
  void SetCurFTime(int i);

  // Fields in their shared order (the modules read this layout).
  std::uint16_t LaserCount = 0;
  std::uint8_t FileResult = 0;
  std::int16_t Model = 0;
  double NomTakt = 0;

  std::int16_t DefCikl = 0, CurCikl = 0, NCikl = 0;
  TCiklEntry* Cikl = nullptr;

  std::int16_t DefLmax = 0, CurLmax = 0, NLmax = 0;
  TLmaxEntry* Lmax = nullptr;

  double L1 = 0;
  double L2 = 0;

  std::int16_t DefPulse = 0, CurPulse = 0, NPulse = 0;
  TPulseEntry* Pulse = nullptr;

  std::int32_t GI = 146800, DefGI = 146800;  // group index x 100000
  std::int32_t BC = 80000, DefBC = 80000;    // backscatter, dB x -1000

  std::int16_t WLFlag = 0;
  std::int16_t flFast = 0;
  char TimeA[kTimeALength] = "00:00";

  std::int16_t DefTimeFlag = 0, TimeFlag = 0;  // averaging by time (1) or by count (0)
  std::int16_t flAuto = 0;
  std::uint16_t ScaleAVRConf = 4096, ScaleAVR = 4096;
  std::uint16_t AvrCount = 0;    // the averaging count chosen (blocks)
  std::uint16_t NAVRifTime = 0;  // blocks when averaging by time

  std::int16_t DefAVR = 0;
  std::uint16_t CurAVR = 0, NAVR = 0;
  std::uint16_t* AVR = nullptr;  // averaging counts

  std::int16_t DefTime = 0;
  std::uint16_t CurTime = 0, NTime = 0;
  std::uint16_t* Time = nullptr;  // averaging times, s

  std::int16_t DefFTime = 0;
  std::uint16_t CurFTime = 0, NFTime = 0;
  std::int16_t* FTime = nullptr;  // refresh intervals, ms

  TIniSection* Flags = nullptr;   // owned copy of [Flags], or null

private:
  void SetBuiltinRanges(char set);
  void SetBuiltinCycles(char set);
  void SetBuiltinPulses(char set);
  void SetBuiltinAverages(char set);
  void SetBuiltinTimes();
  void SetBuiltinRefresh();
  void ClampDefaults();
  const TLmaxEntry& CurrentRange() const;
  const TCiklEntry& CurrentCikl() const;
  const TPulseEntry& CurrentPulse() const;
};
