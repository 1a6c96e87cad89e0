/*
 * Implements two owning text types, one of 8-bit bytes and one of UTF-16 units, and the code page
 * 1251 table that converts between them. In both types the copying constructors and assignments go
 * through Set, which replaces storage and length together. The 8-bit type keeps short texts in the
 * object and longer ones on the heap, and its length alone tells which form is live, so the two
 * must change as one. Conversions in either direction go character by character through the same
 * table.
 */
#include "core/text/TString.h"

#include <charconv>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

const char kEmpty[1] = {0};

// 0x80..0xFF of code page 1251. 0x98 has no character there; it maps to U+0098 so that
// such a byte survives a round trip.
const char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Counts 16-bit units up to the zero, so a surrogate pair counts as two; s must not be null.
int32_t WideLength(const char16_t* s) {
  int32_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

// The code page scatters its non-Russian capitals, so the case step is done on UTF-16 values,
// where each range has one fixed offset. Byte 0xA8 becomes 0x0401, plus 0x50 is 0x0451, which maps
// back to 0xB8.
unsigned char Cp1251ToLower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  if (c < 0x80) return c;
  char16_t u = Cp1251ToUtf16(c);
  if (u >= 0x0410 && u <= 0x042F) u = static_cast<char16_t>(u + 0x20);       // А..Я
  else if (u >= 0x0400 && u <= 0x040F) u = static_cast<char16_t>(u + 0x50);  // Ѐ..Џ
  else if (u == 0x0490) u = 0x0491;                                          // Ґ
  else return c;
  return Utf16ToCp1251(u);
}

char16_t Cp1251ToUtf16(unsigned char c) {
  return c < 0x80 ? char16_t(c) : kCp1251High[c - 0x80];
}

// Searches the upper half of the table linearly. The '?' for a missing character can't be told
// from a real '?', so a caller that cares must convert the result back and compare.
unsigned char Utf16ToCp1251(char16_t u) {
  if (u < 0x80) return static_cast<unsigned char>(u);
  for (int i = 0; i < 128; ++i)
    if (kCp1251High[i] == u) return static_cast<unsigned char>(0x80 + i);
  return '?';
}

// ---- TString ----

TString::TString() : length(0) { local[0] = 0; }
TString::TString(const char* s) : length(0) {
  local[0] = 0;
  if (!s) s = kEmpty;
  Set(s, static_cast<int32_t>(std::strlen(s)));
}
// The count rules, not a terminator, so zero bytes inside the text are kept and counted in length.
TString::TString(const char* s, int32_t n) : length(0) {
  local[0] = 0;
  if (!s || n < 0) n = 0;
  Set(s ? s : kEmpty, n);
}
TString::TString(char c) : length(0) {
  local[0] = 0;
  Set(&c, 1);
}
TString::TString(const TString& other) : length(0) {
  local[0] = 0;
  Set(other.c_str(), other.length);
}
TString::TString(TString&& other) noexcept : length(other.length) {
  std::memcpy(local, other.local, sizeof local);  // the bytes, or the pointer to them
  // With length 0 the source counts as inline, so its destructor leaves the buffer now owned here
  // alone.
  other.length = 0;
  other.local[0] = 0;
}
TString::~TString() {
  if (length > kInline) delete[] text;
}

// Needs n >= 0 and n readable bytes at s. The allocation comes before any member changes, so if
// new throws, the old text is intact.
void TString::Set(const char* s, int32_t n) {
  // s may lie inside this text: the old buffer is freed only once its bytes are copied.
  char* old = length > kInline ? text : nullptr;
  // 15 bytes still fit, with the terminator in local[15]; 16 bytes take a heap buffer of 17.
  if (n <= kInline) {
    if (n) std::memmove(local, s, n);
    local[n] = 0;
  } else {
    char* buf = new char[n + 1];
    std::memcpy(buf, s, n);
    buf[n] = 0;
    text = buf;
  }
  length = n;
  delete[] old;
}

TString& TString::operator=(const TString& other) {
  if (this != &other) Set(other.c_str(), other.length);
  return *this;
}
// Swaps the two representations without allocating; other ends up with this object's former text
// and releases it later.
TString& TString::operator=(TString&& other) noexcept {
  if (this != &other) {
    char held[sizeof local];
    std::memcpy(held, local, sizeof local);
    std::memcpy(local, other.local, sizeof local);
    std::memcpy(other.local, held, sizeof local);
    std::swap(length, other.length);
  }
  return *this;
}
TString& TString::operator=(const char* s) {
  Assign(s);
  return *this;
}
void TString::Assign(const char* s) {
  if (!s) s = kEmpty;
  Set(s, static_cast<int32_t>(std::strlen(s)));  // Set copies before releasing, so s may alias text
}

TString& TString::operator+=(const TString& other) {
  if (other.length == 0) return *this;
  int32_t n = length + other.length;
  // A sum within the limit means both operands are inline, so there is no buffer to free: 10 + 5
  // bytes stay inside, 10 + 6 move to the heap.
  if (n <= kInline) {
    std::memmove(local + length, other.c_str(), other.length);  // other may be this text
    local[n] = 0;
    length = n;
    return *this;
  }
  char* buf = new char[n + 1];
  if (length) std::memcpy(buf, c_str(), length);
  std::memcpy(buf + length, other.c_str(), other.length);
  buf[n] = 0;
  // Freed only after both copies, because other may be this same text.
  if (length > kInline) delete[] text;
  text = buf;
  length = n;
  return *this;
}
TString& TString::operator+=(const char* s) {
  if (!s) return *this;
  // The temporary copies s first, so s may point into this text.
  return *this += TString(s);
}
TString TString::operator+(const TString& other) const {
  TString r(*this);
  r += other;
  return r;
}
TString TString::operator+(const char* s) const {
  TString r(*this);
  r += s;
  return r;
}

