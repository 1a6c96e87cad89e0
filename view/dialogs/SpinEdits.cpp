#include "view/dialogs/SpinEdits.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLocale>

namespace {

// A number edit that gets the focus other than by a click (its dialog opening, the program
// giving it the focus) selects its text, so that a value typed at once replaces the old one
// instead of joining it: "1" typed before "0.050" would make a valid 10.050. Tab selects
// already; a click places the cursor, and the focus coming back from a popup menu keeps the
// selection the user had.
class SelectOnFocus : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
        static_cast<QAbstractSpinBox*>(watched)->selectAll();
    }
    return false;
  }
};

}  // namespace

QDoubleSpinBox* NewNumberEdit(QWidget* parent, double min, double max, double step, int decimals) {
  auto* edit = new QDoubleSpinBox(parent);
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::OmitGroupSeparator);
  edit->setLocale(c);
  edit->setDecimals(decimals);
  edit->setRange(min, max);
  edit->setSingleStep(step);
  edit->setKeyboardTracking(true);
  edit->installEventFilter(new SelectOnFocus(edit));
  return edit;
}

double EditValue(QDoubleSpinBox* edit) {
  edit->interpretText();
  return edit->value();
}
