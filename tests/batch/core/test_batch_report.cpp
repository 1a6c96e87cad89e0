// The batch report's arithmetic: module groups side by side, fibre-type groups, the limit by
// wavelength, the average attenuation and the header of either report mode.
#include <gtest/gtest.h>

#include "BatchFixture.h"
#include "app/batch/TBatchReport.h"

using namespace batch_test;

namespace {

// A row as text: "module colour type number fibrecolour dbkm | ..." with '-' for an unused half.
std::string Half(const TBatchRowHalf& h) {
  // Module, number and attenuation alone enter the text; colours and fibre type are left to the
  // cell test below. The module cell is blank after the first row of a group, so such a row reads
  // "/2 0.210".
  if (!h.Used) return "-";
  return h.Module + "/" + h.Number + " " + h.DbKm;
}

// Calls ModuleRows() afresh each time, so two calls on one report show whether the paging state
// starts over.
std::vector<std::string> RowTexts(TBatchReport& r) {
  std::vector<std::string> out;
  for (const TBatchRow& row : r.ModuleRows()) out.push_back(Half(row.Left) + " | " + Half(row.Right));
  return out;
}

}  // namespace

// A group is a run of neighbouring entries with the same module number. Groups alternate between
// the left and right half, and the next pair starts below the longer of the two. With 1,1,1,2,2,3
// group 1 takes three rows on the left, group 2 two on the right, and group 3 opens the fourth
// row.
TEST(BatchReport, ModuleGroupRowsTable) {
  struct Case {
    const char* name;
    std::vector<const char*> modules;
    std::vector<std::string> rows;
  };
  // Comparison ignores outer blanks and case, but the cell prints the first entry's own text,
  // hence " 7" with its blank. A number that returns after another one opens a new group, numbered
  // from 1 again.
  const Case cases[] = {
      {"1,1,1,2,2,3", {"1", "1", "1", "2", "2", "3"},
       {"1/1 0.210 | 2/1 0.210", "/2 0.210 | /2 0.210", "/3 0.210 | -", "3/1 0.210 | -"}},
      {"blanks and case", {" 7", "7 ", "A", "a"}, {" 7/1 0.210 | A/1 0.210", "/2 0.210 | /2 0.210"}},
      // Module numbers are code page 1251 texts: Cyrillic capitals and small letters are one group.
      {"Cyrillic case", {"\xC0", "\xE0", "\xA8\xC6", "\xB8\xE6"},
       {"\xC0/1 0.210 | \xA8\xC6/1 0.210", "/2 0.210 | /2 0.210"}},
      {"a number that returns", {"1", "2", "1"}, {"1/1 0.210 | 2/1 0.210", "1/1 0.210 | -"}},
      {"one group", {"5", "5"}, {"5/1 0.210 | -", "/2 0.210 | -"}},
      {"five groups", {"1", "2", "3", "4", "5"},
       {"1/1 0.210 | 2/1 0.210", "3/1 0.210 | 4/1 0.210", "5/1 0.210 | -"}},
      {"empty batch", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBatchDataList list;
    for (const char* m : c.modules) list.Add(Entry(m));
    TBatchReport report(list);
    EXPECT_EQ(RowTexts(report), c.rows);
    // A second render prints the same rows (the preview paints again before printing).
    EXPECT_EQ(RowTexts(report), c.rows);
  }
}

TEST(BatchReport, RowCellsCarryColoursTypesAndUnknownAttenuation) {
  TBatchDataList list;
  // 180 is in 0.001 dB/km and prints as "0.180"; the entry made with -1 has two key events, which
  // gives "?".
  list.Add(Entry("1", "G652", 180));
  list.Add(Entry("1", "G655", -1));  // no third key event
  TBatchReport report(list);
  auto rows = report.ModuleRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Left, (TBatchRowHalf{true, "1", "red", "G652", "1", "blue", "0.180"}));
  // Module and module colour are printed on the group's first row only; type, number and fibre
  // colour stand on both.
  EXPECT_EQ(rows[1].Left, (TBatchRowHalf{true, "", "", "G655", "2", "blue", "?"}));
  EXPECT_FALSE(rows[1].Right.Used);
}

