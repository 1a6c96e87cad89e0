/*
 * Turns the current choices of a parameter table, together with the unit's current optical module,
 * into the parameter set of one measurement, and writes that set as an ini section. Fill does the
 * conversion, and FillForWavelength runs it first and then replaces only the module number and the
 * wavelength. WriteSection puts out whatever the fields hold at that moment, and WriteFile wraps
 * it for a file of its own. Acquisition options reach the section either as the copied switches
 * or, without a copy, from the Options struct.
 */
#include "instrument/TParametersMF.h"

#include <algorithm>
#include <string>

#include "core/config/TIni.h"
#include "core/sor/TSorBlockFixedParameters.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TUnitOTDR.h"

namespace {

// Values pass through a signed 32-bit integer and back, so the bits survive: 4294967295 travels as
// -1 and returns unchanged.
std::uint32_t ReadOption(const TIniSection& section, const char* name, std::uint32_t present) {
  const TIniKey* key = section.FindKey(name);
  if (!key) return present;
  return static_cast<std::uint32_t>(key->GetInteger(static_cast<std::int32_t>(present)));
}

// A zero writes no key, so a reader keeps the value it already has for that option.
void WriteOption(TIniSection& section, const char* name, std::uint32_t value) {
  if (value != 0) section.WriteInteger(name, static_cast<std::int32_t>(value));
}

// Converting a double outside the target's range is undefined in C++, so both ends are held first:
// 70000 gives 65535, -5 gives 0, and 12.9 is cut to 12.
std::uint16_t HeldUInt16(double x) {
  if (!(x > 0)) return 0;  // also NaN
  if (x >= 65535) return 65535;
  return static_cast<std::uint16_t>(x);
}

}  // namespace

// ---- TAcqOptions ----

void TAcqOptions::Clear() { *this = TAcqOptions{}; }

void TAcqOptions::Read(const TIniSection& s) {
  vA = ReadOption(s, "vA", vA);
  vA2 = ReadOption(s, "vA2", vA2);
  vG = ReadOption(s, "vG", vG);
  lowG = ReadOption(s, "lowG", lowG);
  vM = ReadOption(s, "vM", vM);
  lowM = ReadOption(s, "lowM", lowM);
  vP = ReadOption(s, "vP", vP);
  lowPower = ReadOption(s, "lowPower", lowPower);
  vZ = ReadOption(s, "vZ", vZ);
  crcMode = ReadOption(s, "crcMode", crcMode);
  sseMode = ReadOption(s, "sseMode", sseMode);
  clcOffs = ReadOption(s, "clcOffs", clcOffs);
  // Each filter word is assembled from two one-bit keys, and an absent key keeps its own bit. With
  // swFilter 2 and only SW_Filter=1 present, sw0 is 1 and sw1 stays 1, giving 3.
  std::uint32_t sw0 = ReadOption(s, "SW_Filter", swFilter & 1) & 1;
  std::uint32_t sw1 = ReadOption(s, "SW_Filter2", (swFilter >> 1) & 1) & 1;
  swFilter = sw0 + 2 * sw1;
  std::uint32_t hw0 = ReadOption(s, "HW_Filter", hwFilter & 1) & 1;
  std::uint32_t hw1 = ReadOption(s, "HW_Filter2", (hwFilter >> 1) & 1) & 1;
  hwFilter = hw0 + 2 * hw1;
  hPoints = ReadOption(s, "hPoints", hPoints);
  ModeZ = ReadOption(s, "ModeZ", ModeZ);
  twoK = ReadOption(s, "twoK", twoK);
}

void TAcqOptions::Write(TIniSection& s) const {
  WriteOption(s, "vA", vA);
  WriteOption(s, "vA2", vA2);
  WriteOption(s, "vG", vG);
  WriteOption(s, "lowG", lowG);
  WriteOption(s, "vM", vM);
  WriteOption(s, "lowM", lowM);
  WriteOption(s, "vP", vP);
  WriteOption(s, "lowPower", lowPower);
  WriteOption(s, "vZ", vZ);
  WriteOption(s, "crcMode", crcMode);
  WriteOption(s, "sseMode", sseMode);
  WriteOption(s, "clcOffs", clcOffs);
  WriteOption(s, "SW_Filter", swFilter & 1);
  WriteOption(s, "SW_Filter2", (swFilter >> 1) & 1);
  WriteOption(s, "HW_Filter", hwFilter & 1);
  WriteOption(s, "HW_Filter2", (hwFilter >> 1) & 1);
  WriteOption(s, "ModeZ", ModeZ);
  WriteOption(s, "hPoints", hPoints);
  WriteOption(s, "twoK", twoK);
}

// ---- TParametersMF ----

TParametersMF::TParametersMF() { Options.Clear(); }

TParametersMF::~TParametersMF() { delete Flags; }

