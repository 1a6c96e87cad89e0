// The point table as text (golden) and as a workbook read back cell by cell; the workbook
// replaces an old one only when it was written whole.
#include <gtest/gtest.h>
#include <vector>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/files/TExcel.h"
#include "app/files/TraceText.h"
#include "tests/files/TraceFixture.h"
#include "tests/files/io/XlsxReader.h"
#include "tests/support/TempDir.h"

namespace files_test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TraceTextTest, GoldenTable) {
  auto trace = MakeTrace({1000, 1500, 2250});
  EXPECT_EQ(TraceTableText(*trace),
            "TNDP\t3\n"
            "#\tkm\tdB\n"
            "0\t0.000000\t-1.000000\n"
            "1\t0.003997\t-1.500000\n"
            "2\t0.007994\t-2.250000\n");
  TTempDir dir;
  ASSERT_EQ(WriteTraceTextFile(*trace, dir.File("t.txt").c_str()), 0);
  EXPECT_EQ(ReadAll(dir.File("t.txt")), TraceTableText(*trace));
}

TEST(TraceTextTest, HeaderOnlyWithoutPointsAndTheTracesUnit) {
  TSorData empty;
  empty.FxdParams->UD = "mi";
  EXPECT_EQ(TraceTableText(empty), "TNDP\t0\n#\tmi\tdB\n");
}

TEST(TraceTextTest, AnnouncedPointsThatAreNotThereAreNotListed) {
  auto trace = MakeTrace({1000, 2000});
  trace->DataPts->TNDP = 1000000;  // a file may announce more than it holds
  EXPECT_EQ(TraceTablePoints(*trace), 2);
  EXPECT_EQ(TraceTableText(*trace).substr(0, 8), "TNDP\t2\n#");
}

TEST(TraceTextTest, AFileThatCannotBeCreatedGivesItsError) {
  TTempDir dir;
  auto trace = MakeTrace({1000});
  EXPECT_NE(WriteTraceTextFile(*trace, dir.File("no/such/folder/t.txt").c_str()), 0);
}

TEST(ExcelExportTest, TheWorkbookHoldsTheTablesNumbers) {
  TTempDir dir;
  auto trace = MakeTrace(Ramp(500));
  std::string target = dir.File("a.xlsx");
  TExcel excel;
  ASSERT_TRUE(excel.SaveTraceAs(*trace, target)) << excel.GetLastError();
  XlsxReader book(target);
  EXPECT_EQ(book.FirstSheetName(), "a");
  std::map<std::string, std::string> cells = book.Cells();
  EXPECT_EQ(cells["A1"], "TNDP");
  EXPECT_EQ(cells["B1"], "500");
  EXPECT_EQ(cells["A2"], "#");
  EXPECT_EQ(cells["B2"], "km");
  EXPECT_EQ(cells["C2"], "dB");
  // Every row shows the numbers the text table prints.
  std::istringstream text(TraceTableText(*trace));
  std::string line;
  std::getline(text, line);
  std::getline(text, line);
  for (int row = 3; std::getline(text, line); ++row) {
    std::istringstream fields(line);
    double i, km, dB;
    fields >> i >> km >> dB;
    SCOPED_TRACE(line);
    EXPECT_EQ(std::stod(cells["A" + std::to_string(row)]), i);
    EXPECT_EQ(std::stod(cells["B" + std::to_string(row)]), km);
    EXPECT_EQ(std::stod(cells["C" + std::to_string(row)]), dB);
  }
  EXPECT_EQ(cells.count("A503"), 0u);
}

TEST(ExcelExportTest, TheDistanceColumnIsHeadedByTheUnitItHolds) {
  // The column holds kilometres; a trace stored in metres or miles still heads it "km".
  for (const char* stored : {"mt", "mi", "ft", "km"}) {
    TTempDir dir;
    auto trace = MakeTrace({1000, 1500, 2250});
    trace->FxdParams->UD = stored;
    const std::string target = dir.File("u.xlsx");
    TExcel excel;
    ASSERT_TRUE(excel.SaveTraceAs(*trace, target)) << excel.GetLastError();
    std::map<std::string, std::string> cells = XlsxReader(target).Cells();
    EXPECT_EQ(cells["B2"], "km") << stored;
    EXPECT_DOUBLE_EQ(std::stod(cells["B4"]), TraceTableDistance(*trace, 1)) << stored;
  }
}

