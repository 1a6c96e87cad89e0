#pragma once
// The table of trace file formats: three built-in SOR entries, then the formats that
// quorvex.ini [ext] configures, each read and written by a file-format module:
//   count=N
//   act_01=<module>|<read code>| <write code>
//   ext_01=<extension>|<filter text>[|<text id>]
// The file-format manager builds on this table.
#include <cstdint>
#include <vector>

#include "plugin/TModuleDll.h"
#include "core/text/TString.h"

class TIni;

struct TModuleFileExtInfo {
  TString Ext = "sor";        // extension without the dot
  TString Description;        // filter text
  TString Module;             // module file name (in the program folder)
  int32_t ImportCode = -1;    // service code that reads the format; -1 cannot be read
  int32_t ExportCode = -1;    // service code that writes it; -1 cannot be written
  int32_t DescriptionId = -1; // language text id of the filter text; -1 none
  TModuleSlot Handle;         // the module, null until first use
};

// Formats beyond the built-in three: at most this many are read from [ext].
constexpr int32_t kMaxConfiguredFormats = 99;
constexpr int32_t kBuiltInFormats = 3;

// The whole table from the settings (the built-in entries first). A count outside
// 0..kMaxConfiguredFormats is held inside it.
std::vector<TModuleFileExtInfo> ReadFormatTable(TIni& ini);

// One configured format from the texts of its act and ext keys.
void ParseFormatKeys(const char* act, const char* ext, TModuleFileExtInfo& entry);
