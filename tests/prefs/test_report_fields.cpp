// Report field keywords: the vocabulary, the captions, and the texts of every field for a
// synthetic trace with known events and for a real trace, in the current unit and language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include "settings/ReportFields.h"
#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"
#include "sim/FibreModel.h"
#include "tests/support/SorCorpus.h"
#include "trace/TTrc.h"

namespace {

// One expected result: the keyword as a report template spells it and the exact text it must give.
// ExpectAll walks lists of these, so a new field is covered by adding a row.
struct Golden {
  const char* keyword;
  const char* text;
};

// The program's language and unit objects with the built-in English texts, the unit set per test.
class ReportFields : public ::testing::Test {
protected:
  // The order matters. The globals are pointed at this test's own objects and the texts are loaded
  // before LoadNames, which takes the unit names from those texts. TZ is set to UTC so that the
  // date field gives the same text on any machine.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    g_StringResource = &strings;
    g_LenUnit = &units;
    strings.LoadFromArray(kLenUnitTexts, 9);
    strings.LoadFromArray(kReportFieldTexts, kReportFieldTextCount);
    units.LoadNames();
  }
  // strings and units die with the test object, so neither global may go on pointing at them. The
  // unit object goes back to the one saved at construction; the string resource goes back to null.
  void TearDown() override {
    g_LenUnit = savedUnit;
    g_StringResource = nullptr;
  }

  // Goes the way a report does: keyword to code, then code to text. The EXPECT_NE does not stop
  // the test, so a misspelt keyword goes on with code 0, whose text is empty. The result is copied
  // into a std::string while the returned temporary is still alive.
  std::string Field(const char* keyword, const TTrc& trc, const TRect* value = nullptr, const TRect* view = nullptr) {
    int32_t code = ParseReportKeyword(keyword);
    EXPECT_NE(code, 0) << keyword;
    return FormatReportField(code, &trc, value, view).c_str();
  }

  // value and view are passed on to every row, though the VR fields are the ones that depend on
  // them. The keyword is added to the message because a wrong text alone would not tell which row
  // failed.
  void ExpectAll(const TTrc& trc, const std::vector<Golden>& golden, const TRect* value = nullptr,
                 const TRect* view = nullptr) {
    for (const Golden& g : golden) EXPECT_EQ(Field(g.keyword, trc, value, view), g.text) << g.keyword;
  }

  TStringResource strings;
  // Read when the test object is constructed, which is before SetUp replaces g_LenUnit. Saving it
  // any later would save the address of units instead.
  TLenUnit* const savedUnit = g_LenUnit;  // the test program's own, made at its start
  TLenUnit units;
};

