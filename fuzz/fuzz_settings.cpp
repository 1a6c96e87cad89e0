// Settings and language texts from outside: any bytes parse into a document that saves,
// reads back the same, and loads as a language without a crash or a hang.
#include <cstdint>
#include <string>

#include "core/config/TIni.h"
#include "core/text/TStringResource.h"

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
  return 0;
}
