#include "app/files/TExcel.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/files/FileNames.h"
#include "app/files/TraceText.h"
#include "app/files/XlsxFastPaths.h"
#include "core/system/TFileReplace.h"
#include "core/sor/TSorData.h"

std::string TExcel::NumberText(double x) {
  char text[64];
  return std::string(text, PrintG16(text, text + sizeof text, x));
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
  TXlsxFastPaths fast(!tempFolder.empty());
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
  const bool closed = workbook_close(book) == LXW_NO_ERROR && !fast.MemoryFileFailed();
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
  // The finished workbook is mapped, not copied, to be written in place of the target.
  TMappedFile book(temp.path);
  if (!book.bytes) {
    LastError = "Error while saving Excel book " + target;
    return false;
  }
  if (ReplaceFileWith(target.c_str(), book.bytes, book.size) != frOk) {
    const int reason = errno;  // set by the replace for every refusal
    LastError = "Error while saving Excel book " + target + ": " + (reason == EISDIR ? "is a folder" : std::strerror(reason));
    return false;
  }
  Steps.replace = SecondsSince(replacing);
  return true;
}