// A 10 km link with four events found where the fibre model put them, and every text field
// filled. Group index 1.49896 makes one time unit 2.000003e-5 km, so distances come out round.
std::unique_ptr<TTrc> SyntheticTrace() {
  TFibreDescription d;
  d.length = 10;
  d.groupIndex = 1.49896;
  d.spacingTime = 200;
  d.rangeKm = 12;
  d.pulseWidth = 100;
  // Each entry is distance in km, loss in dB and reflectance in dB, with 0 for no reflection. The
  // key event table below repeats the same places in its own units, so the two lists have to be
  // changed together.
  d.events = {{2.5, 0.12, 0}, {5, 0.5, -52}, {7.5, -0.05, -14}};
  d.endReflective = true;
  d.endReflectance = -20;
  d.noise = false;
  auto trc = std::make_unique<TTrc>("/traces/north/cable1.sor");
  TSorData& t = *trc->Data;
  // Has to run before the assignments that follow, so that the values set by hand win over
  // whatever the model writes into the same blocks.
  BuildFibreTrace(d, t);
  t.FxdParams->AO = 25000;  // the trace starts at 0.5 km
  // With the time unit given above, 1250000 units are 25 km, the value LMAX is expected to show.
  t.FxdParams->AR = 1250000;
  t.FxdParams->NAV = 4096;
  t.FxdParams->AT = 1234;
  t.FxdParams->DTS = 365 * 86400;  // 1 January 1971
  t.FxdParams->TT = "dt";
  t.GenParams->CID = "CAB-7";
  t.GenParams->FID = "F03 ";
  t.GenParams->FT = 652;
  t.GenParams->NW = 1550;
  t.GenParams->OL = "Depot";
  t.GenParams->TL = "Hill";
  t.GenParams->CDF = "rc";
  t.GenParams->OP = "ivan";
  t.GenParams->CMT = "spliced";
  t.SupParams->MFID = "QX-100";
  t.SupParams->OTDR = "SN123";
  t.KeyEvents->EEL = 3456;
  t.KeyEvents->ORL = 32100;
  // Distances are in km, the other numbers in thousandths: aci 210 is shown as 0.210 dB/km, el 120
  // as 0.120 dB and er -45000 as -45.000 dB.
  struct Event {
    double km;
    const char* code;
    int16_t aci, el;
    int32_t er;
  };
  const Event events[] = {
      {0, "1F9999", 0, 0, -45000},     {2.5, "0F9999", 210, 120, 0},  {5, "1F9999", 350, 500, -52000},
      {7.5, "2F9999", 200, -50, -14000}, {10, "1E9999", 200, 9999, -20000},
  };
  for (const Event& e : events) {
    auto* k = new TSorBlockKeyEvents1E();
    // The cast drops the fraction, so 0.5 is added first to round to the nearest unit. By the time
    // unit above, 2.5 km is about 124999.8 units and becomes 125000 instead of 124999.
    k->EPT = static_cast<int32_t>(t.DistanceToTime(e.km) + 0.5);
    k->EC = e.code;
    k->ACI = e.aci;
    k->EL = e.el;
    k->ER = e.er;
    t.KeyEvents->events.Add(k);
  }
  // The count is kept apart from the table and limits which events the fields may show, so it has
  // to match the five events added. Renumber comes after the last Add so that it covers the whole
  // table.
  t.KeyEvents->TNKE = 5;
  t.KeyEvents->Renumber();
  return trc;
}

}  // namespace

// Code 0 means unknown. Plain keywords must match exactly, in capitals and without blanks around
// them. An event keyword is a family base (EPL 1100, ACI 1200, EL 1300, ER 1400) plus an event
// number from 0 to 99, so EV_EL3x gives 1300 + 3 = 1303. The number may have a leading blank, zero
// or plus, and what follows it is ignored. No number, a negative one, or one above 99 gives 0, so
// one family never runs into the next.
TEST_F(ReportFields, KeywordCodes) {
  const struct {
    const char* text;
    int32_t code;
  } cases[] = {
      {"FN", 1},        {"FFN", 2},        {"CID", 3},       {"FID", 4},      {"FT", 5},        {"OL", 6},
      {"TL", 7},        {"CDF", 8},        {"TT", 9},        {"OP", 10},      {"CMT", 11},      {"VRX", 12},
      {"VRXS", 13},     {"VRY", 14},       {"VRYS", 15},     {"MFID", 20},    {"OTDR", 21},     {"SOB", 22},
      {"MFIDOTDR", 23}, {"DTS", 30},       {"RI", 31},       {"NW", 32},      {"NAV", 33},      {"L1", 34},
      {"L2", 35},       {"LMAX", 36},      {"DL", 37},       {"TP", 38},      {"BC", 39},       {"LT", 40},
      {"RT", 41},       {"ET", 42},        {"CT", 43},       {"EEL", 50},     {"ORL", 51},
      {"fn", 0},        {"FN ", 0},        {" FN", 0},       {"", 0},         {"XYZ", 0},
      {"EV_EPL07", 1107}, {"EV_EPL 7", 1107}, {"EV_EPL0", 1100}, {"EV_EPL99", 1199}, {"EV_EPL", 0},
      {"EV_EPLx", 0},   {"EV_EPL-1", 0},   {"EV_EPL100", 0}, {"EV_EPL99999999999", 0},
      {"EV_ACI5", 1205}, {"EV_EL3x", 1303}, {"EV_ER12", 1412}, {"EV_ER+4", 1404}, {"ev_er1", 0}, {"EV_E1", 0},
  };
  // The text is printed in quotes so that a leading or trailing blank shows in a failure message.
  for (const auto& c : cases) EXPECT_EQ(ParseReportKeyword(c.text), c.code) << '"' << c.text << '"';
  EXPECT_EQ(ParseReportKeyword(nullptr), 0);
}

