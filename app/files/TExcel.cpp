#include "app/files/TExcel.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/files/FileNames.h"
#include "app/files/TraceText.h"
#include "core/system/TFileReplace.h"
#include "core/sor/TSorData.h"

namespace {

// While this thread writes a workbook, its zip members are deflated at the fastest level.
thread_local bool t_FastDeflate = false;

class FastDeflate {
public:
  FastDeflate() { t_FastDeflate = true; }
  ~FastDeflate() { t_FastDeflate = false; }
  FastDeflate(const FastDeflate&) = delete;
  FastDeflate& operator=(const FastDeflate&) = delete;
};

}  // namespace

// libxlsxwriter deflates every zip member at zlib's default level and offers no option for
// it; for a long trace that is nearly half of the export's time. Its call into minizip lands
// here first (an executable's definition precedes the library's), and an export of ours asks
// for the fastest level instead: the same cells, a somewhat larger file, in far less time.
// Every other call goes through unchanged. The prototype is minizip's (zip.h), spelt out
// with its base types so that no minizip headers are needed; it is visible to the dynamic
// linker, or the library would never see it.
extern "C" __attribute__((visibility("default"))) int zipOpenNewFileInZip4_64(void* file, const char* filename, const void* zipfi,
                                       const void* extrafield_local, unsigned size_extrafield_local,
                                       const void* extrafield_global, unsigned size_extrafield_global,
                                       const char* comment, int method, int level, int raw, int windowBits,
                                       int memLevel, int strategy, const char* password,
                                       unsigned long crcForCrypting, unsigned long versionMadeBy,
                                       unsigned long flagBase, int zip64) {
  using Next = int (*)(void*, const char*, const void*, const void*, unsigned, const void*, unsigned, const char*,
                       int, int, int, int, int, int, const char*, unsigned long, unsigned long, unsigned long, int);
  static const Next next = reinterpret_cast<Next>(::dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
  if (!next) return -104;  // ZIP_INTERNALERROR: no zip library behind this one
  const int kFastest = 1;  // Z_BEST_SPEED
  if (t_FastDeflate && level != 0) level = kFastest;
  return next(file, filename, zipfi, extrafield_local, size_extrafield_local, extrafield_global,
              size_extrafield_global, comment, method, level, raw, windowBits, memLevel, strategy, password,
              crcForCrypting, versionMadeBy, flagBase, zip64);
}

namespace {

// A temporary file of our own (created exclusively), removed when this goes.
class TTempFile {
public:
  explicit TTempFile(const std::string& folder) {
    std::string pattern = (folder.empty() ? std::string("./") : folder) + ".xlsx-export-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    ::close(fd);
    path = pattern;
  }
  ~TTempFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  std::string path;
};

}  // namespace

std::string TExcel::SheetNameFor(const std::string& target) {
  std::string name;
  for (char c : SplitFileName(target).base)
    if (!std::strchr("[]:*?/\\", c)) name += c;
  while (!name.empty() && name.front() == '\'') name.erase(0, 1);
  if (name.size() > 31) name.resize(31);
  while (!name.empty() && name.back() == '\'') name.pop_back();
  return name.empty() ? std::string("Sheet1") : name;
}

bool TExcel::WriteWorkbook(const TSorData& trace, const std::string& file, const std::string& sheetName) {
  // Row by row, flushed as it goes: a long trace never sits in memory twice.
  FastDeflate fast;
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.c_str());
  bool ok = sheet != nullptr;
  int32_t n = TraceTablePoints(trace);
  if (ok) {
    worksheet_write_string(sheet, 0, 0, "TNDP", nullptr);
    worksheet_write_number(sheet, 0, 1, n, nullptr);
    worksheet_write_string(sheet, 1, 0, "#", nullptr);
    worksheet_write_string(sheet, 1, 1, trace.FxdParams->UD.c_str(), nullptr);
    worksheet_write_string(sheet, 1, 2, "dB", nullptr);
    for (int32_t i = 0; i < n && ok; ++i) {
      lxw_row_t row = static_cast<lxw_row_t>(i) + 2;
      ok = worksheet_write_number(sheet, row, 0, i, nullptr) == LXW_NO_ERROR &&
           worksheet_write_number(sheet, row, 1, TraceTableDistance(trace, i), nullptr) == LXW_NO_ERROR &&
           worksheet_write_number(sheet, row, 2, TraceTableLevel(trace, i), nullptr) == LXW_NO_ERROR;
    }
  }
  return workbook_close(book) == LXW_NO_ERROR && ok;
}

bool TExcel::SaveTraceAs(const TSorData& trace, const std::string& target) {
  LastError.clear();
  if (TraceTablePoints(trace) + 2 > static_cast<int32_t>(LXW_ROW_MAX)) {
    LastError = "Error while saving Excel book " + target + ": too many points for one sheet.";
    return false;
  }
  TTempFile temp(SplitFileName(target).folder);
  if (temp.path.empty() || !WriteWorkbook(trace, temp.path, SheetNameFor(target))) {
    LastError = "Error while saving Excel book " + target;
    return false;
  }
  std::error_code sizeError;
  auto size = std::filesystem::file_size(temp.path, sizeError);
  std::vector<char> bytes(sizeError ? 0 : static_cast<size_t>(size));
  std::ifstream in(temp.path, std::ios::binary);
  if (sizeError || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    LastError = "Error while saving Excel book " + target;
    return false;
  }
  if (ReplaceFileWith(target.c_str(), bytes.data(), bytes.size()) != frOk) {
    LastError = "Error while saving Excel book " + target + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
