#include "app/files/XlsxFastPaths.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The fast ways are on for this thread (and its temporary files in memory).
thread_local bool t_Active = false;
thread_local bool t_MemoryFiles = false;
thread_local bool t_MemoryFileFailed = false;

void DropDeflatedMember();

// The library's own definition of one of the functions below.
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// A few bytes into the library's stream, which this thread alone uses while it writes the
// workbook (so without the stream's lock); returns n, or -1 when they could not be written.
int Put(FILE* file, const char* bytes, size_t n) {
  return ::fwrite_unlocked(bytes, 1, n, file) == n ? static_cast<int>(n) : -1;
}

// A cell's name ("C12") into name (at least 11 bytes): the column's letters and the row's
// number, counted from 1; returns its end.
char* CellName(char* name, lxw_row_t row, lxw_col_t col) {
  char letters[8];
  int n = 0;
  for (uint32_t c = col + 1u; c; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n) *name++ = letters[--n];
  return std::to_chars(name, name + 8, static_cast<int32_t>(row + 1)).ptr;
}

// How libxlsxwriter prints a number cell without a format.
const char kNumberCell[] = "<c r=\"%s\"><v>%.16G</v></c>";

// Half the step of sixteen significant digits, in millionths, for numbers of 10^-4 .. 10^9
// (index: the decimal exponent + 4), less a ten-millionth of it: far more than the rounding
// of these constants and of the distance compared with them.
constexpr double kHalfStep16[] = {0.4999999e-13, 0.4999999e-12, 0.4999999e-11, 0.4999999e-10, 0.4999999e-9,
                                  0.4999999e-8,  0.4999999e-7,  0.4999999e-6,  0.4999999e-5,  0.4999999e-4,
                                  0.4999999e-3,  0.4999999e-2,  0.4999999e-1};

// The table's numbers have at most six decimals: x is the double nearest to k millionths.
// When k millionths is also the nearest number of sixteen significant digits to x (x lies
// well within half a step of it) and at least 10^-4, "%.16G" prints exactly that decimal
// (fixed notation, trailing zeros dropped); it is printed from k then. Else (nullptr) x goes
// the general way.
char* PrintMillionths(char* at, double x) {
  static constexpr uint64_t kPowers[] = {1,           10,           100,           1000,           10000,
                                         100000,      1000000,      10000000,      100000000,      1000000000,
                                         10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
                                         1000000000000000};
  if (!(std::fabs(x) < 1e9)) return nullptr;
  const double p = x * 1e6;
  const double e = std::fma(x, 1e6, -p);  // x * 1e6 == p + e exactly
  const double k = std::nearbyint(p);
  const uint64_t millionths = static_cast<uint64_t>(std::fabs(k));
  if (millionths < 100) return nullptr;  // below 10^-4 printf writes an exponent
  // The number of digits of k: from its bits (log10 2 ~ 1233 / 4096), then one comparison.
  const int guess = static_cast<int>((std::bit_width(millionths) * 1233) >> 12);
  const int digits = guess + 1 - (millionths < kPowers[guess]);
  int exponent = digits - 7;                         // of k millionths
  if (millionths == kPowers[digits - 1]) --exponent;  // x may lie just below the power of ten
  if (exponent < -4) return nullptr;
  if (!(std::fabs(p - k) + std::fabs(e) < kHalfStep16[exponent + 4])) return nullptr;
  if (std::signbit(x)) *at++ = '-';
  at = std::to_chars(at, at + 12, static_cast<uint32_t>(millionths / 1000000)).ptr;
  uint32_t fraction = static_cast<uint32_t>(millionths % 1000000);
  if (fraction) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445464748495"
        "05152535455565758596061626364656667686970717273747576777879808182838485868788899091929394959697989"
        "9";
    *at = '.';
    std::memcpy(at + 1, kPairs + 2 * (fraction / 10000), 2);
    std::memcpy(at + 3, kPairs + 2 * (fraction / 100 % 100), 2);
    std::memcpy(at + 5, kPairs + 2 * (fraction % 100), 2);
    at += 7;
    while (at[-1] == '0') --at;  // the fraction is not zero: a digit other than 0 stops this
  }
  return at;
}


// A temporary file of the library's, kept in memory: the bytes, how many, where the next
// read or write starts. Read, write and seek behave as a file's do. The bytes live in pages
// of their own that grow by remapping (never copied) and are asked to be huge pages (a long
// sheet's tens of megabytes then cost a few dozen page faults, not thousands).
struct TMemoryFile {
  char* data = nullptr;
  size_t size = 0, capacity = 0, position = 0;
  // The stream's buffer: no larger than the blocks the library copies and zips with (4 KB and
  // 16 KB), so that those pass between its buffer and these bytes directly.
  char buffer[4096];
};

