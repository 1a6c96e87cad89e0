/*
 * Holds the tables of ranges, cycles, pulses, averages, times and refresh periods that a
 * measurement is set up from, with the chosen index in each, and exchanges them with ini files.
 * Construction fills the tables from a built-in set picked by model number, then lets the model
 * file replace them; if that file does not load, the built-in tables stay. The section readers and
 * writers deal in choices and leave the tables alone. Index setters bound to the table in place,
 * so a table must be filled before its index is set. FileResult keeps the outcome of the latest
 * file operation.
 */
#include "instrument/TArrayParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/config/TIni.h"

namespace {

// Reading never adds keys to the document: an absent or empty key gives the default.
struct Reader {
  // May be null, and then each getter gives its default. It points into the TIni document, so a
  // Reader must not outlive it.
  const TIniSection* section;
  const TIniKey* Key(const char* name) const { return section ? section->FindKey(name) : nullptr; }
  int Int(const char* name, int def) const {
    const TIniKey* key = Key(name);
    return key ? key->GetInteger(def) : def;
  }
  double Double(const char* name, double def) const {
    const TIniKey* key = Key(name);
    return key ? key->GetDouble(def) : def;
  }
  TString Text(const char* name, const char* def) const {
    const TIniKey* key = Key(name);
    return key ? key->GetValue(def) : TString(def);
  }
};

// Numbered("Label", 3) gives "Label3", the key of one table row.
std::string Numbered(const char* name, int i) { return std::string(name) + std::to_string(i); }

template <typename T>
T Held(long long x) {
  // Saturates instead of wrapping: for a uint16 field 70000 becomes 65535 and -5 becomes 0.
  if (x < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (x > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(x);
}

// A double from a file or a caller into an int32 field, cut toward zero.
std::int32_t CutToInt32(double x) {
  // The limits are tested before the cast, since casting NaN or a double outside the int32 range
  // is undefined.
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

// An index into a table of n entries (n >= 1).
int Inside(long long i, int n) {
  // An empty table also gives 0, which is then no valid row; a caller that reads the row needs a
  // filled table.
  if (n <= 0 || i < 0) return 0;
  return i >= n ? n - 1 : static_cast<int>(i);
}

// A table count from a file: 1..32767, else the built-in table stays.
bool UsableCount(int n) { return n >= 1 && n <= TArrayParameters::kMaxTableCount; }

// Which built-in set a model uses.
char SetOf(int model) {
  if (model >= 500 && model <= 598) return 'A';
  if (model == 600) return 'B';
  return 'C';
}

// A table and its count: freed, made anew with n entries, or replaced by a copy of n entries.
template <class T, class N>
void FreeTable(T*& table, N& count) {
  // Leaves null and a count of 0, so freeing twice does no harm.
  delete[] table;
  table = nullptr;
  count = 0;
}

template <class T, class N>
void NewTable(T*& table, N& count, int n) {
  // The old array is deleted first, so the pointer must be null or own an array.
  delete[] table;
  // Rows of the plain number tables are uninitialised here; the caller must fill all n.
  table = new T[n];
  count = static_cast<N>(n);
}

// The entry of a table whose label is nearest x: the first within a millionth, else the
// nearest; current when no label lies within 9999 of x.
template <class T>
std::int16_t NearestLabel(const T* table, int n, double x, std::int16_t current) {
  double best = 9999;
  for (int i = 0; i < n; ++i) {
    double d = std::fabs(table[i].Label - x);
    if (d < 0.000001) return static_cast<std::int16_t>(i);
    // The strict comparison keeps the earlier row on a tie: for labels 10 and 20, x = 15 picks 10.
    // A NaN x passes neither test and leaves the current index.
    if (d < best) {
      best = d;
      current = static_cast<std::int16_t>(i);
    }
  }
  return current;
}

template <class T, class N>
void ReplaceTable(T*& table, N& count, const T* from, int n) {
  // The old table is freed before the copy, so the source must not be that same table.
  NewTable(table, count, n);
  std::copy(from, from + n, table);
}

}  // namespace

TArrayParameters::TArrayParameters(int model, const char* modelFile) {
  // Must come before the file is read: ReadModelFile picks its fallback set by Model and takes
  // missing index and BC values from the current ones.
  SetBuiltinTables(model);
  ReadModelFile(modelFile);
}

TArrayParameters::~TArrayParameters() { FreeTables(); }

void TArrayParameters::FreeTables() {
  FreeTable(Cikl, NCikl);
  FreeTable(Lmax, NLmax);
  FreeTable(Pulse, NPulse);
  FreeTable(AVR, NAVR);
  FreeTable(Time, NTime);
  FreeTable(FTime, NFTime);
  delete Flags;
  Flags = nullptr;
}

// ---- built-in tables ----

void TArrayParameters::SetBuiltinRanges(char set) {
  static const double a[] = {2, 5, 10, 20, 40, 90, 180};
  static const double b[] = {2, 5, 10, 30, 60, 90, 120, 180, 240};
  static const double c[] = {2, 5, 10, 20, 40, 90, 120, 180, 240};
  const double* km = set == 'A' ? a : set == 'B' ? b : c;
  int n = set == 'A' ? 7 : 9;
  NewTable(Lmax, NLmax, n);
  // The value is the range's time in nanoseconds at 10000 per km, so 40 km gives 400000.
  // GetSweepTime and the L1 and L2 conversions rely on this scale.
  for (int i = 0; i < n; ++i) Lmax[i] = TLmaxEntry{km[i], km[i] * 10000.0, 10};
  // Row 3 is 20 km in sets A and C and 30 km in set B.
  DefLmax = 3;
}

void TArrayParameters::SetBuiltinCycles(char set) {
  static const TCiklEntry a[] = {{2, 2, 1, 0, 0, 410000, 0, 0},
                                 {1, 2, 1, 0, 0, 910000, 0, 0},
                                 {1, 4, 2, 0, 100000, 1810000, 0, 0}};
  static const TCiklEntry b[] = {{4, 2, 1, 0, 0, 150000, 1200000, 0},
                                 {2, 2, 1, 0, 0, 310000, 1200000, 0},
                                 {1, 2, 1, 0, 0, 610000, 1200000, 0},
                                 {1, 4, 2, 0, 100000, 1210000, 1200000, 0},
                                 {1, 8, 2, 0, 100000, 2410000, 1200000, 0}};
  static const TCiklEntry c[] = {{4, 2, 1, 0, 0, 150000, 1200000, 0},
                                 {2, 2, 1, 0, 0, 310000, 1200000, 0},
                                 {1, 2, 1, 0, 0, 450000, 1200000, 0},
                                 {1, 4, 2, 0, 100000, 910000, 1200000, 0},
                                 {1, 8, 2, 0, 100000, 1810000, 1200000, 0},
                                 {1, 8, 2, 0, 1200000, 2410000, 1200000, 0}};
  const TCiklEntry* table = set == 'A' ? a : set == 'B' ? b : c;
  int n = set == 'A' ? 3 : set == 'B' ? 5 : 6;
  ReplaceTable(Cikl, NCikl, table, n);
  // In each set this is the first row that starts with 1, 2.
  DefCikl = set == 'A' ? 1 : 2;
}

void TArrayParameters::SetBuiltinPulses(char set) {
  static const TPulseEntry a[] = {{30, 30}, {90, 90}, {330, 330}, {1000, 990}, {3000, 3020}, {10000, 9990}};
  static const TPulseEntry b[] = {{10, 20},     {30, 40},     {100, 100},    {300, 300},
                                  {1000, 1000}, {3000, 3000}, {10000, 10000}};
  static const TPulseEntry c[] = {{10, 15},     {30, 30},     {100, 105},    {300, 300},
                                  {1000, 1005}, {3000, 3000}, {10000, 10000}};
  const TPulseEntry* table = set == 'A' ? a : set == 'B' ? b : c;
  int n = set == 'A' ? 6 : 7;
  ReplaceTable(Pulse, NPulse, table, n);
  DefPulse = 1;
}

void TArrayParameters::SetBuiltinAverages(char set) {
  int n = set == 'A' ? 11 : 9;
  NewTable(AVR, NAVR, n);
  // Powers of two: nine rows run from 1 to 256, eleven rows up to 1024. The default row 2 is a
  // count of 4.
  for (int i = 0; i < n; ++i) AVR[i] = static_cast<std::uint16_t>(1u << i);
  DefAVR = 2;
  ScaleAVRConf = 4096;
  DefTimeFlag = 0;
}

void TArrayParameters::SetBuiltinTimes() {
  static const std::uint16_t times[] = {5, 15, 30, 60, 180, 600, 1800};
  ReplaceTable(Time, NTime, times, 7);
  // Row 2 is 30; GetAverageTime returns these entries alongside a computed time in seconds, so
  // they are seconds.
  DefTime = 2;
}

void TArrayParameters::SetBuiltinRefresh() {
  static const std::int16_t refresh[] = {200, 500, 1000, 2000};
  ReplaceTable(FTime, NFTime, refresh, 4);
  DefFTime = 2;
}

void TArrayParameters::SetBuiltinTables(int model) {
  LaserCount = 0;
  FileResult = 0;
  Model = Held<std::int16_t>(model);
  char set = SetOf(model);
  SetBuiltinTimes();
  SetBuiltinRefresh();
  SetBuiltinCycles(set);
  SetBuiltinPulses(set);
  SetBuiltinRanges(set);
  SetBuiltinAverages(set);
  // Both are stored as scaled integers: GetGroupIndex reads 146800 as 1.468, and GetBC reads 80000
  // as -80 dB.
  DefGI = 146800;
  DefBC = 80000;
  // Runs after the tables are filled, because it bounds the default indexes by their sizes and
  // takes AvrCount from the averages table.
  ResetToDefaults();
  // Without a switch section HasFlag is false and SetFlag fails until a model file has been read.
  delete Flags;
  Flags = nullptr;
}

// A model file may bring a shorter table than the built-in one: default row 3 in a table of two
// rows becomes row 1.
void TArrayParameters::ClampDefaults() {
  DefLmax = static_cast<std::int16_t>(Inside(DefLmax, NLmax));
  DefCikl = static_cast<std::int16_t>(Inside(DefCikl, NCikl));
  DefPulse = static_cast<std::int16_t>(Inside(DefPulse, NPulse));
  DefAVR = static_cast<std::int16_t>(Inside(DefAVR, NAVR));
  DefTime = static_cast<std::int16_t>(Inside(DefTime, NTime));
  DefFTime = static_cast<std::int16_t>(Inside(DefFTime, NFTime));
}

void TArrayParameters::ResetToDefaults() {
  // Comes first because most indexes below are assigned directly, without the bounds check of the
  // setters.
  ClampDefaults();
  GI = DefGI;
  BC = DefBC;
  CurLmax = DefLmax;
  CurCikl = DefCikl;
  CurPulse = DefPulse;
  TimeFlag = DefTimeFlag;
  ScaleAVR = ScaleAVRConf;
  SetCurAVR(DefAVR);
  CurTime = static_cast<std::uint16_t>(DefTime);
  CurFTime = static_cast<std::uint16_t>(DefFTime);
}

// These setters never refuse: a negative index becomes 0 and one past the end the last row, so 12
// in a table of nine gives 8.
void TArrayParameters::SetCurLmax(int i) { CurLmax = static_cast<std::int16_t>(Inside(i, NLmax)); }
void TArrayParameters::SetCurCikl(int i) { CurCikl = static_cast<std::int16_t>(Inside(i, NCikl)); }
void TArrayParameters::SetCurPulse(int i) { CurPulse = static_cast<std::int16_t>(Inside(i, NPulse)); }
void TArrayParameters::SetCurTime(int i) { CurTime = static_cast<std::uint16_t>(Inside(i, NTime)); }
void TArrayParameters::SetCurFTime(int i) { CurFTime = static_cast<std::uint16_t>(Inside(i, NFTime)); }

// The averaging count follows the chosen entry, as the set-up windows keep it.
void TArrayParameters::SetCurAVR(int i) {
  CurAVR = static_cast<std::uint16_t>(Inside(i, NAVR));
  AvrCount = NAVR ? AVR[CurAVR] : 0;
}

void TArrayParameters::SetTimeA(const char* text) {
  std::size_t n = text ? std::strlen(text) : 0;
  // Longer text is cut so that the terminator still fits in TimeA; null gives an empty text.
  if (n > kTimeALength - 1) n = kTimeALength - 1;
  if (n) std::memcpy(TimeA, text, n);
  TimeA[n] = 0;
}

// ---- accessors ----

const TLmaxEntry& TArrayParameters::CurrentRange() const { return Lmax[Inside(CurLmax, NLmax)]; }
const TCiklEntry& TArrayParameters::CurrentCikl() const { return Cikl[Inside(CurCikl, NCikl)]; }
const TPulseEntry& TArrayParameters::CurrentPulse() const { return Pulse[Inside(CurPulse, NPulse)]; }

double TArrayParameters::GetRangeLabel() const { return CurrentRange().Label; }
double TArrayParameters::GetRangeValue() const { return CurrentRange().Value; }
int TArrayParameters::GetSerial() const { return CurrentCikl().Serial; }
// Nanoseconds to seconds, once per series: a range value of 400000 with Serial 2 takes 0.0008 s.
// With ScaleAVR 4096 a block then takes 3.2768 s.
double TArrayParameters::GetSweepTime() const { return GetRangeValue() * 1e-9 * GetSerial(); }
double TArrayParameters::GetBlockTime() const { return GetSweepTime() * ScaleAVR; }

double TArrayParameters::GetAverageTime() const {
  // In time mode the chosen time is the answer; otherwise it is block time by count, such as
  // 3.2768 s times 4, or 13.1072 s.
  if (TimeFlag) return NTime ? Time[Inside(CurTime, NTime)] : 0;
  return GetBlockTime() * AvrCount;
}

// Any value other than 0 means the end of the window, L2.
double TArrayParameters::GetL(int which) const { return which == 0 ? L1 : L2; }
double TArrayParameters::GetRangeTime(int which) const { return GetL(which) * 10000.0; }

double TArrayParameters::PointsToDistance(double k, int rangeIndex) const {
  const TLmaxEntry& entry = Lmax[Inside(rangeIndex, NLmax)];
  // With Diskret 10 on a 40 km range, k = 5 gives 20 km.
  return k / entry.Diskret * entry.Label;  // Diskret is at least 1
}

double TArrayParameters::EffectiveClock(int ciklIndex) const {
  const TCiklEntry& entry = Cikl[Inside(ciklIndex, NCikl)];
  // With Takt 1, NomTakt 30 and Serial 2 the result is 15.
  return entry.Takt * NomTakt / entry.Serial;  // Serial is at least 1
}

double TArrayParameters::GetGroupIndex() const { return GI * 0.00001; }
// The small addend lifts a product that lands just under a whole number, so 1.468 is stored as
// 146800 and not cut to 146799. Digits past the fifth decimal are dropped.
void TArrayParameters::SetGroupIndex(double n) { GI = CutToInt32(n * 99999.99999999999 + 0.00000001); }
double TArrayParameters::GetBC() const { return BC * -0.001; }
// The factor is slightly over 1000 because the result is cut toward zero: -80 gives about 80000.8,
// stored as 80000, which GetBC reads back as -80.
void TArrayParameters::SetBC(double dB) { BC = CutToInt32(dB * -1000.0100001000009); }

std::uint16_t TArrayParameters::DefaultScaleAVR() const {
  int n;
  // Below 90 km the configured count is used as it is. From there on it is halved and shared among
  // the series, less one: 4096 with Serial 2 gives 2048 / 2 - 1 = 1023.
  if (GetRangeValue() < 900000)
    n = ScaleAVRConf;
  else
    n = (ScaleAVRConf / 2) / std::max(1, GetSerial()) - 1;
  // A configured 0, or a division down to 0, would wrap to 65535 sweeps per block.
  return static_cast<std::uint16_t>(std::clamp(n, 1, 65535));
}

// Returns how many leading pulse rows are allowed, not an index. Both loops stop at the first
// value that is too large, so the table must be in ascending order. For values 15, 30, 105, 300,
// 1005 and up, p = 1000 allows 5 rows (1005 is within 1050); a range value of 200000 with d = 500
// caps the pulse at 400 and leaves 4.
int TArrayParameters::PulseLimit(double p, double d, int last) const {
  int k = 0;
  while (k < NPulse && Pulse[k].Value <= 1.05 * p) ++k;
  // A nonzero last takes the table's final range instead of the chosen one.
  double v = last ? Lmax[NLmax - 1].Value : GetRangeValue();
  if (!(d > 0)) return k;  // no divisor: no limit from the range
  int n = 0;
  while (n < k && Pulse[n].Value <= v / d) ++n;
  return n;
}

// ---- selections ----

void TArrayParameters::SelectRange(double km, int reset) {
  CurLmax = NearestLabel(Lmax, NLmax, km, CurLmax);
  // Only reset 1 opens the window to the whole range; otherwise L1 and L2 stay, even if the range
  // has changed.
  if (reset == 1) {
    L1 = 0;
    L2 = GetRangeLabel();
  }
}

// Picks the n-th cycle, counted from 0, that can cover the range. With fewer fitting rows the last
// one that fits is kept, and with none the current choice stays.
void TArrayParameters::SelectCikl(int n, double km) {
  if (km > 0) SelectRange(km, 1);
  double v = GetRangeValue();
  int fitting = 0;
  for (int i = 0; i < NCikl; ++i) {
    const TCiklEntry& e = Cikl[i];
    if (v < e.Lmin) continue;
    // The parts of the range before L1 and after L2 need not be covered, each only up to the row's
    // own offset limit. All terms are in nanoseconds.
    double b = std::min(L1 * 10000.0, e.OffsBeg);
    double end = std::min(v - L2 * 10000.0, e.OffsEnd);
    // A row fits if its reach plus the skipped start covers the range: 450000 + 500000 covers
    // 900000. If the skipped end counts too, 5% of the range is held back: 450000 - 45000 + 200000
    // + 400000 = 1005000 also fits.
    bool fits = e.Lmax + b >= v || e.Lmax - 0.05 * v + b + end >= v;
    if (!fits) continue;
    // Stored before the count is compared, which is what keeps the last fitting row when n is too
    // large.
    CurCikl = static_cast<std::int16_t>(i);
    if (fitting == n) break;
    ++fitting;
  }
}

void TArrayParameters::SelectPulse(double ns) { CurPulse = NearestLabel(Pulse, NPulse, ns, CurPulse); }

void TArrayParameters::SelectAverages(int count) {
  int chosen = -1;
  for (int i = 0; i < NAVR; ++i)
    if (AVR[i] == count) {
      chosen = i;
      break;
    }
  if (chosen < 0) {
    long long best = 9999;
    for (int i = 0; i < NAVR; ++i) {
      long long d = static_cast<long long>(AVR[i]) - count;
      if (d < best) {
        best = d;
        chosen = i;
      }
    }
  }
  // When no row was chosen, as with an empty table, both the index and AvrCount stay as they were.
  if (chosen >= 0) SetCurAVR(chosen);
}

// ---- extra switches ----

void TArrayParameters::SetDefaultFlags() {
  // There is no section to write to until a model file has been read.
  if (!Flags) return;
  Flags->WriteInteger("HW_Filter", 1);
  Flags->WriteInteger("HW_Filter2", 0);
  Flags->WriteInteger("lowPower", 0);
  Flags->WriteInteger("lowG", 1);
}

bool TArrayParameters::HasFlag(const char* name) const { return Flags && Flags->FindKey(name); }

int TArrayParameters::GetFlag(const char* name, int def) const {
  const TIniKey* key = Flags ? Flags->FindKey(name) : nullptr;
  // An absent key gives 0 whatever def says; def is passed on only for a key that exists.
  if (!key) return 0;
  return key->GetInteger(def);
}

int TArrayParameters::SetFlag(const char* name, int value) {
  TIniKey* key = Flags ? Flags->FindKey(name) : nullptr;
  // Never adds a key: a switch that the model does not list is refused with -1.
  if (!key) return -1;
  key->SetInteger(value);
  return 1;
}

void TArrayParameters::CopyChoices(const TArrayParameters& source) {
  // Indexes are copied, not values, and bounded by this object's own tables; if the tables differ,
  // the same index may stand for another setting.
  SetCurCikl(source.CurCikl);
  SetCurLmax(source.CurLmax);
  L1 = source.L1;
  L2 = source.L2;
  SetCurPulse(source.CurPulse);
  TimeFlag = source.TimeFlag;
  flFast = source.flFast;
  SetCurTime(source.CurTime);
  SetCurAVR(source.CurAVR);
  ScaleAVR = source.ScaleAVR;
  // Must follow SetCurAVR, which sets AvrCount from this object's table; the source's count then
  // replaces it.
  AvrCount = source.AvrCount;
  NAVRifTime = source.NAVRifTime;
  SetCurFTime(source.CurFTime);
  SetFlag("HW_Filter", source.GetFlag("HW_Filter", 1));
  SetFlag("HW_Filter2", source.GetFlag("HW_Filter2", 0));
  SetFlag("lowPower", source.GetFlag("lowPower", 0));
}

// ---- files ----

int TArrayParameters::ReadModelFile(const char* path) {
  TIni ini(path ? path : "");
  // Load gives nonzero on failure. This method returns 0 then, having changed nothing but
  // FileResult, and 1 on success.
  if (ini.Load()) {
    FileResult = 1;
    return 0;
  }
  FileResult = 0;
  char set = SetOf(Model);

  Reader model{ini.FindSection("Model")};
  NomTakt = model.Double("NomTakt", 30.0);

  Reader lmax{ini.FindSection("Lmax")};
  int iniLm = lmax.Int("IniLm", 0);
  // The default count is 1, so a missing section gives a single row of default values; the
  // built-in set returns only for a count outside the usable bounds. The cycle, pulse and time
  // tables work the same way.
  int nLm = lmax.Int("NLm", 1);
  if (UsableCount(nLm)) {
    NewTable(Lmax, NLmax, nLm);
    for (int i = 0; i < nLm; ++i) {
      Lmax[i].Label = lmax.Double(Numbered("Label", i).c_str(), 10.0);
      Lmax[i].Value = lmax.Double(Numbered("Value", i).c_str(), 100000.0);
      // A grid of no steps would divide by zero.
      Lmax[i].Diskret = Held<std::uint16_t>(std::max(1, lmax.Int(Numbered("Diskret", i).c_str(), 10)));
    }
  } else {
    SetBuiltinRanges(set);
  }
  // Set after the table is replaced, so the index is bounded by the new size; the Lend default
  // below then takes the label of the chosen range.
  SetCurLmax(iniLm);
  L1 = lmax.Double("Lbeg", 0.0);
  L2 = lmax.Double("Lend", GetRangeLabel());

  Reader cikl{ini.FindSection("Cikl")};
  int iniCM = cikl.Int("IniCM", 0);
  int nCM = cikl.Int("NCM", 1);
  if (UsableCount(nCM)) {
    NewTable(Cikl, NCikl, nCM);
    for (int i = 0; i < nCM; ++i) {
      TCiklEntry& e = Cikl[i];
      e.Takt = Held<std::int16_t>(cikl.Int(Numbered("Takt", i).c_str(), 2));
      // The series count divides clock and sweep times: 0 or less reads as 1.
      int serial = cikl.Int(Numbered("Serial", i).c_str(), 1);
      e.Serial = Held<std::int16_t>(serial < 1 ? 1 : serial);
      e.Sum = cikl.Double(Numbered("Sum", i).c_str(), 1.0);
      e.Label = cikl.Double(Numbered("Label", i).c_str(), 1.0);
      e.Lmin = cikl.Double(Numbered("Lmin", i).c_str(), 0.0);
      e.Lmax = cikl.Double(Numbered("Lmax", i).c_str(), 300000.0);
      e.OffsBeg = cikl.Double(Numbered("OffsBeg", i).c_str(), 0.0);
      e.OffsEnd = cikl.Double(Numbered("OffsEnd", i).c_str(), 0.0);
    }
  } else {
    SetBuiltinCycles(set);
  }
  SetCurCikl(iniCM);

  Reader pulse{ini.FindSection("Pulse")};
  int iniTP = pulse.Int("IniTP", 0);
  int nTP = pulse.Int("NTP", 1);
  if (UsableCount(nTP)) {
    NewTable(Pulse, NPulse, nTP);
    for (int i = 0; i < nTP; ++i) {
      Pulse[i].Label = pulse.Double(Numbered("Label", i).c_str(), 100.0);
      Pulse[i].Value = pulse.Double(Numbered("Value", i).c_str(), 100.0);
    }
  } else {
    SetBuiltinPulses(set);
  }
  SetCurPulse(iniTP);

  Reader average{ini.FindSection("Average")};
  TimeFlag = Held<std::int16_t>(average.Int("IniFlag", 0));
  int iniAVR = average.Int("IniAVR", 0);
  ScaleAVRConf = Held<std::uint16_t>(average.Int("ScaleAVR", 4096));
  int nAVR = average.Int("NAVR", 7);
  if (UsableCount(nAVR)) {
    NewTable(AVR, NAVR, nAVR);
    // Missing rows default to powers of two up to 32768 at row 15; the next power would not fit in
    // 16 bits, so later rows get 65535.
    for (int i = 0; i < nAVR; ++i)
      AVR[i] = Held<std::uint16_t>(average.Int(Numbered("AVR", i).c_str(), i < 16 ? 1 << i : 65535));
  } else {
    SetBuiltinAverages(set);
    // SetBuiltinAverages has just put 4096 here, so the file's value is read again.
    ScaleAVRConf = Held<std::uint16_t>(average.Int("ScaleAVR", 4096));
  }
  SetCurAVR(iniAVR);
  int iniTime = average.Int("IniTime", 0);
  int nTime = average.Int("NTime", 1);
  if (UsableCount(nTime)) {
    NewTable(Time, NTime, nTime);
    for (int i = 0; i < nTime; ++i) Time[i] = Held<std::uint16_t>(average.Int(Numbered("Time", i).c_str(), 30));
  } else {
    SetBuiltinTimes();
  }
  SetCurTime(iniTime);

  Reader index{ini.FindSection("Index")};
  // A missing key passes the current value out and back in, which works because the setters'
  // rounding restores the same stored integer.
  SetGroupIndex(index.Double("Index", GetGroupIndex()));
  SetBC(index.Double("BC", GetBC()));

  delete Flags;
  const TIniSection* flags = ini.FindSection("Flags");
  // A copy, because the document it comes from is destroyed on return. Without the section an
  // empty one is made, so Flags is never null after a successful read.
  Flags = flags ? new TIniSection(*flags) : new TIniSection("Flags");

  SetBuiltinRefresh();
  CurFTime = static_cast<std::uint16_t>(DefFTime);
  // Only the default indexes are bounded here; the choices read from the file stay.
  ClampDefaults();
  return 1;
}

// Stores indexes, not table values, so the section makes sense only with the same model tables.
// AvrCount is not written; ReadChoices derives it again from IniAVR.
void TArrayParameters::WriteChoices(TIni& ini, const char* name) const {
  TIniSection* s = ini.GetSection(name ? name : "");
  s->WriteInteger("IniLm", CurLmax);
  s->WriteDouble("Lbeg", L1);
  s->WriteDouble("Lend", L2);
  s->WriteInteger("IniCM", CurCikl);
  s->WriteInteger("IniTP", CurPulse);
  s->WriteInteger("IniFlag", TimeFlag);
  s->WriteInteger("IniAVR", CurAVR);
  s->WriteInteger("ScaleAVR", ScaleAVR);
  s->WriteInteger("IniTime", CurTime);
  s->WriteInteger("FTime", CurFTime);
  s->WriteDouble("Index", GetGroupIndex());
  s->WriteDouble("BC", GetBC());
  s->WriteString("TimeA", TimeA);
  s->WriteInteger("WLFlag", WLFlag);
  s->WriteInteger("flAuto", flAuto);
  // Stored as 0 unless time mode is on, whatever the field holds.
  s->WriteInteger("flFast", TimeFlag ? flFast : 0);
  s->WriteInteger("NAVRifTime", NAVRifTime);
  if (!Flags) return;
  // The switches go into the same section as the choices above, so the two share one set of key
  // names. Comment lines and keys without a value are left out.
  for (int32_t i = 0; i < Flags->KeyCount(); ++i) {
    const TIniKey* key = Flags->Keys().Get(i);
    const char* n = key->Name().c_str();
    if (!key->HasValue() || n[0] == ';' || n[0] == '#') continue;
    s->WriteString(n, key->Value().c_str());
  }
}

// For most choices a missing key keeps the current value. TimeA falls back to "00:00", and WLFlag,
// flFast, flAuto and NAVRifTime to 0, even when the whole section is missing.
void TArrayParameters::ReadChoices(TIni& ini, const char* name) {
  const TIniSection* section = ini.FindSection(name ? name : "");
  Reader r{section};
  SetCurLmax(r.Int("IniLm", CurLmax));
  L1 = r.Double("Lbeg", L1);
  // The default is the label of the range just chosen, not the old L2, so the range must be set
  // first.
  L2 = r.Double("Lend", GetRangeLabel());
  SetCurCikl(r.Int("IniCM", CurCikl));
  SetCurPulse(r.Int("IniTP", CurPulse));
  TimeFlag = Held<std::int16_t>(r.Int("IniFlag", TimeFlag));
  SetCurAVR(r.Int("IniAVR", CurAVR));
  ScaleAVR = Held<std::uint16_t>(r.Int("ScaleAVR", ScaleAVR));
  SetCurTime(r.Int("IniTime", CurTime));
  SetCurFTime(r.Int("FTime", CurFTime));
  SetGroupIndex(r.Double("Index", GetGroupIndex()));
  SetBC(r.Double("BC", GetBC()));
  SetTimeA(r.Text("TimeA", "00:00").c_str());
  WLFlag = Held<std::int16_t>(r.Int("WLFlag", 0));
  flFast = Held<std::int16_t>(r.Int("flFast", 0));
  flAuto = Held<std::int16_t>(r.Int("flAuto", 0));
  NAVRifTime = Held<std::uint16_t>(r.Int("NAVRifTime", 0));
  if (!Flags || !section) return;
  // Only switches already known from the model file are taken; others in the section are ignored.
  for (int32_t i = 0; i < Flags->KeyCount(); ++i) {
    TIniKey* key = Flags->Keys().Get(i);
    const char* n = key->Name().c_str();
    if (n[0] == ';' || n[0] == '#') continue;
    if (const TIniKey* found = section->FindKey(n)) key->SetValue(found->Value());
  }
}

// Reads the choices of module n for a caller that steps through the modules. With LaserCount 2, n
// = 2 reads the second and returns -1, while n = 3 starts again at the first and returns 1. If the
// file's OMID does not contain the unit, the caller's section is read and the result is 1; 0 means
// the file did not load.
int TArrayParameters::ReadDeviceFile(const char* path, const char* unit, TString& section, int n) {
  TIni ini(path ? path : "");
  if (ini.Load()) {
    FileResult = 1;
    return 0;
  }
  FileResult = 0;
  Reader main{ini.FindSection("MAIN")};
  LaserCount = Held<std::uint16_t>(main.Int("LaserCount", 0));
  TString omid = main.Text("OMID", "");
  if (omid.Find(unit ? unit : "") >= 0) {
    bool wrapped = false;
    if (LaserCount < n || n <= 0) {
      n = 1;
      wrapped = true;
    }
    // A file written for one module at a time names it by the plain LaserName key: that is
    // the module of every pass. Without either key the caller's module stays.
    const TString single = main.Text("LaserName", section.c_str());
    section = main.Text(Numbered("LaserName", n).c_str(), single.c_str());
    ReadChoices(ini, section.c_str());
    return wrapped ? 1 : -1;
  }
  ReadChoices(ini, section.c_str());
  return 1;
}

int TArrayParameters::ReadDeviceFileByUnit(const char* path, const char* unit, TString& section) {
  TIni ini(path ? path : "");
  if (ini.Load()) {
    FileResult = 1;
    return 0;
  }
  FileResult = 0;
  Reader main{ini.FindSection("MAIN")};
  // On a match the section name is replaced even when LaserName is missing, and then it becomes
  // empty. Without a match the caller's name is kept, and the result is 1 either way.
  if (main.Text("OMID", "").Find(unit ? unit : "") >= 0) section = main.Text("LaserName", "");
  ReadChoices(ini, section.c_str());
  return 1;
}

int TArrayParameters::ReadSection(const char* path, const char* section) {
  TIni ini(path ? path : "");
  if (ini.Load()) {
    FileResult = 1;
    return 0;
  }
  FileResult = 0;
  ReadChoices(ini, section);
  return 1;
}

int TArrayParameters::ReadMainSection(const char* path) {
  TIni ini(path ? path : "");
  if (ini.Load()) {
    FileResult = 1;
    return 0;
  }
  FileResult = 0;
  Reader main{ini.FindSection("MAIN")};
  // Takes the module that the file names, with no check against a unit.
  ReadChoices(ini, main.Text("LaserName", "").c_str());
  return 1;
}

int TArrayParameters::WriteDeviceFile(const char* path, const char* unit, const char* section) {
  TIni ini(path ? path : "");
  // The other units' choices are not lost: a file that is there but cannot be read is not
  // replaced (4 when the user may not read it).
  if (!LoadForWriting(ini)) return FileResult = static_cast<std::uint8_t>(UnreadableSaveResult(ini));
  // The document was loaded first and only these keys and one section change, so the sections of
  // other modules are saved along with them.
  TIniSection* main = ini.GetSection("MAIN");
  main->WriteString("OMID", unit ? unit : "");
  main->WriteString("LaserName", section ? section : "");
  WriteChoices(ini, section);
  int result = ini.Save();
  FileResult = static_cast<std::uint8_t>(result);
  return result;
}

int TArrayParameters::WriteDeviceFileN(const char* path, const char* unit, const char* section, int n) {
  TIni ini(path ? path : "");
  if (!LoadForWriting(ini)) return FileResult = static_cast<std::uint8_t>(UnreadableSaveResult(ini));
  TIniSection* main = ini.GetSection("MAIN");
  main->WriteString("OMID", unit ? unit : "");
  main->WriteString(Numbered("LaserName", n).c_str(), section ? section : "");
  // The count becomes n itself, so modules are to be written in ascending order: writing 1 after 2
  // would leave a count of 1, and ReadDeviceFile would wrap at 2.
  main->WriteInteger("LaserCount", n);
  WriteChoices(ini, section);
  int result = ini.Save();
  FileResult = static_cast<std::uint8_t>(result);
  return result;
}

int TArrayParameters::ReadMeasSection(const char* path, const char* suffix) {
  TIni ini(path ? path : "");
  if (ini.Load()) {
    FileResult = 1;
    return 0;
  }
  FileResult = 0;
  std::string name = std::string("MEAS") + (suffix ? suffix : "");
  Reader r{ini.FindSection(name.c_str())};
  // This section holds values rather than indexes. The range comes first with its window reset,
  // because SelectCikl judges the rows by the range, L1 and L2.
  SelectRange(r.Double("Lmax", 80.0), 1);
  // The default 9999 is meant to exceed the number of fitting rows, which selects the last one
  // that fits; 0 km leaves the range alone.
  SelectCikl(r.Int("Res", 9999), 0);
  SelectPulse(r.Double("Pulse", 1000.0));
  TimeFlag = Held<std::int16_t>(r.Int("Time", 0));
  SelectAverages(r.Int("AVR", 4));
  // An absent or negative SAVR asks for the computed count, which depends on the range and cycle
  // chosen above.
  if (r.Int("SAVR", -1) < 0) ScaleAVR = DefaultScaleAVR();
  SetDefaultFlags();
  return 1;
}
