// The point table as text (golden) and as a workbook read back cell by cell; the workbook
// replaces an old one only when it was written whole.
#include <gtest/gtest.h>
#include <bit>
#include <charconv>
#include <cmath>
#include <iomanip>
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
#include "app/files/XlsxFastPaths.h"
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

// The table's numbers are rounded to six decimals without printing them: the very doubles that
// printing with six decimals and reading back gives, bit for bit (sign of zero, NaN too).
TEST(TraceTextTest, SixDecimalsAsPrintedAndReadBack) {
  const auto printedAndReadBack = [](double x) {
    char text[400];
    const auto [end, error] = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 6);
    EXPECT_EQ(error, std::errc());
    double value = 0;
    std::from_chars(text, end, value);
    return value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0, -0.0, 1e-7, -1e-7, 4e-7, -4e-7, 5e-7, -5e-7, 5.000001e-7, -5.000001e-7,
                                1.5e-6, 2.5e-6, -2.5e-6, 0.0078125, -0.0078125, 3.0 / 128, 5.0 / 128,
                                1e9 + 1.0 / 128, -(1e9 + 3.0 / 128), 4294967295.9999995, 4294967296.0,
                                -4294967296.0, 4294967296.5, 1e15, 1e300, -1e300, 5e-324, -5e-324, inf, -inf,
                                std::numeric_limits<double>::quiet_NaN(), 262143, -65.535, 1070.5381495};
  std::mt19937_64 random(4731);
  for (int i = 0; i < 200000; ++i) {
    // Half-way points of the six-decimal grid (as near as a double comes) and their neighbours.
    const double half = (static_cast<double>(static_cast<int64_t>(random() % 4000000001) - 2000000000) + 0.5) / 1e6;
    for (double x : {half, std::nextafter(half, inf), std::nextafter(half, -inf)}) values.push_back(x);
    // Exact ties: an odd number of 128ths has a 5 in its seventh decimal and nothing after it.
    values.push_back(static_cast<double>(2 * static_cast<int64_t>(random() % 100000000) + 1) / 128 *
                     (random() % 2 ? 1 : -1));
    uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    values.push_back(x);
    values.push_back(std::ldexp(static_cast<double>(random() % (1ull << 53)), -static_cast<int>(random() % 80)));
  }
  for (double x : values) {
    const double expected = printedAndReadBack(x), rounded = RoundToSixDecimals(x);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(rounded)) << x;
      continue;
    }
    ASSERT_EQ(std::bit_cast<uint64_t>(rounded), std::bit_cast<uint64_t>(expected)) << std::setprecision(17) << x;
  }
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
  EXPECT_EQ(book.BrokenMember(), "");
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

// The library's temporary files are kept in memory; when one cannot grow (here capped below
// what the sheet needs, as when memory runs out), the export fails with its error and the old
// workbook stays, although the library itself reports the workbook closed.
TEST(ExcelExportTest, ATemporaryFileThatCannotGrowFailsTheExport) {
  TTempDir dir;
  const std::string target = dir.File("capped.xlsx");
  std::ofstream(target) << "old workbook";
  auto trace = MakeTrace(Ramp(300000));  // a sheet of some 36 MB
  SetMemoryFileCap(4u << 20);
  TExcel excel;
  const bool saved = excel.SaveTraceAs(*trace, target);
  SetMemoryFileCap(0);
  EXPECT_FALSE(saved);
  EXPECT_EQ(excel.GetLastError(), "Error while saving Excel book " + target);
  EXPECT_EQ(ReadAll(target), "old workbook");
  // Without the cap the same export saves.
  EXPECT_TRUE(excel.SaveTraceAs(*trace, target)) << excel.GetLastError();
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
  // The table's numbers: six decimals, near powers of ten and the least that prints without an
  // exponent, half-way between two sixteen-digit numbers, and their neighbours.
  for (double x : {0.0001, 0.0000999999999999999, 0.00009999999999999999, 1e-4 - 1e-20, 9.999999999999999,
                   9.9999999999999999, 99999999.999999, 999999999.999999, 1e9, 1e9 - 1e-7, 8.123456, 9.000001,
                   -9.999999, 0.000101, 0.00010000000000000001, 99.9999995, 1234.5678905})
    values.push_back(x);
  for (int i = 0; i < 200000; ++i) {
    const double six = static_cast<double>(static_cast<int64_t>(random() % 2000000000000001) - 1000000000000000) / 1e6;
    for (double x : {six, std::nextafter(six, 1e300), std::nextafter(six, -1e300), six * 1e-3, six / 7})
      values.push_back(x);
    values.push_back(std::ldexp(static_cast<double>(random() % (1ull << 53)), -static_cast<int>(random() % 80)));
    // Half a sixteen-digit step beside a six-decimal number, where "%.16G" rounds either way.
    const double magnitude = std::pow(10.0, static_cast<int>(random() % 13) - 4);
    const double near = std::round(six * 1e6) / 1e6 * magnitude / 1000;
    const double halfStep = 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(near))) - 15);
    for (double x : {near + halfStep, near - halfStep, std::nextafter(near + halfStep, 0.0),
                     std::nextafter(near - halfStep, 1e300)})
      values.push_back(x);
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
