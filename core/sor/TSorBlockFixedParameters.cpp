/*
 * Stores the acquisition settings of a trace and turns them into its time base, which maps point
 * indexes to times and distances and back. Points lie in consecutive segments, each with its own
 * pulse width, spacing and point count, held in three parallel arrays. Conversions take one
 * snapshot from Counts, which also finds points that the linked data block holds beyond the
 * announced ones, and then walk the segments in order. Times are in units of 0.1 ns one way, while
 * the nanosecond functions use round-trip time.
 */
#include "core/sor/TSorBlockFixedParameters.h"

#include <cinttypes>
#include <cmath>
#include <ctime>

#include "core/sor/TSorBlockDataPoints.h"

namespace {
const double kLightKmPerS = 299792.5;  // the speed of light used throughout the system

// Bytes one pulse-width segment takes in the file: PWU, DS and NPPW.
const uint32_t kSegmentBytes = 2 + 4 + 4;
}  // namespace

// ---- Free conversions ----

double TimeToDistance(double t, double n) {
  // Returning 0 for an unusable index also makes the unit in DistanceToTime 0, which that function
  // tests before dividing.
  if (n == 0 || !std::isfinite(n)) return 0;
  return t * 1e-10 * kLightKmPerS / n;
}

double DistanceToTime(double km, double n) {
  double unit = TimeToDistance(1, n);
  return unit == 0 ? 0 : km / unit;
}

// One nanosecond is 10 units of 0.1 ns, halved for the one-way trip: 1 ns gives 5. At index 1.5, 1
// km thus comes to about 10007 ns through DistanceToNs.
double NsToTime(double ns) { return ns / 0.2; }
double TimeToNs(double x) { return x * 0.2; }
double DistanceToNs(double km, double n) { return 0.2 * DistanceToTime(km, n); }
double NsToDistance(double ns, double n) { return TimeToDistance(NsToTime(ns), n); }
// The scale is 5 dB per decade: 5 dB gives 10, and LinearToDb5(10) gives 5 back. The logarithm
// does not exist for 0 or less, so the inverse answers 0 there.
double Db5ToLinear(double x) { return std::pow(10.0, 0.2 * x); }
double LinearToDb5(double y) { return y > 0 ? 5 * std::log10(y) : 0; }

