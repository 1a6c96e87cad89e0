// The measurement module's side of the parameter set: reading [MEAS] of the measurement
// parameter file and the refresh points of the live view.
#include <string>

#include "core/config/TIni.h"
#include "instrument/TParametersMF.h"

namespace {

double KeyDouble(const TIniSection& s, const char* name, double def) {
  const TIniKey* key = s.FindKey(name);
  return key ? key->GetDouble(def) : def;
}

std::int32_t KeyInteger(const TIniSection& s, const char* name, std::int32_t def) {
  const TIniKey* key = s.FindKey(name);
  return key ? key->GetInteger(def) : def;
}

TString KeyString(const TIniSection& s, const char* name, const TString& def) {
  const TIniKey* key = s.FindKey(name);
  return key ? key->GetValue(def.c_str()) : def;
}

// Integers are kept in the field's width, as the module's 16-bit fields always were.
template <class T>
void ReadNarrow(const TIniSection& s, const char* name, T& field) {
  // The cast wraps instead of holding at the limit: 70000 read into an unsigned 16-bit field
  // becomes 4464.
  field = static_cast<T>(KeyInteger(s, name, field));
}

}  // namespace

// Must stay ascending, because RefreshStepIndex stops at the first larger entry, and must end at
// 64, where the regular steps of IsRefreshCount take over.
const std::uint16_t TParametersMF::kRefreshTable[kRefreshSteps] = {1,  2,  3,  4,  6,  8,  10, 12,
                                                                   14, 16, 19, 22, 25, 28, 32, 36,
                                                                   40, 44, 48, 52, 56, 60, 64};

int TParametersMF::ReadFile(const char* path) {
  TIni ini(path ? path : "");
  if (!path || ini.Load()) return 1;  // Load answers true when the file cannot be read
  ReadSection(ini, "");
  return 0;
}

void TParametersMF::ReadSection(const TIni& ini, const char* suffix) {
  std::string name = std::string("MEAS") + (suffix ? suffix : "");
  // A missing section is read as an empty one, so the derived defaults and the point multiplier
  // are still worked out.
  TIniSection empty(name.c_str());
  const TIniSection* s = ini.FindSection(name.c_str());
  Read(s ? *s : empty);
}

void TParametersMF::Read(const TIniSection& s) {
  ReadNarrow(s, "Model", Model);
  Unit = KeyString(s, "Unit", Unit);
  Name = KeyString(s, "Name", Name);
  GI = KeyDouble(s, "GI", GI);
  BC = KeyDouble(s, "BC", BC);
  Lmax = KeyDouble(s, "Lmax", Lmax);
  // Needs Lmax and GI read first. The factor 2/3 is the two-way path over light's 0.3 m per ns: 10
  // km at 1.468 gives about 97867 ns.
  LmaxNs = KeyDouble(s, "Lmax(nS)", Lmax * 10000.0 * GI * 2.0 / 3.0);
  L1 = KeyDouble(s, "L1", L1);
  // An absent L2 becomes the end of the range, not its earlier value.
  L2 = KeyDouble(s, "L2", LmaxNs);
  dL = KeyDouble(s, "dL", dL);
  ReadNarrow(s, "Takt", Takt);
  Sum = KeyDouble(s, "Sum", Sum);
  ReadNarrow(s, "Serial", Serial);
  Pulse = KeyDouble(s, "Pulse", Pulse);
  PulseNs = KeyDouble(s, "Pulse(nS)", Pulse);
  ReadNarrow(s, "NumLaser", NumLaser);
  ReadNarrow(s, "WL", WL);
  ReadNarrow(s, "flTime", flTime);
  ReadNarrow(s, "AVR", AVR);
  ReadNarrow(s, "ScaleAVR", ScaleAVR);
  ReadNarrow(s, "Time(s)", TimeS);
  ReadNarrow(s, "Fast(ms)", FastMs);
  // Has to precede the multiplier, which is 2 to the power hPoints: 3 gives 8. The mask keeps the
  // shift below 32, the width it must not reach.
  Options.Read(s);
  // Computed in 16 bits: from 16 on the point multiplier is 0.
  PointMul = static_cast<std::uint16_t>(1u << (Options.hPoints & 31));
}

bool TParametersMF::IsRefreshCount(std::int64_t count) const {
  const std::int64_t s = ScaleAVR;
  // Also keeps the remainder below from dividing by zero.
  if (s == 0) return false;
  for (std::uint16_t e : kRefreshTable)
    if (count == e * s) return true;
  // With ScaleAVR 100 the table covers 100 to 6400; after that 6800 and 7200 match, while 6600
  // does not.
  return count > 64 * s && count % (4 * s) == 0;
}

int TParametersMF::RefreshStepIndex(std::int32_t count) const {
  if (count < 0) count = AVR;
  int n = 0;
  while (n < kRefreshSteps && kRefreshTable[n] <= count) ++n;
  // Entries are compared unscaled: 5 gives 4, 0 gives 0, and 64 or more gives 23, which is one
  // past the last table index.
  return n;
}
