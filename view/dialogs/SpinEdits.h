#pragma once
// The number edits of the trace dialogs: a decimal point whatever the locale, no digit
// grouping, fixed limits; typed text counts once OK reads it.
#include <QDoubleSpinBox>

class QWidget;

QDoubleSpinBox* NewNumberEdit(QWidget* parent, double min, double max, double step, int decimals);
// The value of the edit with any text still being typed taken in (text the limits refuse
// leaves the last accepted value).
double EditValue(QDoubleSpinBox* edit);
