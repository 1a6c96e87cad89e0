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
#include "tests/files/TraceFixture.h"
#include "tests/files/io/XlsxReader.h"
#include "tests/support/FileSizeLimit.h"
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

// A 16k-point trace read back from the zip: every cell holds the trace's own numbers (the
// index, the distance in km to six decimals, the level the raw value stands for).
TEST(ExcelExportTest, ALongTracesCellsAreItsPoints) {
  TTempDir dir;
  const std::vector<uint16_t> raw = Ramp(16384);
  auto trace = MakeTrace(raw);
  const std::string target = dir.File("long.xlsx");
  TExcel excel;
  ASSERT_TRUE(excel.SaveTraceAs(*trace, target)) << excel.GetLastError();
  XlsxReader book(target);
  ASSERT_EQ(book.BrokenMember(), "");
  std::map<std::string, std::string> cells = book.Cells();
  EXPECT_EQ(cells["B1"], "16384");
  EXPECT_EQ(cells["B2"], "km");
  ASSERT_EQ(cells.size(), 5u + 3u * raw.size());
  for (int32_t i = 0; i < static_cast<int32_t>(raw.size()); ++i) {
    const std::string row = std::to_string(i + 3);
    ASSERT_EQ(std::stod(cells["A" + row]), i) << row;
    ASSERT_EQ(std::stod(cells["B" + row]), RoundToSixDecimals(trace->TimeToDistance(trace->PointToTime(i)))) << row;
    ASSERT_EQ(std::stod(cells["C" + row]), -raw[static_cast<size_t>(i)] / 1000.0) << row;
  }
  EXPECT_GT(std::stod(cells["B16386"]), 60.0);  // the distances do grow: 2 us a point
}

// A file whose segment counts (NPPW) fall short of the points it holds: the text table and the
// workbook list every point held at its own distance, exactly as for the same trace whose
// counts agree (the last segment carries on at its own spacing).
TEST(TraceTextTest, PointsPastTheSegmentCountAreExportedAtTheirOwnDistances) {
  const std::vector<uint16_t> raw = Ramp(5002);
  auto agreeing = MakeTrace(raw, 50000);
  auto shortCount = MakeTrace(raw, 50000);
  shortCount->FxdParams->NPPW[0] = 10;
  ASSERT_EQ(TraceTablePoints(*shortCount), 5002);
  EXPECT_EQ(TraceTableText(*shortCount), TraceTableText(*agreeing));
  const double last = TraceTableDistance(*shortCount, 5001);
  EXPECT_GT(last, 100 * TraceTableDistance(*shortCount, 10));
  TTempDir dir;
  TExcel excel;
  ASSERT_TRUE(excel.SaveTraceAs(*shortCount, dir.File("short.xlsx"))) << excel.GetLastError();
  XlsxReader book(dir.File("short.xlsx"));
  ASSERT_EQ(book.BrokenMember(), "");
  std::map<std::string, std::string> cells = book.Cells();
  EXPECT_EQ(cells["B1"], "5002");
  EXPECT_EQ(std::stod(cells["B5004"]), last);
}

// The library's temporary files cannot grow beyond a limit (as in a full folder): the sheet's
// temporary file stops short, and the library zips what it holds and reports the workbook
// written. The export still fails with its error and the old workbook stays; without the
// limit the same export saves.
TEST(ExcelExportTest, ATemporaryFileThatCannotGrowFailsTheExport) {
  auto trace = MakeTrace(Ramp(100000));  // a sheet of some 12 MB, zipped some 2 MB
  for (size_t limit : {size_t{64} << 10, size_t{4} << 20}) {
    SCOPED_TRACE(limit);
    TTempDir dir;
    const std::string target = dir.File("full.xlsx");
    std::ofstream(target) << "old workbook";
    TExcel excel;
    bool saved;
    {
      TFileSizeLimit full(limit);
      saved = excel.SaveTraceAs(*trace, target);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(excel.GetLastError(), "Error while saving Excel book " + target);
    EXPECT_TRUE(ReadAll(target) == "old workbook");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_TRUE(excel.SaveTraceAs(*trace, target)) << excel.GetLastError();
    EXPECT_EQ(XlsxReader(target).Cells()["B1"], "100000");
  }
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
  trace->DataPts->EditGroup(0, [](TSorBlockDataPoints1SF& g) {
    g.values.resize(1048576);  // with the two header rows: one row too many
    g.TPS = 1048576;
  });
  trace->DataPts->TNDP = 1048576;
  TExcel excel;
  EXPECT_FALSE(excel.SaveTraceAs(*trace, target));
  EXPECT_NE(excel.GetLastError().find("too many points"), std::string::npos);
  EXPECT_EQ(ReadAll(target), "old workbook");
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
