#pragma once
// A report field as shown: the language caption decoded by the language's character set and
// the value by its own kind (the file name, a trace text in code page 1251, or a language text),
// so that a caption and a trace text never pass through one decoder together.
#include <QString>

#include <cstdint>

#include "ui/TRect.h"

class TTrc;

QString ReportFieldText(int32_t code, const TTrc* trace, const TRect* valueRect, const TRect* viewRect);
QString ReportFieldTextWithCaption(int32_t code, const TTrc* trace, const TRect* valueRect, const TRect* viewRect);
