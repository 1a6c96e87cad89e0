#include "app/files/TExcel.h"

#include <dlfcn.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/files/FileNames.h"
#include "app/files/TraceText.h"
#include "core/system/TFileReplace.h"
#include "core/sor/TSorData.h"

namespace {

// While this thread writes a workbook, its zip members are deflated at the fastest level and
// its number cells are printed by the code below.
thread_local bool t_FastDeflate = false;

class FastDeflate {
public:
  FastDeflate() { t_FastDeflate = true; }
  ~FastDeflate() { t_FastDeflate = false; }
  FastDeflate(const FastDeflate&) = delete;
  FastDeflate& operator=(const FastDeflate&) = delete;
};

// How libxlsxwriter prints a number cell without a format.
const char kNumberCell[] = "<c r=\"%s\"><v>%.16G</v></c>";

// Half the step of sixteen significant digits, in millionths, for numbers of 10^-4 .. 10^9
// (index: the decimal exponent + 4), with a little kept back for the rounding of the sum it
// is compared with.
constexpr double kHalfStep16[] = {0.49e-13, 0.49e-12, 0.49e-11, 0.49e-10, 0.49e-9, 0.49e-8, 0.49e-7,
                                  0.49e-6,  0.49e-5,  0.49e-4,  0.49e-3,  0.49e-2, 0.49e-1};

// The table's numbers have at most six decimals: x is the double nearest to k millionths.
// When k millionths is also the nearest number of sixteen significant digits to x (x lies
// well within half a step of it) and at least 10^-4, "%.16G" prints exactly that decimal
// (fixed notation, trailing zeros dropped); it is printed from k then. Else (nullptr) x goes
// the general way.
char* PrintMillionths(char* at, double x) {
  if (!(std::fabs(x) < 1e9)) return nullptr;
  const double p = x * 1e6;
  const double e = std::fma(x, 1e6, -p);  // x * 1e6 == p + e exactly
  const double k = std::nearbyint(p);
  const uint64_t millionths = static_cast<uint64_t>(std::fabs(k));
  if (millionths < 100) return nullptr;  // below 10^-4 printf writes an exponent
  int digits = 0;
  for (uint64_t m = millionths; m; m /= 10) ++digits;
  int exponent = digits - 7;  // of k millionths
  uint64_t power = 1;
  for (int i = 1; i < digits; ++i) power *= 10;
  if (millionths == power) --exponent;  // x may lie just below the power of ten
  if (exponent < -4) return nullptr;
  if (!(std::fabs(p - k) + std::fabs(e) < kHalfStep16[exponent + 4])) return nullptr;
  if (std::signbit(x)) *at++ = '-';
  at = std::to_chars(at, at + 12, millionths / 1000000).ptr;
  uint32_t fraction = static_cast<uint32_t>(millionths % 1000000);
  if (fraction) {
    *at++ = '.';
    int places = 6;
    while (fraction % 10 == 0) fraction /= 10, --places;
    for (int i = places - 1; i >= 0; --i, fraction /= 10) at[i] = static_cast<char>('0' + fraction % 10);
    at += places;
  }
  return at;
}

// "%.16G" in the C locale: to_chars with a precision prints as printf does, in small letters.
char* PrintG16(char* at, char* end, double x) {
  if (x == 0) {
    if (std::signbit(x)) *at++ = '-';
    *at++ = '0';
    return at;
  }
  if (end - at >= 32)
    if (char* stop = PrintMillionths(at, x)) return stop;
  char* stop = std::to_chars(at, end, x, std::chars_format::general, 16).ptr;
  for (char* c = at; c < stop; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  return stop;
}

}  // namespace

std::string TExcel::NumberText(double x) {
  char text[64];
  return std::string(text, PrintG16(text, text + sizeof text, x));
}

extern "C" int __vfprintf_chk(FILE* file, int flag, const char* format, va_list args);

// libxlsxwriter prints every number cell with fprintf and "%.16G", and the C library's exact
// conversion of a double (multiple-precision arithmetic) is the larger part of a long
// export's time. Its calls land here first, as the zip call above does; during an export of
// ours the number cell is printed with to_chars instead: the same characters, several times
// faster. Every other call goes on to the C library unchanged.
extern "C" __attribute__((visibility("default"))) int __fprintf_chk(FILE* file, int flag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written;
  if (t_FastDeflate && std::strcmp(format, kNumberCell) == 0) {
    const char* cell = va_arg(args, const char*);
    const double number = va_arg(args, double);
    const size_t cellLength = std::strlen(cell);
    char text[128];
    char* at = text;
    if (cellLength <= 32) {  // a cell's name is at most 10 characters
      std::memcpy(at, "<c r=\"", 6);
      at += 6;
      std::memcpy(at, cell, cellLength);
      at += cellLength;
      std::memcpy(at, "\"><v>", 5);
      at += 5;
      at = PrintG16(at, text + sizeof text, number);
      std::memcpy(at, "</v></c>", 8);
      at += 8;
      const size_t n = static_cast<size_t>(at - text);
      written = std::fwrite(text, 1, n, file) == n ? static_cast<int>(n) : -1;
    } else {
      char value[64];
      *PrintG16(value, value + sizeof value - 1, number) = 0;
      written = std::fprintf(file, "<c r=\"%s\"><v>%s</v></c>", cell, value);
    }
  } else {
    written = __vfprintf_chk(file, flag, format, args);
  }
  va_end(args);
  return written;
}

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

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A folder in memory (a tmpfs the process may write to) with room for `bytes`; empty when
// there is none. Temporary files there cost no disk writes.
std::string MemoryFolder(uint64_t bytes) {
  const char* folder = "/dev/shm";
  struct statfs fs {};
  if (::statfs(folder, &fs) != 0 || fs.f_type != TMPFS_MAGIC || ::access(folder, W_OK | X_OK) != 0) return {};
  if (static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_bsize) < bytes) return {};
  return folder;
}

