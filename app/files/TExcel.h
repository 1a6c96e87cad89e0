#pragma once
// The spreadsheet export: one trace's point table (the rows of the text export, as numbers
// where they are numbers) written as an .xlsx workbook with libxlsxwriter. There is no
// spreadsheet program to drive: the workbook is written directly.
//
// The workbook is built in a temporary file (in memory when there is room, else in the
// target's folder), its sheet checked, and then it replaces the target whole: an export that
// fails leaves an existing workbook as it was.
#include <string>

class TSorData;

class TExcel {
public:
  // true when target holds the new workbook; else false and GetLastError says why.
  bool SaveTraceAs(const TSorData& trace, const std::string& target);
  const std::string& GetLastError() const { return LastError; }

  // The time each step of the last SaveTraceAs took, in seconds: the cells written into the
  // library's temporary sheet, the workbook closed (the sheet read back and zipped), the
  // finished sheet read back and checked, and the workbook put in place of the target.
  struct TSteps {
    double cells = 0, close = 0, check = 0, replace = 0;
  };
  const TSteps& LastSteps() const { return Steps; }

  // The sheet's name for a workbook file: its base name, without the characters a sheet
  // name may not hold, at most 31 characters; "Sheet1" when nothing is left.
  static std::string SheetNameFor(const std::string& target);

private:
  // tempFolder: where the library keeps its temporary files; empty for the system's default.
  bool WriteWorkbook(const TSorData& trace, const std::string& file, const std::string& sheetName,
                     const std::string& tempFolder);

  std::string LastError;
  TSteps Steps;
};
