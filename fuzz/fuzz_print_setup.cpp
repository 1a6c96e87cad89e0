// Print set-up files ("._pe") from outside: any bytes read into a model whose values stay in
// range, and every text item's template expands, without a crash or a hang.
#include <cstdint>
#include <string>

#include "app/print/ReportTemplate.h"
#include "app/print/TPrintSetup.h"
#include "core/config/TIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;  // up to 4 MB: texts well beyond a page of settings
  TIni ini("fuzz._pe");
  ini.ParseText(reinterpret_cast<const char*>(data), size);
  TPrintSetup setup = ReadPrintSetup(ini);
  if (setup.Columns < 1 || setup.Columns > TPrintSetup::kMaxColumns) __builtin_trap();
  if (setup.Columns > 1 && !setup.Group) __builtin_trap();
  for (const TPrintSetupBand* band : {&setup.Header, &setup.Footer, &setup.Title, &setup.Column, &setup.Detail}) {
    if (band->Height < 0 || band->Height > TPrintSetup::kMaxBandHeight) __builtin_trap();
    if (band->Items.size() > static_cast<size_t>(TPrintSetup::kMaxItems)) __builtin_trap();
    for (const TPrintSetupItem& item : band->Items) {
      auto lines = ExpandReportTemplate(item.Content, [](int32_t code, bool caption) {
        return std::string(caption ? "c" : "") + std::to_string(code);
      });
      if (lines.empty()) __builtin_trap();
    }
  }
  DumpPrintSetup(setup);
  return 0;
}