// Several fields have no caption at all, among them the instrument names and the event families in
// the built-in texts. An empty caption is therefore a normal result, not a sign of an unknown
// code.
TEST_F(ReportFields, Captions) {
  const struct {
    int32_t code;
    const char* caption;
  } cases[] = {{1, "FN :"}, {2, "FN :"}, {12, "X:"}, {15, "Y:"}, {20, ""},    {31, "n="},   {36, "Lmax="},
               {43, "CT="}, {51, "ORL="}, {23, ""},  {1100, ""}, {1499, ""}};
  for (const auto& c : cases) EXPECT_EQ(GetReportFieldCaption(c.code), c.caption) << c.code;
  // Caption texts sit at 7000 plus the code, and an event code is first brought down to its family
  // base: 1342 becomes 1300 and takes text 8300. The %d comes back as it stands, since the caption
  // call does not fill in the event number.
  strings.SetString(8300, "Loss %d:");
  strings.SetString(7031, "Index ");
  EXPECT_EQ(GetReportFieldCaption(1342), "Loss %d:");  // one caption per event family
  auto trc = SyntheticTrace();
  // Caption and value are joined with nothing between them; the blank here belongs to the caption
  // text itself.
  EXPECT_EQ(FormatReportFieldWithCaption(31, trc.get(), nullptr, nullptr), "Index 1.49896");
}

TEST_F(ReportFields, SyntheticTraceInKilometres) {
  auto trc = SyntheticTrace();
  // Horizontal values are in 0.0001 km, so 10000 to 60000 shows as 1 to 6 km. Vertical ones are in
  // 0.001 dB and mirrored within the value rectangle, as top + bottom - y: -2000 + 30000 - 5000 =
  // 23000 gives 23.000, and with 25000 it gives 3.000. A division is a tenth of the span, (3 - 23)
  // / 10 = -2.000 dB, and keeps its sign.
  const TRect value{0, -2000, 120000, 30000}, view{10000, 5000, 60000, 25000};
  ExpectAll(*trc, {
      {"FN", "cable1.sor"}, {"FFN", "/traces/north/cable1.sor"}, {"CID", "CAB-7"}, {"FID", "F03 "},
      {"FT", "[G.652] Conventional SMF"}, {"OL", "Depot"}, {"TL", "Hill"}, {"CDF", "as-repaired"},
      {"TT", "difference trace"}, {"OP", "ivan"}, {"CMT", "spliced"},
      {"VRX", "[1.0000, 6.0000] km"}, {"VRXS", "[1.0000, 6.0000] km; 0.5000 km/div"},
      {"VRY", "[23.000, 3.000] dB"}, {"VRYS", "[23.000, 3.000] dB; -2.000 dB/div"},
      {"MFID", "QX-100"}, {"OTDR", "\xB9SN123"}, {"SOB", "SM-1550"}, {"MFIDOTDR", "QX-100 \xB9SN123"},
      {"DTS", "01.01.1971   00:00:00"}, {"RI", "1.49896"}, {"NW", "1.55"}, {"NAV", "Nav=4096"},
      {"L1", "0.5000 km"}, {"LMAX", "25 km"}, {"DL", "4 m"}, {"TP", "100 ns"}, {"BC", "-80.0 dB"},
      {"LT", "0.200 dB"}, {"RT", "-40.000 dB"}, {"ET", "3.000 dB"}, {"CT", "0.300 dB/km"},
      {"EEL", "3.456 dB"}, {"ORL", "32.100 dB"},
      {"EV_EPL0", "0.0000 km"}, {"EV_EPL1", "2.5000 km"}, {"EV_EPL4", "10.0000 km"},
      {"EV_ACI0", ""}, {"EV_ACI1", "0.210 dB/km"}, {"EV_ACI2", "*0.350 dB/km"},  // above the fibre-loss threshold
      {"EV_EL0", ""}, {"EV_EL1", "0.120 dB"}, {"EV_EL3", "-0.050 dB"}, {"EV_EL4", ">3.000 dB"},
      {"EV_ER0", "-45.000 dB"}, {"EV_ER1", ""}, {"EV_ER2", "-52.000 dB"}, {"EV_ER3", ">-14.000 dB"},
  }, &value, &view);
  // The end: the last point's time from the time base, in km with four decimals.
  const TSorBlockFixedParameters& f = *trc->Data->FxdParams;
  char end[32];
  // 25000 and 200 repeat AO and spacingTime from SyntheticTrace and must follow any change there.
  // A time unit is 1e-10 s, 299792.458 is the speed of light in km/s, and dividing by the group
  // index gives the distance in the fibre. The number of points comes from the trace, so the model
  // may choose it freely.
  std::snprintf(end, sizeof end, "%.4f km", (25000 + 200.0 * f.NPPW[0]) * 1e-10 * 299792.458 / 1.49896);
  EXPECT_EQ(Field("L2", *trc), end);
}