// Converting a double outside the int32_t range is undefined in C++, so such values are held at
// the limits and NaN becomes 0. Within the range the fraction is cut toward 0: 3.9 gives 3 and
// -3.9 gives -3.
int32_t SorTrunc(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// ---- FxdParams ----

TSorBlockFixedParameters::TSorBlockFixedParameters() : DTS(static_cast<uint32_t>(std::time(nullptr))), UD("km"), TT("ST") {
  revision = 209;
  id = "FxdParams";
  // Three segments with only the first set; every producer of a trace sets its own.
  SetPulseCount(3);
  PWU[0] = 10;
  DS[0] = 10;
  NPPW[0] = 10;
}

// Resizing sets all three arrays to zero and keeps no earlier entry, so callers fill the segments
// afterwards. When the count already fits, nothing is touched and the values stay.
void TSorBlockFixedParameters::SetPulseCount(int n) {
  if (n < 0) n = 0;
  if (n > INT16_MAX) n = INT16_MAX;
  if (n == TPW && SegmentCount() == n) return;
  TPW = static_cast<int16_t>(n);
  PWU.assign(n, 0);
  DS.assign(n, 0);
  NPPW.assign(n, 0);
}

// The arrays and TPW are open to change one by one, so the usable count is the smallest of the
// four: TPW 3 with two entries in PWU gives 2. Loops bounded by it cannot run past an array.
int TSorBlockFixedParameters::SegmentCount() const {
  size_t n = TPW > 0 ? static_cast<size_t>(TPW) : 0;
  if (PWU.size() < n) n = PWU.size();
  if (DS.size() < n) n = DS.size();
  if (NPPW.size() < n) n = NPPW.size();
  return static_cast<int>(n);
}

void TSorBlockFixedParameters::ReadBody(TSorFile& stream) {
  if (!ReadHeader(stream)) return;
  // ReadLong takes a signed value, so the unsigned time stamp passes through a signed copy with
  // the same bits.
  int32_t stamp = static_cast<int32_t>(DTS);
  stream.ReadLong(stamp);
  DTS = static_cast<uint32_t>(stamp);
  stream.ReadFixed(UD, 2);
  stream.ReadShort(AW);
  stream.ReadLong(AO);
  // Fields read only from revision 200 on keep their present values when an older block is read.
  if (revision >= 200) stream.ReadLong(AOD);
  int16_t count = TPW;
  stream.ReadShort(count);
  // The segment count sizes three arrays: refuse one that cannot be in the data.
  if (count < 0) throw TSorException("negative pulse-width count in FxdParams", 0);
  // Each segment takes 10 bytes, so a count of 300 needs 3000 bytes still unread. The test comes
  // before SetPulseCount so that no memory is taken for a false count.
  if (static_cast<uint32_t>(count) * kSegmentBytes > stream.Remaining())
    throw TSorException("pulse-width count beyond the end of the data in FxdParams", 0);
  SetPulseCount(count);
  // The file holds the arrays one after another, not segment by segment.
  for (int k = 0; k < count; ++k) stream.ReadShort(PWU[k]);
  for (int k = 0; k < count; ++k) stream.ReadLong(DS[k]);
  for (int k = 0; k < count; ++k) stream.ReadLong(NPPW[k]);
  stream.ReadLong(GI);
  stream.ReadShort(BC);
  stream.ReadLong(NAV);
  if (revision >= 200) stream.ReadWord(AT);
  stream.ReadLong(AR);
  if (revision >= 200) stream.ReadLong(ARD);
  stream.ReadLong(FPO);
  stream.ReadWord(NF);
  stream.ReadShort(NFSF);
  stream.ReadWord(PO);
  stream.ReadWord(LT);
  stream.ReadWord(RT);
  stream.ReadWord(ET);
  if (revision >= 200) {
    stream.ReadFixed(TT, 2);
    for (int32_t& w : WC) stream.ReadLong(w);
  }
}

// The order, the field widths and the revision tests must match ReadBody exactly, as nothing in
// the body marks where a field begins.
void TSorBlockFixedParameters::WriteBody(TSorFile& stream) {
  if (revision >= 200) stream.WriteString(id);
  stream.WriteLong(static_cast<int32_t>(DTS));
  stream.WriteFixed(UD, 2);
  stream.WriteShort(AW);
  stream.WriteLong(AO);
  if (revision >= 200) stream.WriteLong(AOD);
  stream.WriteShort(TPW);
  // TPW entries of each array, so that the file always agrees with its count; an entry the
  // arrays do not hold (TPW set by hand) is written as 0.
  for (int k = 0; k < TPW; ++k) stream.WriteShort(k < static_cast<int>(PWU.size()) ? PWU[k] : 0);
  for (int k = 0; k < TPW; ++k) stream.WriteLong(k < static_cast<int>(DS.size()) ? DS[k] : 0);
  for (int k = 0; k < TPW; ++k) stream.WriteLong(k < static_cast<int>(NPPW.size()) ? NPPW[k] : 0);
  stream.WriteLong(GI);
  stream.WriteShort(BC);
  stream.WriteLong(NAV);
  if (revision >= 200) stream.WriteWord(AT);
  stream.WriteLong(AR);
  if (revision >= 200) stream.WriteLong(ARD);
  stream.WriteLong(FPO);
  stream.WriteWord(NF);
  stream.WriteShort(NFSF);
  stream.WriteWord(PO);
  stream.WriteWord(LT);
  stream.WriteWord(RT);
  stream.WriteWord(ET);
  if (revision >= 200) {
    stream.WriteFixed(TT, 2);
    for (int32_t w : WC) stream.WriteLong(w);
  }
}

void TSorBlockFixedParameters::Dump(FILE* out) {
  SorDumpTitle(out, "// FixedParameters \n");
  std::fprintf(out, "BID  = '%s'\n", id.c_str());
  std::fprintf(out, "DTS  = %" PRIu32 " =%s\n", DTS, FormatDateTime().c_str());
  std::fprintf(out, "UD   = '%s'\n", UD.c_str());
  std::fprintf(out, "AW   = %hd\n", AW);
  std::fprintf(out, "AO   = %" PRId32 "\n", AO);
  std::fprintf(out, "AOD  = %" PRId32 "\n", AOD);
  std::fprintf(out, "TPW  = %hd\n", TPW);
  // Bounded by what the arrays hold, so TPW may be printed as a larger number than the entries
  // listed.
  int n = SegmentCount();
  std::fputs("PWU  = \t", out);
  for (int k = 0; k < n; ++k) std::fprintf(out, "%hd, ", PWU[k]);
  std::fputs("\nDS   = \t", out);
  for (int k = 0; k < n; ++k) std::fprintf(out, "%" PRId32 ", ", DS[k]);
  std::fputs("\nNPPW = \t", out);
  for (int k = 0; k < n; ++k) std::fprintf(out, "%" PRId32 ", ", NPPW[k]);
  std::fprintf(out, "\nGI   = %" PRId32 "\n", GI);
  std::fprintf(out, "BC   = %hd\n", BC);
  std::fprintf(out, "NAV  = %" PRId32 "\n", NAV);
  std::fprintf(out, "AT   = %hu\n", AT);  // unsigned field: printed unsigned
  std::fprintf(out, "AR   = %" PRId32 "\n", AR);
  std::fprintf(out, "ARD  = %" PRId32 "\n", ARD);
  std::fprintf(out, "FPO  = %" PRId32 "\n", FPO);
  std::fprintf(out, "NF   = %hu\n", NF);
  std::fprintf(out, "NFSF = %hd\n", NFSF);
  std::fprintf(out, "PO   = %hu\n", PO);
  std::fprintf(out, "LT   = %hu\n", LT);
  std::fprintf(out, "RT   = %hu\n", RT);
  std::fprintf(out, "ET   = %hu\n", ET);
  std::fprintf(out, "TT   = '%s'\n", TT.c_str());
  for (int i = 0; i < 4; ++i) std::fprintf(out, "WC%d  = %" PRId32 "\n", i, WC[i]);
}

// TPW and the three arrays must be copied together, or SegmentCount would drop to the shortest.
// The link in dataPoints is not copied: this block goes on counting against its own data points.
void TSorBlockFixedParameters::Assign(const TSorBlockFixedParameters& other) {
  if (this == &other) return;
  revision = other.revision;
  BC = other.BC;
  DS = other.DS;
  GI = other.GI;
  NF = other.NF;
  LT = other.LT;
  RT = other.RT;
  ET = other.ET;
  DTS = other.DTS;
  UD = other.UD;
  AW = other.AW;
  AO = other.AO;
  AOD = other.AOD;
  TPW = other.TPW;
  PWU = other.PWU;
  NPPW = other.NPPW;
  NAV = other.NAV;
  AT = other.AT;
  AR = other.AR;
  ARD = other.ARD;
  FPO = other.FPO;
  NFSF = other.NFSF;
  PO = other.PO;
  TT = other.TT;
  for (int i = 0; i < 4; ++i) WC[i] = other.WC[i];
}

// ---- Time base ----

TSorBlockFixedParameters::TCounts TSorBlockFixedParameters::Counts() const {
  TCounts c;
  c.segments = SegmentCount();
  int64_t sum = 0;
  for (int k = 0; k < c.segments; ++k) sum += NPPW[k];
  // Carried points need a segment to lend them its spacing, so without segments there are none.
  if (dataPoints.points && c.segments > 0) {
    const int64_t extra = static_cast<int64_t>(dataPoints.points->PointsHeld()) - sum;
    if (extra > 0) c.carried = extra > INT32_MAX ? INT32_MAX : static_cast<int32_t>(extra);
  }
  sum += c.carried;
  c.total = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
  return c;
}

int32_t TSorBlockFixedParameters::CarriedPoints() const { return Counts().carried; }

int32_t TSorBlockFixedParameters::GetPointCount() const { return Counts().total; }

// Carried points belong to the last segment, so they count here only when the first segment is
// also the last. Missing arrays or a negative count give 0.
int32_t TSorBlockFixedParameters::FirstSegmentPoints() const {
  if (!(TPW > 0 && !PWU.empty() && !DS.empty() && !NPPW.empty() && NPPW[0] >= 0)) return 0;
  if (SegmentCount() != 1) return NPPW[0];
  const int64_t n = static_cast<int64_t>(NPPW[0]) + CarriedPoints();
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// With counts of 1000 and 2000, point 999 lies in segment 0, point 1000 in segment 1, and point
// 5000 in segment 1 as well.
int TSorBlockFixedParameters::GetSegmentOfPoint(int32_t i) const {
  int n = SegmentCount();
  int64_t end = 0;
  for (int k = 0; k < n; ++k) {
    end += NPPW[k];
    if (i < end) return k;
  }
  // Past the last segment (its carried points included): the last one. A block without
  // segments answers 0, and the callers that index with it check the count first.
  return n > 0 ? n - 1 : 0;
}

double TSorBlockFixedParameters::GetPointSpacing(int k) const {
  if (k < 0 || k >= SegmentCount()) return 0;
  // DS counts ten-thousandths of a time unit: 50000 is a spacing of 5 units, which is 1 ns.
  return DS[k] * 0.0001;
}

// Adds up the full length of each segment before the point, then the part inside its own. With AO
// 0, spacings 5 and 10 and 1000 points in the first segment, point 1200 lies at 1000 x 5 + 200 x
// 10 = 7000. An index beyond the last segment gives the end time.
double TSorBlockFixedParameters::PointToTimeWith(double i, const TCounts& c) const {
  double t = AO;
  for (int k = 0; k < c.segments; ++k) {
    const double count = SegmentPoints(k, c.segments, c.carried);
    if (i < count) return t + GetPointSpacing(k) * i;
    t += GetPointSpacing(k) * count;
    i -= count;
  }
  return t;
}

double TSorBlockFixedParameters::PointToTimeAcrossSegments(double i) const { return PointToTimeWith(i, Counts()); }

double TSorBlockFixedParameters::GetLastTime() const {
  const TCounts c = Counts();
  // The total is one past the last point index, so this is where the last segment ends, not the
  // time of its last sample.
  return PointToTimeWith(c.total, c);
}

// The inverse of PointToTimeWith: with the same segments, time 7000 leaves 2000 after the first
// 5000 and gives 1000 + 2000 / 10 = 1200. The result may be fractional. Times before the start
// give -1, and times after the end give the total count.
double TSorBlockFixedParameters::TimeToPoint(double t) const {
  double a = GetFirstTime();
  // Written as a negation so that NaN, which fails every comparison, also gives -1.
  if (!(t >= a)) return -1;
  const TCounts counts = Counts();
  if (t > PointToTimeWith(counts.total, counts)) return counts.total;
  double c = t - a;
  double sum = 0;
  for (int k = 0; k < counts.segments; ++k) {
    const double spacing = GetPointSpacing(k);
    const double d = spacing * SegmentPoints(k, counts.segments, counts.carried);
    // c >= 0 here, so c < d implies a positive spacing: the division is safe.
    if (c < d) return sum + c / spacing;
    // A segment with spacing 0 covers no time, so the walk passes over it but still counts its
    // points.
    sum += SegmentPoints(k, counts.segments, counts.carried);
    c -= d;
  }
  return sum;
}

// Turns a length of time into a number of points, using the spacing of the segment that holds
// point i for the whole span, even where the span would cross into another.
double TSorBlockFixedParameters::TimeToPoints(int32_t i, double span) const {
  double spacing = GetPointSpacing(GetSegmentOfPoint(i));
  return spacing == 0 ? 0 : span / spacing;
}

// Uses the spacing of the first segment only. The leading :: reaches the free function, which the
// member of the same name would otherwise hide.
double TSorBlockFixedParameters::GetPointSpacingKm() const { return ::TimeToDistance(GetPointSpacing(0), GetGroupIndex()); }

int TSorBlockFixedParameters::GetPulseWidthAtTime(double t) const {
  // GetSegmentOfPoint also answers 0 when there are no segments, and PWU may then be empty.
  // Otherwise a time before the trace takes the first pulse width and a time after it the last.
  if (SegmentCount() == 0) return 0;
  return PWU[GetSegmentOfPoint(SorTrunc(TimeToPoint(t)))];
}

double TSorBlockFixedParameters::GetPulseWidthTimeAt(double t) const { return NsToTime(GetPulseWidthAtTime(t)); }

double TSorBlockFixedParameters::GetPointSpacingNs(int k) const { return TimeToNs(GetPointSpacing(k)); }

double TSorBlockFixedParameters::TimeToDistance(double t) const { return ::TimeToDistance(t, GetGroupIndex()); }

double TSorBlockFixedParameters::DistanceToTime(double km) const { return ::DistanceToTime(km, GetGroupIndex()); }

// The reverse of GetPointSpacingNs: 1 ns is 5 units and is stored as 50000.
void TSorBlockFixedParameters::SetDataSpacing(double ns, int k) {
  if (k < 0 || k >= static_cast<int>(DS.size())) return;
  DS[k] = SorTrunc(NsToTime(ns) * 10000);
}

TString TSorBlockFixedParameters::FormatDateTime() const {
  std::time_t t = static_cast<std::time_t>(DTS);
  std::tm parts;
  // The text is in the local time zone of the machine, so the same stamp can read differently
  // elsewhere.
  if (!localtime_r(&t, &parts)) return TString("");
  char text[64];
  std::snprintf(text, sizeof text, "%02d.%02d.%d   %02d:%02d:%02d", parts.tm_mday, parts.tm_mon + 1,
                parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return TString(text);
}

// ---- Unit accessors ----

void TSorBlockFixedParameters::SetGroupIndex(double n) { GI = SorTrunc(n / 0.00001 + 0.5); }

// Stored with the sign turned, in tenths of a dB: -80 dB becomes 800.
void TSorBlockFixedParameters::SetBackscatter(double dB) { BC = static_cast<int16_t>(SorTrunc(-dB / 0.1 + 0.5)); }

double TSorBlockFixedParameters::GetNoiseFloor() const {
  if (NFSF == 0) return 0;  // no scale, no level: never a division by zero
  return -static_cast<double>(NF) / NFSF;
}

// NFSF must be set first, since it scales the stored value: at 1000, -28 dB is stored as 28000,
// which GetNoiseFloor reads back as -28.
void TSorBlockFixedParameters::SetNoiseFloor(double dB) { NF = static_cast<uint16_t>(SorTrunc(-dB * NFSF)); }

void TSorBlockFixedParameters::SetPowerOffset(double dB) { PO = static_cast<uint16_t>(SorTrunc(dB * 1000 + 0.5)); }

void TSorBlockFixedParameters::SetLossThreshold(double dB) { LT = static_cast<uint16_t>(SorTrunc(dB * 1000 + 0.5)); }

// The sign is turned because the field is unsigned: -40 dB is stored as 40000. The other
// thresholds keep theirs, so a loss of 0.05 dB is 50.
void TSorBlockFixedParameters::SetReflectionThreshold(double dB) {
  RT = static_cast<uint16_t>(SorTrunc(-dB * 1000 + 0.5));
}

void TSorBlockFixedParameters::SetEndThreshold(double dB) { ET = static_cast<uint16_t>(SorTrunc(dB * 1000 + 0.5)); }
