/*
 * Puts captions on controls, through ApplyLanguageFont while a string resource is loaded and
 * through SetComponentCaption otherwise; SetWindowCaption first looks its text up by id, while
 * SetComponentCaptionPlain shows the text it is given.
 */
#include "instrument/windows/WindowTexts.h"

#include "core/text/TStringResource.h"
#include "ui/TLanguageBox.h"
#include "ui/TLocalize.h"
#include "ui/ProgramText.h"

void SetWindowCaption(QObject* control, int id, const char* builtIn) {
  QString text = LanguageText(id, builtIn);
  if (g_StringResource) {
    ApplyLanguageFont(control, *g_StringResource, text);
    return;
  }
  SetComponentCaption(control, "", "", text);
}

void SetComponentCaptionPlain(QObject* control, const QString& text) {
  if (g_StringResource)
    ApplyLanguageFont(control, *g_StringResource, text);
  else
    SetComponentCaption(control, "", "", text);
}

QString NumeroSign() { return TraceToQt("\xB9"); }