std::atomic<size_t> g_MemoryFileCap{0};

bool Grow(TMemoryFile& file, size_t needed) {
  size_t capacity = std::max<size_t>(file.capacity, 2u << 20);
  while (capacity < needed) capacity *= 2;
  const size_t cap = g_MemoryFileCap.load(std::memory_order_relaxed);
  if (cap && capacity > cap) return false;
  void* pages = file.data ? ::mremap(file.data, file.capacity, capacity, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return false;
  ::madvise(pages, capacity, MADV_HUGEPAGE);  // a wish: without it the pages are small
  file.data = static_cast<char*>(pages);
  file.capacity = capacity;
  return true;
}

ssize_t MemoryWrite(void* cookie, const char* bytes, size_t n) {
  auto* file = static_cast<TMemoryFile*>(cookie);
  const size_t end = file->position + n;
  if (end > file->capacity && !Grow(*file, end)) {
    t_MemoryFileFailed = true;
    errno = ENOMEM;
    return 0;  // the stream reports the error
  }
  // New pages read as zeros: a gap left by seeking past the end needs no filling.
  std::memcpy(file->data + file->position, bytes, n);
  file->position = end;
  file->size = std::max(file->size, end);
  return static_cast<ssize_t>(n);
}

ssize_t MemoryRead(void* cookie, char* bytes, size_t n) {
  auto* file = static_cast<TMemoryFile*>(cookie);
  const size_t left = file->position < file->size ? file->size - file->position : 0;
  n = std::min(n, left);
  if (n) std::memcpy(bytes, file->data + file->position, n);
  file->position += n;
  return static_cast<ssize_t>(n);
}

int MemorySeek(void* cookie, off64_t* offset, int whence) {
  auto* file = static_cast<TMemoryFile*>(cookie);
  const off64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<off64_t>(file->position)
                                            : static_cast<off64_t>(file->size);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  if (*offset < -base) return -1;
  file->position = static_cast<size_t>(base + *offset);
  *offset = static_cast<off64_t>(file->position);
  return 0;
}

int MemoryClose(void* cookie) {
  auto* file = static_cast<TMemoryFile*>(cookie);
  if (file->data) ::munmap(file->data, file->capacity);
  delete file;
  return 0;
}

FILE* OpenMemoryFile() {
  auto* file = new TMemoryFile;
  FILE* stream = ::fopencookie(file, "w+", cookie_io_functions_t{MemoryRead, MemoryWrite, MemorySeek, MemoryClose});
  if (!stream) {
    delete file;
    return nullptr;
  }
  std::setvbuf(stream, file->buffer, _IOFBF, sizeof file->buffer);
  return stream;
}

}  // namespace

TXlsxFastPaths::TXlsxFastPaths(bool memoryFiles) {
  t_Active = true;
  t_MemoryFiles = memoryFiles;
  t_MemoryFileFailed = false;
}

TXlsxFastPaths::~TXlsxFastPaths() {
  t_Active = t_MemoryFiles = false;
  DropDeflatedMember();  // a member the library left open
}

bool TXlsxFastPaths::MemoryFileFailed() const { return t_MemoryFileFailed; }

void SetMemoryFileCap(size_t bytes) { g_MemoryFileCap.store(bytes, std::memory_order_relaxed); }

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

extern "C" int __vfprintf_chk(FILE* file, int flag, const char* format, va_list args);

