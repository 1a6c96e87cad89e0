// A failed save of trc_user.ini reaches the user as an error box, in the current language.
#include <gtest/gtest.h>

#include "app/dialogs/SettingsPrompt.h"
#include "settings/TTraceColors.h"
#include "settings/TTrcPreferences.h"
#include "settings/UserSettings.h"
#include "core/text/TStringResource.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"

TEST(SettingsPrompt, FailedSaveShowsAnErrorBox) {
  TTempDir dir;
  TRecordingPrompter prompter;
  InstallSettingsPrompt();
  std::string file = dir.File("gone/trc_user.ini");
  EXPECT_EQ(TTrcPreferences().Save(file.c_str()), 1);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].text, "Error writing file.");
  EXPECT_EQ(prompter.requests[0].caption, "Error!");
  EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Error);

  // In the language loaded: the texts by their ids.
  TStringResource strings;
  strings.SetString(3102, "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xEF\xE8\xF1\xE8");  // "Ошибка записи" in code page 1251
  strings.SetString(3001, "Error?");
  g_StringResource = &strings;
  TTraceColors().Save(file.c_str());
  g_StringResource = nullptr;
  ASSERT_EQ(prompter.requests.size(), 2u);
  EXPECT_EQ(prompter.requests[1].text, QString::fromUtf8("Ошибка записи"));
  EXPECT_EQ(prompter.requests[1].caption, "Error?");
  SetSettingsReporter(nullptr);
}
