#pragma once
// The text of a set-up file's text item: a template read from left to right. Text between two
// double quotes is copied as it is (without a closing quote, the rest is); any other word, up
// to the next comma or blank, is a report field keyword whose value is added ("*" in front:
// caption and value); a word that is no keyword adds nothing. A comma outside quotes starts a
// new line; blanks only separate. No toolkit.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/prefs/ReportFields.h"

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
  std::string source = text;
  while (!source.empty()) {
    if (source[0] == '"') {
      source.erase(0, 1);
      size_t close = source.find('"');
      if (close != std::string::npos) {
        lines.back() += literal(source.substr(0, close));
        source.erase(0, close + 1);
      } else {
        lines.back() += literal(source);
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