// Compares all bytes, including any after an embedded zero; the overload for a plain pointer stops
// at the first zero.
bool TString::operator==(const TString& other) const {
  return length == other.length && std::memcmp(c_str(), other.c_str(), length) == 0;
}
bool TString::operator==(const char* s) const {
  if (!s) return length == 0;
  return std::strcmp(c_str(), s) == 0;
}

bool ParseDecimal(const char* text, int32_t& out) {
  if (!text) return false;
  const char* s = text;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;  // the blanks a "%d" scan skips
  bool plus = *s == '+';  // from_chars takes a '-' but not a '+'
  // Without this check "+-5" would be read as -5.
  if (plus && *++s == '-') return false;
  const char* end = s + std::strlen(s);
  int32_t v = 0;
  // Parsing stops at the first non-digit, so "12abc" gives 12. The result goes into v so that out
  // stays untouched on failure.
  auto r = std::from_chars(s, end, v);
  if (r.ec != std::errc()) return false;  // no digits, or beyond 32 bits
  out = v;
  return true;
}

// A result of 0 may mean failure; call ParseDecimal where that matters.
int TString::ToInt() const {
  int32_t v = 0;
  return ParseDecimal(c_str(), v) ? v : 0;
}

int TString::CompareNoCase(const TString& other) const { return strcasecmp(c_str(), other.c_str()); }

// The result counts from the beginning of the text, not from start. The search ends at the first
// zero byte.
int TString::Find(const char* pattern, int start) const {
  if (!pattern || !*pattern || start < 0 || start >= length) return -1;
  const char* hit = std::strstr(c_str() + start, pattern);
  return hit ? static_cast<int>(hit - c_str()) : -1;
}

void TString::Delete(int pos, int count) {
  if (pos < 0 || pos >= length || count <= 0) return;
  // Comparing with length - pos avoids the overflow that pos + count could hit with a huge count.
  if (count > length - pos) count = length - pos;
  // Both remaining parts are copied before the text is replaced. Deleting 3 at 2 from "abcdef"
  // joins "ab" and "f".
  TString rest(c_str() + pos + count, length - pos - count);
  TString head(c_str(), pos);
  head += rest;
  *this = std::move(head);
}

// A position outside the text gives an empty result, while too long a len is cut: 10 from position
// 4 of "abcdef" gives "ef".
TString TString::SubString(int pos, int len) const {
  if (pos < 0 || pos >= length || len < 0) return TString();
  if (len > length - pos) len = length - pos;
  return TString(c_str() + pos, len);
}

TString TString::Trim() const {
  // Only blanks and control bytes go: bytes 128..255 are letters (Cyrillic in code page 1251).
  auto blank = [](char c) { return static_cast<unsigned char>(c) < 33; };
  const char* text = c_str();
  int b = 0, e = length;
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return TString(text + b, e - b);
}

TwString TString::ToWString() const {
  // The text ends at its first zero byte, as a conversion of the zero-terminated buffer would.
  const char* text = c_str();
  int32_t n = static_cast<int32_t>(std::strlen(text));
  char16_t* buf = new char16_t[n + 1];
  for (int32_t i = 0; i < n; ++i) buf[i] = Cp1251ToUtf16(static_cast<unsigned char>(text[i]));
  buf[n] = 0;
  TwString r(buf, n);
  delete[] buf;
  return r;
}

// ---- TwString ----

TwString::TwString() : text(nullptr), length(0) { Set(u"", 0); }
TwString::TwString(const char16_t* s) : text(nullptr), length(0) {
  if (!s) s = u"";
  Set(s, WideLength(s));
}
TwString::TwString(const char16_t* s, int32_t n) : text(nullptr), length(0) {
  if (!s || n < 0) n = 0;
  Set(s ? s : u"", n);
}
TwString::TwString(const TwString& other) : text(nullptr), length(0) { Set(other.text, other.length); }
TwString::TwString(TwString&& other) noexcept : text(other.text), length(other.length) {
  // Cleared before Set, which deletes whatever text points to and would otherwise free the buffer
  // just taken over.
  other.text = nullptr;
  other.length = 0;
  other.Set(u"", 0);
}
TwString::~TwString() { delete[] text; }

// Allocates even for an empty text, so c_str() has a terminator to point at. The old buffer goes
// last, since s may lie inside it.
void TwString::Set(const char16_t* s, int32_t n) {
  char16_t* buf = new char16_t[n + 1];
  for (int32_t i = 0; i < n; ++i) buf[i] = s[i];
  buf[n] = 0;
  delete[] text;
  text = buf;
  length = n;
}

TwString& TwString::operator=(const TwString& other) {
  if (this != &other) Set(other.text, other.length);
  return *this;
}
TwString& TwString::operator=(TwString&& other) noexcept {
  if (this != &other) std::swap(text, other.text), std::swap(length, other.length);
  return *this;
}
TwString& TwString::operator=(const char16_t* s) {
  Assign(s);
  return *this;
}
void TwString::Assign(const char16_t* s) {
  if (!s) s = u"";
  Set(s, WideLength(s));
}
bool TwString::operator==(const TwString& other) const {
  if (length != other.length) return false;
  for (int32_t i = 0; i < length; ++i)
    if (text[i] != other.text[i]) return false;
  return true;
}

TString TwString::ToString() const {
  int32_t n = WideLength(text);
  char* buf = new char[n + 1];
  for (int32_t i = 0; i < n; ++i) buf[i] = static_cast<char>(Utf16ToCp1251(text[i]));
  buf[n] = 0;
  TString r(buf, n);
  delete[] buf;
  return r;
}
