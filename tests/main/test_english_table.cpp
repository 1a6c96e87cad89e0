// The built-in English texts hold every language text the program asks for: the program's
// sources are read for each id handed to a language lookup, and each must be in the tables
// the main window loads first. A missing id would write "string resource not found" into
// the log at every use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "settings/EnglishTable.h"
#include "app/main/MainActions.h"
#include "core/text/TStringResource.h"

namespace {

namespace fs = std::filesystem;

// Records the ids the built-in tables define.
class TRecordingStrings : public TStringResource {
public:
  void SetString(int32_t id, const char* text) override {
    ids.insert(id);
    TStringResource::SetString(id, text);
  }
  std::set<int32_t> ids;
};

// Every language id the program's sources ask for, with the first place that asks.
std::map<int, std::string> AskedIds(const fs::path& root, int& calls) {
  // A lookup by the program's convention: the id, then its built-in English text
  // ("LanguageText(2560, "...")", "SetWindowCaption(label, 2904, "...")"); a caption or
  // hint set through the table ("LocalizeCaption(x, strings, 2510)"); a bare lookup.
  const std::regex withText(R"(\b[A-Z]\w*\(\s*(?:[A-Za-z_][\w>.*-]*\s*,\s*)?(\d{1,5})\s*,\s*")");
  const std::regex localize(R"(\b(?:LocalizeCaption|LocalizeHint)\([^,()]*,[^,()]*,\s*(\d+)\s*\))");
  const std::regex bare(R"(\b(?:GetString|Text|Txt|TextOf)\(\s*(?:\w+\s*,\s*)?(\d+)\s*\))");
  std::map<int, std::string> asked;
  calls = 0;
  for (const char* folder : {"app", "view", "instrument", "ui", "core", "platform", "plugin", "settings", "trace"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (const std::regex* pattern : {&withText, &localize, &bare}) {
        for (std::sregex_iterator it(source.begin(), source.end(), *pattern), end; it != end; ++it) {
          ++calls;
          asked.emplace(std::stoi((*it)[1].str()), fs::relative(entry.path(), root).string());
        }
      }
    }
  }
  return asked;
}

TEST(EnglishTable, HoldsEveryTextTheProgramAsksFor) {
  const fs::path root = fs::path(QV_TEST_DATA).parent_path().parent_path();
  int calls = 0;
  const std::map<int, std::string> asked = AskedIds(root, calls);
  // The scan itself works: the program asks for a few hundred texts in this way.
  ASSERT_GT(calls, 150);
  ASSERT_GT(asked.size(), 100u);
  for (int id : {2560, 2902, 2904, 29101, 29110, 31001, 31007, 2012, 3201}) EXPECT_TRUE(asked.count(id)) << id;

  TRecordingStrings strings;
  LoadBuiltInTexts(strings);
  for (const auto& [id, where] : asked) EXPECT_TRUE(strings.ids.count(id)) << "text " << id << " asked in " << where;
  for (const TMainActionDef& def : MainActionTable()) {
    if (def.captionId) { EXPECT_TRUE(strings.ids.count(def.captionId)) << def.name; }
    if (def.hintId) { EXPECT_TRUE(strings.ids.count(def.hintId)) << def.name; }
  }
  for (const TMainMenuDef& def : MainMenuTable()) EXPECT_TRUE(strings.ids.count(def.captionId)) << def.name;
}

}  // namespace