TEST(BatchReport, GroupCursorsTable) {
  TBatchDataList list;  // groups 0,0,1,2,2,2,3
  for (const char* m : {"1", "1", "2", "3", "3", "3", "4"}) list.Add(Entry(m));
  TBatchReport r(list);
  EXPECT_EQ(r.GroupParity(0), 0);
  EXPECT_EQ(r.GroupParity(2), 1);
  EXPECT_EQ(r.GroupParity(5), 0);
  EXPECT_EQ(r.GroupParity(7), -1);
  // The result is the first entry of the next group with that parity after the group of i, or -1.
  // From entry 0, parity 1 leads to entry 2 and parity 0 skips group 1 to entry 3; i = -1 starts
  // before the first group.
  struct Case {
    int i, parity, next;
  } cases[] = {{-1, 0, 0}, {-1, 1, 2}, {0, 1, 2}, {0, 0, 3}, {2, 0, 3}, {3, 1, 6}, {6, 0, -1}, {6, 1, -1}, {7, 0, -1},
               {5, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(r.NextModuleGroup(c.i, c.parity), c.next) << c.i << "," << c.parity;
  EXPECT_EQ(r.RightStart, 2);
}

// Types are listed once, sorted, in the spelling of their first entry. Plain byte order would put
// \xCE before \xEE, so the Cyrillic case also shows that sorting ignores case.
TEST(BatchReport, FibreTypeGroupsTable) {
  struct Case {
    const char* name;
    std::vector<const char*> types;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"case and trailing blank", {"G655", "G652", "g652 "}, {"G652", "G655"}},
      // "ОВ-Б", "ов-а", "ОВ-А", "Ов-б ": two types, by letter whatever its case.
      {"Cyrillic case", {"\xCE\xC2-\xC1", "\xEE\xE2-\xE0", "\xCE\xC2-\xC0", "\xCE\xE2-\xE1 "},
       {"\xEE\xE2-\xE0", "\xCE\xC2-\xC1"}},
      {"empty types are not listed", {"", "G652", "  "}, {"G652"}},
      {"empty batch: one empty row", {}, {""}},
      {"no types: one empty row", {"", ""}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBatchDataList list;
    for (const char* t : c.types) list.Add(Entry("1", t));
    TBatchReport report(list);
    std::vector<std::string> rows;
    for (const TFibreTypeRow& row : report.FibreTypeRows()) {
      rows.push_back(row.FibreType);
      EXPECT_EQ(row.RefractiveIndex, row.FibreType.empty() ? "" : "1.46820");
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(report.FibreTypeRows().size(), c.rows.size()) << "again";
  }
}

TEST(BatchReport, LimitByWavelengthTable) {
  struct Case {
    const char* text;
    const char* limit;
  } cases[] = {{"1550.0", "0.220"}, {"1310.0", "0.345"}, {"1.55", "0.220"}, {"1.31", "0.345"},
               {"1315.0", "0.345"},  // both match: the second test wins
               {"850.0", "0,220"}, {"", "0,220"}};
  // The fallback is written with a comma, so it can't be mistaken for the 1550 nm limit "0.220".
  for (const Case& c : cases) EXPECT_EQ(TBatchReport::LimitFor(c.text, "0,220"), c.limit) << c.text;
}

// The sum is divided by the number of all entries: 200 and -1 give 0.200 / 2 = 0.1. An empty list
// gives 0 instead of a division by zero.
TEST(BatchReport, AverageCountsEntriesWithoutAThirdEvent) {
  struct Case {
    std::vector<int> aci;  // -1: no third event
    double average;
  } cases[] = {{{200, 300}, 0.25}, {{200, -1}, 0.1}, {{-1, -1, 300}, 0.1}, {{}, 0}};
  for (const Case& c : cases) {
    TBatchDataList list;
    for (int a : c.aci) list.Add(Entry("1", "G652", a));
    EXPECT_NEAR(TBatchReport::AverageAttenuation(list), c.average, 1e-12);
  }
}

TEST(BatchReport, HeaderOfPassportAndProtocol) {
  TBatchDataList list;
  // 1310 nm makes the expected limit 0.345, clearly different from the designed text.
  list.Add(Entry("1", "G652", 200, "a.sor", 1310));
  list.Add(Entry("1", "G652", -1, "b.sor", 1310));
  for (int i = 0; i < 8; ++i) list.Titles[static_cast<size_t>(i)] = "t" + std::to_string(i);
  TBatchReport passport(list);
  const TBatchReportHeader& h = passport.Header;
  EXPECT_FALSE(h.Protocol);
  EXPECT_EQ(h.WaveLength, "1310.0");
  EXPECT_EQ(h.PulseWidth, "100");
  EXPECT_EQ(h.OMID, "QX-100");
  EXPECT_EQ(h.OMSN, "OM-42");
  EXPECT_FALSE(h.Lmax.empty());
  // The first seven titles go to Titles and the eighth to LengthNorm.
  EXPECT_EQ(h.Titles, (std::vector<std::string>{"t0", "t1", "t2", "t3", "t4", "t5", "t6"}));
  EXPECT_EQ(h.LengthNorm, "t7");
  EXPECT_EQ(h.Limit, "0.345");
  EXPECT_EQ(h.Average, "0.100");

  list.SetMode(1);
  list.SetProtocol("P-9");
  // With nine titles LengthNorm must still be the one at index 7, not the last.
  list.AddTitle("ninth");
  TBatchReport protocol(list);
  EXPECT_TRUE(protocol.Header.Protocol);
  EXPECT_EQ(protocol.Header.ProtocolName, "P-9");
  EXPECT_EQ(protocol.Header.LengthNorm, "t7");

  // Fewer than eight titles: titles, limit and average keep the designed texts.
  list.Titles.resize(3);
  TBatchReport few(list);
  EXPECT_EQ(few.Header.Limit, "0,220");
  EXPECT_EQ(few.Header.Average, "");
  EXPECT_EQ(few.Header.WaveLength, "1310.0");
  // An empty batch fills nothing.
  TBatchDataList empty;
  // A new list already has eight titles, so here it is the lack of entries that keeps the designed
  // limit.
  TBatchReport none(empty);
  EXPECT_EQ(none.Header.WaveLength, "");
  EXPECT_EQ(none.Header.Limit, "0,220");
}
