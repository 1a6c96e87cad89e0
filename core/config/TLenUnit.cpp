#include "core/config/TLenUnit.h"
#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

TLenUnit* g_LenUnit = nullptr;

TLenUnit& ProgramLenUnit() {
  if (!g_LenUnit) {
    std::fputs("quorvex: the distance unit object is used before it was made\n", stderr);
    std::abort();
  }
  return *g_LenUnit;
}

const TStringResourceItem kLenUnitTexts[9] = {
    {2000, "dB"}, {2001, "km"}, {2002, "m"},  {2003, "ft"}, {2004, "kf"},
    {2005, "mi"}, {2010, "ns"}, {2551, "MM"}, {2552, "SM"},
};

namespace {

struct UnitInfo {
  const char* key;
  int decimals;
  double fromKm;
  double toKm;
};

// The feet and kilofeet factors are different roundings; both are kept as they have
// always been, so that shown values do not change.
const UnitInfo kUnits[5] = {
    {"km", 4, 1.0, 1.0},
    {"mt", 0, 1000.0, 0.001},
    {"ft", 0, 3280.84, 0.0003047999902464003},
    {"kf", 4, 3.280839895013123, 0.3048},
    {"mi", 4, 0.6213765977145769, 1.60933},
};

// Shared by every TLenUnit of the program, as the language is.
char g_Names[9][TLenUnit::kNameLength + 1];

const int kNameIds[9] = {2001, 2002, 2003, 2004, 2005, 2000, 2010, 2551, 2552};

// At most kNameLength bytes of the name, the rest of its slot zero.
void SetName(int index, const char* text) {
  const char* from = text ? text : "";
  std::memset(g_Names[index], 0, sizeof g_Names[index]);
  std::memcpy(g_Names[index], from, strnlen(from, TLenUnit::kNameLength));
}

// Room for any double printed with a few decimals, a blank and a name.
constexpr size_t kScratch = 400;

// "%.*lf" in the C locale.
char* Fixed(char* out, char* end, double x, int decimals) {
  return std::to_chars(out, end, x, std::chars_format::fixed, decimals).ptr;
}

// "%d" of a whole number held in a double: printed in full, never -0.
char* Whole(char* out, char* end, double x) { return Fixed(out, end, x + 0.0, 0); }

bool Deliver(char* buffer, size_t size, const char* text, size_t length) {
  if (!buffer || size == 0) return false;
  if (length >= size) {
    buffer[0] = 0;
    return false;
  }
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
  return true;
}

char* AppendName(char* out, char* end, const char* name) {
  size_t n = std::strlen(name);
  if (out + 1 + n > end) return out;
  *out++ = ' ';
  std::memcpy(out, name, n);
  return out + n;
}

}  // namespace

TLenUnit::TLenUnit() {
  const char* defaults[7] = {"km", "m", "ft", "kf", "ml", "dB", "ns"};
  for (int i = 0; i < 7; ++i) SetName(i, defaults[i]);
}

double TLenUnit::KmToM(double x) { return x * kUnits[1].fromKm; }
double TLenUnit::KmToFt(double x) { return x * kUnits[2].fromKm; }
double TLenUnit::KmToKft(double x) { return x * kUnits[3].fromKm; }
double TLenUnit::KmToMi(double x) { return x * kUnits[4].fromKm; }
double TLenUnit::MToKm(double x) { return x * kUnits[1].toKm; }
double TLenUnit::FtToKm(double x) { return x * kUnits[2].toKm; }
double TLenUnit::KftToKm(double x) { return x * kUnits[3].toKm; }
double TLenUnit::MiToKm(double x) { return x * kUnits[4].toKm; }

void TLenUnit::LoadNames() {
  if (!g_StringResource) return;
  for (int i = 0; i < 9; ++i) SetName(i, g_StringResource->GetString(kNameIds[i]).c_str());
}

void TLenUnit::SetType(uint8_t code) { type = code; }
uint8_t TLenUnit::GetType() { return type; }
const char* TLenUnit::GetKey() { return GetKeyOf(type); }
const char* TLenUnit::GetKeyOf(uint8_t code) { return code < 5 ? kUnits[code].key : ""; }

