/*
 * Finds a text in the loaded language table, or else takes the caller's UTF-8 text, and shows it
 * in an error box on request.
 */
#include "ui/TLanguageBox.h"

#include "core/text/TStringResource.h"
#include "ui/TPrompter.h"
#include "ui/ProgramText.h"

QString LanguageText(int32_t id, const char* builtIn) {
  if (g_StringResource) {
    TString text = g_StringResource->GetString(id);
    if (text.Length() > 0) {
      return LanguageToQt(text);
    }
  }
  return QString::fromUtf8(builtIn);
}

void ShowLanguageError(QWidget* parent, int32_t id, const char* builtIn, const QString& caption) {
  TPrompter::Error(parent, LanguageText(id, builtIn), caption);
}
