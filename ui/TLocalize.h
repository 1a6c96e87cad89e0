#pragma once
// Control localisation by language text id: a caption or hint is set together with the
// language's font name and character set, so that a language file can switch the whole
// interface to another script. Qt fonts carry no character set: the number is kept on the
// control as the property "charset" (what a printed report or a test reads), and the text
// itself is decoded by the language's charset (TStringResource::DecodeText).
#include <QString>
#include <QStringList>

class QObject;
class TStringResource;

// "1251" (blanks trimmed) gives 204, "2312" gives 134, an integer 0..255 gives itself, and
// anything else, an unreadable text included, gives 1 (the default character set).
int CharsetFromCodePage(const char* text);

// Buttons (push, tool, radio, check), labels, group boxes, frames and windows: font name,
// character set and caption (a window's caption is its title). Actions: the caption only.
// A menu (its item in the menu bar or parent menu): the caption only. Any other object is
// left unchanged.
void SetComponentCaption(QObject* component, const char* fontName, const char* charset, const QString& caption);
// Actions: the hint (tool tip and status tip). Menus: the hint of their item. Widgets: the
// tool tip, with the language font as for a caption. Any other object is left unchanged.
void SetComponentHint(QObject* component, const char* fontName, const char* charset, const QString& text);

// The two above with the table's font name, charset and the text of id.
void LocalizeCaption(QObject* component, TStringResource& strings, int id);
void LocalizeHint(QObject* component, TStringResource& strings, int id);
// SetComponentCaption with the table's font and charset and a caption of the caller's.
void ApplyLanguageFont(QObject* component, TStringResource& strings, const QString& caption);

// The names of the languages compiled into the program (type "RESLANG"), one entry each.
void ListResourceNames(QStringList& names, const char* type);
