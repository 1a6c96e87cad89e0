/*
 * Works on the parameter tables in place and keeps no state of its own, so a call's result depends
 * only on its arguments. A table's current range drives most of it: the range label bounds the
 * section, and range and pulse positions are held inside their lists. The two copying functions
 * share one order: take the choices, cut the range to what the module allows, then fit the section
 * to the range that remains. The last functions compare printf conversions before a translated
 * text may serve as a format.
 */
#include "instrument/windows/SetupRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "instrument/TArrayParameters.h"
#include "instrument/TUnitOTDR.h"

namespace setup_rules {

// Clipping to 0 and label comes first and sets no flag; the flags report only a reset of crossed
// ends. With label 10 and a section 4..3, which 0 or 2 gives 4..10, while which 1 keeps L2 and
// gives 0..3.
TSectionFix FixSection(double& l1, double& l2, double label, int which) {
  TSectionFix fix;
  if (l1 < 0) l1 = 0;
  if (l2 > label) l2 = label;
  if (which != 1 && l1 >= l2) {
    l2 = label;
    fix.l2Reset = true;
  }
  if (which != 2 && l1 >= l2) {
    l1 = 0;
    fix.l1Reset = true;
  }
  return fix;
}

// Gives Diskret + 1 points, since k = 0 and k = Diskret are both pushed.
std::vector<double> SectionGrid(const TArrayParameters& table) {
  std::vector<double> grid;
  int n = table.Lmax[table.CurLmax].Diskret;
  for (int k = 0; k <= n; ++k) grid.push_back(table.PointsToDistance(k, table.CurLmax));
  return grid;
}

std::vector<int> ListedCycles(const TArrayParameters& table) {
  std::vector<int> listed;
  double v = table.GetRangeValue();
  double b1 = table.GetRangeTime(0);
  double b2 = table.GetRangeTime(1);
  for (int i = 0; i < table.NCikl; ++i) {
    const TCiklEntry& c = table.Cikl[i];
    // Written as a negated comparison so that a range value that is not a number skips the entry
    // too.
    if (!(v >= c.Lmin)) continue;
    double b = std::min(b1, c.OffsBeg);
    double e = std::min(v - b2, c.OffsEnd);
    // An entry may fall short of the range by its offsets. With v = 100 and Lmax = 98 it is listed
    // when b is at least 2, or, with 5 % taken off, when b + e is at least 7.
    if (c.Lmax + b >= v || (c.Lmax - 0.05 * v) + b + e >= v) listed.push_back(i);
  }
  return listed;
}

double CycleSpacingKm(const TArrayParameters& table, int c) {
  double gi = table.GetGroupIndex();
  if (!(gi > 0)) gi = 1;  // the spin edit never shows less than 1
  // Clock in ns times light speed in km/s, halved because the light runs out and back. A clock of
  // 10 with index 1.5 gives about 0.001 km, or 1 m.
  return table.EffectiveClock(c) * 1e-9 * 299792.5 * 0.5 / gi;
}

int ListedPosition(const std::vector<int>& listed, int cikl) {
  auto it = std::find(listed.begin(), listed.end(), cikl);
  return it == listed.end() ? 0 : static_cast<int>(it - listed.begin());
}

// The 0 for a missing module is a count, which PulseIndexFor turns into index 0.
int UsablePulses(const TArrayParameters& table, const TUnitOTDR& unit) {
  const TUnitModule* module = unit.CurrentModule();
  if (!module) return 0;
  return table.PulseLimit(module->Tmax, module->Qmin, 0);
}

// With n = 3, a current of 5 gives 2 and a current of -1 gives 0.
int PulseIndexFor(int current, int n) {
  if (n <= 0) return 0;  // nothing to choose from: the first entry, never -1
  return current >= n ? n - 1 : std::max(current, 0);
}

int RangeCountWithin(const TArrayParameters& table, double lmaxKm) {
  int n = 0;
  while (n < table.NLmax && table.Lmax[n].Label <= lmaxKm) ++n;
  return n;
}

// Entry 0 also comes back when even the first range is longer than km, so the result alone does
// not prove a fit.
int RangeIndexForLength(const TArrayParameters& table, double km) {
  int n = RangeCountWithin(table, km);
  return n > 0 ? n - 1 : 0;
}

double ModuleLmax(const TUnitOTDR& unit, int i) {
  if (i < 0 || i >= unit.TL || !unit.Modules) return 0;
  return unit.Modules[i].Lmax;
}

double BlockTimeD(const TArrayParameters& table) { return 1.1 * table.GetBlockTime(); }

std::vector<int> TimeList(const TArrayParameters& table, double d) {
  std::vector<int> times;
  // The last averaging count is taken as the largest. With 100 averages and d = 1.1 the limit is
  // 118 s; with no counts it is 8 s.
  int nMax = table.NAVR ? table.AVR[table.NAVR - 1] : 0;
  double limit = nMax * d + 8;
  for (int i = 0; i < table.NTime; ++i)
    if (table.Time[i] <= limit) times.push_back(table.Time[i]);
  return times;
}

// 125 becomes "02:05"; a negative time shows as "00:00".
std::string MinSec(long seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld", seconds / 60, seconds % 60);
  return text;
}

long MinSecSeconds(const std::string& text) {
  long m = 0, s = 0;
  if (std::sscanf(text.c_str(), "%02ld:%02ld", &m, &s) != 2) return 0;
  return m * 60 + s;
}

// The added 0.5 rounds to the nearest count: 60 s at d = 1.1 gives 55.04, so 55. The ratio is
// capped at 1e9 before the cast, since a tiny d could exceed the integer range. The last max
// returns 1 even when nMax is 0.
int AveragesForTime(bool answered, int moduleCount, long t, double d, int nMax) {
  long long n;
  if (answered)
    n = moduleCount;
  else if (d > 0)
    n = static_cast<long long>(std::min(t / d + 0.5, 1e9));
  else
    n = nMax;  // no block time: any count fits, the largest is taken
  if (n < 1) n = 1;
  if (n > nMax) n = nMax;
  return static_cast<int>(std::max<long long>(n, 1));
}

long EstimateMs(bool answered, int moduleMs, double d, int count) {
  if (answered) return moduleMs;
  double ms = d * 1000 * count;
  // Catches a negative product and one that is not a number; the 2e9 cap below fits a 32-bit long.
  if (!(ms >= 0)) return 0;
  return static_cast<long>(std::min(ms, 2e9));
}

int FirstEnabledWavelength(const TTables& tables, int except) {
  for (int i = 0; i < static_cast<int>(tables.size()); ++i)
    if (i != except && tables[i]->WLFlag) return i;
  return 0;
}

int EnabledCount(const TTables& tables) {
  int n = 0;
  for (const TArrayParameters* t : tables) n += t->WLFlag ? 1 : 0;
  return n;
}

namespace {
// A range longer than module i allows becomes the longest one within.
void CutRange(TArrayParameters& t, const TUnitOTDR& unit, int i) {
  double lmax = ModuleLmax(unit, i);
  if (lmax < t.Lmax[t.CurLmax].Label) t.SetCurLmax(RangeIndexForLength(t, lmax));
}
}  // namespace

std::vector<int> CopyCommonParameters(const TTables& tables, const TUnitOTDR& unit, int f) {
  std::vector<int> changed;
  if (f < 0 || f >= static_cast<int>(tables.size())) return changed;
  const TArrayParameters& from = *tables[f];
  for (int i = 0; i < static_cast<int>(tables.size()); ++i) {
    if (i == f || !tables[i]->WLFlag) continue;
    TArrayParameters& t = *tables[i];
    t.SetCurCikl(from.CurCikl);
    t.ScaleAVR = from.ScaleAVR;
    t.AvrCount = from.AvrCount;
    t.NAVRifTime = from.NAVRifTime;
    t.SetCurLmax(from.CurLmax);
    // Must run before FixSection, which needs the final range. A section 50..70 on a range cut to
    // 40 becomes 0..40, while 10..70 becomes 10..40.
    CutRange(t, unit, i);
    t.L1 = from.L1;
    t.L2 = from.L2;
    // A range cut to the module's length keeps the section inside it, as the section lists
    // would show it: a series must never send a section end beyond the range.
    FixSection(t.L1, t.L2, t.Lmax[t.CurLmax].Label, 0);
    // Listed even if its values were already equal.
    changed.push_back(i);
  }
  return changed;
}

void ApplyAllToAll(const TTables& tables, const TUnitOTDR& unit, int cur) {
  if (cur < 0 || cur >= static_cast<int>(tables.size())) return;
  for (int j = 0; j < static_cast<int>(tables.size()); ++j) {
    if (j == cur) continue;
    tables[j]->CopyChoices(*tables[cur]);
    CutRange(*tables[j], unit, j);
    FixSection(tables[j]->L1, tables[j]->L2, tables[j]->Lmax[tables[j]->CurLmax].Label, 0);
  }
}

// Wavelengths that are not enabled are checked as well.
int FirstShortSection(const TTables& tables) {
  for (int i = 0; i < static_cast<int>(tables.size()); ++i)
    if (tables[i]->L2 - tables[i]->L1 < 0.1) return i;
  return -1;
}

namespace {
// The conversions of a printf format ("d", "ld", "s"...), "%%" skipped; flags, width and
// precision are not part of the kind. A '*' counts as an integer conversion.
bool Conversions(const char* text, std::vector<std::string>& kinds) {
  for (const char* p = text; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '*')) {
      // A '*' takes an int argument of its own, so "%*d" counts as two conversions.
      if (*p == '*') kinds.push_back("d");
      ++p;
    }
    // The length letters stay in the kind: "ld" must not match "d", because the argument passed is
    // an int.
    std::string kind;
    while (*p && std::strchr("hlLqjzt", *p)) kind += *p++;
    if (!*p) return false;  // a '%' at the end
    kind += *p;
    kinds.push_back(kind);
  }
  return true;
}
bool IsIntegerConversion(const std::string& k) { return k == "d" || k == "i"; }
}  // namespace

// Kinds are compared in order, so "%5d" matches "%d" but "%s" does not.
bool SameConversions(const char* text, const char* builtIn) {
  if (!text) return false;
  std::vector<std::string> a, b;
  if (!Conversions(text, a) || !Conversions(builtIn ? builtIn : "", b)) return false;
  // The one argument is an int: a text may use it once as an integer or leave it out.
  if (a == b) return true;
  return b.empty() && a.size() == 1 && IsIntegerConversion(a[0]);
}

std::string FormatShortSection(const char* languageText, const char* builtIn, int value) {
  const char* format = languageText && *languageText ? languageText : builtIn;
  std::vector<std::string> kinds;
  if (!SameConversions(format, builtIn)) {
    // Shown as it stands, the conversions not interpreted.
    return format;
  }
  char text[1024];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace setup_rules
