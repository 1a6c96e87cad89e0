/*
 * Runs the shared template parser on plain bytes: literals pass unchanged, and a keyword adds
 * nothing when field is empty.
 */
#include "app/print/ReportTemplate.h"

#include "settings/ReportFields.h"

std::vector<std::string> ExpandReportTemplate(const std::string& text, const TReportFieldText& field) {
  return ExpandReportTemplateAs<std::string>(
      text, [](const std::string& bytes) { return bytes; },
      [&](int32_t code, bool caption) { return field ? field(code, caption) : std::string(); });
}
