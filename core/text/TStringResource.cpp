#include "core/text/TStringResource.h"
#include "core/text/TextEncode.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <string>
#include <cstring>
#include <iconv.h>

#include "core/config/TIni.h"
#include "core/system/TLogFile.h"

TStringResource* g_StringResource = nullptr;

namespace {

const char kNotLoaded[] = "error reading string resources file:";

void LogError(const char* text, const char* argument) {
  if (g_Log) g_Log->Error('R', text, argument);
}
void LogMessage(const char* text, const char* argument) {
  if (g_Log) g_Log->Message('R', text, argument);
}

const char kCp1251[] = "CP1251";

// The code page a character set means, by its iconv name. The default and unknown sets
// are those of a Cyrillic system, where the language files began. GB2312 texts from
// Windows are code page 936, a superset of GB2312: GBK decodes both.
const char* CodesetOf(int charset) {
  switch (charset) {
    case 0: return "CP1252";        // ANSI
    case 77: return "MACINTOSH";    // MAC
    case 128: return "CP932";       // SHIFTJIS
    case 129: return "CP949";       // HANGEUL
    case 130: return "JOHAB";       // JOHAB
    case 134: return "GBK";         // GB2312
    case 136: return "BIG5";        // CHINESEBIG5
    case 161: return "CP1253";      // GREEK
    case 162: return "CP1254";      // TURKISH
    case 163: return "CP1258";      // VIETNAMESE
    case 177: return "CP1255";      // HEBREW
    case 178: return "CP1256";      // ARABIC
    case 186: return "CP1257";      // BALTIC
    case 222: return "CP874";       // THAI
    case 238: return "CP1250";      // EASTEUROPE
    case 255: return "CP866";       // OEM of a Cyrillic system
    default: return kCp1251;        // RUSSIAN, DEFAULT and the rest
  }
}

const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Code page 1251 through the program's own table, so that a language text decodes as the
// same text does everywhere else in the program (TString::ToWString).
TwString DecodeCp1251(const TString& text) {
  std::u16string out;
  for (int32_t i = 0; i < text.Length(); ++i) out += Cp1251ToUtf16(static_cast<unsigned char>(text.c_str()[i]));
  return TwString(out.c_str(), static_cast<int32_t>(out.size()));
}

// A byte sequence the code page does not define becomes U+FFFD and decoding goes on.
TwString DecodeWith(const char* codeset, const TString& text) {
  if (std::strcmp(codeset, kCp1251) == 0) return DecodeCp1251(text);
  std::u16string out;
  iconv_t cd = iconv_open(kUtf16, codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return DecodeCp1251(text);  // no converter on this system
  char* in = const_cast<char*>(text.c_str());
  size_t inLeft = static_cast<size_t>(text.Length());
  char16_t buf[256];
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(buf);
    size_t outLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buf, (sizeof buf - outLeft) / sizeof(char16_t));
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    out += u'\uFFFD';
    if (errno == EINVAL) break;  // an incomplete character at the end
    ++in;                        // EILSEQ: skip the byte that cannot start a character
    --inLeft;
  }
  iconv_close(cd);
  return TwString(out.c_str(), static_cast<int32_t>(out.size()));
}

// Code page 1251 through the program's own table; a character the table lacks is refused
// (the table writes it as '?', which then reads back as another character).
bool EncodeCp1251(const TwString& text, TString& out) {
  std::string bytes;
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char16_t c = text.c_str()[i];
    const unsigned char b = Utf16ToCp1251(c);
    if (Cp1251ToUtf16(b) != c) return false;
    bytes += static_cast<char>(b);
  }
  out = TString(bytes.c_str(), static_cast<int32_t>(bytes.size()));
  return true;
}

bool EncodeWith(const char* codeset, const TwString& text, TString& out) {
  if (std::strcmp(codeset, kCp1251) == 0) return EncodeCp1251(text, out);
  iconv_t cd = iconv_open(codeset, kUtf16);
  if (cd == reinterpret_cast<iconv_t>(-1)) return EncodeCp1251(text, out);  // as DecodeWith falls back
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.c_str()));
  size_t inLeft = static_cast<size_t>(text.Length()) * sizeof(char16_t);
  std::string bytes;
  char buf[256];
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    bytes.append(buf, sizeof buf - outLeft);
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    ok = false;  // EILSEQ: no bytes for this character; EINVAL: half a surrogate pair
    break;
  }
  iconv_close(cd);
  if (ok) out = TString(bytes.c_str(), static_cast<int32_t>(bytes.size()));
  return ok;
}

}  // namespace

