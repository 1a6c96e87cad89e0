#include "app/files/TraceText.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>

#include "core/sor/TSorData.h"
#include "trace/TrcCalc.h"

namespace {

// "%lf" of the C locale, whatever the process's locale: to_chars rounds the same way.
char* Fixed6(char* at, char* end, double x) { return std::to_chars(at, end, x, std::chars_format::fixed, 6).ptr; }

double Round6(double x) {
  char text[64];
  char* end = Fixed6(text, text + sizeof text, x);
  double value = 0;
  std::from_chars(text, end, value);
  return value;
}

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
  return Round6(trace.TimeToDistance(trace.PointToTime(i)));
}

double TraceTableLevel(const TSorData& trace, int32_t i) { return Round6(trace.GetLevel(i)); }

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
