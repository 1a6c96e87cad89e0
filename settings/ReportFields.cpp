/*
 * Turns report keywords into numeric codes and codes into finished text for one trace. A keyword
 * is parsed to a code first; the code then selects the caption, the value and the kind of text, so
 * the three switches and the caption ids must agree on the same numbers. Values pass through one
 * large switch, which hands event codes on to a second one by family and index. Units and words
 * come from the global unit and string objects, so the same trace gives other text after a change
 * of unit or language. The small text readers at the end work on their arguments alone.
 */
#include "settings/ReportFields.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "settings/NumberList.h"
#include "core/config/TLenUnit.h"
#include "trace/TTrc.h"

// Ids from 7001 to 7051 are a field code plus 7000. The words at 2601 and 2611 are reached as
// first id plus list position, so their order must match the code lists in Field; the fibre names
// follow FibreType, where 20114 belongs to type 655, not 654.
const TStringResourceItem kReportFieldTexts[] = {
    {7001, "FN :"},  {7002, "FN :"},  {7003, "CID:"},   {7004, "FID:"},  {7005, "FT :"},  {7006, "OL :"},
    {7007, "TL :"},  {7008, "CDF:"},  {7009, "TT :"},   {7010, "OP :"},  {7011, "CMT:"},  {7012, "X:"},
    {7013, "X:"},    {7014, "Y:"},    {7015, "Y:"},     {7020, ""},      {7021, ""},      {7022, ""},
    {7030, ""},      {7031, "n="},    {7032, "nw="},    {7033, ""},      {7034, "L1="},   {7035, "L2="},
    {7036, "Lmax="}, {7037, "dL="},   {7038, "TP="},    {7039, "BC="},   {7040, "LT="},   {7041, "RT="},
    {7042, "ET="},   {7043, "CT="},   {7050, "EEL="},   {7051, "ORL="},
    {2501, "div"},
    {2601, "as-built"},
    {2602, "as-repaired"},
    {2603, "other"},
    {2611, "standard trace"},
    {2612, "reverse trace"},
    {2613, "difference trace"},
    {2614, "reference"},
    {20111, "[G.651] Multi-mode"},
    {20112, "[G.652] Conventional SMF"},
    {20113, "[G.653] Dispersion Shifted SMF"},
    {20114, "[G.655] Non-Zero Dispersion Shifted SMF"},
};
// Computed here because the header declares the array without a bound, so other files cannot take
// its size.
const int32_t kReportFieldTextCount = sizeof kReportFieldTexts / sizeof kReportFieldTexts[0];

