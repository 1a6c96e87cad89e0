#include "app/print/ReportTemplate.h"

#include <string_view>

#include "app/prefs/ReportFields.h"

std::vector<std::string> ExpandReportTemplate(const std::string& text, const TReportFieldText& field) {
  std::vector<std::string> lines(1);
  // One pass from the front: each piece is looked at once, so the time grows with the text.
  const std::string_view source = text;
  size_t at = 0;
  while (at < source.size()) {
    if (source[at] == '"') {
      size_t close = source.find('"', at + 1);
      if (close == std::string_view::npos) close = source.size();
      lines.back() += source.substr(at + 1, close - at - 1);
      at = close + 1;
      continue;
    }
    // A comma ends the token and the line, a blank only the token.
    const size_t stop = source.find_first_of(", ", at);
    std::string_view token = source.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at);
    const bool newLine = stop != std::string_view::npos && source[stop] == ',';
    at = stop == std::string_view::npos ? source.size() : stop + 1;
    if (!token.empty()) {
      bool caption = token[0] == '*';
      if (caption) token.remove_prefix(1);
      int32_t code = ParseReportKeyword(std::string(token).c_str());
      if (code != 0 && field) lines.back() += field(code, caption);
    }
    if (newLine) lines.emplace_back();
  }
  return lines;
}
