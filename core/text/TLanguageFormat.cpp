#include "core/text/TLanguageFormat.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/system/TLogFile.h"
#include "core/text/TStringResource.h"

namespace {

// A width or precision is printed as that many characters, so a text may not ask for more.
constexpr int kMaxWidth = 64;

// Steps over the digits at p; false when their number is above kMaxWidth.
bool SkipWidth(const char*& p) {
  int value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value <= kMaxWidth) value = value * 10 + (*p - '0');
  return value <= kMaxWidth;
}

// The argument kinds a format consumes, one letter each: 'i' integer (with its length
// modifier), 'f' floating, 's' string, 'c' character, 'p' pointer, 'n' count, '*' a
// width or precision. An incomplete or unknown conversion, or a width or precision above
// kMaxWidth, gives '?', which matches nothing.
std::string Conversions(const char* format) {
  std::string kinds;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0'", *p)) ++p;
    if (*p == '*') { kinds += '*'; ++p; }
    if (!SkipWidth(p)) return kinds + '?';
    if (*p == '.') {
      ++p;
      if (*p == '*') { kinds += '*'; ++p; }
      if (!SkipWidth(p)) return kinds + '?';
    }
    std::string length;
    while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
    if (*p == '\0') return kinds + '?';
    char c = *p;
    if (std::strchr("diouxX", c)) kinds += "i" + length + ";";
    else if (std::strchr("eEfFgGaA", c)) kinds += length == "l" ? "f;" : "f" + length + ";";  // %lf is %f
    else if (c == 's') kinds += "s" + length + ";";
    else if (c == 'c') kinds += "c" + length + ";";
    else if (c == 'p') kinds += "p;";
    else if (c == 'n') kinds += "n;";
    else return kinds + '?';
  }
  return kinds;
}

}  // namespace

bool SameConversions(const char* text, const char* builtIn) {
  if (!text || !builtIn) return false;
  std::string a = Conversions(text);
  std::string b = Conversions(builtIn);
  return a == b && a.find('?') == std::string::npos;
}

TString LanguageFormat(int32_t id, const char* builtIn) {
  if (!g_StringResource) return TString(builtIn);
  TString text = g_StringResource->GetString(id);
  if (text.Length() == 0) return TString(builtIn);
  if (SameConversions(text.c_str(), builtIn)) return text;
  if (g_Log) {
    std::string why = "text " + std::to_string(id) + " \"" + text.c_str() + "\" does not match \"" + builtIn +
                      "\"; the built-in text is used";
    g_Log->Warning('R', "language format refused:", why.c_str());
  }
  return TString(builtIn);
}