// A temporary file of our own (created exclusively), removed when this goes.
class TTempFile {
public:
  explicit TTempFile(const std::string& folder) {
    std::string pattern = folder.empty() ? std::string("./") : folder;
    if (pattern.back() != '/') pattern += '/';
    pattern += ".xlsx-export-XXXXXX";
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

bool TExcel::WriteWorkbook(const TSorData& trace, const std::string& file, const std::string& sheetName,
                           const std::string& tempFolder) {
  // Row by row, flushed as it goes: a long trace never sits in memory twice.
  FastDeflate fast;
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  // The library's temporary sheet (every cell, written row by row and read back to be
  // zipped) goes where the workbook's own temporary file went: into memory when it can.
  options.tmpdir = tempFolder.empty() ? nullptr : const_cast<char*>(tempFolder.c_str());
  lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.c_str());
  bool ok = sheet != nullptr;
  int32_t n = TraceTablePoints(trace);
  const auto start = std::chrono::steady_clock::now();
  if (ok) {
    worksheet_write_string(sheet, 0, 0, "TNDP", nullptr);
    worksheet_write_number(sheet, 0, 1, n, nullptr);
    worksheet_write_string(sheet, 1, 0, "#", nullptr);
    // The distance column holds kilometres whatever unit the trace file names.
    worksheet_write_string(sheet, 1, 1, "km", nullptr);
    worksheet_write_string(sheet, 1, 2, "dB", nullptr);
    for (int32_t i = 0; i < n && ok; ++i) {
      lxw_row_t row = static_cast<lxw_row_t>(i) + 2;
      ok = worksheet_write_number(sheet, row, 0, i, nullptr) == LXW_NO_ERROR &&
           worksheet_write_number(sheet, row, 1, TraceTableDistance(trace, i), nullptr) == LXW_NO_ERROR &&
           worksheet_write_number(sheet, row, 2, TraceTableLevel(trace, i), nullptr) == LXW_NO_ERROR;
    }
  }
  Steps.cells = SecondsSince(start);
  const auto closing = std::chrono::steady_clock::now();
  const bool closed = workbook_close(book) == LXW_NO_ERROR;
  Steps.close = SecondsSince(closing);
  return closed && ok;
}

bool TExcel::SaveTraceAs(const TSorData& trace, const std::string& target) {
  LastError.clear();
  Steps = {};
  if (TraceTablePoints(trace) + 2 > static_cast<int32_t>(LXW_ROW_MAX)) {
    LastError = "Error while saving Excel book " + target + ": too many points for one sheet.";
    return false;
  }
  // The sheet and the workbook are made in memory when there is room (at most some 200 bytes
  // a point for both), else the workbook beside the target and the sheet in the system's
  // temporary folder; the finished workbook then replaces the target.
  const uint64_t room = 256ull * static_cast<uint64_t>(TraceTablePoints(trace)) + (1u << 20);
  const std::string memory = MemoryFolder(room);
  TTempFile temp(memory.empty() ? SplitFileName(target).folder : memory);
  if (temp.path.empty() || !WriteWorkbook(trace, temp.path, SheetNameFor(target), memory)) {
    LastError = "Error while saving Excel book " + target;
    return false;
  }
  const auto replacing = std::chrono::steady_clock::now();
  std::error_code sizeError;
  auto size = std::filesystem::file_size(temp.path, sizeError);
  std::vector<char> bytes(sizeError ? 0 : static_cast<size_t>(size));
  std::ifstream in(temp.path, std::ios::binary);
  if (sizeError || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    LastError = "Error while saving Excel book " + target;
    return false;
  }
  if (ReplaceFileWith(target.c_str(), bytes.data(), bytes.size()) != frOk) {
    const int reason = errno;  // set by the replace for every refusal
    LastError = "Error while saving Excel book " + target + ": " + (reason == EISDIR ? "is a folder" : std::strerror(reason));
    return false;
  }
  Steps.replace = SecondsSince(replacing);
  return true;
}
