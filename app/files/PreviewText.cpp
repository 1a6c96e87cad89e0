#include "app/files/PreviewText.h"

#include <cstdio>
#include <cstring>

#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"

namespace {

// printf into a std::string (the texts are short, but unit names come from language files).
template <typename... Args>
std::string Printf(const char* format, Args... args) {
  int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string Trimmed(const char* text) {
  std::string s = text;
  std::string::size_type first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A distance (km) in the display unit, as the captions print it.
std::string Distance(TLenUnit& unit, double km) {
  char text[64];
  unit.FormatCurrent(text, sizeof text, km, 0);
  return text;
}

}  // namespace

std::string PreviewDescription(const TSorData& trace, TLenUnit& unit) {
  const TSorBlockFixedParameters& fixed = *trace.FxdParams;
  const TSorBlockSupplierParameters& supplier = *trace.SupParams;
  std::string text = std::string(fixed.FormatDateTime().c_str()) + "\n";

  // The "No." sign in code page 1251, as the trace's own texts are.
  std::string serial = Trimmed(supplier.OTDR.c_str());
  text += std::string(supplier.MFID.c_str()) + " \xB9" +
          (serial.empty() ? supplier.OMSN.c_str() : supplier.OTDR.c_str()) + "\n";

  char fibre[64];
  unit.FormatFibre(fibre, sizeof fibre, trace.GenParams->FT, trace.GenParams->NW);
  text += Printf("n=%.5lf \t ", fixed.GetGroupIndex()) + fibre + "\n";

  char range[64];
  unit.FormatNiceSelf(range, sizeof range, unit.ToCurrent(trace.TimeToDistance(fixed.AR)));
  text += Printf("Lmax=%s %s \t dL=%.2lg %s\n", range, unit.GetName(), unit.ToSmallUnit(trace.GetPointSpacingKm()),
                 unit.GetSmallUnitName());
  text += Printf("L1=%s %s\n", Distance(unit, trace.GetStartDistance()).c_str(), unit.GetName());
  text += Printf("L2=%s %s\n", Distance(unit, trace.GetEndDistance()).c_str(), unit.GetName());

  // The averaging time is kept in tenths of a second.
  const int32_t tenths = trace.GetAveragingTime();
  if (trace.XKMParams->IsFast())
    text += Printf("Time=%02.1f\n", tenths * 0.1);
  else if (trace.XKMParams->IsTime())
    text += Printf("Time=%02d:%02d\n", static_cast<int>(tenths / 600), static_cast<int>(tenths / 10 % 60));
  else
    text += Printf("Nav=%d\n", static_cast<int>(trace.GetAveragesCount()));

  text += Printf("Tp=%d %s", static_cast<int>(trace.GetPulseWidthAt(trace.DistanceToTime(0))), unit.GetNsName());
  return text;
}
