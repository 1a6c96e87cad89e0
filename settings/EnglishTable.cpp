/*
 * Turns the compiled-in English text file into string resource items and loads them, together with
 * the tables of the other units, into a string resource. The file is parsed once, on the first
 * request; later calls share that list, whose pointers lead into a static store of texts.
 */
#include "settings/EnglishTable.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/ReportFields.h"
#include "settings/TTraceColors.h"
#include "settings/UserSettings.h"
#include "core/config/TLenUnit.h"

extern const char kEnglishTextFile[];  // generated from data/lang/english.txt

namespace {

// "id=text" lines; '#' lines are comments. The texts live as long as the program.
std::vector<TStringResourceItem> ParseEnglishFile() {
  static std::vector<std::string> texts;
  std::vector<TStringResourceItem> items;
  const char* p = kEnglishTextFile;
  while (*p) {
    const char* end = std::strchr(p, '\n');
    std::string line = end ? std::string(p, end) : std::string(p);
    p = end ? end + 1 : p + line.size();
    // The cut is at the first '=', so a later one stays in the text: 7031=n= would give id 7031
    // and the text n=.
    std::size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    texts.push_back(line.substr(eq + 1));
    items.push_back({static_cast<int32_t>(std::atoi(line.c_str())), nullptr});
  }
  // The pointers are taken only now, since texts may move its strings while it grows and leave
  // earlier pointers dangling.
  for (std::size_t i = 0; i < items.size(); ++i) items[i].text = texts[texts.size() - items.size() + i].c_str();
  return items;
}

}  // namespace

const std::vector<TStringResourceItem>& EnglishTexts() {
  static const std::vector<TStringResourceItem> items = ParseEnglishFile();
  return items;
}

void LoadBuiltInTexts(TStringResource& strings) {
  const auto& english = EnglishTexts();
  strings.LoadFromArray(english.data(), static_cast<int32_t>(english.size()));
  strings.LoadFromArray(kLenUnitTexts, static_cast<int32_t>(std::size(kLenUnitTexts)));
  strings.LoadFromArray(kTraceColorNames, static_cast<int32_t>(std::size(kTraceColorNames)));
  strings.LoadFromArray(kReportFieldTexts, kReportFieldTextCount);
  strings.LoadFromArray(kSettingsTexts, static_cast<int32_t>(std::size(kSettingsTexts)));
}
