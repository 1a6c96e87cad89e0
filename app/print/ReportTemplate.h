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

// field(code, withCaption): the text of a keyword's field for the trace being printed.
using TReportFieldText = std::function<std::string(int32_t code, bool withCaption)>;

// The lines of the expanded template (at least one).
std::vector<std::string> ExpandReportTemplate(const std::string& text, const TReportFieldText& field);
