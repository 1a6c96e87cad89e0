#include "app/dialogs/SettingsPrompt.h"

#include <QString>

#include "settings/UserSettings.h"
#include "core/text/TStringResource.h"
#include "ui/TPrompter.h"

namespace {

// The language's text, or the English one while no language is loaded.
QString Text(int32_t id) {
  TwString text;
  if (g_StringResource) {
    text = g_StringResource->DecodeText(g_StringResource->GetString(id));
  } else {
    for (const TStringResourceItem& item : kSettingsTexts)
      if (item.id == id) text = TString(item.text).ToWString();
  }
  return QString::fromUtf16(text.c_str(), text.Length());
}

}  // namespace

void InstallSettingsPrompt() {
  SetSettingsReporter([](int32_t textId, int32_t captionId, const char*) {
    TPrompter::Error(nullptr, Text(textId), Text(captionId));
  });
}