namespace {

// One row of a keyword table. In the trace-wide table the code is final; in the event table it is
// the base of a family, to which the event index is added.
struct Keyword {
  const char* text;
  int32_t code;
};

// The trace-wide keywords, in the order they are compared.
const Keyword kKeywords[] = {
    {"FN", 1},    {"FFN", 2},   {"CID", 3},   {"FID", 4},       {"FT", 5},   {"OL", 6},   {"TL", 7},
    {"CDF", 8},   {"TT", 9},    {"OP", 10},   {"CMT", 11},      {"VRX", 12}, {"VRXS", 13}, {"VRY", 14},
    {"VRYS", 15}, {"MFID", 20}, {"OTDR", 21}, {"SOB", 22},      {"MFIDOTDR", 23},
    {"DTS", 30},  {"RI", 31},   {"NW", 32},   {"NAV", 33},      {"L1", 34},  {"L2", 35},  {"LMAX", 36},
    {"DL", 37},   {"TP", 38},   {"BC", 39},   {"LT", 40},       {"RT", 41},  {"ET", 42},  {"CT", 43},
    {"EEL", 50},  {"ORL", 51},
};

// Event families by prefix; the longer prefixes come first.
const Keyword kEventPrefixes[] = {
    {"EV_EPL", kReportEventEPL},
    {"EV_ACI", kReportEventACI},
    {"EV_EL", kReportEventEL},
    {"EV_ER", kReportEventER},
};

TLenUnit& Units() { return ProgramLenUnit(); }

// Without a string resource every text is empty, so callers need no check of their own.
TString Text(int32_t id) { return g_StringResource ? g_StringResource->GetString(id) : TString(); }

std::string Str(const TString& s) { return std::string(s.c_str(), static_cast<size_t>(s.Length())); }

// printf's "%.*f" and "%.*g" in the C locale.
std::string Fixed(double x, int decimals) {
  // A double has at most 309 digits before the point, so 400 characters are enough for the few
  // decimals asked for in this file. A failed conversion gives an empty string.
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

std::string General(double x, int precision) {
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, precision);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

// A distance in km, in the display unit without its name.
std::string Distance(double km) {
  char buffer[400];
  Units().FormatCurrent(buffer, sizeof buffer, km, 0);
  return buffer;
}

// A level in dB with three decimals, sign kept, without the name.
std::string Decibel(double x) {
  char buffer[400];
  Units().FormatDb(buffer, sizeof buffer, x, 0);
  return buffer;
}

std::string DbText(double x) { return Decibel(x) + " " + Units().GetDbName(); }

std::string UpperCase(const TString& s) {
  std::string text = Str(s);
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A stored code compared with a list, from the last entry down; no match gives the first.
int32_t CodeText(const TString& stored, const char* const* codes, int count, int32_t firstId) {
  // Only a to z are raised, so a stored "rc" matches "RC" and gives 2602 when firstId is 2601.
  // Entry 0 is not compared, as it is also the answer for unknown codes.
  std::string text = UpperCase(stored);
  for (int i = count - 1; i > 0; --i)
    if (text == codes[i]) return firstId + i;
  return firstId;
}

std::string FileNameOnly(const TString& path) {
  std::string text = Str(path);
  // Only '/' counts as a separator: "/data/a.sor" gives "a.sor", and a path without one is
  // returned whole.
  size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string FibreType(int32_t ft) {
  // The three consecutive types map straight onto consecutive ids, for instance 652 to 20112. Type
  // 655 is handled apart because 654 has no text and is shown as its number.
  if (ft >= 651 && ft <= 653) return Str(Text(20111 + (ft - 651)));
  if (ft == 655) return Str(Text(20114));
  // The language has no text for other types: show the number rather than a text id that
  // holds nothing or the text of another type.
  return std::to_string(ft);
}

std::string Averaging(const TSorData& d) {
  int32_t t = d.GetAveragingTime();
  char buffer[64];
  // The time is counted in tenths of a second. The fast test comes first, so it wins when both
  // flags hold: 1234 then shows as 123.4 seconds.
  if (d.XKMParams->IsFast()) return "Time=" + Fixed(t * 0.1, 1);
  if (d.XKMParams->IsTime()) {
    // With t = 1234, 1234 / 600 gives 2 minutes and 123 % 60 gives 3 seconds, shown as 02:03; the
    // odd tenths are dropped.
    std::snprintf(buffer, sizeof buffer, "Time=%02d:%02d", t / 600, (t / 10) % 60);
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "Nav=%d", d.GetAveragesCount());
  return buffer;
}

// "[a, b] name" and, with a step, "; step name/div".
std::string Range(const std::string& a, const std::string& b, const char* name, const std::string* step) {
  // With a = 0, b = 50 and a step of 5 the result reads "[0, 50] km; 5 km/div", the last word
  // coming from the language table.
  std::string text = "[" + a + ", " + b + "] " + name;
  if (step) text += "; " + *step + " " + name + "/" + Str(Text(2501));
  return text;
}

std::string EventField(int32_t family, int32_t n, const TSorData& d) {
  const TSorBlockKeyEvents* k = d.KeyEvents;
  // The smaller of the list's length and the stored event number is the limit, so a number larger
  // than the list cannot lead past its end.
  int32_t count = k->events.Count() < k->TNKE ? k->events.Count() : k->TNKE;
  if (n < 0 || n >= count) return "";
  const TSorBlockKeyEvents1E* e = k->events.Get(n);
  const char* code = e->EC.c_str();
  switch (family) {
    case kReportEventEPL:
      return Distance(d.TimeToDistance(e->EPT)) + " " + Units().GetName();
    case kReportEventACI: {
      // The first event has no section before it, so there is no attenuation to show.
      if (n == 0) return "";
      std::string text = DbText(e->GetAttenuation()) + "/" + Units().GetNameOf(0);
      // The asterisk marks a section whose attenuation lies above the trace's CT threshold; one
      // exactly at the threshold is not marked.
      return e->GetAttenuation() > d.XKMParams->GetCT() ? "*" + text : text;
    }
    case kReportEventEL:
      if (n == 0) return "";
      // For an end event whose second code character is not 'O', the end threshold is shown as a
      // lower bound in place of the event's own loss. The length is tested first so that code[1]
      // is a real character.
      if (e->IsEndCode() && e->EC.Length() > 1 && code[1] != 'O') return ">" + DbText(d.FxdParams->GetEndThreshold());
      return DbText(e->GetLoss());
    case kReportEventER:
      // The first code character decides: '0' shows nothing, '2' puts ">" before the reflectance,
      // and other characters show the plain value.
      if (code[0] == '0') return "";
      return (code[0] == '2' ? ">" : "") + DbText(e->GetReflectance());
  }
  return "";
}

std::string Field(int32_t code, const TTrc& trc, const TRect* value, const TRect* view) {
  // Data must not be null here; FormatReportField checks that before calling. The parameter blocks
  // behind it are used without a check, so they must exist too.
  const TSorData& d = *trc.Data;
  TLenUnit& u = Units();
  switch (code) {
    case 1: return FileNameOnly(trc.FileName);
    case 2: return Str(trc.FileName);
    case 3: return Str(d.GenParams->CID);
    case 4: return Str(d.GenParams->FID);
    case 5: return FibreType(d.GenParams->FT);
    case 6: return Str(d.GenParams->OL);
    case 7: return Str(d.GenParams->TL);
    case 8: {
      static const char* const flags[] = {"", "RC", "OT"};
      return Str(Text(CodeText(d.GenParams->CDF, flags, 3, 2601)));
    }
    case 9: {
      static const char* const types[] = {"", "RT", "DT", "RF"};
      return Str(Text(CodeText(d.FxdParams->TT, types, 4, 2611)));
    }
    case 10: return Str(d.GenParams->OP);
    case 11: return Str(d.GenParams->CMT);
    case 12:
    case 13: {
      if (!view) return "";
      // The step is a tenth of the shown width. From 0 to 500000 the width is 50 km and the step 5
      // km. Widening to double before the subtraction keeps extreme edges from overflowing.
      std::string step = Distance((static_cast<double>(view->Right) - view->Left) * 0.0001 * 0.1);
      return Range(Distance(view->Left * 0.0001), Distance(view->Right * 0.0001), u.GetName(), code == 13 ? &step : nullptr);
    }
    case 14:
    case 15: {
      if (!value || !view) return "";
      // Subtracting from the sum of the two edges mirrors the axis. With a data range from 40000
      // to 0 and a view from 30000 to 10000, the sum is 40000, the limits become 10 and 30 dB, and
      // the step is 2 dB.
      double edges = static_cast<double>(value->Top) + value->Bottom;
      std::string step = Decibel((static_cast<double>(view->Top) - view->Bottom) * 0.001 * 0.1);
      return Range(Decibel((edges - view->Top) * 0.001), Decibel((edges - view->Bottom) * 0.001), u.GetDbName(),
                   code == 15 ? &step : nullptr);
    }
    case 20: return Str(d.SupParams->MFID);
    case 21: return "\xB9" + Str(d.SupParams->OTDR);  // the numero sign of code page 1251
    case 22: {
      char buffer[400];
      u.FormatFibre(buffer, sizeof buffer, d.GenParams->FT, d.GenParams->NW);
      return buffer;
    }
    // Neither of the two joined fields reads the rectangles, so null is enough for both.
    case 23: return Field(20, trc, nullptr, nullptr) + " " + Field(21, trc, nullptr, nullptr);
    case 30: return Str(d.FxdParams->FormatDateTime());
    case 31: return Fixed(d.FxdParams->GetGroupIndex(), 5);
    // The stored value is divided by 1000 for display: 1310 gives "1.31".
    case 32: return Fixed(d.GenParams->NW * 0.001, 2);
    case 33: return Averaging(d);
    case 34: return Distance(d.TimeToDistance(d.GetStartTime())) + " " + u.GetName();
    case 35: return Distance(d.TimeToDistance(d.GetEndTime())) + " " + u.GetName();
    case 36: {
      char buffer[400];
      u.FormatNiceSelf(buffer, sizeof buffer, u.ToCurrent(d.TimeToDistance(d.FxdParams->AR)));
      return std::string(buffer) + " " + u.GetName();
    }
    case 37: return General(u.ToSmallUnit(d.FxdParams->GetPointSpacingKm()), 2) + " " + u.GetSmallUnitName();
    // The pulse width is asked for at the time that belongs to distance 0, not at the start of the
    // shown range.
    case 38: return std::to_string(d.FxdParams->GetPulseWidthAtTime(d.DistanceToTime(0))) + " " + u.GetNsName();
    case 39: return Fixed(d.FxdParams->GetBackscatter(), 1) + " " + u.GetDbName();
    case 40: return DbText(d.FxdParams->GetLossThreshold());
    case 41: return DbText(d.FxdParams->GetReflectionThreshold());
    case 42: return DbText(d.FxdParams->GetEndThreshold());
    case 43: return DbText(d.XKMParams->GetCT()) + "/" + u.GetNameOf(0);
    case 50: return DbText(d.KeyEvents->GetEndToEndLoss());
    case 51: return DbText(d.KeyEvents->GetOpticalReturnLoss());
  }
  // The four families lie side by side, a hundred codes each, so one range test covers 1100 to
  // 1499. Code 1207 splits into family 1200 and index 7. A new family must keep to this spacing.
  if (code >= kReportEventEPL && code <= kReportEventER + kReportMaxEventIndex) {
    int32_t index = code % 100;
    if (index <= kReportMaxEventIndex) return EventField(code - index, index, d);
  }
  return "";
}

// A "%d" read of text: leading blanks and a sign accepted, reading stops at the first
// character that is not a digit. False when no digit follows, or beyond 0..limit.
bool ReadIndex(const char* text, int32_t limit, int32_t& out) {
  int32_t value = 0;
  // A number too large for 32 bits arrives here clamped, so it fails the limit and does not wrap
  // to a small index. On failure out keeps its value.
  if (ScanIntList(text, &value, 1) != 1 || value < 0 || value > limit) return false;
  out = value;
  return true;
}

}  // namespace

int32_t ParseReportKeyword(const char* text) {
  if (!text) return 0;
  // Whole texts are compared, so "FN" cannot match the start of another keyword.
  for (const Keyword& k : kKeywords)
    if (std::strcmp(text, k.text) == 0) return k.code;
  for (const Keyword& k : kEventPrefixes) {
    size_t length = std::strlen(k.text);
    if (std::strncmp(text, k.text, length) != 0) continue;
    int32_t index = 0;
    // The first matching prefix settles the answer: "EV_EPL07" gives 1100 + 7 = 1107, while
    // "EV_EPL100" or a prefix without a number gives 0.
    return ReadIndex(text + length, kReportMaxEventIndex, index) ? k.code + index : 0;
  }
  return 0;
}

TString GetReportFieldCaption(int32_t code) {
  for (int32_t family : {kReportEventEPL, kReportEventACI, kReportEventEL, kReportEventER})
    if (code >= family && code < family + 100) return Text(family + 7000);
  return Text(code + 7000);
}

TString FormatReportField(int32_t code, const TTrc* trace, const TRect* valueRect, const TRect* viewRect) {
  if (!trace || !trace->Data) return TString();
  std::string text = Field(code, *trace, valueRect, viewRect);
  return TString(text.data(), static_cast<int32_t>(text.size()));
}

TReportFieldKind ReportFieldKind(int32_t code) {
  switch (code) {
    case 1:   // FN
    case 2:   // FFN
      return TReportFieldKind::FileName;
    case 3:   // CID
    case 4:   // FID
    case 6:   // OL
    case 7:   // TL
    case 10:  // OP
    case 11:  // CMT
    case 20:  // MFID
    case 21:  // OTDR, after the numero sign of code page 1251
    case 23:  // MFIDOTDR
    case 30:  // DTS
      return TReportFieldKind::Trace;
  }
  // Event fields, numbers with units, and words such as the fibre type, data flag and trace type
  // end up here, as do unknown codes. A new field that shows the trace's own text needs a case
  // above, or it will be decoded in the wrong character set.
  return TReportFieldKind::Language;
}

TString FormatReportFieldWithCaption(int32_t code, const TTrc* trace, const TRect* valueRect, const TRect* viewRect) {
  return GetReportFieldCaption(code) + FormatReportField(code, trace, valueRect, viewRect);
}

bool TakeToken(TString& source, TString& token, char separator) {
  const char* text = source.c_str();
  const char* at = static_cast<const char*>(std::memchr(text, separator, static_cast<size_t>(source.Length())));
  if (!at) return false;
  int32_t length = static_cast<int32_t>(at - text);
  // The token is taken while text still points into source, so source must be replaced last and
  // the two must be different objects. "a|b" leaves "a" in token and "b" in source; a separator at
  // the front gives an empty token.
  token = TString(text, length);
  source = TString(at + 1, source.Length() - length - 1);
  return true;
}

char* SplitAtChar(char* text, char c) {
  if (!text) return nullptr;
  char* at = std::strchr(text, c);
  // strchr also finds the terminating NUL, so a search for character 0 must be refused explicitly.
  if (!at || c == 0) return nullptr;
  *at = 0;
  return at;
}

TRect ParseRect(const char* text) {
  // The zeros matter because ScanIntList leaves unread places alone: "10, 20" gives 10, 20, 0, 0.
  int32_t v[4] = {0, 0, 0, 0};
  ScanIntList(text, v, 4);
  return TRect{v[0], v[1], v[2], v[3]};
}

TColor ParseColor(const char* text, TColor fallback) {
  int32_t rgb[3];
  // The array starts uninitialised and may be partly filled, so it is used only after all three
  // numbers were read.
  if (!text || ScanIntList(text, rgb, 3) != 3) return fallback;
  return RgbColor(rgb[0], rgb[1], rgb[2]);
}