// libxlsxwriter prints a number cell with fprintf and "%.16G", and the C library's exact
// conversion of a double (multiple-precision arithmetic) would be the larger part of a long
// export's time. A plain number cell is written whole by _write_cell below; any other number
// cell the library prints lands here first, and during an export of ours it is printed by
// PrintG16: the same characters, several times faster. Every other call goes on to the C
// library unchanged.
extern "C" __attribute__((visibility("default"))) int __fprintf_chk(FILE* file, int flag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written;
  // The library passes the same format text each time: once recognised, its address says it.
  static thread_local const char* numberCell = nullptr;
  if (t_Active && (format == numberCell || (std::strcmp(format, kNumberCell) == 0 && (numberCell = format)))) {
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
      written = Put(file, text, n);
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

// libxlsxwriter deflates every zip member through minizip with zlib at its default level and
// offers no option for it; for a long trace that is most of the export's time, and even
// zlib's fastest level manages some 175 MB/s of sheet. During an export of ours minizip gets
// the members raw instead: they are deflated here by ISA-L's fastest level (twice zlib's
// fastest speed, a slightly smaller file), and their CRC and size handed over when they
// close. Its three calls into minizip land here first (an executable's definitions precede
// the library's); every other call goes through unchanged. The prototypes are minizip's
// (zip.h), spelt out with their base types so that no minizip headers are needed.
namespace {

constexpr int kZipOk = 0, kZipInternalError = -104, kDeflated = 8, kZlibFastest = 1;

// The zip member being deflated here, while it is open.
struct TDeflatedMember {
  void* zip = nullptr;
  isal_zstream stream{};
  std::vector<uint8_t> levelBuffer = std::vector<uint8_t>(ISAL_DEF_LVL1_DEFAULT);
  std::vector<uint8_t> out = std::vector<uint8_t>(1 << 16);
  uint32_t crc = 0;
  uint64_t size = 0;
};
thread_local std::unique_ptr<TDeflatedMember> t_Member;

void DropDeflatedMember() { t_Member.reset(); }

using ZipWrite = int (*)(void*, const void*, unsigned);

// Deflates what the stream holds (all of it, and the end when the stream has it) and hands
// the compressed bytes to minizip.
int DeflateInto(TDeflatedMember& member, ZipWrite write) {
  isal_zstream& z = member.stream;
  do {
    z.next_out = member.out.data();
    z.avail_out = static_cast<uint32_t>(member.out.size());
    if (isal_deflate(&z) != COMP_OK) return kZipInternalError;
    const unsigned produced = static_cast<unsigned>(member.out.size() - z.avail_out);
    if (produced && write(member.zip, member.out.data(), produced) != kZipOk) return kZipInternalError;
  } while (z.avail_in > 0 || z.avail_out == 0 || (z.end_of_stream && z.internal_state.state != ZSTATE_END));
  return kZipOk;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int zipOpenNewFileInZip4_64(void* file, const char* filename, const void* zipfi,
                                       const void* extrafield_local, unsigned size_extrafield_local,
                                       const void* extrafield_global, unsigned size_extrafield_global,
                                       const char* comment, int method, int level, int raw, int windowBits,
                                       int memLevel, int strategy, const char* password,
                                       unsigned long crcForCrypting, unsigned long versionMadeBy,
                                       unsigned long flagBase, int zip64) {
  using Open = int (*)(void*, const char*, const void*, const void*, unsigned, const void*, unsigned, const char*,
                       int, int, int, int, int, int, const char*, unsigned long, unsigned long, unsigned long, int);
  static const Open next = Next<Open>("zipOpenNewFileInZip4_64");
  if (!next) return kZipInternalError;  // no zip library behind this one
  const bool here = t_Active && method == kDeflated && level != 0 && !raw && !password;
  if (here) {
    // Recorded as deflated at the fastest level, which it is.
    level = kZlibFastest;
    raw = 1;
  }
  const int result = next(file, filename, zipfi, extrafield_local, size_extrafield_local, extrafield_global,
                          size_extrafield_global, comment, method, level, raw, windowBits, memLevel, strategy,
                          password, crcForCrypting, versionMadeBy, flagBase, zip64);
  if (here && result == kZipOk) {
    t_Member = std::make_unique<TDeflatedMember>();
    t_Member->zip = file;
    isal_deflate_init(&t_Member->stream);  // raw deflate, as a zip member holds it
    t_Member->stream.level = 1;
    t_Member->stream.level_buf = t_Member->levelBuffer.data();
    t_Member->stream.level_buf_size = static_cast<uint32_t>(t_Member->levelBuffer.size());
  }
  return result;
}

extern "C" __attribute__((visibility("default"))) int zipWriteInFileInZip(void* file, const void* bytes, unsigned length) {
  static const auto next = Next<ZipWrite>("zipWriteInFileInZip");
  if (!next) return kZipInternalError;
  if (!t_Member || t_Member->zip != file) return next(file, bytes, length);
  TDeflatedMember& member = *t_Member;
  member.crc = crc32_gzip_refl(member.crc, static_cast<const uint8_t*>(bytes), length);
  member.size += length;
  member.stream.next_in = static_cast<uint8_t*>(const_cast<void*>(bytes));
  member.stream.avail_in = length;
  return DeflateInto(member, next);
}

extern "C" __attribute__((visibility("default"))) int zipCloseFileInZip(void* file) {
  static const auto next = Next<int (*)(void*)>("zipCloseFileInZip");
  static const auto closeRaw = Next<int (*)(void*, unsigned long long, unsigned long)>("zipCloseFileInZipRaw64");
  static const auto write = Next<ZipWrite>("zipWriteInFileInZip");
  if (!t_Member || t_Member->zip != file) return next ? next(file) : kZipInternalError;
  std::unique_ptr<TDeflatedMember> member = std::move(t_Member);
  if (!closeRaw || !write) return kZipInternalError;
  member->stream.avail_in = 0;
  member->stream.end_of_stream = 1;
  const int deflated = DeflateInto(*member, write);
  const int closed = closeRaw(file, member->size, member->crc);
  return deflated != kZipOk ? deflated : closed;
}


// The library's temporary files (the sheet's cells while they are written, then each part of
// the workbook until it is zipped): in memory when asked, which spares the kernel writing
// and reading back every byte of the sheet twice.
extern "C" __attribute__((visibility("default"))) FILE* lxw_tmpfile(char* tmpdir) {
  if (t_MemoryFiles)
    if (FILE* file = OpenMemoryFile()) return file;
  static const auto next = Next<FILE* (*)(char*)>("lxw_tmpfile");
  return next ? next(tmpdir) : nullptr;
}

// A cell's name ("C12"): the column's letters and the row's number, counted from 1.
extern "C" __attribute__((visibility("default"))) void lxw_rowcol_to_cell(char* cellName, lxw_row_t row, lxw_col_t col) {
  if (!t_Active) {
    static const auto next = Next<void (*)(char*, lxw_row_t, lxw_col_t)>("lxw_rowcol_to_cell");
    if (next) next(cellName, row, col);
    return;
  }
  *CellName(cellName, row, col) = 0;
}

// A cell: a number cell without a format of its own, its row's or its column's is written
// "<c r="name"><v>number</v></c>" directly (as the library's number cell would be, without
// its separate name and printf); any other cell the library writes itself.
extern "C" __attribute__((visibility("default"))) void _write_cell(lxw_worksheet* sheet, lxw_cell* cell,
                                                                   lxw_format* rowFormat) {
  const lxw_col_t col = cell->col_num;
  if (t_Active && cell->type == NUMBER_CELL && !cell->format && !rowFormat &&
      !(col < sheet->col_formats_max && sheet->col_formats[col])) {
    char text[96] = "<c r=\"";
    char* at = CellName(text + 6, cell->row_num, col);
    std::memcpy(at, "\"><v>", 5);
    at = PrintG16(at + 5, text + 80, cell->u.number);
    std::memcpy(at, "</v></c>", 8);
    Put(sheet->file, text, static_cast<size_t>(at + 8 - text));
    return;
  }
  static const auto next = Next<void (*)(lxw_worksheet*, lxw_cell*, lxw_format*)>("_write_cell");
  if (next) next(sheet, cell, rowFormat);
}

// A row's start element: a row of cells without a format, height, outline or span of its
// own is written "<row r="n">" directly (as the library would, without its attribute list);
// any other row the library writes itself.
extern "C" __attribute__((visibility("default"))) void _write_row(lxw_worksheet* sheet, lxw_row* row, char* spans) {
  const double height = row->height_changed ? row->height : sheet->default_row_height;
  if (t_Active && !spans && !row->format && height == LXW_DEF_ROW_HEIGHT && !row->hidden && !row->level &&
      !row->collapsed && sheet->excel_version != 2010 && row->data_changed) {
    char text[32] = "<row r=\"";
    char* at = std::to_chars(text + 8, text + 24, static_cast<int32_t>(row->row_num + 1)).ptr;
    *at++ = '"';
    *at++ = '>';
    Put(sheet->file, text, static_cast<size_t>(at - text));
    return;
  }
  static const auto next = Next<void (*)(lxw_worksheet*, lxw_row*, char*)>("_write_row");
  if (next) next(sheet, row, spans);
}

// An element's end ("</row>").
extern "C" __attribute__((visibility("default"))) void lxw_xml_end_tag(FILE* file, const char* tag) {
  const size_t length = std::strlen(tag);
  if (!t_Active || length > 60) {
    static const auto next = Next<void (*)(FILE*, const char*)>("lxw_xml_end_tag");
    if (next) next(file, tag);
    return;
  }
  char text[64] = "</";
  std::memcpy(text + 2, tag, length);
  text[2 + length] = '>';
  Put(file, text, length + 3);
}