uint8_t TLenUnit::ParseKey(const char* text) {
  if (!text) return 0;
  for (uint8_t code = 1; code < 5; ++code)
    if (std::strcmp(text, kUnits[code].key) == 0) return code;
  return 0;
}

double TLenUnit::FromUnit(double x, uint8_t code) {
  switch (code) {
    case 1: return MToKm(x);
    case 2: return FtToKm(x);
    case 3: return KftToKm(x);
    case 4: return MiToKm(x);
    default: return x;
  }
}
double TLenUnit::FromCurrent(double x) { return FromUnit(x, type); }

double TLenUnit::ToUnit(double x, uint8_t code) {
  switch (code) {
    case 1: return KmToM(x);
    case 2: return KmToFt(x);
    case 3: return KmToKft(x);
    case 4: return KmToMi(x);
    default: return x;
  }
}
double TLenUnit::ToCurrent(double x) { return ToUnit(x, type); }

double TLenUnit::ToSmallUnit(double x) { return type >= 2 && type <= 4 ? KmToFt(x) : KmToM(x); }

int TLenUnit::GetDecimals() { return type < 5 ? kUnits[type].decimals : 4; }

bool TLenUnit::Format(char* buffer, size_t size, double km, uint8_t code, int withName) {
  // A distance before 0 is shown as it is: a trace with a user offset counts from the launch
  // connector, and its launch cable, its start and a marker put there lie before 0. A value
  // that is no number shows as 0, and one that rounds to 0 shows without a sign.
  if (!std::isfinite(km)) km = 0;
  int decimals = code < 5 ? kUnits[code].decimals : 4;
  char text[kScratch];
  char* end = Fixed(text, text + kScratch, ToUnit(km, code), decimals);
  if (text[0] == '-' && std::all_of(text + 1, end, [](char c) { return c == '0' || c == '.'; })) {
    std::memmove(text, text + 1, static_cast<size_t>(end - text - 1));
    --end;
  }
  if (withName) end = AppendName(end, text + kScratch, g_Names[code < 5 ? code : 0]);
  return Deliver(buffer, size, text, end - text);
}

bool TLenUnit::FormatCurrent(char* buffer, size_t size, double km, int withName) {
  return Format(buffer, size, km, type, withName);
}

bool TLenUnit::FormatDb(char* buffer, size_t size, double x, int withName) {
  char text[kScratch];
  char* end = Fixed(text, text + kScratch, x, 3);
  if (withName) end = AppendName(end, text + kScratch, g_Names[5]);
  return Deliver(buffer, size, text, end - text);
}

bool TLenUnit::FormatNiceSelf(char* buffer, size_t size, double x) { return FormatNice(buffer, size, x, x, 0); }

bool TLenUnit::FormatNice(char* buffer, size_t size, double x, double reference, int trim) {
  char text[kScratch];
  char* end;
  // Rounding adds 0.5 and truncates toward zero, for negative values too.
  if (reference > 1000)
    end = Whole(text, text + kScratch, std::trunc(x * 0.01 + 0.5) * 100);
  else if (reference > 100)
    end = Whole(text, text + kScratch, std::trunc(x * 0.1 + 0.5) * 10);
  else if (reference + 0.5 > 10)
    end = Whole(text, text + kScratch, std::trunc(x + 0.5));
  else
    end = Fixed(text, text + kScratch, x, reference > 1 ? 1 : reference > 0.1 ? 2 : 3);
  if (trim && std::memchr(text, '.', end - text)) {
    while (end > text && end[-1] == '0') --end;
    if (end > text && end[-1] == '.') --end;
  }
  return Deliver(buffer, size, text, end - text);
}

bool TLenUnit::FormatFibre(char* buffer, size_t size, int fibreType, int wavelength) {
  std::string text = g_Names[fibreType == 651 ? 7 : 8];
  text += '-';
  text += std::to_string(wavelength);
  return Deliver(buffer, size, text.data(), text.size());
}

const char* TLenUnit::GetName() { return GetNameOf(type); }
const char* TLenUnit::GetNameOf(int index) { return index >= 0 && index < 9 ? g_Names[index] : ""; }
const char* TLenUnit::GetSmallUnitName() { return g_Names[type <= 1 ? 1 : 2]; }
const char* TLenUnit::GetDbName() { return g_Names[5]; }
const char* TLenUnit::GetNsName() { return g_Names[6]; }
