/*
 * Supplies the module's texts from two built-in sources: an id table written out here and a larger
 * one parsed from an embedded text on first use. The parsed table is built once and shared, so the
 * loader and the single-text lookup read the same entries.
 */
#include "modules/flash/FlashTexts.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/TLenUnit.h"

extern const char kFlashEnglishText[];  // generated from data/lang/english.txt

const TStringResourceItem kFlashTexts[] = {
    {1011, "&Del"},
    {41000, "Traces in QN-3 flash memory"},
    {41001, "&Refresh"},
    {41002, "&Copy"},
    {41003, "Files:"},
    {41004, "Options:"},
    {41005, "Select folder for files store:"},
    {41006, "Convert to format:"},
    {41007, "Copy to:"},
    {41008, "Total: %d files"},
    {41009, "WAITING...   : copied: %d, deleted: %d (Esc - cancel)"},
    {41011, "Delete traces from QN-3 flash memory during coping"},
    {41021, "Device is not initialised or function is not supported."},
    {41022, "Delete traces from QN-3... Are you sure?"},
    {41023, "Are you sure?"},
    {41024, "Saving files..."},
};
const int32_t kFlashTextCount = static_cast<int32_t>(std::size(kFlashTexts));

namespace {

// "id=text" lines; '#' lines are comments.
struct TCommonTable {
  // Owns the characters that items point into, so it must stay unchanged once items is filled.
  std::vector<std::string> texts;
  std::vector<TStringResourceItem> items;
  TCommonTable() {
    const char* p = kFlashEnglishText;
    std::vector<int32_t> ids;
    while (*p) {
      const char* end = std::strchr(p, '\n');
      std::string line = end ? std::string(p, end) : std::string(p);
      p = end ? end + 1 : p + line.size();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::size_t eq = line.find('=');
      if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
      ids.push_back(static_cast<int32_t>(std::atoi(line.c_str())));
      texts.push_back(line.substr(eq + 1));
    }
    // Pointers are taken after the last push_back, since growing texts moves its strings.
    for (std::size_t i = 0; i < ids.size(); ++i) items.push_back({ids[i], texts[i].c_str()});
  }
};

const TCommonTable& Common() {
  static const TCommonTable table;
  return table;
}

}  // namespace

void LoadFlashTexts(TStringResource& strings) {
  const TCommonTable& common = Common();
  strings.LoadFromArray(common.items.data(), static_cast<int32_t>(common.items.size()));
  strings.LoadFromArray(kLenUnitTexts, static_cast<int32_t>(std::size(kLenUnitTexts)));
  strings.LoadFromArray(kFlashTexts, kFlashTextCount);
}

// The module's own table is searched first, so its text wins for an id in both. The result is
// never null and stays valid while the module is loaded.
const char* FlashBuiltIn(int32_t id) {
  for (int32_t i = 0; i < kFlashTextCount; ++i)
    if (kFlashTexts[i].id == id) return kFlashTexts[i].text;
  for (const TStringResourceItem& item : Common().items)
    if (item.id == id) return item.text;
  return "";
}
