// The export's fast ways through libxlsxwriter write the very bytes the library writes on its
// own: a workbook written with them (temporary files in memory or on disk, its members
// deflated by ISA-L) is a whole zip and holds the same parts as one written by the library
// alone, rows the fast ways leave to the library included.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/files/XlsxFastPaths.h"
#include "tests/files/io/XlsxReader.h"
#include "tests/support/TempDir.h"

namespace files_test {
namespace {

enum class Way { LibraryAlone, FastOnDisk, FastInMemory };

// A sheet of every kind of row and cell the fast ways meet: strings, numbers of all sizes,
// columns past Z, rows of their own height or format and cells of their own, their row's or
// their column's format (which the library writes itself), rows without cells, the last row
// a sheet has.
bool WriteSample(const std::string& path, const std::string& tmpdir, Way way) {
  std::optional<TXlsxFastPaths> fast;
  if (way != Way::LibraryAlone) fast.emplace(way == Way::FastInMemory);
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(tmpdir.c_str());
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, "sample");
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  worksheet_set_column(sheet, 5, 5, 12, bold);  // a column of its own format
  worksheet_write_string(sheet, 0, 0, "TNDP", nullptr);
  worksheet_write_string(sheet, 0, 1, "a & <b>", nullptr);
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> numbers = {0.0, -0.0, 1, -1, 262143, 0.000123, 9.999999, -1070.538149, 1e-7, 1e300,
                                       1.0 / 3, 5e-324, inf, -inf, std::nan(""), 999999999.999999, 0.0001};
  lxw_row_t row = 1;
  for (double x : numbers) {
    worksheet_write_number(sheet, row, 0, x, nullptr);
    worksheet_write_number(sheet, row, 5, x, nullptr);              // F, of the column's format
    worksheet_write_number(sheet, row, 27, x, nullptr);             // AB
    worksheet_write_number(sheet, row, 16383, -x, nullptr);         // XFD
    ++row;
  }
  worksheet_set_row(sheet, row, 30, nullptr);  // a height of its own
  worksheet_write_number(sheet, row++, 1, 2, nullptr);
  worksheet_set_row(sheet, row, LXW_DEF_ROW_HEIGHT, bold);  // a format of its own
  worksheet_write_number(sheet, row++, 2, 3, nullptr);
  worksheet_write_number(sheet, row++, 2, 4, bold);  // a cell with a format
  worksheet_set_row(sheet, row++, 20, nullptr);      // rows without cells
  worksheet_set_row(sheet, row++, LXW_DEF_ROW_HEIGHT, nullptr);
  for (int i = 0; i < 2000; ++i, ++row) worksheet_write_number(sheet, row, 1, i * 0.001, nullptr);
  worksheet_write_number(sheet, LXW_ROW_MAX - 1, 2, 7, nullptr);
  const bool closed = workbook_close(book) == LXW_NO_ERROR;
  return closed && !(fast && fast->MemoryFileFailed());
}

TEST(XlsxFastPathsTest, TheWorkbookHoldsWhatTheLibraryWritesOnItsOwn) {
  TTempDir dir;
  ASSERT_TRUE(WriteSample(dir.File("alone.xlsx"), dir.Path().string(), Way::LibraryAlone));
  XlsxReader alone(dir.File("alone.xlsx"));
  ASSERT_EQ(alone.BrokenMember(), "");
  const std::string sheet = alone.Member("xl/worksheets/sheet1.xml");
  ASSERT_NE(sheet.find("<c r=\"XFD2\"><v>-0</v></c>"), std::string::npos) << sheet.substr(0, 2000);
  ASSERT_NE(sheet.find("<row r=\"1048576\">"), std::string::npos);
  for (Way way : {Way::FastOnDisk, Way::FastInMemory}) {
    SCOPED_TRACE(way == Way::FastOnDisk ? "on disk" : "in memory");
    const std::string path = dir.File(way == Way::FastOnDisk ? "disk.xlsx" : "memory.xlsx");
    ASSERT_TRUE(WriteSample(path, dir.Path().string(), way));
    XlsxReader fast(path);
    EXPECT_EQ(fast.BrokenMember(), "");
    EXPECT_EQ(fast.Member("xl/worksheets/sheet1.xml"), sheet);
    for (const char* part : {"[Content_Types].xml", "xl/workbook.xml", "xl/styles.xml", "xl/_rels/workbook.xml.rels",
                             "docProps/app.xml", "_rels/.rels", "xl/theme/theme1.xml"}) {
      EXPECT_FALSE(alone.Member(part).empty()) << part;
      EXPECT_EQ(fast.Member(part), alone.Member(part)) << part;
    }
  }
  // The library's temporary files are gone with the workbook.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 3);
}

// Cell names as the library makes them, for every column and rows of every length.
TEST(XlsxFastPathsTest, CellNamesAreTheLibrarys) {
  using Name = void (*)(char*, lxw_row_t, lxw_col_t);
  const auto library = reinterpret_cast<Name>(::dlsym(RTLD_NEXT, "lxw_rowcol_to_cell"));
  ASSERT_NE(library, nullptr);
  TXlsxFastPaths fast(false);
  for (lxw_row_t row : {0u, 8u, 9u, 98u, 99u, 12345u, 262145u, 999999u, LXW_ROW_MAX - 1u})
    for (lxw_col_t col = 0; col < LXW_COL_MAX; ++col) {
      char expected[32], name[32];
      library(expected, row, col);
      lxw_rowcol_to_cell(name, row, col);
      ASSERT_STREQ(name, expected) << row << " " << col;
    }
}

}  // namespace
}  // namespace files_test
