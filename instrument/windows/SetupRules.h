#pragma once
// The arithmetic and state rules of the measurement set-up windows, without the toolkit:
// the section grid, which sampling cycles a range and section allow, the usable pulses,
// the averaging times and estimates, keeping the common parameters of the enabled
// wavelengths equal, copying one wavelength's choices to all, and the checks of OK. The
// windows only show what these decide.
#include <cstdint>
#include <string>
#include <vector>

class TArrayParameters;
class TUnitOTDR;

namespace setup_rules {

// The tables of a multi-wavelength window, one per optical module, in module order.
using TTables = std::vector<TArrayParameters*>;

// Section L1..L2 (km) brought inside the range of length `label`: which 0 both ends,
// 1 after L1 was typed (L2 is not reset), 2 after L2 was typed (L1 is not reset).
struct TSectionFix {
  bool l2Reset = false;  // L2 was put back to the range end
  bool l1Reset = false;  // L1 was put back to 0
};
TSectionFix FixSection(double& l1, double& l2, double label, int which);

// The grid points k * label / diskret, k = 0..diskret, both ends included.
std::vector<double> SectionGrid(const TArrayParameters& table);

// The cycle entries offered for the table's current range and section, in table order.
std::vector<int> ListedCycles(const TArrayParameters& table);
// The sample spacing of cycle c in km for the table's group index.
double CycleSpacingKm(const TArrayParameters& table, int c);
// Position of the entry `cikl` among the listed ones; 0 when it is not listed.
int ListedPosition(const std::vector<int>& listed, int cikl);

// Usable pulses for the table's current range with the unit's current module (longest
// pulse Tmax, ratio Qmin); the unit without a current module allows none.
int UsablePulses(const TArrayParameters& table, const TUnitOTDR& unit);
// The pulse index shown: IniTP held below n; with no usable pulse 0 (never -1).
int PulseIndexFor(int current, int n);

// Range entries shown for a module of longest range lmaxKm: the entries from the first
// while their length is at most lmaxKm.
int RangeCountWithin(const TArrayParameters& table, double lmaxKm);
// The count of range entries from the first whose length is at most km, minus 1; 0 when
// none is.
int RangeIndexForLength(const TArrayParameters& table, double km);
// Longest range of module i, km (0 for an index outside the unit).
double ModuleLmax(const TUnitOTDR& unit, int i);

// 1.1 times the table's block time, seconds.
double BlockTimeD(const TArrayParameters& table);
// The averaging times (s) offered: those not above N max x D + 8 s, in table order.
std::vector<int> TimeList(const TArrayParameters& table, double d);
// "mm:ss" of whole seconds.
std::string MinSec(long seconds);
// "mm:ss" read back; 0 for a text that is not one.
long MinSecSeconds(const std::string& text);
// The number of averages for t seconds: the module's answer when it gave one, else
// t / D + 0.5 (no block time: the largest count); held to 1..nMax.
int AveragesForTime(bool answered, int moduleCount, long t, double d, int nMax);
// The measurement time in ms: the module's answer when it gave one, else D x 1000 x count.
long EstimateMs(bool answered, int moduleMs, double d, int count);

// The lowest enabled wavelength other than `except` (-1: none excepted); 0 when none.
int FirstEnabledWavelength(const TTables& tables, int except);
int EnabledCount(const TTables& tables);
// Every enabled wavelength other than f takes f's range, section, resolution and
// averaging scale and counts; a range longer than its module allows is cut to the longest
// one within, and the section is brought inside the range. The indexes of the wavelengths
// changed.
std::vector<int> CopyCommonParameters(const TTables& tables, const TUnitOTDR& unit, int f);
// Every wavelength other than cur, enabled or not, takes cur's choices (not its group
// index, BC, TimeA, WLFlag or flAuto); ranges and sections are cut as above.
void ApplyAllToAll(const TTables& tables, const TUnitOTDR& unit, int cur);

// The first wavelength whose section is shorter than 0.1 km; -1 when none is.
int FirstShortSection(const TTables& tables);
// A language's text for the short-section message is used as a format only when its
// conversions are those of the built-in text (one integer); otherwise the built-in text.
bool SameConversions(const char* text, const char* builtIn);
std::string FormatShortSection(const char* languageText, const char* builtIn, int value);

}  // namespace setup_rules
