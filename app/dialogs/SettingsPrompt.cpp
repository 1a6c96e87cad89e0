#include "app/dialogs/SettingsPrompt.h"

#include <QString>

#include "settings/UserSettings.h"
#include "core/text/TStringResource.h"
#include "ui/TPrompter.h"
#include "ui/ProgramText.h"

namespace {

// The language's text, or the English one while no language is loaded.
QString Text(int32_t id) {
  if (g_StringResource) return LanguageToQt(g_StringResource->GetString(id));
  QString text;
  for (const TStringResourceItem& item : kSettingsTexts)
    if (item.id == id) text = LanguageToQt(item.text);
  return text;
}

}  // namespace

void InstallSettingsPrompt() {
  SetSettingsReporter([](int32_t textId, int32_t captionId, const char*) {
    TPrompter::Error(nullptr, Text(textId), Text(captionId));
  });
}
