/*
 * Builds the table of trace file formats from a settings document. ReadFormatTable sizes the
 * table, leaves the built-in slots at their defaults and hands each configured slot to
 * ParseFormatKeys with its two key texts. Missing keys and unreadable numbers raise no error; the
 * slot keeps its defaults for them.
 */
#include "app/modules/TModuleFileExtInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/config/TIni.h"

namespace {

// "%d" read from the front of text (blanks first, as a scan skips them); false when no
// number stands there.
bool ScanInteger(const char* text, int32_t& out) {
  int value = 0;
  if (std::sscanf(text, "%d", &value) != 1) return false;
  out = value;
  return true;
}

}  // namespace

void ParseFormatKeys(const char* act, const char* ext, TModuleFileExtInfo& entry) {
  const char* bar = act ? std::strchr(act, '|') : nullptr;
  if (!bar) return;  // no module and codes: an inert entry
  entry.Module = TString(act, static_cast<int32_t>(bar - act));
  // "<read>| <write>": a number that is not there stays -1.
  int read = -1, write = -1;
  // The codes are read in order, so a missing read code also loses the write code: "7| 8" gives 7
  // and 8, "7" gives 7 and -1, "| 8" gives -1 for both.
  int scanned = std::sscanf(bar + 1, "%d| %d", &read, &write);
  if (scanned >= 1) entry.ImportCode = read;
  if (scanned >= 2) entry.ExportCode = write;

  std::string text = ext ? ext : "";
  std::string::size_type first = text.find('|');
  if (first == std::string::npos) return;
  std::string::size_type second = text.find('|', first + 1);
  if (second != std::string::npos) {
    int32_t id = -1;
    if (ScanInteger(text.c_str() + second + 1, id)) entry.DescriptionId = id;
    // Cutting here keeps the id out of Description, readable or not: "abc|Text|12" gives Ext
    // "abc", Description "Text" and id 12.
    text.erase(second);
  }
  entry.Ext = text.substr(0, first).c_str();
  entry.Description = text.substr(first + 1).c_str();
}

std::vector<TModuleFileExtInfo> ReadFormatTable(TIni& ini) {
  TIniSection* section = ini.FindSection("ext");
  int32_t configured = section ? section->ReadInteger("count", 0, 0) : 0;
  configured = std::clamp(configured, 0, kMaxConfiguredFormats);
  std::vector<TModuleFileExtInfo> table(static_cast<size_t>(kBuiltInFormats + configured));
  for (int32_t k = 1; k <= configured; ++k) {
    char actKey[16], extKey[16];
    std::snprintf(actKey, sizeof actKey, "%s%02d", "act_", k);
    std::snprintf(extKey, sizeof extKey, "%s%02d", "ext_", k);
    TIniKey* act = section->FindKey(actKey);
    TIniKey* ext = section->FindKey(extKey);
    // Key 01 lands at index 3, right after the built-in slots. A missing section makes the count
    // 0, so the loop never touches a null section.
    ParseFormatKeys(act ? act->Value().c_str() : "", ext ? ext->Value().c_str() : "",
                    table[static_cast<size_t>(kBuiltInFormats + k - 1)]);
  }
  return table;
}