// Only lengths follow the unit; losses per kilometre stay in dB/km whatever is chosen. In feet 500
// m is 1640.4 and shows as 1640, the 4 m point spacing is 13.1 and shows as 13, and 7500 m is
// 24606.3. Metres and feet have no decimals.
TEST_F(ReportFields, SyntheticTraceInMetresAndFeet) {
  auto trc = SyntheticTrace();
  units.SetType(1);
  ExpectAll(*trc, {{"L1", "500 m"}, {"LMAX", "25000 m"}, {"DL", "4 m"}, {"EV_EPL1", "2500 m"},
                   {"CT", "0.300 dB/km"}, {"EV_ACI1", "0.210 dB/km"}});
  units.SetType(2);
  ExpectAll(*trc, {{"L1", "1640 ft"}, {"DL", "13 ft"}, {"EV_EPL3", "24606 ft"}});
}

TEST_F(ReportFields, FieldsFollowTheLanguage) {
  auto trc = SyntheticTrace();
  strings.SetString(2001, "KM");
  strings.SetString(2000, "dBm");
  strings.SetString(2501, "per div");
  strings.SetString(2602, "repaired");
  // The kilometre name reaches the fields through the unit object, so the names are loaded again
  // once the new texts are in place.
  units.LoadNames();
  // Only the horizontal span matters here: 10000 is 1 km, and a tenth of it gives 0.1000 per
  // division.
  const TRect value{0, 0, 0, 0}, view{0, 0, 10000, 0};
  ExpectAll(*trc, {{"L1", "0.5000 KM"}, {"LT", "0.200 dBm"}, {"CDF", "repaired"},
                   {"VRXS", "[0.0000, 1.0000] KM; 0.1000 KM/per div"}}, &value, &view);
}

