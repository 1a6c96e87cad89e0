// The open dialog's preview description of a trace, line by line, for each kind of averaging.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/files/PreviewText.h"
#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"
#include "tests/files/TraceFixture.h"

namespace files_test {
namespace {

// Each test starts from the same filled trace of 5000 points, with both averaging flags as
// FillTrace leaves them, and changes just the fields it is about.
class PreviewTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The unit and fibre names as the program's built-in table gives them.
    texts.LoadFromArray(kLenUnitTexts, 9);
    // Set before LoadNames and before any description is built, so that both find the texts in
    // place.
    g_StringResource = &texts;
    unit.LoadNames();
    FillTrace(trace, Ramp(5000));
    trace.FxdParams->DTS = 1700000000;  // 14.11.2023 22:13:20 UTC
    trace.SupParams->MFID = "QX-100";
    trace.SupParams->OTDR = "1234";
    trace.SupParams->OMSN = "OM-9";
    trace.GenParams->NW = 1550;
    trace.GenParams->FT = 652;
    trace.FxdParams->NAV = 4096;
    trace.FxdParams->AT = 95;
  }
  // The global points at a member of this fixture, which dies with the test; clearing it keeps a
  // later test from reading a destroyed table.
  void TearDown() override { g_StringResource = nullptr; }
  TStringResource texts;
  TSorData trace;
  TLenUnit unit;
};

TEST_F(PreviewTextTest, GoldenLines) {
  // The literal is split after \xB9 because a hex escape would otherwise swallow the digits 1234.
  // L2 over 5000 points is 3.99724 m a point, which dL shows as 4 m.
  EXPECT_EQ(PreviewDescription(trace, unit),
            "14.11.2023   22:13:20\n"
            "QX-100 \xB9" "1234\n"
            "n=1.50000 \t SM-1550\n"
            "Lmax=20 km \t dL=4 m\n"
            "L1=0.0000 km\n"
            "L2=19.9862 km\n"
            "Nav=4096\n"
            "Tp=100 ns");
}

TEST_F(PreviewTextTest, AveragingLineAndSerialFallback) {
  struct Case {
    int fast, timed;
    int tenths;  // the averaging time is kept in tenths of a second
    const char* line;
  } cases[] = {{0, 0, 95, "Nav=4096\n"},     {1, 0, 95, "Time=9.5\n"},  {0, 1, 95, "Time=00:09\n"},
               {1, 1, 95, "Time=9.5\n"},     {0, 1, 1234, "Time=02:03\n"}, {1, 0, 125, "Time=12.5\n"},
               {0, 1, 36000, "Time=60:00\n"}, {0, 1, 0, "Time=00:00\n"}};
  // The fast flag wins when both are set. The timed form drops the tenths and has no hours: 1234
  // is 123.4 s, so 02:03, and 36000 gives 60:00.
  for (const Case& c : cases) {
    trace.XKMParams->SetFast(c.fast);
    trace.XKMParams->SetTime(c.timed);
    trace.FxdParams->AT = static_cast<uint16_t>(c.tenths);
    EXPECT_NE(PreviewDescription(trace, unit).find(c.line), std::string::npos) << c.line;
  }
  // A serial of blanks counts as none, so OMSN takes its place.
  trace.SupParams->OTDR = "   ";
  EXPECT_NE(PreviewDescription(trace, unit).find("QX-100 \xB9" "OM-9\n"), std::string::npos);
}

TEST_F(PreviewTextTest, FeetAndAnEmptyTraceGiveTextNotACrash) {
  unit.SetType(2);
  std::string feet = PreviewDescription(trace, unit);
  EXPECT_NE(feet.find(" ft\n"), std::string::npos);
  TSorData empty;
  EXPECT_NE(PreviewDescription(empty, unit).find("Tp="), std::string::npos);
}

}  // namespace
}  // namespace files_test
