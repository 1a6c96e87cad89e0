/*
 * Keeps the record's fields in step with their file keys through tables of member pointers.
 * Defaults, copying, reading and writing walk the same rows, so a number or text added to a table
 * is covered by all four. The distance unit and the window placements stand outside the tables and
 * need their own line in each of these methods. Reading changes no field unless the section is
 * found; writing first loads the existing file and then puts its keys into that document.
 */
#include "settings/TTrcPreferences.h"

#include <cstring>
#include <string>

#include "settings/NumberList.h"
#include "settings/UserSettings.h"
#include "core/config/TIni.h"
#include "core/config/TLenUnit.h"

namespace {

constexpr const char* kSection = "preferences";

// One default serves two cases: SetDefaults stores it, and Load passes it on for a key the section
// lacks, so a fresh record and a file without the key agree.
struct IntKey {
  const char* name;
  int32_t TTrcPreferences::*field;
  int32_t def;
};

// The numbers and flags in the order the file has always held them (not the field order).
const IntKey kNumbers[] = {
    {"FileAutonumbering", &TTrcPreferences::FileAutonumbering, 0},
    {"SaveAsEx", &TTrcPreferences::SaveAsEx, 0},
    {"SaveAsExNewOnly", &TTrcPreferences::SaveAsExNewOnly, 1},
    {"PrintColor", &TTrcPreferences::PrintColor, 1},
    {"PrintEx", &TTrcPreferences::PrintEx, 0},
    {"DoAuto", &TTrcPreferences::DoAuto, 0},
    {"DoFilter", &TTrcPreferences::DoFilter, 0},
    {"DoBeep", &TTrcPreferences::DoBeep, 1},
    {"DoAutoZoom", &TTrcPreferences::DoAutoZoom, 1},
    {"MaximizeNew", &TTrcPreferences::MaximizeNew, 1},
    {"CopyDescript", &TTrcPreferences::CopyDescript, 0},
    {"ShowGrid", &TTrcPreferences::ShowGrid, 1},
    {"ShowGridMarks", &TTrcPreferences::ShowGridMarks, 1},
    {"ShowEventBar", &TTrcPreferences::ShowEventBar, 0},
    {"ShowEventInfo", &TTrcPreferences::ShowEventInfo, 1},
    {"AutoScrollV", &TTrcPreferences::AutoScrollV, 0},
    {"MarkerSpeedLo", &TTrcPreferences::MarkerSpeedLo, 100},
    {"MarkerSpeedHi", &TTrcPreferences::MarkerSpeedHi, 30},
    {"AccelDelay", &TTrcPreferences::AccelDelay, 10},
    {"CheckDevice", &TTrcPreferences::CheckDevice, 1},
    {"ConfirmExit", &TTrcPreferences::ConfirmExit, 0},
    {"RemindSave", &TTrcPreferences::RemindSave, 1},
    {"ZoomMode", &TTrcPreferences::ZoomMode, 3},
    {"ZoomHorzValue", &TTrcPreferences::ZoomHorzValue, 200},
    {"ZoomVertValue", &TTrcPreferences::ZoomVertValue, 200},
    {"KeepPosSize", &TTrcPreferences::KeepPosSize, 1},
    {"KeepWorkDir", &TTrcPreferences::KeepWorkDir, 1},
    {"EnableFilesDrop", &TTrcPreferences::EnableFilesDrop, 1},
    {"RegExtOnStart", &TTrcPreferences::RegExtOnStart, 0},
};

// The two numbers written after the window placements.
const IntKey kTail[] = {
    {"MoveOnClick", &TTrcPreferences::MoveOnClick, 1},
    {"Add2BatchMode", &TTrcPreferences::Add2BatchMode, 1104},
};

// Texts carry no default column, since SetDefaults and a missing key both give the empty string.
struct TextKey {
  const char* name;
  TString TTrcPreferences::*field;
};

const TextKey kTexts[] = {
    {"LanguageFile", &TTrcPreferences::LanguageFile},
    {"HelpFile", &TTrcPreferences::HelpFile},
    {"SaveAsExSetupFile", &TTrcPreferences::SaveAsExSetupFile},
    {"PrintExSetupFile", &TTrcPreferences::PrintExSetupFile},
    {"WorkDir", &TTrcPreferences::WorkDir},
};

// The main window starts not maximised, at left 0 and top 0, 640 wide and 480 high.
const int32_t kDefaultWPS[5] = {0, 0, 0, 640, 480};
const int32_t kDefaultEPS[5] = {0, 220, 220, 460, 250};
const int32_t kDefaultVEL_WPS[8] = {557, 31, 676, 123, 3, 30, 122, 574};

// The unit keys "km", "mt", "ft", "kf", "mi": of the program's unit object.
TLenUnit& Units() { return ProgramLenUnit(); }

// N is deduced from both arrays, so lists of different lengths do not compile.
template <size_t N>
void CopyList(int32_t (&to)[N], const int32_t (&from)[N]) {
  for (size_t i = 0; i < N; ++i) to[i] = from[i];
}

// A placement that scans only partly keeps the values it does not reach.
template <size_t N>
void ReadList(TIniSection* s, const char* name, int32_t (&list)[N]) {
  ScanIntList(s->ReadString(name, "").c_str(), list, N);
}

template <size_t N>
void WriteList(TIniSection* s, const char* name, const int32_t (&list)[N]) {
  s->WriteString(name, FormatIntList(list, N).c_str());
}

}  // namespace

