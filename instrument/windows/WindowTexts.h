#pragma once
// Captions of the instrument windows by language text id, with the built-in English text
// when no language table is loaded or the table lacks the id; the language's font and
// character set go with the caption.
#include <QString>

class QObject;

void SetWindowCaption(QObject* control, int id, const char* builtIn);
// A caption of the program's own (a unit name) with the language's font.
void SetComponentCaptionPlain(QObject* control, const QString& text);
// The numero sign as the language tables carry it (byte 0xB9 of code page 1251).
QString NumeroSign();
