#pragma once
// The optical unit of an instrument: identity texts, calibration values, one record per
// optical module (wavelength) and the power meter's photodiode table. The measurement
// module builds it from the instrument; the program keeps its own copy in unit.ini.
// The same class is compiled into the program and the modules, which pass it by
// pointer, so fields keep their order; the module records are raw 88-byte records.
#include <cstddef>
#include <cstdint>

#include "core/text/TString.h"

class TIni;

// One optical module: a fixed record, copied and allocated as raw bytes.
struct TUnitModule {
  char Code[3];            // two-character code, zero-terminated; "M..." is multimode
  char Unused3;
  char N[12];              // module text, at most 11 characters
  std::uint16_t NW;        // nominal wavelength, nm
  std::int16_t AW;         // actual wavelength x 10
  std::uint8_t Unused20[4];
  double dT_mx10;          // dT_m, held as ten times the file value
  double Ph_mW;
  double swP_5dBx2;        // swP_5dB, held as twice the file value
  double P1;
  double FL;
  std::uint16_t Tmin;
  std::uint16_t Tmax;
  std::uint16_t Qmin;
  std::uint16_t Lmax;
  std::uint16_t FPl;
  std::uint8_t Unused74[6];
  double ddM;
};

static_assert(offsetof(TUnitModule, Code) == 0);
static_assert(offsetof(TUnitModule, N) == 4);
static_assert(offsetof(TUnitModule, NW) == 16);
static_assert(offsetof(TUnitModule, AW) == 18);
static_assert(offsetof(TUnitModule, dT_mx10) == 24);
static_assert(offsetof(TUnitModule, Ph_mW) == 32);
static_assert(offsetof(TUnitModule, swP_5dBx2) == 40);
static_assert(offsetof(TUnitModule, P1) == 48);
static_assert(offsetof(TUnitModule, FL) == 56);
static_assert(offsetof(TUnitModule, Tmin) == 64);
static_assert(offsetof(TUnitModule, Tmax) == 66);
static_assert(offsetof(TUnitModule, Qmin) == 68);
static_assert(offsetof(TUnitModule, Lmax) == 70);
static_assert(offsetof(TUnitModule, FPl) == 72);
static_assert(offsetof(TUnitModule, ddM) == 80);
static_assert(sizeof(TUnitModule) == 88);

// One entry of the power meter's table: wavelength in nm and its correction in dB.
struct TPhotodiodeEntry {
  std::int16_t W;
  double K;
};

class TUnitOTDR {
public:
  static constexpr int kPhotodiodeEntries = 4;
  static constexpr int kMaxIdLength = 40;  // longer IDs name every module "OMID???"

  TUnitOTDR();
  // A unit of one or two modules of the given wavelengths (nm), module defaults applied.
  TUnitOTDR(const char* name, int wavelength);
  TUnitOTDR(const char* name, int wavelength1, int wavelength2);
  ~TUnitOTDR();
  TUnitOTDR(const TUnitOTDR&) = delete;
  TUnitOTDR& operator=(const TUnitOTDR&) = delete;

  void SetDefaults();
  void SetModuleDefaults();
  // name null: the ID.
  void SetMultimodeDefaults(const char* name, int index);
  // Frees the records and makes n fresh (zeroed) ones; a negative count makes none.
  void SetModuleCount(std::int16_t n);
  void FreeModules();
  void SetTwoWavelengths(int wavelength1, int wavelength2);
  void Assign(const TUnitOTDR& other);

  TString GetModuleName(std::int16_t index) const;
  TString GetCurrentModuleName() const;
  void UpdateModuleCodes();
  // The first module of exactly that name becomes current; returns the current index.
  int SelectModule(const char* name);
  // Index of the first module of exactly that name; 0 when none.
  int FindModule(const char* name) const;
  void SetActualWavelength(double nm, std::int16_t index);
  double GetActualWavelength(std::int16_t index) const;
  static TString FormatValue(double x);

  // unit.ini: written whole (0 saved, else the INI document's save result), read from a
  // document (false without a [Unit] section, nothing changed) or from a file (false
  // when it cannot be read, nothing changed).
  int Write(const char* path) const;
  bool Read(TIni& ini);
  bool Load(const char* path);

  // Level computations of the measurement modules.
  double GainFactor(int step) const;
  double ActiveGainFactor() const;
  double GainRatio() const;
  double LevelCorrection(bool flag, double x) const;
  double GetPhotodiodePower() const;
  int Kind() const;

  // The current module's record, or null when the index is outside the records.
  const TUnitModule* CurrentModule() const;

  TString ModuleText;
  TString SN;
  TString ID;
  TString OMSN;
  TString Date;
  TString CMT;
  double SC;
  std::int16_t U25;
  double kPW;
  std::int16_t oPW;
  std::int16_t CurModule;
  std::int16_t LowPower;     // not stored: the set's lowPower option, per set-up
  std::int16_t TL;           // number of module records
  std::int16_t Tfrc;
  TUnitModule* Modules;      // TL records, owned
  std::int16_t VL;
  std::int16_t VH;
  std::int16_t GainSwitch;   // not stored: bit 0 first gain step, bit 1 second
  std::int16_t Rkom;
  std::int16_t ModuleFlag;   // not stored
  double dM;
  double pM;
  double Temperature;        // not stored: degrees Celsius
  double dMdT;
  double swG_5dB;
  double swG2;
  double NF;
  std::uint16_t BW;
  double LF;
  double LF2;
  std::int16_t tBE;
  double ALV;
  std::int16_t TW;           // photodiode entries in use, at most 4
  TPhotodiodeEntry PhD[kPhotodiodeEntries];

private:
  static void SetModuleDefault(TUnitModule& module);
};
