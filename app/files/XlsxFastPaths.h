#pragma once
// Faster ways for libxlsxwriter's per-cell and per-file work while this thread writes a
// workbook of ours, giving the same parts byte for byte: number cells and their names, cells
// and row elements written without printf or attribute lists, its temporary files kept in
// memory, its zip members deflated by ISA-L at its fastest level. The library calls these
// functions through its own symbol table, so the definitions here come first; outside such a
// scope every call goes on to the library (or the C library) unchanged.

#include <cstddef>

// Turns the fast ways on for this thread while it lives.
class TXlsxFastPaths {
public:
  // memoryFiles: the library's temporary files are kept in this process's memory.
  explicit TXlsxFastPaths(bool memoryFiles);
  ~TXlsxFastPaths();
  TXlsxFastPaths(const TXlsxFastPaths&) = delete;
  TXlsxFastPaths& operator=(const TXlsxFastPaths&) = delete;

  // A temporary file in memory could not grow (no memory): the workbook is incomplete.
  bool MemoryFileFailed() const;
};

// Tests: the library's temporary files in memory cannot grow beyond this many bytes, as when
// memory runs out (0: no cap, the default).
void SetMemoryFileCap(size_t bytes);

// x as printf's "%.16G" prints it in the C locale, into [at, end) (at least 32 bytes);
// returns the end of the text.
char* PrintG16(char* at, char* end, double x);
