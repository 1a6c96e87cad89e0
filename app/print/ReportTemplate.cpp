#include "app/print/ReportTemplate.h"

#include "settings/ReportFields.h"

std::vector<std::string> ExpandReportTemplate(const std::string& text, const TReportFieldText& field) {
  std::vector<std::string> lines(1);
  std::string source = text;
  while (!source.empty()) {
    if (source[0] == '"') {
      source.erase(0, 1);
      size_t close = source.find('"');
      if (close != std::string::npos) {
        lines.back() += source.substr(0, close);
        source.erase(0, close + 1);
      } else {
        lines.back() += source;
        source.clear();
      }
      continue;
    }
    size_t comma = source.find(','), blank = source.find(' ');
    std::string token;
    bool newLine = false;
    if (comma != std::string::npos && (blank == std::string::npos || comma < blank)) {
      token = source.substr(0, comma);
      source.erase(0, comma + 1);
      newLine = true;
    } else if (blank != std::string::npos) {
      token = source.substr(0, blank);
      source.erase(0, blank + 1);
    } else {
      token.swap(source);
    }
    if (!token.empty()) {
      bool caption = token[0] == '*';
      if (caption) token.erase(0, 1);
      int32_t code = ParseReportKeyword(token.c_str());
      if (code != 0 && field) lines.back() += field(code, caption);
    }
    if (newLine) lines.emplace_back();
  }
  return lines;
}
