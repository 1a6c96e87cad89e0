/*
 * Reworks the instrument, module and version texts of a trace and stores the analysis thresholds
 * in it as scaled 16-bit integers.
 */
#include "instrument/measure/MeasureTexts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/sor/TSorData.h"
#include "core/config/TTH.h"

TString DisplayedOtdrText(const TString& otdr) {
  int number = 0;
  // The scan skips leading blanks and ignores whatever follows the number, so "7 abc" is kept
  // whole while "0" and "abc" become empty.
  if (std::sscanf(otdr.c_str(), "%d", &number) != 1 || number < 1) return TString("");
  return otdr;
}

void SplitModuleSerial(std::int32_t deviceKind, TString& otdr, TString& omid, TString& omsn) {
  if (deviceKind != 4) return;
  const std::string serial(omsn.c_str(), static_cast<size_t>(omsn.Length()));
  const std::string::size_type slash = serial.find('/');
  if (slash == std::string::npos) return;
  const std::string before = serial.substr(0, slash);
  const std::string after = serial.substr(slash + 1);
  // Built before omid is overwritten. A serial "12/34" with id "AB" gives serial "34" and id "12
  // AB"; only the first '/' splits.
  const std::string id = before + " " + std::string(omid.c_str(), static_cast<size_t>(omid.Length()));
  otdr = "XXXXX";
  omsn = TString(after.c_str(), static_cast<int32_t>(after.size()));
  omid = TString(id.c_str(), static_cast<int32_t>(id.size()));
}

TString WithVersionMark(const TString& sr, const char* version) {
  if (!version || std::strstr(sr.c_str(), "SWv")) return sr;
  std::string text(sr.c_str(), static_cast<size_t>(sr.Length()));
  text += " SWv ";
  text += version;
  return TString(text.c_str(), static_cast<int32_t>(text.size()));
}

namespace {
// value x 1000 + 0.5, truncated, into the 16 bits the field holds.
std::uint16_t Milli(double value) { return static_cast<std::uint16_t>(static_cast<std::int32_t>(value * 1000 + 0.5)); }
}  // namespace

void WriteThresholds(const TTH& th, TSorData& trace) {
  trace.FxdParams->ET = Milli(th.THEnd);
  // The sign is turned because Milli returns an unsigned value: a THRef of -40 is stored as 40000.
  trace.FxdParams->RT = Milli(-th.THRef);
  trace.FxdParams->LT = Milli(th.THLoss);
  trace.XKMParams->CT = Milli(th.dBkm);
}