void TParametersMF::Fill(const TArrayParameters& t, const TUnitOTDR& unit) {
  Model = static_cast<std::uint16_t>(t.Model);
  Unit = unit.ID;
  GI = t.GetGroupIndex();
  BC = t.GetBC();
  // The label stays in km. The time below starts from the range value instead, at 10000 ns per km:
  // 100000 times 0.0001 is 10 km.
  Lmax = t.GetRangeLabel();
  // Two-way travel times in ns of the distances at the group index.
  LmaxNs = DistanceToNs(t.GetRangeValue() * 0.0001, GI);
  L1 = DistanceToNs(t.L1, GI);
  L2 = DistanceToNs(t.L2, GI);
  // The clamp needs at least one entry in the table; with NCikl at 0 its upper bound would fall
  // below its lower one.
  const TCiklEntry& cikl = t.Cikl[std::clamp<int>(t.CurCikl, 0, t.NCikl - 1)];
  dL = cikl.Label;
  Serial = cikl.Serial;
  Takt = cikl.Takt;
  Sum = cikl.Sum;
  const TPulseEntry& pulse = t.Pulse[std::clamp<int>(t.CurPulse, 0, t.NPulse - 1)];
  Pulse = pulse.Label;
  PulseNs = pulse.Value;
  flTime = t.TimeFlag;
  ScaleAVR = t.ScaleAVR;
  // The unsigned CurAVR needs only an upper bound, and an empty count table gives 0.
  if (t.TimeFlag)
    AVR = t.NAVRifTime;
  else
    AVR = t.NAVR ? t.AVR[std::min<int>(t.CurAVR, t.NAVR - 1)] : 0;
  // A very long averaging holds at the largest time the field takes.
  TimeS = HeldUInt16(t.GetAverageTime());
  FastMs = t.NFTime ? HeldUInt16(t.FTime[std::min<int>(t.CurFTime, t.NFTime - 1)]) : 0;
  // Without modules the laser number, wavelength, Flags and Options keep what they held before the
  // call.
  if (unit.TL <= 0) return;
  NumLaser = unit.CurModule;
  const TUnitModule* module = unit.CurrentModule();
  WL = module ? static_cast<std::int16_t>(module->NW) : 0;
  // The set owns its copy, so the previous one is released first, and later changes to the table's
  // switches do not reach this set.
  delete Flags;
  Flags = t.Flags ? new TIniSection(*t.Flags) : nullptr;
  if (Flags) Options.Read(*Flags);
}

void TParametersMF::FillForWavelength(const TArrayParameters& t, const TUnitOTDR& unit, int wavelength) {
  Fill(t, unit);
  if (unit.TL <= 0) return;
  NumLaser = 0;
  WL = static_cast<std::int16_t>(unit.Modules[0].NW);
  // The first match wins when two modules share a wavelength; without a match the values of module
  // 0 set above remain.
  for (int i = 0; i < unit.TL; ++i)
    if (unit.Modules[i].NW == wavelength) {
      NumLaser = static_cast<std::int16_t>(i);
      WL = static_cast<std::int16_t>(wavelength);
      break;
    }
}

void TParametersMF::WriteSection(TIni& ini, const char* suffix) const {
  std::string name = std::string("MEAS") + (suffix ? suffix : "");
  TIniSection* s = ini.GetSection(name.c_str());
  s->WriteInteger("Model", Model);
  s->WriteString("Unit", Unit.c_str());
  s->WriteDouble("GI", GI);
  s->WriteDouble("BC", BC);
  if (Name.Length() > 0) s->WriteString("Name", Name.c_str());
  s->WriteDouble("Lmax", Lmax);
  s->WriteDouble("Lmax(nS)", LmaxNs);
  s->WriteDouble("L1", L1);
  s->WriteDouble("L2", L2);
  s->WriteInteger("Takt", Takt);
  s->WriteDouble("Sum", Sum);
  s->WriteInteger("Serial", Serial);
  s->WriteDouble("Pulse", Pulse);
  s->WriteDouble("Pulse(nS)", PulseNs);
  s->WriteInteger("NumLaser", NumLaser);
  s->WriteInteger("WL", WL);
  s->WriteInteger("flTime", flTime);
  s->WriteInteger("AVR", AVR);
  s->WriteInteger("ScaleAVR", ScaleAVR);
  s->WriteInteger("Time(s)", TimeS);
  s->WriteInteger("Fast(ms)", FastMs);
  // With a Flags copy the switches are written from it alone, so a value changed only in Options
  // after Fill does not reach the section.
  if (!Flags) {
    Options.Write(*s);
    return;
  }
  int written = 0;
  for (int32_t i = 0; i < Flags->KeyCount(); ++i) {
    const TIniKey* key = Flags->Keys().Get(i);
    const char* n = key->Name().c_str();
    // Entries without a value and commented-out ones are neither copied nor counted.
    if (!key->HasValue() || n[0] == ';' || n[0] == '#') continue;
    s->WriteString(n, key->Value().c_str());
    ++written;
  }
  // The count goes under the copied section's own name: two switches and one comment line in
  // [Flags] give Flags=2.
  s->WriteInteger(Flags->Name().c_str(), written);
}

int TParametersMF::WriteFile(const char* path) const {
  TIni ini(path ? path : "");
  WriteSection(ini, "");
  return ini.Save();
}
