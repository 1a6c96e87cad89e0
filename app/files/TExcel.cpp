#include "app/files/TExcel.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/files/FileNames.h"
#include "app/files/TraceText.h"
#include "core/system/TFileReplace.h"
#include "core/sor/TSorData.h"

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

// A whole file mapped for reading; bytes is null when it cannot be (or is empty).
class TMappedFile {
public:
  explicit TMappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
      void* pages = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (pages != MAP_FAILED) {
        bytes = pages;
        size = static_cast<size_t>(info.st_size);
      }
    }
    ::close(fd);
  }
  ~TMappedFile() {
    if (bytes) ::munmap(bytes, size);
  }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  void* bytes = nullptr;
  size_t size = 0;
};

uint16_t U16(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t U32(const unsigned char* at) {
  return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16;
}

// The first sheet of the finished workbook holds `rows` rows and its document's end.
// libxlsxwriter copies its temporary files into the zip without looking at their write
// errors, so a temporary folder that fills up (or a file-size limit) gives a workbook it
// reports written whose sheet stops short; the sheet is inflated here and checked instead.
bool SheetIsWhole(const unsigned char* zip, size_t size, uint32_t rows) {
  static const char kSheet[] = "xl/worksheets/sheet1.xml";
  const size_t nameLength = sizeof kSheet - 1;
  // The end of the central directory: the last record with its signature.
  if (size < 22) return false;
  size_t end = size - 22;
  while (U32(zip + end) != 0x06054b50u)
    if (end-- == 0 || size - end > 22 + 65535) return false;
  size_t at = U32(zip + end + 16);
  for (uint16_t k = 0, n = U16(zip + end + 10); k < n; ++k) {
    if (at + 46 > end || U32(zip + at) != 0x02014b50u) return false;
    const uint16_t method = U16(zip + at + 10), length = U16(zip + at + 28);
    const uint32_t crc = U32(zip + at + 16), packed = U32(zip + at + 20), unpacked = U32(zip + at + 24);
    const size_t local = U32(zip + at + 42);
    const bool sheet =
        length == nameLength && at + 46 + length <= end && std::memcmp(zip + at + 46, kSheet, length) == 0;
    at += 46u + length + U16(zip + at + 30) + U16(zip + at + 32);
    if (!sheet) continue;
    if (method != Z_DEFLATED || local + 30 > size || U32(zip + local) != 0x04034b50u) return false;
    const size_t data = local + 30 + U16(zip + local + 26) + U16(zip + local + 28);
    if (data > size || packed > size - data) return false;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(zip + data);
    z.avail_in = packed;
    // Inflated piece by piece behind the last four bytes of the piece before, so that a row's
    // start ("<row ") split between two pieces is counted once.
    static const char kRow[] = "<row ";
    static const char kEnd[] = "</worksheet>";
    std::vector<unsigned char> piece(4 + (1u << 16));
    size_t kept = 0;  // bytes of the piece before, at the front
    uint32_t found = 0, check = 0;
    uint64_t total = 0;
    std::string tail;
    int result = Z_OK;
    while (result == Z_OK) {
      z.next_out = piece.data() + kept;
      z.avail_out = static_cast<uInt>(piece.size() - kept);
      result = inflate(&z, Z_NO_FLUSH);
      const size_t produced = piece.size() - kept - z.avail_out;
      if (result != Z_OK && result != Z_STREAM_END) break;
      if (result == Z_OK && produced == 0) {  // no progress: the stream is cut short
        result = Z_DATA_ERROR;
        break;
      }
      check = static_cast<uint32_t>(crc32(check, piece.data() + kept, static_cast<uInt>(produced)));
      total += produced;
      const size_t filled = kept + produced;
      const unsigned char* p = piece.data();
      const unsigned char* const stop = piece.data() + filled;
      while (const void* hit = ::memmem(p, static_cast<size_t>(stop - p), kRow, 5)) {
        ++found;
        p = static_cast<const unsigned char*>(hit) + 1;
      }
      // The document's last bytes so far.
      const size_t take = std::min(produced, sizeof kEnd);
      tail.append(reinterpret_cast<const char*>(stop - take), take);
      if (tail.size() > sizeof kEnd) tail.erase(0, tail.size() - sizeof kEnd);
      kept = std::min<size_t>(4, filled);
      std::memmove(piece.data(), piece.data() + filled - kept, kept);
    }
    inflateEnd(&z);
    const size_t endLength = sizeof kEnd - 1;
    return result == Z_STREAM_END && total == unpacked && check == crc && found == rows &&
           tail.size() >= endLength && tail.compare(tail.size() - endLength, endLength, kEnd) == 0;
  }
  return false;
}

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
  // The library's temporary files (every cell, written row by row, then the sheet read back
  // to be zipped) go where the workbook's own temporary file went: into memory when it can.
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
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
  // The finished workbook is mapped, not copied, to be checked and written in place of the
  // target.
  const auto checking = std::chrono::steady_clock::now();
  TMappedFile book(temp.path);
  const uint32_t rows = static_cast<uint32_t>(TraceTablePoints(trace)) + 2;
  if (!book.bytes || !SheetIsWhole(static_cast<const unsigned char*>(book.bytes), book.size, rows)) {
    LastError = "Error while saving Excel book " + target;
    return false;
  }
  Steps.check = SecondsSince(checking);
  const auto replacing = std::chrono::steady_clock::now();
  if (ReplaceFileWith(target.c_str(), book.bytes, book.size) != frOk) {
    const int reason = errno;  // set by the replace for every refusal
    LastError = "Error while saving Excel book " + target + ": " + (reason == EISDIR ? "is a folder" : std::strerror(reason));
    return false;
  }
  Steps.replace = SecondsSince(replacing);
  return true;
}
