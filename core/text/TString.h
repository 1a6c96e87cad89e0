#pragma once
// Owned 8-bit and UTF-16 texts. Bytes are kept exactly as read (code page 1251 on disk),
// so texts from files written elsewhere round-trip unchanged.
#include <cstdint>

class TwString;

class TString {
public:
  TString();
  TString(const char* s);
  TString(const char* s, int32_t n);  // the first n bytes of s (no terminator needed)
  explicit TString(char c);
  TString(const TString& other);
  TString(TString&& other) noexcept;
  ~TString();

  TString& operator=(const TString& other);
  TString& operator=(TString&& other) noexcept;
  TString& operator=(const char* s);
  void Assign(const char* s);

  TString& operator+=(const TString& other);
  TString& operator+=(const char* s);
  TString operator+(const TString& other) const;
  TString operator+(const char* s) const;

  bool operator==(const TString& other) const;
  bool operator==(const char* s) const;
  bool operator!=(const TString& other) const { return !(*this == other); }
  bool operator!=(const char* s) const { return !(*this == s); }

  // A text of up to kInline bytes lives inside the object, without an allocation: a trace
  // carries dozens of short texts (block names, field values), and every moved-from text is
  // empty. Longer ones live in a buffer of their own.
  const char* c_str() const { return length <= kInline ? local : text; }
  int32_t Length() const { return length; }

  // The decimal number at the start (after blanks), as a "%d" scan reads it; 0 when the text
  // does not start with a number or the number does not fit in 32 bits.
  int ToInt() const;
  int CompareNoCase(const TString& other) const;
  int Find(const char* pattern, int start = 0) const;
  void Delete(int pos, int count);
  TString SubString(int pos, int len) const;
  // Without the blanks and control bytes (codes below 33) at both ends.
  TString Trim() const;
  TwString ToWString() const;

private:
  static constexpr int32_t kInline = 15;
  void Set(const char* s, int32_t n);
  union {
    char* text;                 // length > kInline: n + 1 bytes of new[]
    char local[kInline + 1];    // length <= kInline: the bytes and their terminator
  };
  int32_t length;
};

class TwString {
public:
  TwString();
  TwString(const char16_t* s);
  TwString(const char16_t* s, int32_t n);
  TwString(const TwString& other);
  TwString(TwString&& other) noexcept;
  ~TwString();

  TwString& operator=(const TwString& other);
  TwString& operator=(TwString&& other) noexcept;
  TwString& operator=(const char16_t* s);
  void Assign(const char16_t* s);
  bool operator==(const TwString& other) const;

  const char16_t* c_str() const { return text; }
  int32_t Length() const { return length; }
  TString ToString() const;

private:
  void Set(const char16_t* s, int32_t n);
  char16_t* text;
  int32_t length;
};

// The decimal integer at the start of text, as a "%d" scan reads it (leading blanks, one
// sign), in the C form whatever the process's locale. False, and out unchanged, when the
// text does not start with a number or the number does not fit in 32 bits.
bool ParseDecimal(const char* text, int32_t& out);

// Code page 1251 <-> UTF-16, one character at a time: the program's one table of that code
// page. Bytes below 0x80 map to themselves; 0x98, which the code page leaves undefined, maps
// to U+0098 as Windows maps it; a UTF-16 unit with no 1251 byte becomes '?'.
char16_t Cp1251ToUtf16(unsigned char c);
unsigned char Utf16ToCp1251(char16_t u);
// The small letter of a code page 1251 byte: Latin A..Z and every Cyrillic capital of the code
// page (А..Я, Ё, Ђ, Ґ, Є, І, Ї, Ј, Љ, Њ, Ћ, Ќ, Ў, Џ, Ѕ); any other byte unchanged.
unsigned char Cp1251ToLower(unsigned char c);