TEST(ExcelExportTest, TheSheetIsDeflatedAtTheFastestLevel) {
  // The export asks the zip writer for its fastest level (most of a long export's time is
  // spent deflating): the sheet's zip entry records that level, and its cells read back.
  TTempDir dir;
  std::string target = dir.File("a.xlsx");
  TExcel excel;
  ASSERT_TRUE(excel.SaveTraceAs(*MakeTrace(Ramp(300)), target)) << excel.GetLastError();
  XlsxReader book(target);
  EXPECT_EQ(book.DeflateOption("xl/worksheets/sheet1.xml"), 6);
  EXPECT_EQ(book.Cells()["B1"], "300");
  EXPECT_EQ(book.Cells().count("C302"), 1u);
}

TEST(ExcelExportTest, AnExistingWorkbookIsReplacedAndNoTemporaryFileStays) {
  TTempDir dir;
  std::string target = dir.File("a.xlsx");
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  TExcel excel;
  ASSERT_TRUE(excel.SaveTraceAs(*MakeTrace({1000, 1100}), target));
  EXPECT_EQ(XlsxReader(target).Cells()["B1"], "2");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(ExcelExportTest, ATargetThatCannotBeWrittenIsAnErrorAndLeavesNothingBehind) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("taken.xlsx"));
  TExcel excel;
  errno = EINVAL;  // whatever an earlier call left
  EXPECT_FALSE(excel.SaveTraceAs(*MakeTrace({1000}), dir.File("taken.xlsx")));
  EXPECT_EQ(excel.GetLastError(), "Error while saving Excel book " + dir.File("taken.xlsx") + ": is a folder");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken.xlsx")));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(excel.SaveTraceAs(*MakeTrace({1000}), dir.File("no/folder/a.xlsx")));
  EXPECT_NE(excel.GetLastError().find("Error while saving Excel book"), std::string::npos);
}

// A workbook whose name is as long as the folder allows saves, new and over an old one.
TEST(ExcelExportTest, AWorkbookOfALongNameSaves) {
  TTempDir dir;
  const std::string target = dir.File(std::string(250, 'w') + ".xlsx");  // 255 bytes
  TExcel excel;
  ASSERT_TRUE(excel.SaveTraceAs(*MakeTrace({1000, 1100}), target)) << excel.GetLastError();
  ASSERT_TRUE(excel.SaveTraceAs(*MakeTrace({1000, 1100, 1200}), target)) << excel.GetLastError();
  EXPECT_EQ(XlsxReader(target).Cells()["B1"], "3");
}

TEST(ExcelExportTest, ATraceTooLongForASheetLeavesTheOldWorkbookWhole) {
  TTempDir dir;
  std::string target = dir.File("long.xlsx");
  std::ofstream(target) << "old workbook";
  auto trace = MakeTrace({1000});
  trace->DataPts->groups.Get(0)->values.resize(1048576);  // with the two header rows: one row too many
  trace->DataPts->groups.Get(0)->TPS = 1048576;
  trace->DataPts->TNDP = 1048576;
  TExcel excel;
  EXPECT_FALSE(excel.SaveTraceAs(*trace, target));
  EXPECT_NE(excel.GetLastError().find("too many points"), std::string::npos);
  EXPECT_EQ(ReadAll(target), "old workbook");
}

// The export prints its number cells itself: exactly as printf's "%.16G" does, for the
// numbers a table holds and for any double.
TEST(ExcelExportTest, NumbersArePrintedAsPrintfDoes) {
  std::vector<double> values = {0.0, -0.0, 1, -1, 0.5, 12.345, -12.345, 2000.001, 0.0001, 0.00001, 1e15,
                                9999999999999998.0, 1e16, 1e17, 123456789012345678.0, 1e-300, 5e-324,
                                1.7976931348623157e308, 0.1, 1.0 / 3, -65.535, 262143, 999999.999999,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(47);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    values.push_back(x);
    values.push_back(static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) / 1000);
    values.push_back(static_cast<double>(random() % 100000000) / 1e6);
  }
  for (double x : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.16G", x);
    ASSERT_EQ(TExcel::NumberText(x), expected) << x;
  }
}

TEST(ExcelExportTest, SheetNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"/t/a.xlsx", "a"},
      {"/t/x[1]:y*?.xlsx", "x1y"},
      {"/t/'q'.xlsx", "q"},
      {"/t/.xlsx", "Sheet1"},
      {"/t/0123456789012345678901234567890123.xlsx", "0123456789012345678901234567890"},
  };
  for (const auto& [path, sheet] : cases) EXPECT_EQ(TExcel::SheetNameFor(path), sheet) << path;
}

}  // namespace
}  // namespace files_test