TTrcPreferences::TTrcPreferences() { SetDefaults(); }

void TTrcPreferences::SetDefaults() {
  DistanceUnit = 0;
  for (const IntKey& k : kNumbers) this->*k.field = k.def;
  for (const IntKey& k : kTail) this->*k.field = k.def;
  for (const TextKey& k : kTexts) this->*k.field = "";
  CopyList(WPS, kDefaultWPS);
  CopyList(EPS, kDefaultEPS);
  CopyList(VEL_WPS, kDefaultVEL_WPS);
}

void TTrcPreferences::Assign(const TTrcPreferences& other) {
  DistanceUnit = other.DistanceUnit;
  for (const IntKey& k : kNumbers) this->*k.field = other.*k.field;
  for (const IntKey& k : kTail) this->*k.field = other.*k.field;
  for (const TextKey& k : kTexts) this->*k.field = other.*k.field;
  CopyList(WPS, other.WPS);
  CopyList(EPS, other.EPS);
  CopyList(VEL_WPS, other.VEL_WPS);
}

void TTrcPreferences::Load(const char* path) {
  TIni ini(UserSettingsPath(path).c_str());
  // A nonzero result means the file was not loaded; leaving before the first assignment keeps the
  // values the record already has, such as the constructor's defaults.
  if (ini.Load()) return;
  TIniSection* s = ini.FindSection(kSection);
  if (!s) return;
  // Without the key the unit is metres, although a fresh record says kilometres: files
  // written before the key existed were read that way.
  DistanceUnit = Units().ParseKey(s->ReadString("DistanceUnit", "mt").c_str());
  for (const IntKey& k : kNumbers) this->*k.field = s->ReadInteger(k.name, k.def, 0);
  for (const TextKey& k : kTexts) this->*k.field = s->ReadString(k.name, "");
  ReadList(s, "WPS", WPS);
  ReadList(s, "EPS", EPS);
  ReadList(s, "VEL_WPS", VEL_WPS);
  // Must run before the next line: this loop also reads MoveOnClick, and a 0 in the file would
  // otherwise win over the fixed 1.
  for (const IntKey& k : kTail) this->*k.field = s->ReadInteger(k.name, k.def, 0);
  MoveOnClick = 1;  // the marker always jumps on a click; the dialog hides the choice
}

// The length test comes first, so an empty name is refused without a search. The search then
// covers the counted length: "german" passes, "sub/german" does not.
bool TTrcPreferences::IsLanguageFileName(const TString& name) {
  return name.Length() > 0 && std::memchr(name.c_str(), '/', static_cast<size_t>(name.Length())) == nullptr;
}

int TTrcPreferences::Save(const char* path, TSettingsReport report) const {
  TIni ini(UserSettingsPath(path).c_str());
  // The existing document has to be in memory before the keys are added, because saving writes it
  // back with its other sections. When that load fails nothing is written and the outcome counts
  // as result 1, which TSettingsReport::Denied keeps quiet.
  if (!LoadForWriting(ini)) return ReportSettingsSave(1, ini.FileName().c_str(), report);
  TIniSection* s = ini.GetSection(kSection);
  // The range test precedes the narrowing: 257 cast straight to uint8_t would become 1 and be
  // saved as metres. Anything outside 0 to 4 is written as kilometres, while the field itself
  // stays unchanged.
  uint8_t unit = DistanceUnit >= 0 && DistanceUnit < 5 ? static_cast<uint8_t>(DistanceUnit) : 0;
  s->WriteString("DistanceUnit", Units().GetKeyOf(unit));
  for (const IntKey& k : kNumbers) s->WriteInteger(k.name, this->*k.field);
  for (const TextKey& k : kTexts) s->WriteString(k.name, (this->*k.field).c_str());
  WriteList(s, "WPS", WPS);
  WriteList(s, "EPS", EPS);
  WriteList(s, "VEL_WPS", VEL_WPS);
  for (const IntKey& k : kTail) s->WriteInteger(k.name, this->*k.field);
  return ReportSettingsSave(ini.Save(), ini.FileName().c_str(), report);
}