// Codes are compared without regard to case, but at their full length: "RC " with its trailing
// blank is not RC. An empty or unmatched code falls back to the first entry of its table, as-built
// or standard trace.
TEST_F(ReportFields, CodeTables) {
  auto trc = SyntheticTrace();
  TSorData& t = *trc->Data;
  const struct {
    const char* cdf;
    const char* tt;
    const char* flag;
    const char* type;
  } cases[] = {{"BC", "ST", "as-built", "standard trace"}, {"OT", "RF", "other", "reference"},
               {"ot", "rt", "other", "reverse trace"},     {"", "", "as-built", "standard trace"},
               {"RC ", "DT ", "as-built", "standard trace"}};
  for (const auto& c : cases) {
    t.GenParams->CDF = c.cdf;
    t.FxdParams->TT = c.tt;
    EXPECT_EQ(Field("CDF", *trc), c.flag) << c.cdf;
    EXPECT_EQ(Field("TT", *trc), c.type) << c.tt;
  }
  // Type 651 alone gives MM; the other types here, even 0 and a negative one, give SM. The 1550
  // after it is the wavelength that SyntheticTrace put in NW.
  const struct {
    int16_t ft;
    const char* text;
    const char* sob;
  } fibres[] = {{651, "[G.651] Multi-mode", "MM-1550"},
                {653, "[G.653] Dispersion Shifted SMF", "SM-1550"},
                {655, "[G.655] Non-Zero Dispersion Shifted SMF", "SM-1550"},
                {654, "654", "SM-1550"},  // no text of its own: the number, not another type's text
                {0, "0", "SM-1550"},
                {-3, "-3", "SM-1550"}};
  for (const auto& f : fibres) {
    t.GenParams->FT = f.ft;
    EXPECT_EQ(Field("FT", *trc), f.text) << f.ft;
    EXPECT_EQ(Field("SOB", *trc), f.sob) << f.ft;
  }
}

// One field has three forms. The fast flag shows AT, kept in tenths of a second, as seconds: 125
// gives 12.5. The time flag shows minutes and seconds with the fraction dropped: 1234 is 123.4 s,
// so 02:03. With neither flag the count of averages is shown. Each flag is cleared before the next
// case so that no two are set together.
TEST_F(ReportFields, Averaging) {
  auto trc = SyntheticTrace();
  TSorData& t = *trc->Data;
  t.FxdParams->AT = 125;
  t.XKMParams->SetFast(1);
  EXPECT_EQ(Field("NAV", *trc), "Time=12.5");
  t.XKMParams->SetFast(0);
  t.XKMParams->SetTime(1);
  t.FxdParams->AT = 1234;  // 2 min 3.4 s
  EXPECT_EQ(Field("NAV", *trc), "Time=02:03");
  t.XKMParams->SetTime(0);
  // NAV is still 4096 from SyntheticTrace, yet 256 is shown: once NASF is set, the count is no
  // longer printed as stored.
  t.XKMParams->NASF = 16;
  EXPECT_EQ(Field("NAV", *trc), "Nav=256");
}

TEST_F(ReportFields, EndEventLoss) {
  auto trc = SyntheticTrace();
  // This is the table's own entry, not a copy, so each code written to it below is seen by the
  // next Field call.
  TSorBlockKeyEvents1E* end = trc->Data->KeyEvents->events.Get(4);
  // The second character decides the loss: E or D replaces the stored 9.999 with ">" and the end
  // threshold of 3.000 dB, while other letters show it as stored. The first decides the
  // reflectance: 0 hides it, 2 puts ">" before it, 1 shows it plain. A code too short to have
  // these characters must still give the plain numbers.
  const struct {
    const char* code;
    const char* loss;
    const char* reflectance;
  } cases[] = {{"1E9999", ">3.000 dB", "-20.000 dB"}, {"0D9999", ">3.000 dB", ""},
               {"1O9999", "9.999 dB", "-20.000 dB"}, {"2F9999", "9.999 dB", ">-20.000 dB"},
               {"", "9.999 dB", "-20.000 dB"},        {"1", "9.999 dB", "-20.000 dB"}};
  for (const auto& c : cases) {
    end->EC = c.code;
    EXPECT_EQ(Field("EV_EL4", *trc), c.loss) << c.code;
    EXPECT_EQ(Field("EV_ER4", *trc), c.reflectance) << c.code;
  }
}

