/*
 * Holds an instrument's optical unit in memory, carries it to and from an INI file, and computes
 * gain, level and power figures from it. The ID text drives much of this: GetModuleName cuts a
 * name for a module out of it, and those names select the INI sections, give the module codes and
 * answer lookups. A unit is therefore filled in the order ID, module count, module defaults.
 * Modules and TL change together, in SetModuleCount and FreeModules. The level and power
 * computations reach the current module through CurrentModule and must cope with a null answer.
 */
#include "instrument/TUnitOTDR.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/config/TIni.h"

namespace {

// Doubles from files and callers land in 16-bit fields: cut toward zero and held inside
// the field's range (out-of-range values would be undefined in the conversion).
std::int16_t CutToInt16(double x) {
  // NaN fails both comparisons below and would reach the cast, where the conversion is undefined,
  // so it is caught first.
  if (std::isnan(x)) return 0;
  if (x >= std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  if (x <= std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(x);
}

// Copies at most room-1 characters and terminates.
void CopyText(char* destination, std::size_t room, const char* text) {
  // The room must be at least 1, since room - 1 is unsigned and would wrap at 0, and the text must
  // not be null.
  std::size_t n = std::strlen(text);
  if (n > room - 1) n = room - 1;
  std::memcpy(destination, text, n);
  destination[n] = 0;
}

// Reading never changes the document: a missing section or key gives the default, just
// as the document's own reads would, without adding the key to it.
struct SectionReader {
  const TIniSection* section;
  const TIniKey* Key(const char* name) const { return section ? section->FindKey(name) : nullptr; }
  TString String(const char* name, const char* def) const {
    const TIniKey* key = Key(name);
    return key ? key->GetValue(def) : TString(def);
  }
  std::int32_t Integer(const char* name, std::int32_t def) const {
    const TIniKey* key = Key(name);
    return key ? key->GetInteger(def) : def;
  }
  double Double(const char* name, double def) const {
    const TIniKey* key = Key(name);
    return key ? key->GetDouble(def) : def;
  }
};

TString Numbered(const char* prefix, int i) { return TString(prefix) + std::to_string(i).c_str(); }

}  // namespace

// Modules has to be null before SetDefaults runs, because that begins by deleting whatever Modules
// points to.
TUnitOTDR::TUnitOTDR() : Modules(nullptr) { SetDefaults(); }

TUnitOTDR::TUnitOTDR(const char* name, int wavelength) : Modules(nullptr) {
  SetDefaults();
  // The ID is set ahead of SetModuleDefaults, which searches it for the multimode marks and
  // derives the module codes from it.
  ID = name ? name : "";
  SetModuleCount(1);
  Modules[0].NW = static_cast<std::uint16_t>(wavelength);
  // Held in tenths of a nanometre: 1550 becomes 15500, and from 3277 nm upwards the field stays at
  // 32767.
  Modules[0].AW = CutToInt16(wavelength * 10.0);
  SetModuleDefaults();
}

TUnitOTDR::TUnitOTDR(const char* name, int wavelength1, int wavelength2) : Modules(nullptr) {
  SetDefaults();
  ID = name ? name : "";
  SetTwoWavelengths(wavelength1, wavelength2);
  SetModuleDefaults();
}

TUnitOTDR::~TUnitOTDR() { FreeModules(); }

// Drops the module records too, so TL is 0 afterwards and the caller has to make new ones.
void TUnitOTDR::SetDefaults() {
  FreeModules();
  ModuleText = "";
  SN = "XKM";
  ID = "Unit?";
  OMSN = "?";
  Date = "06.11.2001";
  CMT = "";
  SC = 0.0;
  U25 = 0;
  kPW = 100.0;
  oPW = 0;
  CurModule = 0;
  LowPower = 0;
  Tfrc = 0;
  VL = 10;
  VH = 610;
  GainSwitch = 0;
  Rkom = 2000;
  ModuleFlag = 0;
  dM = 0.0;
  pM = 0.0;
  Temperature = 25.0;
  dMdT = 0.0;
  swG_5dB = 5.21;
  swG2 = 0.0;
  NF = 20.0;
  BW = 1000;
  LF = 0.0;
  LF2 = 0.0;
  tBE = 50;
  ALV = -20.0;
  TW = 0;
  for (TPhotodiodeEntry& entry : PhD) entry = TPhotodiodeEntry{0, 0.0};
}

// Leaves Code, N, NW and AW alone, so wavelengths entered before the defaults survive them.
void TUnitOTDR::SetModuleDefault(TUnitModule& module) {
  module.dT_mx10 = 300.0;
  module.Ph_mW = 10.0;
  module.swP_5dBx2 = 0.0;
  module.P1 = 0.0;
  module.FL = 1.0;
  module.Tmin = 30;
  module.Tmax = 20000;
  module.Qmin = 49;
  module.Lmax = 500;
  module.FPl = 0;
  module.ddM = 0.0;
}

// The order matters: the multimode step subtracts from the dT_mx10 that the loop has just reset.
// The ID and the records must already be in place.
void TUnitOTDR::SetModuleDefaults() {
  for (int i = 0; i < TL; ++i) SetModuleDefault(Modules[i]);
  SetMultimodeDefaults(nullptr, 0);
  UpdateModuleCodes();
}

// The marks may stand anywhere in the text. The two "MM-" marks change the module at index, while
// the "MMD" mark changes modules 0 and 1 and ignores index. A change takes 25 off the present
// dT_mx10, 300 becoming 275, so repeating it without fresh defaults would lower the value again.
void TUnitOTDR::SetMultimodeDefaults(const char* name, int index) {
  std::string text = name ? name : ID.c_str();
  auto apply = [this](int i, double phMw) {
    if (i < 0 || i >= TL) return;  // only modules that exist
    Modules[i].Ph_mW = phMw;
    Modules[i].Tmax = 1000;
    Modules[i].dT_mx10 -= 25.0;
  };
  if (text.find("MM-1.31") != std::string::npos) apply(index, 70.0);
  if (text.find("MM-0.85") != std::string::npos) apply(index, 100.0);
  if (text.find("MMD/0.85/1.31") != std::string::npos) {
    apply(0, 100.0);
    apply(1, 70.0);
  }
}

// Pointers obtained from CurrentModule are dead after this call. CurModule is not adjusted, so it
// may lie outside the new records.
void TUnitOTDR::SetModuleCount(std::int16_t n) {
  FreeModules();
  if (n < 0) n = 0;
  TL = n;
  if (n > 0) Modules = new TUnitModule[static_cast<std::size_t>(n)]();
}

// Clearing the pointer and the count together makes a second call harmless, which SetDefaults and
// the destructor rely on.
void TUnitOTDR::FreeModules() {
  delete[] Modules;
  Modules = nullptr;
  TL = 0;
}

void TUnitOTDR::SetTwoWavelengths(int wavelength1, int wavelength2) {
  SetModuleCount(2);
  Modules[0].NW = static_cast<std::uint16_t>(wavelength1);
  Modules[0].AW = CutToInt16(wavelength1 * 10.0);
  Modules[1].NW = static_cast<std::uint16_t>(wavelength2);
  Modules[1].AW = CutToInt16(wavelength2 * 10.0);
}

void TUnitOTDR::Assign(const TUnitOTDR& other) {
  // Without this test SetModuleCount would free the very records that are about to be copied.
  if (&other == this) return;
  ModuleText = other.ModuleText;
  SN = other.SN;
  ID = other.ID;
  OMSN = other.OMSN;
  Date = other.Date;
  CMT = other.CMT;
  SC = other.SC;
  U25 = other.U25;
  kPW = other.kPW;
  oPW = other.oPW;
  CurModule = other.CurModule;
  LowPower = other.LowPower;
  Tfrc = other.Tfrc;
  SetModuleCount(other.TL);
  // A byte copy is enough because the record holds plain fields and no pointers. With no modules
  // there is no array to copy from.
  if (TL > 0) std::memcpy(static_cast<void*>(Modules), other.Modules, sizeof(TUnitModule) * static_cast<std::size_t>(TL));
  VL = other.VL;
  VH = other.VH;
  GainSwitch = other.GainSwitch;
  Rkom = other.Rkom;
  ModuleFlag = other.ModuleFlag;
  dM = other.dM;
  pM = other.pM;
  Temperature = other.Temperature;
  dMdT = other.dMdT;
  swG_5dB = other.swG_5dB;
  swG2 = other.swG2;
  NF = other.NF;
  BW = other.BW;
  LF = other.LF;
  LF2 = other.LF2;
  tBE = other.tBE;
  ALV = other.ALV;
  TW = other.TW;
  // Table entries from TW onwards keep what this object held before.
  for (int i = 0; i < TW && i < kPhotodiodeEntries; ++i) PhD[i] = other.PhD[i];
}

// A single module bears the whole ID, and so does any module when the ID has no '/'. Otherwise the
// name is the text before the first '/' joined to the module's own part: with two modules,
// "MMD/0.85/1.31" gives "MMD0.85" for index 0 and "MMD1.31" for index 1.
TString TUnitOTDR::GetModuleName(std::int16_t index) const {
  if (TL <= 0) return TString();
  if (TL == 1) return ID;
  if (ID.Length() == 0 || ID.Length() > kMaxIdLength) return TString("OMID???");
  const std::string id(ID.c_str(), static_cast<std::size_t>(ID.Length()));
  std::size_t slash = id.find('/');
  if (slash == std::string::npos) return ID;
  if (index < 0) index = 0;

  // Part k starts after the (k+1)-th '/'; an index past the last part takes the last.
  std::size_t start = slash + 1;
  for (int k = 0; k < index; ++k) {
    std::size_t next = id.find('/', start);
    if (next == std::string::npos) break;
    start = next + 1;
  }
  std::size_t end = id.find('/', start);
  if (end == std::string::npos) end = id.find(' ', start);
  // A hyphen ends the part only when no '/' or blank does, and not for index 0: "AB/1310/1550-X"
  // gives "AB1550" for index 1, but "AB/1310-X" gives "AB1310-X" for index 0.
  if (end == std::string::npos && index != 0) end = id.find('-', start);
  if (end == std::string::npos) end = id.size();
  return TString((id.substr(0, slash) + id.substr(start, end - start)).c_str());
}

TString TUnitOTDR::GetCurrentModuleName() const { return GetModuleName(CurModule); }

void TUnitOTDR::UpdateModuleCodes() {
  // Code has room for two characters and the terminator, so the name "MMD0.85" leaves "MM". Call
  // this again after changing the ID.
  for (int i = 0; i < TL; ++i) CopyText(Modules[i].Code, sizeof Modules[i].Code, GetModuleName(static_cast<std::int16_t>(i)).c_str());
}

// A null name or one that matches nothing leaves CurModule as it was.
int TUnitOTDR::SelectModule(const char* name) {
  for (int i = 0; name != nullptr && i < TL; ++i) {
    if (GetModuleName(static_cast<std::int16_t>(i)) == name) {
      CurModule = static_cast<std::int16_t>(i);
      break;
    }
  }
  return CurModule;
}

// Since 0 is also the first module's index, the result alone does not tell a match from a miss.
int TUnitOTDR::FindModule(const char* name) const {
  for (int i = 0; name != nullptr && i < TL; ++i)
    if (GetModuleName(static_cast<std::int16_t>(i)) == name) return i;
  return 0;
}

// Digits beyond the tenth are cut, not rounded: 1550.27 is held as 15502 and reads back as 1550.2.
// An index outside the records is ignored.
void TUnitOTDR::SetActualWavelength(double nm, std::int16_t index) {
  if (index < 0 || index >= TL) return;
  Modules[index].AW = CutToInt16(nm * 10.0);
}

double TUnitOTDR::GetActualWavelength(std::int16_t index) const {
  if (index < 0 || index >= TL) return 0.0;
  return Modules[index].AW / 10.0;
}

// "%.3lf" in the C form whatever the process's locale: unit.ini is read everywhere.
TString TUnitOTDR::FormatValue(double x) {
  // The longest fixed form of a double has 309 digits before the point, so sign, point and three
  // decimals fit easily. One byte is kept back because to_chars writes no terminator.
  char text[400];
  auto result = std::to_chars(text, text + sizeof text - 1, x, std::chars_format::fixed, 3);
  *result.ptr = 0;
  return TString(text);
}

int TUnitOTDR::Write(const char* path) const {
  // A fresh document: the file ends up holding exactly this description.
  TIni ini(path);
  TIniSection* unit = ini.GetSection("Unit");
  unit->WriteString("SN", SN.c_str());
  unit->WriteString("ID", ID.c_str());
  unit->WriteString("OMSN", OMSN.c_str());
  unit->WriteString("Date", Date.c_str());
  unit->WriteDouble("SC", SC);
  // A key left out here reads back as 0, the default Read uses for U25. The same holds for swG_5dB
  // below, whose default in Read is 0 and not the 5.21 of SetDefaults.
  if (U25 > 0) unit->WriteInteger("U25", U25);
  unit->WriteDouble("kPW", kPW);
  unit->WriteInteger("oPW", oPW);
  if (CMT.Length() > 0) unit->WriteString("CMT", CMT.c_str());
  unit->WriteInteger("VL", VL);
  unit->WriteInteger("VH", VH);
  unit->WriteInteger("Rkom", Rkom);
  unit->WriteInteger("BW", BW);
  if (dM > 1e-6) unit->WriteDouble("dM", dM);
  if (pM > 1e-6) unit->WriteDouble("pM", pM);
  if (std::fabs(dMdT) > 1e-6) unit->WriteDouble("dMdT", dMdT);
  if (std::fabs(swG_5dB) > 1e-6) unit->WriteDouble("swG_5dB", swG_5dB);
  if (std::fabs(swG2) > 1e-6) unit->WriteDouble("swG2", swG2);
  unit->WriteDouble("NF", NF);
  unit->WriteDouble("LF", LF);
  unit->WriteDouble("LF2", LF2);
  if (Tfrc != 0) unit->WriteInteger("Tfrc", Tfrc);
  unit->WriteInteger("tBE", tBE);
  unit->WriteInteger("TL", TL);

  for (int i = 0; i < TL; ++i) {
    const TUnitModule& m = Modules[i];
    // Read looks the section up under the same computed name, so a change to GetModuleName would
    // cut existing files off from their module values.
    TIniSection* section = ini.GetSection(GetModuleName(static_cast<std::int16_t>(i)).c_str());
    // The length is bounded by the field, so a record filled without a terminator is not read past
    // its end.
    TString code(m.Code, static_cast<std::int32_t>(strnlen(m.Code, sizeof m.Code)));
    TString text(m.N, static_cast<std::int32_t>(strnlen(m.N, sizeof m.N)));
    section->WriteString("FB", code.c_str());
    section->WriteString("N", text.c_str());
    section->WriteInteger("NW", m.NW);
    section->WriteInteger("AW", m.AW / 10);
    // The file holds the unscaled value: 300 in memory is written as "30.000". swP_5dB is halved
    // in the same way.
    section->WriteString("dT_m", FormatValue(m.dT_mx10 * 0.1).c_str());
    section->WriteString("Ph_mW", FormatValue(m.Ph_mW).c_str());
    section->WriteString("swP_5dB", FormatValue(m.swP_5dBx2 * 0.5).c_str());
    section->WriteString("P1", FormatValue(m.P1).c_str());
    section->WriteString("FL", FormatValue(m.FL).c_str());
    section->WriteInteger("Tmin", m.Tmin);
    section->WriteInteger("Tmax", m.Tmax);
    section->WriteInteger("Qmin", m.Qmin);
    section->WriteInteger("Lmax", m.Lmax);
    if (m.FPl != 0) section->WriteInteger("FPl", m.FPl);
    if (std::fabs(m.ddM) >= 0.001) section->WriteString("ddM", FormatValue(m.ddM).c_str());
  }

  if (std::fabs(ALV) > 1e-6) ini.WriteDouble("PhD", "ALV", ALV);
  if (TW != 0) ini.WriteInteger("PhD", "TW", TW);
  for (int i = 0; i < TW && i < kPhotodiodeEntries; ++i) {
    if (PhD[i].W != 0) ini.WriteInteger("PhD", Numbered("W", i).c_str(), PhD[i].W);
    if (std::fabs(PhD[i].K) > 1e-6) ini.WriteDouble("PhD", Numbered("K", i).c_str(), PhD[i].K);
  }
  return ini.Save(path);
}

// CurModule, LowPower, GainSwitch, ModuleFlag, Temperature and ModuleText are not in the file and
// keep their present values.
bool TUnitOTDR::Read(TIni& ini) {
  const TIniSection* unitSection = ini.FindSection("Unit");
  if (unitSection == nullptr) return false;
  SectionReader unit{unitSection};
  SN = unit.String("SN", "");
  ID = unit.String("ID", "");
  OMSN = unit.String("OMSN", "");
  Date = unit.String("Date", "");
  SC = unit.Double("SC", 0.0);
  U25 = static_cast<std::int16_t>(unit.Integer("U25", 0));
  kPW = unit.Double("kPW", 100.0);
  oPW = static_cast<std::int16_t>(unit.Integer("oPW", 0));
  CMT = unit.String("CMT", "");
  // Module names and codes come from the ID just read. A count that does not fit the
  // field is held at its limit rather than wrapped into another count.
  std::int32_t tl = unit.Integer("TL", 0);
  SetModuleCount(CutToInt16(tl));
  // Has to come before the module loop, where a missing Ph_mW falls back on the value set here:
  // 10, or 70 or 100 for a multimode ID.
  SetModuleDefaults();
  VL = static_cast<std::int16_t>(unit.Integer("VL", 0));
  VH = static_cast<std::int16_t>(unit.Integer("VH", 0));
  Rkom = static_cast<std::int16_t>(unit.Integer("Rkom", 0));
  BW = static_cast<std::uint16_t>(unit.Integer("BW", 0));
  dM = unit.Double("dM", 0.0);
  pM = unit.Double("pM", 0.0);
  dMdT = unit.Double("dMdT", 0.0);
  swG_5dB = unit.Double("swG_5dB", 0.0);
  swG2 = unit.Double("swG2", 0.0);
  NF = unit.Double("NF", 20.0);
  LF = unit.Double("LF", 0.0);
  LF2 = unit.Double("LF2", 0.0);
  Tfrc = static_cast<std::int16_t>(unit.Integer("Tfrc", 0));
  tBE = static_cast<std::int16_t>(unit.Integer("tBE", 50));

  for (int i = 0; i < TL; ++i) {
    TUnitModule& m = Modules[i];
    // A missing section still leaves the module in the count, with the defaults given below.
    SectionReader module{ini.FindSection(GetModuleName(static_cast<std::int16_t>(i)).c_str())};
    // The code is what FB says, cut to two characters; no FB, no code.
    CopyText(m.Code, sizeof m.Code, module.String("FB", "").c_str());
    CopyText(m.N, sizeof m.N, module.String("N", "").c_str());
    m.NW = static_cast<std::uint16_t>(module.Integer("NW", 0));
    m.AW = CutToInt16(module.Double("AW", 0.0) * 10.0);
    // Older files name these dT and swP and hold them at other scales.
    double held = module.Double("dT", 0.0);
    // dT_m wins when both keys exist. An older dT of 3000 becomes 30 and is held as 300, just like
    // a dT_m of 30.
    m.dT_mx10 = module.Double("dT_m", held * 0.01) * 10.0;
    m.Ph_mW = module.Double("Ph_mW", m.Ph_mW);
    held = module.Double("swP", 0.0);
    // The two factors cancel for the older key: a swP of 3 is held as 3, the same as a swP_5dB of
    // 1.5.
    m.swP_5dBx2 = module.Double("swP_5dB", held * 0.5) * 2.0;
    m.P1 = module.Double("P1", 0.0);
    m.FL = module.Double("FL", 1.0);
    // These fallbacks differ from SetModuleDefault: a file without the keys gives 10, 10000 and
    // 100, not 30, 20000 and 49.
    m.Tmin = static_cast<std::uint16_t>(module.Integer("Tmin", 10));
    m.Tmax = static_cast<std::uint16_t>(module.Integer("Tmax", 10000));
    m.Qmin = static_cast<std::uint16_t>(module.Integer("Qmin", 100));
    m.Lmax = static_cast<std::uint16_t>(module.Integer("Lmax", 500));
    m.FPl = static_cast<std::uint16_t>(module.Integer("FPl", 0));
    m.ddM = module.Double("ddM", 0.0);
  }

  SectionReader phd{ini.FindSection("PhD")};
  // Without the key the object keeps the ALV it already holds, which is -20 after SetDefaults.
  ALV = phd.Double("ALV", ALV);
  // The table has room for four entries: more are cut, fewer than none are none.
  std::int32_t tw = phd.Integer("TW", 0);
  TW = static_cast<std::int16_t>(tw < 0 ? 0 : tw > kPhotodiodeEntries ? kPhotodiodeEntries : tw);
  for (int i = 0; i < TW; ++i) {
    PhD[i].W = static_cast<std::int16_t>(phd.Integer(Numbered("W", i).c_str(), 0));
    PhD[i].K = phd.Double(Numbered("K", i).c_str(), 0.0);
  }
  return true;
}

bool TUnitOTDR::Load(const char* path) {
  TIni ini(path);
  if (ini.Load(path)) return false;
  return Read(ini);
}

double TUnitOTDR::GainFactor(int step) const {
  if (step == 1) return std::pow(10.0, 0.2 * std::fabs(swG_5dB));
  if (step >= 2) return std::pow(10.0, 0.2 * std::fabs(swG2));
  return std::pow(10.0, 0.2 * (std::fabs(swG_5dB) + std::fabs(swG2)));
}

// Each bit of GainSwitch switches its own term on, so with both bits clear the factor is 1.
double TUnitOTDR::ActiveGainFactor() const {
  int b0 = GainSwitch & 1;
  int b1 = (GainSwitch >> 1) & 1;
  return std::pow(10.0, 0.2 * (std::fabs(swG_5dB) * b0 + std::fabs(swG2) * b1));
}

// The divisor is at least 1, its exponent being a sum of absolute values. With the defaults the
// ratio is about 11.02, and 1 once bit 0 is set.
double TUnitOTDR::GainRatio() const { return std::pow(10.0, 0.2 * std::fabs(swG_5dB + swG2)) / ActiveGainFactor(); }

const TUnitModule* TUnitOTDR::CurrentModule() const {
  if (CurModule < 0 || CurModule >= TL) return nullptr;
  return &Modules[CurModule];
}

// The pM term falls linearly with x: half of pM at 0, nothing at 10000, minus half at 20000. The
// dMdT term vanishes at 25 degrees, and without a current module ddM counts as 0. With flag the
// sum itself is returned, otherwise its factor, so a sum of 5 gives 10.
double TUnitOTDR::LevelCorrection(bool flag, double x) const {
  const TUnitModule* module = CurrentModule();
  double a = (0.5 - 0.00005 * x) * pM + (Temperature - 25.0) * dMdT + dM + (module ? module->ddM : 0.0);
  return flag ? a : std::pow(10.0, 0.2 * a);
}

// swP_5dBx2 is already doubled, hence 0.1 where the gain formulas have 0.2: a Ph_mW of 10 with a
// held value of 10 gives 1. A nonzero LowPower skips the division.
double TUnitOTDR::GetPhotodiodePower() const {
  const TUnitModule* module = CurrentModule();
  if (module == nullptr) return 0.0;
  if (LowPower != 0) return module->Ph_mW;
  return module->Ph_mW / std::pow(10.0, 0.1 * module->swP_5dBx2);
}

int TUnitOTDR::Kind() const { return ID.Find("EL") >= 0 ? 7 : 0; }
