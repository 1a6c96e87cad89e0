/*
 * Reads and writes comma-separated integers with its own digit loop and std::to_string, so that no
 * locale takes part.
 */
#include "settings/NumberList.h"

#include <cctype>
#include <string>

int ScanIntList(const char* text, int32_t* out, int count) {
  if (!text || !out) return 0;
  const char* s = text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (*s != ',') return i;  // the comma follows its number directly
      ++s;
    }
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (*s < '0' || *s > '9') return i;
    int64_t v = 0;
    // Once v exceeds 2147483648, further digits are passed over but not added, so v stays below
    // 21474836490 and cannot overflow; the clamps below then bring it to the 32-bit limit.
    for (; *s >= '0' && *s <= '9'; ++s)
      if (v <= int64_t(INT32_MAX) + 1) v = v * 10 + (*s - '0');
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    out[i] = static_cast<int32_t>(v);
  }
  return count;
}

TString FormatIntList(const int32_t* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(values[i]);
  }
  return TString(text.c_str());
}
