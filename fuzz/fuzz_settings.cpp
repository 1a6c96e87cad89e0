// Settings and language texts from outside: any bytes parse into a document that saves,
// reads back the same, and loads as a language without a crash or a hang; the language's
// texts used as formats print no more than a line.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/config/TIni.h"
#include "core/text/TLanguageFormat.h"
#include "core/text/TStringResource.h"

namespace {

// printf of a language format with short arguments: each of its at most `conversions`
// conversions prints at most 64 characters (and a sign), the rest of the text at most itself.
template <class... Args>
void FormatLine(int32_t id, const char* builtIn, int conversions, Args... args) {
  const TString format = LanguageFormat(id, builtIn);
  char line[256];
  const int n = std::snprintf(line, sizeof line, format.c_str(), args...);
  if (n > format.Length() + conversions * 65) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;  // up to 4 MB: texts well beyond a page of settings
  TIni ini("fuzz.ini");
  ini.ParseText(reinterpret_cast<const char*>(data), size);
  std::string saved = ini.SaveText();
  // What is saved parses to the same text again.
  TIni again("fuzz.ini");
  again.ParseText(saved.data(), saved.size());
  if (again.SaveText() != saved) __builtin_trap();

  TStringResource strings;
  strings.LoadFromIni(ini);
  for (int32_t id : {-1, 0, 1000, 3001})
    strings.DecodeText(strings.GetString(id));
  strings.DecodeText(TString(reinterpret_cast<const char*>(data), static_cast<int32_t>(size < 256 ? size : 256)));

  g_StringResource = &strings;
  FormatLine(27000, "Event Table - [%s]", 1, "a.sor");
  FormatLine(3605, "%s #%s (%s)", 3, "QN", "7", "SM");
  FormatLine(3202, "Can't initialize hardware.\nError code: %d.", 1, 5);
  FormatLine(2520, "meas%02d.sor", 1, 1);
  g_StringResource = nullptr;
  return 0;
}
