/*
 * Reads the description of a save dialog from an ini file and joins the user's entries into a file
 * name. Load opens the file and passes it to Read, which fills Items in section order.
 * ComposeSaveAsName later pairs those items with the entries by position, so invisible items must
 * keep their place in both lists.
 */
#include "settings/TSaveAsSetup.h"

#include <algorithm>
#include <cstdio>

#include "core/config/TIni.h"

void TSaveAsSetup::Clear() {
  Caption = "";
  BrowseTitle = "";
  Items.clear();
}

void TSaveAsSetup::Load(const char* path) {
  Clear();
  if (!path || !*path) return;
  TIni ini(path);
  // A nonzero result means the file could not be loaded; the set-up then stays as Clear left it.
  if (ini.Load()) return;
  Read(ini);
}

void TSaveAsSetup::Read(TIni& ini) {
  Clear();
  int32_t count = std::clamp(ini.ReadInteger("global", "Count", 0), 0, kMaxItems);
  Caption = ini.ReadString("global", "Caption", "");
  BrowseTitle = ini.ReadString("global", "BFF_Title", "");
  for (int32_t i = 1; i <= count; ++i) {
    char section[16];
    std::snprintf(section, sizeof section, "%d", i);
    TSaveAsItem item;
    // Only the upper end is limited, since zero and negative counts both mean a free-text item and
    // skip the loop below.
    item.ItemCount = std::min(ini.ReadInteger(section, "Items", 0), kMaxChoices);
    item.IsDirEnd = ini.ReadInteger(section, "IsDirEnd", 0);
    item.Visible = ini.ReadInteger(section, "Visible", 1);
    item.Description = ini.ReadString(section, "Description", "");
    for (int32_t j = 1; j <= item.ItemCount; ++j) {
      char key[16];
      std::snprintf(key, sizeof key, "Item%02d", j);
      TString line = ini.ReadString(section, key, "");
      // "shown text|piece of name"; without '|' the whole text is shown and the piece is "0".
      int bar = line.Find("|");
      if (bar < 0) {
        item.Labels.push_back(line);
        item.Values.push_back("0");
      } else {
        // For "SM fibre|sm" bar is 8: the label takes 8 characters, and the value the 11 - 8 - 1 =
        // 2 after the bar. Labels and Values grow together, so one index serves both.
        item.Labels.push_back(line.SubString(0, bar));
        item.Values.push_back(line.SubString(bar + 1, line.Length() - bar - 1));
      }
    }
    Items.push_back(std::move(item));
  }
}

int32_t TSaveAsSetup::VisibleCount() const {
  return static_cast<int32_t>(std::count_if(Items.begin(), Items.end(), [](const TSaveAsItem& i) { return i.Visible; }));
}

std::u16string ComposeSaveAsName(const std::u16string& folder, const TSaveAsSetup& setup,
                                 const std::vector<TSaveAsEntry>& entries, const std::u16string& defaultExt) {
  std::u16string name = folder + char16_t(kSaveAsSeparator);
  for (size_t i = 0; i < setup.Items.size() && i < entries.size(); ++i) {
    const TSaveAsItem& item = setup.Items[i];
    if (!item.Visible) continue;
    const TSaveAsEntry& entry = entries[i];
    if (item.IsFreeText()) {
      name += entry.text;
    } else if (entry.selected >= 0 && entry.selected < static_cast<int32_t>(item.Values.size())) {
      const TwString piece = item.Values[static_cast<size_t>(entry.selected)].ToWString();
      name.append(piece.c_str(), static_cast<size_t>(piece.Length()));
    }
    if (item.IsDirEnd) name += char16_t(kSaveAsSeparator);
  }
  // With folder "d", a piece "a" that ends a level, a piece "b" and the extension ".sor", the
  // result is "d/a/b.sor".
  return name + defaultExt;
}
