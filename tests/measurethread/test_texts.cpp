// The texts a display and the end of a pass write into the trace, and the zoom take-over's
// border arithmetic, as tables.
#include <gtest/gtest.h>

#include "core/sor/TSorData.h"
#include "core/config/TTH.h"
#include "instrument/measure/MeasureTexts.h"
#include "instrument/measure/sd_Meas.h"

// A text goes through whole when it opens with a number above zero: "12 XKM" keeps its tail, while
// "0", "-3" and "A12" come out empty.
TEST(MeasureTexts, InstrumentTextOfADisplay) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {{"0", ""}, {"", ""}, {"A12", ""}, {"-3", ""}, {"12", "12"}, {"12 XKM", "12 XKM"}, {"1", "1"}};
  for (const Row& r : rows) EXPECT_EQ(DisplayedOtdrText(TString(r.in)), TString(r.out)) << r.in;
}

TEST(MeasureTexts, ModuleSerialOfTheWqfFamily) {
  struct Row {
    int kind;
    const char *omsn, *omid;
    const char *otdr2, *omid2, *omsn2;
  } rows[] = {
      {4, "AB12/345", "SM", "XXXXX", "AB12 SM", "345"},
      {4, "A/B/C", "", "XXXXX", "A ", "B/C"},  // split at the first '/'
      {4, "12345", "SM", "500", "SM", "12345"},   // no '/': unchanged
      {2, "AB12/345", "SM", "500", "SM", "AB12/345"},  // other family: unchanged
  };
  // SplitModuleSerial writes into its three arguments, so each row needs fresh strings. For kind
  // 4, "AB12/345" with "SM" gives omid "AB12 SM" and omsn "345"; an empty omid still gets the
  // joining space, hence "A ".
  for (const Row& r : rows) {
    TString otdr("500"), omid(r.omid), omsn(r.omsn);
    SplitModuleSerial(r.kind, otdr, omid, omsn);
    EXPECT_EQ(otdr, TString(r.otdr2)) << r.omsn;
    EXPECT_EQ(omid, TString(r.omid2)) << r.omsn;
    EXPECT_EQ(omsn, TString(r.omsn2)) << r.omsn;
  }
}

TEST(MeasureTexts, VersionMarkOnce) {
  struct Row {
    const char* sr;
    const char* version;
    const char* out;
  } rows[] = {{"", "1.2.3", " SWv 1.2.3"},
              {"ZD 4.1", "1.2.3", "ZD 4.1 SWv 1.2.3"},
              {"ZD 4.1 SWv 1.0", "1.2.3", "ZD 4.1 SWv 1.0"},  // measured again: one mark
              {"ZD", nullptr, "ZD"}};                          // no version: unchanged
  for (const Row& r : rows) EXPECT_EQ(WithVersionMark(TString(r.sr), r.version), TString(r.out)) << r.sr;
  // Feeding the result back in must add nothing: "X" becomes "X SWv 2", and the mark already there
  // prevents a second one.
  TString once = WithVersionMark(TString("X"), "2");
  EXPECT_EQ(WithVersionMark(once, "2"), once);
}

TEST(MeasureTexts, ThresholdsIntoTheTrace) {
  TTH th("absent.ini");
  // The trace holds whole thousandths, so a dBkm of 0.2 is stored as 200; THRef also loses its
  // sign, -40.0 becoming 40000.
  th.THLoss = 0.0504;
  th.THRef = -40.0;
  th.THEnd = 2.9996;
  th.dBkm = 0.2;
  TSorData trace;
  WriteThresholds(th, trace);
  EXPECT_EQ(trace.FxdParams->LT, 50);    // 50.4 + 0.5 truncated
  EXPECT_EQ(trace.FxdParams->RT, 40000);
  EXPECT_EQ(trace.FxdParams->ET, 3000);  // 2999.6 + 0.5 truncated
  EXPECT_EQ(trace.XKMParams->CT, 200);
}

// T: values X 0..100000, Y -30000..0. O: values X 0..200000, Y -40000..0, borders per row.
TEST(MeasureTexts, ZoomTakeOverBorders) {
  const TPlotView t0{0, 100000, 0, 100000, -30000, 0, -30000, 0};
  struct Row {
    const char* name;
    TPlotView o;
    bool taken;
    TPlotView t;  // T afterwards
  } rows[] = {
      {"O holds all of T", {-10, 210000, 0, 200000, -40010, 0, -40000, 0}, false, t0},
      {"O zoomed inside", {20000, 50000, 0, 200000, -20000, -10000, -40000, 0}, true,
       {20000, 50000, 0, 100000, -10000, 0, -30000, 0}},
      {"O right of T's data", {150000, 180000, 0, 200000, -20000, -10000, -40000, 0}, true,
       {0, 100000, 0, 100000, -10000, 0, -30000, 0}},
      {"O shows its whole range", {0, 200000, 0, 200000, -40000, 0, -40000, 0}, true,
       {0, 100000, 0, 100000, -20000, 10000, -30000, 0}},
  };
  // Y is lined up on the lowest values: T's -30000 stands 10000 above O's -40000, so borders
  // -20000..-10000 become -10000..0. A span of 40000 comes out as 30000, T's own height. X is cut
  // to T's data, or covers all of it when O shows none of it. The first row, with borders past O's
  // own data, takes nothing; the last, with borders exactly on it, does.
  for (const Row& r : rows) {
    TPlotView t = t0;
    EXPECT_EQ(TakeOverBorders(t, r.o), r.taken) << r.name;
    EXPECT_EQ(t, r.t) << r.name << ": X " << t.XBorderMin << ".." << t.XBorderMax << " Y " << t.YBorderMin
                      << ".." << t.YBorderMax;
  }
}
