#pragma once
// The program holds 8-bit texts of two kinds, and each reaches Qt through one function here:
// - trace texts: a trace's own texts, file-held settings and batch texts, in code page 1251
//   (TraceToQt);
// - language texts: captions, unit names and texts built from them, in the language's
//   character set (LanguageToQt, by the program's language table; code page 1251 while there
//   is none), and texts written for a font of a named character set (CharsetToQt).
// Texts keep their kind until they are shown; nothing else turns 8-bit program text into a
// QString (a source scan in the tests holds every other decode to a short list).
#include <QString>

#include <string>

#include "core/text/TString.h"

class TStringResource;

QString TraceToQt(const char* bytes);
QString TraceToQt(const TString& bytes);
QString TraceToQt(const std::string& bytes);

QString LanguageToQt(const char* bytes);
QString LanguageToQt(const TString& bytes);
QString LanguageToQt(const std::string& bytes);
// By the character set of a language table of the caller's (a tool's own table).
QString LanguageToQt(const TStringResource& strings, const TString& bytes);
// By a font's character-set number (0..255, as a language's "charset" gives it), through the
// language texts' decoder: a text written for a font of that set (a print set-up item's).
// Numbers the decoder does not know are code page 1251.
QString CharsetToQt(int charset, const std::string& bytes);

// A file name or path as the file system spells it (the process's 8-bit encoding).
QString FileNameToQt(const char* bytes);
QString FileNameToQt(const TString& bytes);
