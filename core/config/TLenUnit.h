#pragma once
// Distance units and number formatting. Distances inside the program are kilometres; the
// one global TLenUnit holds the unit the user sees them in (0 km, 1 m, 2 ft, 3 kft, 4 mi),
// converts to and from it, keeps the unit names in the current language and formats
// numbers for captions, tables, reports and exports. Numbers are always written with a
// decimal point, whatever the process's locale.
#include <cstddef>
#include <cstdint>

#include "core/text/TStringResource.h"

class TLenUnit {
public:
  TLenUnit();
  virtual ~TLenUnit() = default;

  virtual double KmToM(double x);
  virtual double KmToFt(double x);
  virtual double KmToKft(double x);
  virtual double KmToMi(double x);
  virtual double MToKm(double x);
  virtual double FtToKm(double x);
  virtual double KftToKm(double x);
  virtual double MiToKm(double x);
  // Names 0..8 := the language texts 2001..2005, 2000, 2010, 2551, 2552 of
  // g_StringResource (nothing changes while there is none).
  virtual void LoadNames();
  virtual void SetType(uint8_t code);
  virtual uint8_t GetType();
  virtual const char* GetKey();
  virtual const char* GetKeyOf(uint8_t code);
  // 1..4 for "mt", "ft", "kf", "mi" (exact, with case); 0 for "km" and anything else.
  virtual uint8_t ParseKey(const char* text);
  virtual double FromUnit(double x, uint8_t code);
  virtual double FromCurrent(double x);
  virtual double ToUnit(double x, uint8_t code);
  virtual double ToCurrent(double x);
  // Feet for ft, kft and mi; metres otherwise.
  virtual double ToSmallUnit(double x);
  virtual int GetDecimals();

  // The formatting operations write a zero-terminated text into buffer (size bytes). When
  // the text does not fit, the buffer gets the empty text and the result is false.
  // km in the unit of code with its decimals; a negative (or NaN) value shows as 0.
  virtual bool Format(char* buffer, size_t size, double km, uint8_t code, int withName);
  virtual bool FormatCurrent(char* buffer, size_t size, double km, int withName);
  virtual bool FormatDb(char* buffer, size_t size, double x, int withName);
  virtual bool FormatNiceSelf(char* buffer, size_t size, double x);
  // x rounded by the size of reference: to hundreds above 1000, tens above 100, units when
  // reference + 0.5 is above 10, else 1, 2 or 3 decimals; trim drops trailing zeros.
  virtual bool FormatNice(char* buffer, size_t size, double x, double reference, int trim);
  // "MM-850" for fibre type 651, else "SM-" and the wavelength.
  virtual bool FormatFibre(char* buffer, size_t size, int fibreType, int wavelength);

  // Names 0..4 units, 5 dB, 6 ns, 7 multimode, 8 single-mode fibre; "" out of range.
  virtual const char* GetName();
  virtual const char* GetNameOf(int index);
  virtual const char* GetSmallUnitName();
  virtual const char* GetDbName();
  virtual const char* GetNsName();

  // Longest name kept, in bytes.
  static constexpr int kNameLength = 15;

private:
  uint8_t type = 0;
};

// The program's distance unit: created by the main window at start, null before. A module
// or a tool that runs without the main window makes its own at its own start.
extern TLenUnit* g_LenUnit;

// The program's one unit object, g_LenUnit. Code that formats or names distances uses it and
// never makes a unit object of its own: every construction resets the shared names to the
// English defaults, and the language's names would be lost. Without one (a start-up fault)
// the process stops with a message rather than show wrong names.
TLenUnit& ProgramLenUnit();

// The English texts of the names, ids 2000..2005, 2010, 2551 and 2552: part of the
// program's first built-in table.
extern const TStringResourceItem kLenUnitTexts[9];
