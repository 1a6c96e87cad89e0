#pragma once
// The fields a trace report can show, by keyword: a numeric code per keyword, a language
// caption per code, and the finished text of a field for one trace in the current distance
// unit and language (the global unit and language objects). Also the small text readers of
// the print set-up files. Free functions without state; no toolkit.
#include <cstdint>

#include "settings/TTraceColors.h"
#include "core/text/TString.h"
#include "core/text/TStringResource.h"
#include "ui/TRect.h"

class TTrc;

// Codes 1..51 are trace-wide fields; an event field is its family plus the event index 0..99.
constexpr int32_t kReportEventEPL = 1100;  // event distance
constexpr int32_t kReportEventACI = 1200;  // attenuation before the event
constexpr int32_t kReportEventEL = 1300;   // event loss
constexpr int32_t kReportEventER = 1400;   // event reflectance
constexpr int32_t kReportMaxEventIndex = 99;

// The code of a keyword ("FN", "EV_EPL07", ...), 0 when the text is none. Whole text, with case.
int32_t ParseReportKeyword(const char* text);
// The caption of a code: the language string code + 7000, or 8100/8200/8300/8400 for the
// event families.
TString GetReportFieldCaption(int32_t code);
// The value of a field for one trace. valueRect is the plot's whole data range, viewRect its
// shown part (X in 0.0001 km, Y in 0.001 dB on the inverted axis); only the plot-window
// fields read them and give "" without them. "" for code 0, an unknown code, a null trace
// and an event index beyond the trace's key events.
TString FormatReportField(int32_t code, const TTrc* trace, const TRect* valueRect, const TRect* viewRect);
// The caption followed directly by the value. Caption and value may be texts of two kinds
// (a language caption before a trace's own text): to show them, decode each by its kind.
TString FormatReportFieldWithCaption(int32_t code, const TTrc* trace, const TRect* valueRect, const TRect* viewRect);

// What kind of 8-bit text a field's value is: the trace file's name (as the file system
// spells it), the trace's own texts (code page 1251), or a text of the language (its words,
// unit names and numbers, in the language's character set).
enum class TReportFieldKind { FileName, Trace, Language };
TReportFieldKind ReportFieldKind(int32_t code);

// When separator occurs in source: token := the text before it, both leave the front of
// source, true. Otherwise nothing changes and the result is false.
bool TakeToken(TString& source, TString& token, char separator);
// Overwrites the first c of text with a NUL and returns its address; null for a null text
// or when c does not occur.
char* SplitAtChar(char* text, char c);
// "Left, Top, Right, Bottom"; a value that cannot be read is 0.
TRect ParseRect(const char* text);
// "red, green, blue" (each cut to its low byte); fallback for a null text or without blue.
TColor ParseColor(const char* text, TColor fallback);

// The English texts of the captions and of the value words (fibre types, data flags, trace
// types, "div"): part of the program's built-in table.
extern const TStringResourceItem kReportFieldTexts[];
extern const int32_t kReportFieldTextCount;
