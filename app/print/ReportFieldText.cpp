/*
 * Turns a report field code into text for display: the value is formatted once as bytes, then
 * decoded by the decoder that fits the field's kind.
 */
#include "app/print/ReportFieldText.h"

#include "settings/ReportFields.h"
#include "ui/ProgramText.h"

QString ReportFieldText(int32_t code, const TTrc* trace, const TRect* valueRect, const TRect* viewRect) {
  const TString value = FormatReportField(code, trace, valueRect, viewRect);
  switch (ReportFieldKind(code)) {
    case TReportFieldKind::FileName: return FileNameToQt(value);
    case TReportFieldKind::Trace: return TraceToQt(value);
    case TReportFieldKind::Language: break;
  }
  // The language kind breaks out to here, and so would a kind without a case above.
  return LanguageToQt(value);
}

QString ReportFieldTextWithCaption(int32_t code, const TTrc* trace, const TRect* valueRect, const TRect* viewRect) {
  return LanguageToQt(GetReportFieldCaption(code)) + ReportFieldText(code, trace, valueRect, viewRect);
}
