#pragma once
// Message boxes whose text is a language text chosen by id (the program's tables, or the
// built-in English text when no table is loaded or the id is missing), through the prompter.
#include <QString>

#include <cstdint>

class QWidget;

// The language text of id in UTF-16, decoded by the language's charset; builtIn when there
// is no table or the table has no text for the id.
QString LanguageText(int32_t id, const char* builtIn);

// An error box (stop icon, modal to the application) with the language text of id.
void ShowLanguageError(QWidget* parent, int32_t id, const char* builtIn, const QString& caption);
