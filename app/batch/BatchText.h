#pragma once
// Batch texts are bytes in code page 1251, as the program's settings files hold them; the
// windows show and take them as Unicode.
#include <QString>

#include <string>

#include "core/text/TString.h"
#include "core/text/TStringResource.h"
#include "ui/ProgramText.h"

inline QString BatchToQt(const std::string& bytes) { return TraceToQt(bytes); }

inline std::string BatchFromQt(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) bytes.push_back(static_cast<char>(Utf16ToCp1251(c.unicode())));
  return bytes;
}
