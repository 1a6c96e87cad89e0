#include "view/dialogs/SpinEdits.h"

#include <QLocale>

QDoubleSpinBox* NewNumberEdit(QWidget* parent, double min, double max, double step, int decimals) {
  auto* edit = new QDoubleSpinBox(parent);
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::OmitGroupSeparator);
  edit->setLocale(c);
  edit->setDecimals(decimals);
  edit->setRange(min, max);
  edit->setSingleStep(step);
  edit->setKeyboardTracking(true);
  return edit;
}

double EditValue(QDoubleSpinBox* edit) {
  edit->interpretText();
  return edit->value();
}
