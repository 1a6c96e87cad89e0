#pragma once
// Batch texts are bytes in code page 1251, as the program's settings files hold them; the
// windows show and take them as Unicode.
#include <QString>

#include <string>

#include "core/text/TString.h"
#include "core/text/TStringResource.h"

inline QString BatchToQt(const std::string& bytes) {
  TwString wide = TStringResource::Decode(TString(bytes.c_str(), static_cast<int32_t>(bytes.size())), TString("1251"));
  return QString::fromUtf16(wide.c_str(), wide.Length());
}

inline std::string BatchFromQt(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) bytes.push_back(static_cast<char>(Utf16ToCp1251(c.unicode())));
  return bytes;
}
