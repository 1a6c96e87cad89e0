// The file-name arithmetic as tables: extensions, the index suffix, numbered names, the names
// of linked sets and series (wavelengths that repeat), measurement and workbook names.
#include <gtest/gtest.h>

#include "app/files/FileNames.h"

namespace {

struct NameCase {
  const char* in;
  const char* out;
};

TEST(FileNamesTest, NextNumberedName) {
  const NameCase cases[] = {
      {"trace.sor", "trace_01.sor"},         {"trace_07.sor", "trace_08.sor"},
      {"trace_99.sor", "trace_100.sor"},     {"a_b.sor", "a_b_01.sor"},
      {"meas_2a.sor", "meas_2a_01.sor"},     {"x_.sor", "x_01.sor"},
      {"/d/f.1/x_3.sor", "/d/f.1/x_04.sor"}, {"noext", "noext_01"},
      {"", ""},                              {"t_12345678901234567890.sor", "t_12345678901234567890_01.sor"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(NextNumberedName(c.in), c.out) << c.in;
}

TEST(FileNamesTest, StripIndexSuffixAndExtensions) {
  const NameCase strip[] = {
      {"/a/trace_1310.sor", "/a/trace.sor"}, {"a_b_c.sor", "a_b.sor"}, {"plain.sor", "plain.sor"},
      {"/dir_x/plain.sor", "/dir_x/plain.sor"}, {"x_", "x"},
  };
  for (const NameCase& c : strip) EXPECT_EQ(StripIndexSuffix(c.in), c.out) << c.in;
  const NameCase ext[] = {{"X.TRC", "trc"}, {"/a.b/c", ""}, {"c.Sor", "sor"}, {"c.tar.gz", "gz"}, {"c.", ""}};
  for (const NameCase& c : ext) EXPECT_EQ(LowerExtension(c.in), c.out) << c.in;
  EXPECT_EQ(WithoutExtension("/a.b/c.sor"), "/a.b/c");
  EXPECT_EQ(WorkbookNameFor("/t/a.sor"), "/t/a.xlsx");
}

TEST(FileNamesTest, WavelengthNamesStayDistinct) {
  EXPECT_EQ(WavelengthNames("/d/line", {1310, 1550}, ".sor"),
            (std::vector<std::string>{"/d/line_1310.sor", "/d/line_1550.sor"}));
  // Two traces of one wavelength would have saved into one file, the second over the first.
  EXPECT_EQ(WavelengthNames("line", {1550, 1310, 1550, 1550}, ""),
            (std::vector<std::string>{"line_1550", "line_1310", "line_1550(2)", "line_1550(3)"}));
}

TEST(FileNamesTest, MeasurementNamesCountFromOne) {
  EXPECT_EQ(MeasurementName(1), "meas01.sor");
  EXPECT_EQ(MeasurementName(12), "meas12.sor");
  EXPECT_EQ(MeasurementName(100), "meas100.sor");
}

}  // namespace