TStringResource::TStringResource() = default;
TStringResource::~TStringResource() = default;

void TStringResource::Clear() {
  strings.clear();
  byId.clear();
}

int TStringResource::LoadFromFile() {
  TIni ini(FileName.c_str());
  if (ini.Load()) {
    LogError(kNotLoaded, FileName.c_str());
    return -1;
  }
  return LoadFromIni(ini);
}

int TStringResource::LoadFromIni(TIni& ini) {
  // A loaded document always has an unnamed section; only one with lines before the first
  // header sets the language's version, charset and font.
  TIniSection* head = ini.FindSection("");
  if (head && head->KeyCount() > 0) {
    version = head->ReadString("version", "");
    charset = head->ReadString("charset", "1251");
    fontname = head->ReadString("fontname", "MS Sans Serif");
  }
  for (int32_t s = 0; s < ini.Sections().Count(); ++s) {
    const TIniSection* section = ini.Sections().Get(s);
    for (int32_t k = 0; k < section->KeyCount(); ++k) {
      const TIniKey* key = section->Keys().Get(k);
      int32_t id = -1;
      if (!TIniKey::ParseInteger(key->Name().c_str(), id) || id == -1) continue;
      SetString(id, key->Value().c_str());
    }
  }
  LogMessage("string resources loaded from file:", FileName.c_str());
  return 0;
}

int TStringResource::LoadFromResource(const void* module, const char* name, const char* type) {
  TIni ini("");
  try {
    ini.LoadFromResource(module, name, type);
  } catch (const EResNotFound&) {
    LogError(kNotLoaded, FileName.c_str());
    return -1;
  }
  return LoadFromIni(ini);
}

void TStringResource::LoadFromArray(const TStringResourceItem* items, int32_t count) {
  for (int32_t i = 0; items && i < count; ++i) SetString(items[i].id, items[i].text);
  LogMessage("string resources loaded from array", "");
}

void TStringResource::SetString(int32_t id, const char* text) {
  // Language files write a line break as backslash n; the text keeps its length.
  std::string s(text ? text : "");
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '\\' && s[i + 1] == 'n') s[i] = ' ', s[i + 1] = '\n', ++i;
  TString value(s.data(), static_cast<int32_t>(s.size()));
  auto [found, added] = byId.try_emplace(id, strings.size());
  if (!added) {
    strings[found->second].text = std::move(value);  // a later definition replaces the text
    return;
  }
  strings.push_back(Entry{id, std::move(value)});
}

TString TStringResource::GetString(int32_t id) {
  auto found = byId.find(id);
  if (found != byId.end()) return strings[found->second].text;
  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(id));
  LogError("string resource not found, ID=", number);
  return TString();
}

TString TStringResource::GetVersion() { return version; }
TString TStringResource::GetCharset() { return charset; }
TString TStringResource::GetFontName() { return fontname; }

TwString TStringResource::DecodeText(const TString& text) const { return Decode(text, charset); }

TwString TStringResource::Decode(const TString& text, const TString& charset) {
  return DecodeCharset(text, TStringResource::CharsetNumber(charset));
}

TwString TStringResource::DecodeCharset(const TString& text, int charsetNumber) {
  return DecodeWith(CodesetOf(charsetNumber), text);
}

bool EncodeCharset(const TwString& text, int charsetNumber, TString& out) {
  return EncodeWith(CodesetOf(charsetNumber), text, out);
}

// The character-set number a "charset" value stands for: "1251" Cyrillic (204), "2312"
// Chinese GB2312 (134), otherwise a number 0..255 as written, anything else 1 (default).
int TStringResource::CharsetNumber(const TString& charset) {
  TString text = charset.Trim();
  if (text == "1251") return 204;
  if (text == "2312") return 134;
  int32_t n = 0;
  if (TIniKey::ParseInteger(text.c_str(), n) && n >= 0 && n <= 255) return n;
  return 1;
}
