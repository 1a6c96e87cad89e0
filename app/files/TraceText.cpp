#include "app/files/TraceText.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "core/sor/TSorData.h"
#include "trace/TrcCalc.h"

namespace {

// "%lf" of the C locale, whatever the process's locale: to_chars rounds the same way.
char* Fixed6(char* at, char* end, double x) { return std::to_chars(at, end, x, std::chars_format::fixed, 6).ptr; }

}  // namespace

double RoundToSixDecimals(double x) {
  // x * 1e6 is exactly p + e (the product and its rounding error), so the integer nearest to
  // the exact product is found without printing: it is nearbyint(p) unless p lies exactly half
  // way, where e says to which side the exact value lies (and ties go to the even one, as the
  // printing does). k / 1e6 is then the double nearest to the printed decimal, as reading it
  // back gives. Beyond 2^32 (and for NaN, infinities) the number is printed and read back.
  if (std::fabs(x) < 4294967296.0) {
    const double p = x * 1e6;
    const double e = std::fma(x, 1e6, -p);
    double k = std::nearbyint(p);
    const double d = p - k;  // exact: the fraction of p
    if (d == 0.5 && e > 0) k += 1;
    if (d == -0.5 && e < 0) k -= 1;
    return k / 1e6;
  }
  char text[400];  // room for the largest double's 309 digits and six decimals
  char* end = Fixed6(text, text + sizeof text, x);
  double value = 0;
  std::from_chars(text, end, value);
  return value;
}

namespace {

// One line of the table into line (at least 128 bytes); returns its end.
char* PointLine(const TSorData& trace, int32_t i, char* line, char* end) {
  char* at = std::to_chars(line, end, i).ptr;
  *at++ = '\t';
  at = Fixed6(at, end, trace.TimeToDistance(trace.PointToTime(i)));
  *at++ = '\t';
  at = Fixed6(at, end, trace.GetLevel(i));
  *at++ = '\n';
  return at;
}

template <typename Sink>
bool EmitTable(const TSorData& trace, Sink&& sink) {
  int32_t n = TraceTablePoints(trace);
  char line[256];
  int length = std::snprintf(line, sizeof line, "TNDP\t%" PRId32 "\n", n);
  if (!sink(line, static_cast<size_t>(length))) return false;
  std::string units = std::string("#\t") + trace.FxdParams->UD.c_str() + "\tdB\n";
  if (!sink(units.data(), units.size())) return false;
  for (int32_t i = 0; i < n; ++i) {
    char* end = PointLine(trace, i, line, line + sizeof line);
    if (!sink(line, static_cast<size_t>(end - line))) return false;
  }
  return true;
}

}  // namespace

int32_t TraceTablePoints(const TSorData& trace) { return PointsHeld(&trace); }

double TraceTableDistance(const TSorData& trace, int32_t i) {
  return RoundToSixDecimals(trace.TimeToDistance(trace.PointToTime(i)));
}

double TraceTableLevel(const TSorData& trace, int32_t i) { return RoundToSixDecimals(trace.GetLevel(i)); }

bool WriteTraceTable(const TSorData& trace, FILE* out) {
  return EmitTable(trace, [out](const char* bytes, size_t n) { return std::fwrite(bytes, 1, n, out) == n; });
}

std::string TraceTableText(const TSorData& trace) {
  std::string text;
  EmitTable(trace, [&text](const char* bytes, size_t n) {
    text.append(bytes, n);
    return true;
  });
  return text;
}

int WriteTraceTextFile(const TSorData& trace, const char* fileName) {
  FILE* out = std::fopen(fileName, "w");
  if (!out) return errno ? errno : EIO;
  bool written = WriteTraceTable(trace, out);
  int error = written ? 0 : (errno ? errno : EIO);
  if (std::fclose(out) != 0 && error == 0) error = errno ? errno : EIO;
  return error;
}
