/*
 * Keeps the trace view's colours and stores them as decimal triples in one section of a settings
 * file. An object starts with the defaults; Load replaces only those colours it can read in full,
 * and Save writes all of them back. The index ties a colour to its name, its default and its key,
 * so the tables must keep the same order.
 */
#include "settings/TTraceColors.h"

#include <cstdio>

#include "settings/NumberList.h"
#include "settings/UserSettings.h"
#include "core/config/TIni.h"

const TStringResourceItem kTraceColorNames[TTraceColors::kCount] = {
    {25004, "Left marker"},
    {25005, "Right marker"},
    {25006, "Subsidiary markers"},
    {25007, "Central marker"},
    {25008, "Grid"},
    {25009, "Approximation line"},
    {25010, "Marker and trace crossing"},
    {25011, "Selected event border"},
    {25012, "Events info"},
    {25013, "Sections info"},
    {25014, "Trace background"},
    {25015, "Grid marks"},
};

namespace {

constexpr const char* kSection = "colors";

const TColor kDefaults[TTraceColors::kCount] = {
    RgbColor(255, 0, 0),     RgbColor(0, 0, 255),   RgbColor(0, 128, 128), RgbColor(128, 64, 64),
    RgbColor(128, 64, 0),    RgbColor(0, 128, 0),   RgbColor(192, 192, 0), RgbColor(255, 0, 0),
    RgbColor(128, 128, 0),   RgbColor(128, 0, 128), RgbColor(224, 224, 176), RgbColor(128, 64, 0),
};

// "color_00" .. "color_11".
void KeyName(char (&name)[16], int index) { std::snprintf(name, sizeof name, "color_%02d", index); }

}  // namespace

TTraceColors::TTraceColors() { SetDefaults(); }

void TTraceColors::SetDefaults() {
  for (int i = 0; i < kCount; ++i) colors[i] = kDefaults[i];
}

void TTraceColors::Assign(const TTraceColors& other) {
  for (int i = 0; i < kCount; ++i) colors[i] = other.colors[i];
}

void TTraceColors::Load(const char* path) {
  TIni ini(UserSettingsPath(path).c_str());
  // A file that cannot be loaded, like a missing section, leaves the present colours as they are.
  if (ini.Load()) return;
  TIniSection* s = ini.FindSection(kSection);
  if (!s) return;
  for (int i = 0; i < kCount; ++i) {
    char name[16];
    KeyName(name, i);
    int32_t rgb[3];
    // A missing key reads as an empty text and yields no numbers, so that colour stays unchanged;
    // so does one with fewer than three numbers.
    if (ScanIntList(s->ReadString(name, "").c_str(), rgb, 3) == 3) colors[i] = RgbColor(rgb[0], rgb[1], rgb[2]);
  }
}

int TTraceColors::Save(const char* path) const {
  TIni ini(UserSettingsPath(path).c_str());
  // If the file cannot be prepared for writing, the failure is reported as code 1 and the method
  // returns before anything is saved.
  if (!LoadForWriting(ini)) return ReportSettingsSave(1, ini.FileName().c_str());
  TIniSection* s = ini.GetSection(kSection);
  for (int i = 0; i < kCount; ++i) {
    char name[16];
    KeyName(name, i);
    // Red is the lowest byte: 0x004080 splits into 128, 64 and 0, the order in which Load reads
    // them.
    const int32_t rgb[3] = {colors[i] & 0xFF, (colors[i] >> 8) & 0xFF, (colors[i] >> 16) & 0xFF};
    s->WriteString(name, FormatIntList(rgb, 3).c_str());
  }
  return ReportSettingsSave(ini.Save(), ini.FileName().c_str());
}

void TTraceColors::SetColor(int index, TColor color) {
  if (index >= 0 && index < kCount) colors[index] = color;
}

// An index outside the table gives 0, which cannot be told from black.
TColor TTraceColors::GetColor(int index) const { return index >= 0 && index < kCount ? colors[index] : 0; }