TEST_F(ReportFields, NothingOutsideTheEventTableOrWithoutItsContext) {
  auto trc = SyntheticTrace();
  // Events are numbered from 0, so 5 is the first number past the five in the table.
  for (const char* keyword : {"EV_EPL5", "EV_ACI5", "EV_EL5", "EV_ER5", "EV_EPL99", "EV_ER99"})
    EXPECT_EQ(Field(keyword, *trc), "") << keyword;
  // A count that claims more events than the table holds reads only the table.
  trc->Data->KeyEvents->TNKE = 90;
  EXPECT_EQ(Field("EV_EPL20", *trc), "");
  EXPECT_EQ(Field("EV_EPL4", *trc), "10.0000 km");
  // An event is shown only if its number is below both the count and the table's real length.
  trc->Data->KeyEvents->TNKE = 2;  // and a table longer than its count only the counted ones
  EXPECT_EQ(Field("EV_EPL2", *trc), "");
  // The plot fields need their rectangles; no field needs a trace to fail gracefully.
  const TRect r{0, 0, 10, 10};
  for (const char* keyword : {"VRX", "VRXS", "VRY", "VRYS"}) EXPECT_EQ(Field(keyword, *trc), "") << keyword;
  // The vertical range is mirrored within the value rectangle, so it needs both; the horizontal
  // one needs the view alone.
  EXPECT_EQ(Field("VRY", *trc, nullptr, &r), "");
  EXPECT_EQ(Field("VRX", *trc, nullptr, &r), "[0.0000, 0.0010] km");
  // These are the numbers just outside the ranges in use, such as 52 after ORL and 1099 before the
  // first event family, as well as negative and very large ones.
  for (int32_t code : {0, 16, 44, 52, 1099, 1500, -1, 99999}) EXPECT_EQ(FormatReportField(code, trc.get(), &r, &r), "") << code;
  EXPECT_EQ(FormatReportField(1, nullptr, &r, &r), "");
  // Without the language object the texts are still made, with empty captions.
  g_StringResource = nullptr;
  // Only the start of the text is compared, so the check does not depend on how the unit is
  // written without the language object.
  EXPECT_EQ(FormatReportField(41, trc.get(), nullptr, nullptr).Find("-40.000"), 0);
  EXPECT_EQ(GetReportFieldCaption(1), "");
}

