#pragma once
// The text of a set-up file's text item: a template read from left to right. Text between two
// double quotes is copied as it is (without a closing quote, the rest is); any other word, up
// to the next comma or blank, is a report field keyword whose value is added ("*" in front:
// caption and value); a word that is no keyword adds nothing. A comma outside quotes starts a
// new line; blanks only separate. No toolkit.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ReportFields.h"

// field(code, withCaption): the text of a keyword's field for the trace being printed.
using TReportFieldText = std::function<std::string(int32_t code, bool withCaption)>;

// The lines of the expanded template (at least one).
std::vector<std::string> ExpandReportTemplate(const std::string& text, const TReportFieldText& field);

// The same over texts of the caller's kind (a shown text): literal(bytes) makes one of the
// file's own quoted text, field(code, withCaption) one of a field, so that each piece is
// decoded by its own kind before the pieces are joined.
template <typename Text>
std::vector<Text> ExpandReportTemplateAs(const std::string& text, const std::function<Text(const std::string&)>& literal,
                                         const std::function<Text(int32_t code, bool withCaption)>& field);

template <typename Text>
std::vector<Text> ExpandReportTemplateAs(const std::string& text, const std::function<Text(const std::string&)>& literal,
                                         const std::function<Text(int32_t code, bool withCaption)>& field) {
  std::vector<Text> lines(1);
  // One pass from the front: each piece is looked at once, so the time grows with the text.
  const std::string_view source = text;
  size_t at = 0;
  while (at < source.size()) {
    if (source[at] == '"') {
      size_t close = source.find('"', at + 1);
      if (close == std::string_view::npos) close = source.size();
      lines.back() += literal(std::string(source.substr(at + 1, close - at - 1)));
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
