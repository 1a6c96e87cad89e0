// The export of any trace: the point table as text (in memory and to a file) and the
// spreadsheet workbook, under a name the input chooses too (names that are folders, too
// long, or hold odd characters). Each ends written or with a reason, never a crash, a hang
// or a leak; a workbook reported written is there.
//
// The input is the workbook's base name, a NUL byte, then the trace's SOR bytes.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "app/files/TExcel.h"
#include "app/files/TraceText.h"
#include "core/sor/TSorData.h"
#include "fuzz/FuzzScratch.h"
#include "fuzz/FuzzTrace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  static TFuzzScratch scratch("export");
  static const bool folder = ::mkdir(scratch.File("folder.xlsx").c_str(), 0700) == 0;
  (void)folder;
  const void* nul = std::memchr(data, 0, size);
  if (!nul) return 0;
  const std::size_t nameSize = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data);
  std::string name(reinterpret_cast<const char*>(data), nameSize);
  for (char& c : name)
    if (c == '/') c = '_';  // one name inside the scratch folder
  if (name.empty() || name == "." || name == "..") name = "folder.xlsx";

  TSorData trace;
  if (!FuzzReadTrace(data + nameSize + 1, size - nameSize - 1, trace)) return 0;
  if (TraceTablePoints(trace) > (1 << 16)) return 0;  // a workbook of a million rows takes seconds

  TraceTableText(trace);
  WriteTraceTextFile(trace, scratch.File("table.txt").c_str());
  const std::string target = scratch.File(name.c_str());
  TExcel excel;
  struct stat st;
  if (excel.SaveTraceAs(trace, target) && (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
    __builtin_trap();
  if (name != "folder.xlsx") ::unlink(target.c_str());
  return 0;
}