// The instrument number is written as two literals because a hex escape takes in every hex digit
// after it: "\xB9" followed directly by 6262151022 would be read as one huge character code.
TEST_F(ReportFields, CorpusTrace) {
  auto files = sor_corpus::Files();
  if (files.empty()) GTEST_SKIP() << "no SOR corpus beside the project";
  std::string path = std::string(QV_SOR_CORPUS) + "/mjuenema_otdrparser__1310_0001.sor";
  TTrc trc(path.c_str());
  // The rest of the test reads the loaded blocks, so a failed load ends it here instead of
  // producing a long list of wrong texts.
  ASSERT_TRUE(sor_corpus::Load(path, *trc.Data));
  // The mirroring holds with a negative bottom too: 0 - 1000 - 500 gives -1.500 dB and -1000 +
  // 9500 gives 8.500 dB, which makes a division 1.000 dB.
  const TRect value{0, 0, 260000, -1000}, view{1000, 500, 25000, -9500};
  trc.Data->AfterLoad();
  // The values as the file's dump shows them: GI 146770, AR 1250865, DS 500346 x 25001 points,
  // no system parameter block (so the fibre-loss threshold is the default 0.300 dB/km).
  ExpectAll(trc, {
      {"FN", "mjuenema_otdrparser__1310_0001.sor"}, {"CID", " "}, {"FID", " "}, {"FT", "[G.652] Conventional SMF"},
      {"OL", "RCB25262 "}, {"TL", "B01"}, {"CDF", "as-built"}, {"TT", "standard trace"}, {"OP", "Ventia "},
      {"CMT", " "}, {"MFID", "MT1000A"}, {"OTDR", "\xB9" "6262151022 "}, {"SOB", "SM-1310"},
      {"DTS", "26.02.2025   14:00:06"}, {"RI", "1.46770"}, {"NW", "1.31"}, {"NAV", "Nav=5632"},
      {"L1", "0.0000 km"}, {"L2", "25.5512 km"}, {"LMAX", "26 km"}, {"DL", "1 m"}, {"TP", "100 ns"},
      {"BC", "-78.5 dB"}, {"LT", "0.050 dB"}, {"RT", "-60.000 dB"}, {"ET", "10.000 dB"}, {"CT", "0.300 dB/km"},
      {"EEL", "3.957 dB"}, {"ORL", "0.000 dB"}, {"EV_EPL0", "0.1952 km"}, {"EV_EPL1", "0.8626 km"},
      {"EV_EPL2", "3.2796 km"}, {"EV_ACI0", ""}, {"EV_ACI1", "*0.371 dB/km"}, {"EV_ACI2", "*0.395 dB/km"},
      {"EV_EL0", ""}, {"EV_EL1", "-0.209 dB"}, {"EV_EL2", "0.088 dB"}, {"EV_ER0", ""}, {"EV_ER1", ""},
      {"EV_EPL6", ""}, {"EV_ER6", ""}, {"FFN", path.c_str()}, {"MFIDOTDR", "MT1000A \xB9" "6262151022 "},
      {"VRX", "[0.1000, 2.5000] km"}, {"VRXS", "[0.1000, 2.5000] km; 0.2400 km/div"},
      {"VRY", "[-1.500, 8.500] dB"}, {"VRYS", "[-1.500, 8.500] dB; 1.000 dB/div"},
  }, &value, &view);
}

// Checks rules instead of fixed texts, since the contents of the traces vary: the captioned form
// equals caption plus text, and an event number past the table gives nothing. Without a corpus the
// loop has no files and the test passes.
TEST_F(ReportFields, EveryKeywordOnEveryCorpusTrace) {
  const TRect value{0, 0, 100000, 40000}, view{1000, 2000, 50000, 30000};
  std::vector<int32_t> codes;
  // Unused numbers between the fields are included on purpose, since they have to be handled as
  // well.
  for (int32_t c = 1; c <= 51; ++c) codes.push_back(c);
  for (int32_t family = 1100; family <= 1400; family += 100)
    for (int32_t n = 0; n <= 99; ++n) codes.push_back(family + n);
  for (const auto& file : sor_corpus::Files()) {
    TTrc trc(file.c_str());
    if (!sor_corpus::Load(file, *trc.Data)) continue;
    trc.Data->AfterLoad();
    int32_t events = trc.Data->KeyEvents->events.Count();
    for (int32_t code : codes) {
      EXPECT_EQ(FormatReportFieldWithCaption(code, &trc, &value, &view),
                GetReportFieldCaption(code) + FormatReportField(code, &trc, &value, &view));
      // The family bases are multiples of 100, so the remainder is the event number: 1307 asks for
      // event 7.
      if (code >= 1100 && code % 100 >= events) {
        EXPECT_EQ(FormatReportField(code, &trc, &value, &view), "") << file << " " << code;
      }
    }
  }
}

// Each call cuts the piece before the separator, and the separator itself, off the front of
// source. An empty piece between two separators still counts as found. When no separator is left
// the call returns false and leaves source alone, so a caller has to take the last piece from
// source itself.
TEST(ReportFieldText, TakeToken) {
  TString source = "a|b||c", token = "old";
  EXPECT_TRUE(TakeToken(source, token, '|'));
  EXPECT_EQ(token, "a");
  EXPECT_EQ(source, "b||c");
  EXPECT_TRUE(TakeToken(source, token, '|'));
  EXPECT_TRUE(TakeToken(source, token, '|'));
  EXPECT_EQ(token, "");
  EXPECT_EQ(source, "c");
  EXPECT_FALSE(TakeToken(source, token, '|'));
  EXPECT_EQ(source, "c");
  EXPECT_EQ(token, "");
}

