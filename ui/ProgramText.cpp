/*
 * Turns 8-bit program texts into QString. Except for file names, the overloads end in FromWide and
 * differ in who decodes: the TString itself, a language table or a character-set number.
 */
#include "ui/ProgramText.h"

#include "core/text/TStringResource.h"

namespace {

// With the length given, fromUtf16 does not stop at a zero unit.
QString FromWide(const TwString& wide) { return QString::fromUtf16(wide.c_str(), wide.Length()); }

}  // namespace

QString TraceToQt(const TString& bytes) { return FromWide(bytes.ToWString()); }
QString TraceToQt(const char* bytes) { return TraceToQt(TString(bytes)); }
QString TraceToQt(const std::string& bytes) {
  return TraceToQt(TString(bytes.c_str(), static_cast<int32_t>(bytes.size())));
}

QString LanguageToQt(const TStringResource& strings, const TString& bytes) { return FromWide(strings.DecodeText(bytes)); }
QString CharsetToQt(int charset, const std::string& bytes) {
  return FromWide(TStringResource::DecodeCharset(TString(bytes.c_str(), static_cast<int32_t>(bytes.size())), charset));
}
QString LanguageToQt(const TString& bytes) {
  // The table is looked up on each call, so texts converted before it exists are decoded as trace
  // texts.
  if (!g_StringResource) return TraceToQt(bytes);
  return LanguageToQt(*g_StringResource, bytes);
}
QString LanguageToQt(const char* bytes) { return LanguageToQt(TString(bytes)); }
QString FileNameToQt(const char* bytes) { return QString::fromLocal8Bit(bytes ? bytes : ""); }
QString FileNameToQt(const TString& bytes) { return FileNameToQt(bytes.c_str()); }

QString LanguageToQt(const std::string& bytes) {
  return LanguageToQt(TString(bytes.c_str(), static_cast<int32_t>(bytes.size())));
}
