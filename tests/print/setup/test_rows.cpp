// The report's table rows: which rows print, in which pass, with which texts, on landscape
// and portrait pages, with either table switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/print/TReportRows.h"
#include "tests/print/ReportFixture.h"

namespace {

using report_test::FixtureTrace;
using report_test::ReportLanguage;

// Drives the rows as the report engine does: master records, each with its rows until the
// handler says no more; one line per master record (its captions) and per printed row.
std::string RunRows(TReportRows& rows) {
  std::string out;
  for (int master = 0; master < 100; ++master) {
    bool events = false, sections = false;
    if (!rows.NeedMaster(events, sections)) break;
    out += std::string("captions") + (events ? " events" : "") + (sections ? " sections" : "") + "\n";
    for (int guard = 0; guard < 1000; ++guard) {
      if (!rows.NextRow()) break;
      const TEventRowTexts& e = rows.Event;
      const TSectionRowTexts& s = rows.Section;
      out += e.No + "|" + e.Kind + "|" + e.Location + "|" + e.Loss + "|" + e.Reflectance + "|" + e.Attenuation + "|" +
             e.CumulativeLoss + " || " + s.No + "|" + s.Method + "|" + s.Begin + "|" + s.End + "|" + s.Loss + "|" +
             s.Attenuation + "\n";
    }
  }
  return out;
}

class Rows : public ::testing::Test {
protected:
  ReportLanguage language;
};

TEST_F(Rows, LandscapeSharesTheRows) {
  auto trc = FixtureTrace("a.sor", 10);
  TReportRows rows;
  rows.Start(trc->Data, false);
  // Row 0 has no loss, attenuation or cumulative loss; the cumulative loss of row 1 is the
  // fibre loss up to it only; a section of no length has "?" as its attenuation.
  EXPECT_EQ(RunRows(rows),
            "captions events sections\n"
            "0|R|0.0000||-45.000|| || 1|LS|2.0000|4.0000|0.500|0.250\n"
            "1|R|1.1111|0.500|-52.000|*0.350|0.389 || 2|2P|4.0000|6.5000|0.800|*0.320\n"
            "2|R|2.2222|-0.050|>-14.000|0.200|1.111 || 3|2P|7.0000|7.0000|0.100|?\n"
            "3|S|3.3333|0.120||0.210|1.294 || |||||\n"
            "4|R|4.4444|0.500|-52.000|*0.350|1.803 || |||||\n"
            "5|R|5.5555|-0.050|>-14.000|0.200|2.526 || |||||\n"
            "6|S|6.6667|0.120||0.210|2.709 || |||||\n"
            "7|R|7.7778|0.500|-52.000|*0.350|3.218 || |||||\n"
            "8|R|8.8889|-0.050|>-14.000|0.200|3.940 || |||||\n"
            "9|R|10.0000|>3.000|-20.000|0.200|4.112 || |||||\n");
}

TEST_F(Rows, PortraitPrintsTheSectionTableAfterTheEvents) {
  auto trc = FixtureTrace("a.sor", 10);
  TReportRows rows;
  rows.Start(trc->Data, true);
  std::string out = RunRows(rows);
  // The event table under its captions, then the sections (numbered from 1) under theirs.
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "captions events\n");
  EXPECT_NE(out.find("9|R|10.0000|>3.000|-20.000|0.200|4.112 || |||||\ncaptions sections\n"
                     "|||||| || 1|LS|2.0000|4.0000|0.500|0.250\n|||||| || 2|2P|"),
            std::string::npos)
      << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 + 10 + 3) << out;
}

TEST_F(Rows, SwitchedOffTables) {
  const struct {
    bool portrait, events, sections;
    int masters, rows;
  } cases[] = {
      {true, true, false, 1, 10},   // portrait without the section table: only the events
      {false, true, false, 1, 10},  // landscape likewise
      {false, false, true, 1, 3},   // landscape with the sections only
      {true, false, true, 1, 3},    // portrait: the first pass finds no events and hands over
  };
  for (const auto& c : cases) {
    auto trc = FixtureTrace("a.sor", 10);
    TReportRows rows;
    rows.EventTable = c.events;
    rows.SectionTable = c.sections;
    rows.Start(trc->Data, c.portrait);
    std::string out = RunRows(rows);
    int masters = 0, printed = 0;
    for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1)
      (out.compare(at, 8, "captions") == 0 ? masters : printed)++;
    EXPECT_EQ(printed, c.rows) << out;
    EXPECT_GE(masters, c.masters) << out;
    if (!c.sections) { EXPECT_EQ(out.find("LS"), std::string::npos) << out; }
    if (!c.events) { EXPECT_EQ(out.find("|R|"), std::string::npos) << out; }
  }
}

TEST_F(Rows, WithoutEventsOrSectionsNothingPrints) {
  auto trc = FixtureTrace("a.sor", 0, {});
  TReportRows rows;
  rows.Start(trc->Data, false);
  EXPECT_EQ(RunRows(rows), "captions\n");
  rows.Start(nullptr, true);
  EXPECT_EQ(RunRows(rows), "captions\n");
}

TEST_F(Rows, MetresKeepTheAttenuationPerKilometre) {
  auto trc = FixtureTrace("a.sor", 5);
  TReportRows km;
  km.Start(trc->Data, false);
  std::string inKm = RunRows(km);
  language.units.SetType(1);
  TReportRows m;
  m.Start(trc->Data, false);
  std::string inM = RunRows(m);
  EXPECT_NE(inM.find("1|S|2500|0.120||0.210|0.525"), std::string::npos) << inM;
  EXPECT_NE(inKm.find("1|S|2.5000|0.120||0.210|0.525"), std::string::npos) << inKm;
}

}  // namespace

// The event class column names the language text of the code's class letter by its id (the
// letter's code); a letter outside ASCII names none.
TEST_F(Rows, EventClassIsTheLanguageIdOfTheClassLetter) {
  auto trc = FixtureTrace("a.sor", 5);
  trc->Data->KeyEvents->events.Get(1)->EC = "0\xC4" "9999";
  TReportRows rows;
  rows.Start(trc->Data, false);
  std::vector<int32_t> ids;
  bool events = false, sections = false;
  ASSERT_TRUE(rows.NeedMaster(events, sections));
  while (rows.NextRow() && ids.size() < 10) ids.push_back(rows.Event.ClassId);
  EXPECT_EQ(ids, (std::vector<int32_t>{'F', 0, 'F', 'F', 'E'}));
}