// Works in place by writing a terminator over the first separator, so the text must be a writable
// array and not a literal. The returned pointer stands on that terminator, and the rest starts one
// past it.
TEST(ReportFieldText, SplitAtChar) {
  char text[] = "key=value=more";
  char* at = SplitAtChar(text, '=');
  ASSERT_EQ(at, text + 3);
  EXPECT_STREQ(text, "key");
  EXPECT_STREQ(at + 1, "value=more");
  EXPECT_EQ(SplitAtChar(text, '#'), nullptr);
  EXPECT_EQ(SplitAtChar(nullptr, '='), nullptr);
}

// A rectangle takes as many numbers as it finds and leaves the others 0. A colour needs at least
// three, otherwise the default is returned, and a fourth is ignored. Red goes in the lowest byte,
// so "1,2,3" is 0x030201. Each part keeps only its low 8 bits: 300 - 256 = 44.
TEST(ReportFieldText, ParseRectAndColor) {
  EXPECT_EQ(ParseRect("1, 2, 3, 4"), (TRect{1, 2, 3, 4}));
  EXPECT_EQ(ParseRect("-10,20, 30"), (TRect{-10, 20, 30, 0}));
  EXPECT_EQ(ParseRect("x"), (TRect{}));
  EXPECT_EQ(ParseRect(nullptr), (TRect{}));
  const struct {
    const char* text;
    TColor color;
  } colours[] = {{"255, 0, 0", 0x0000FF}, {"0, 0, 255", 0xFF0000}, {"300, 0, 0", 44}, {"255, 0", 0x777777},
                 {"", 0x777777},         {"1,2,3,4", 0x030201},    {nullptr, 0x777777}};
  for (const auto& c : colours) EXPECT_EQ(ParseColor(c.text, 0x777777), c.color) << (c.text ? c.text : "null");
}

// Which decoder a field's value needs: the trace's own texts are code page 1251, the words,
// names and numbers of the language are in its character set, file names are the system's.
TEST(ReportFieldKinds, EachFieldSaysWhatItsValueIs) {
  // Needs no language or unit object, since the kind depends on the code alone. The date and the
  // joined maker and serial number count as trace text, while numbers with a unit count as
  // language text because the unit name comes from there.
  const struct {
    const char* keyword;
    TReportFieldKind kind;
  } cases[] = {
      {"FN", TReportFieldKind::FileName},   {"FFN", TReportFieldKind::FileName}, {"CID", TReportFieldKind::Trace},
      {"FID", TReportFieldKind::Trace},     {"OL", TReportFieldKind::Trace},     {"TL", TReportFieldKind::Trace},
      {"OP", TReportFieldKind::Trace},      {"CMT", TReportFieldKind::Trace},    {"MFID", TReportFieldKind::Trace},
      {"OTDR", TReportFieldKind::Trace},    {"MFIDOTDR", TReportFieldKind::Trace}, {"DTS", TReportFieldKind::Trace},
      {"FT", TReportFieldKind::Language},   {"CDF", TReportFieldKind::Language}, {"TT", TReportFieldKind::Language},
      {"SOB", TReportFieldKind::Language},  {"LMAX", TReportFieldKind::Language}, {"DL", TReportFieldKind::Language},
      {"VRXS", TReportFieldKind::Language}, {"CT", TReportFieldKind::Language},  {"EV_EPL03", TReportFieldKind::Language},
      {"EV_ER00", TReportFieldKind::Language},
  };
  for (const auto& c : cases) {
    const int32_t code = ParseReportKeyword(c.keyword);
    ASSERT_NE(code, 0) << c.keyword;
    EXPECT_EQ(ReportFieldKind(code), c.kind) << c.keyword;
  }
}
