#include "instrument/windows/SetupControls.h"

#include "core/TLenUnit.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/windows/SetupRules.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QSignalBlocker>

#include <cstdio>

namespace setup_controls {

TLenUnit& LenUnit() {
  if (g_LenUnit) return *g_LenUnit;
  static TLenUnit km;
  return km;
}

QString RangeText(double km) {
  char text[64] = {};
  LenUnit().FormatNiceSelf(text, sizeof text, LenUnit().ToCurrent(km));
  return QString::fromUtf8(text);
}

QString SectionText(double km) {
  char text[64] = {};
  LenUnit().FormatCurrent(text, sizeof text, km, 0);
  return QString::fromUtf8(text);
}

double ReadLength(const QString& text) {
  double x = 0;
  QByteArray bytes = text.toUtf8();
  if (std::sscanf(bytes.constData(), "%lf", &x) != 1) x = 0;
  return LenUnit().FromCurrent(x);
}

QDoubleSpinBox* MakeSpin(QWidget* parent, double lower, double upper, double step, int decimals) {
  auto* edit = new QDoubleSpinBox(parent);
  edit->setLocale(QLocale::c());  // the decimal separator is '.'
  edit->setDecimals(decimals);
  edit->setRange(lower, upper);
  edit->setSingleStep(step);
  return edit;
}

void ShowSpin(QDoubleSpinBox* edit, double value, const std::function<void()>& handler) {
  {
    QSignalBlocker quiet(edit);
    edit->setValue(value);
  }
  if (handler) handler();
}

void FillSectionLists(TArrayParameters& t, int which, QComboBox* l1, QComboBox* l2) {
  QSignalBlocker q1(l1), q2(l2);
  const TLmaxEntry& r = t.Lmax[t.CurLmax];
  setup_rules::TSectionFix fix = setup_rules::FixSection(t.L1, t.L2, r.Label, which);
  if (which != 1) {
    if (fix.l2Reset) l2->setEditText(SectionText(t.L2));
    l1->clear();
    l1->setEditText(SectionText(t.L1));
  }
  if (which != 2) {
    if (fix.l1Reset) l1->setEditText(SectionText(t.L1));
    l2->clear();
    l2->setEditText(SectionText(t.L2));
  }
  for (double x : setup_rules::SectionGrid(t)) {
    if (which != 1 && x < t.L2) l1->addItem(SectionText(x));
    if (which != 2 && x > t.L1) l2->addItem(SectionText(x));
  }
  // Adding items must not replace the texts being shown.
  l1->setCurrentIndex(-1);
  l2->setCurrentIndex(-1);
  l1->setEditText(SectionText(t.L1));
  l2->setEditText(SectionText(t.L2));
}

std::vector<int> FillResolutionList(const TArrayParameters& t, QComboBox* list) {
  QSignalBlocker quiet(list);
  list->clear();
  std::vector<int> listed = setup_rules::ListedCycles(t);
  for (int c : listed) {
    char text[64] = {};
    LenUnit().FormatNiceSelf(text, sizeof text, LenUnit().ToSmallUnit(setup_rules::CycleSpacingKm(t, c)));
    list->addItem(QString::fromUtf8(text));
  }
  if (!listed.empty()) list->setCurrentIndex(setup_rules::ListedPosition(listed, t.CurCikl));
  return listed;
}

void FillPulseList(TArrayParameters& t, const TUnitOTDR& unit, QComboBox* list) {
  QSignalBlocker quiet(list);
  list->clear();
  int n = setup_rules::UsablePulses(t, unit);
  for (int i = 0; i < n; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", t.Pulse[i].Label);
    list->addItem(QString::fromUtf8(text));
  }
  t.CurPulse = static_cast<std::int16_t>(setup_rules::PulseIndexFor(t.CurPulse, n));
  list->setCurrentIndex(n > 0 ? t.CurPulse : -1);
  if (list->currentIndex() < 0 && n > 0) list->setCurrentIndex(n - 1);
}

void FillRefreshList(TArrayParameters& t, QComboBox* list) {
  QSignalBlocker quiet(list);
  list->clear();
  for (int i = 0; i < t.NFTime; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%3.1lf", t.FTime[i] / 1000.0);
    list->addItem(QString::fromUtf8(text));
  }
  if (t.CurFTime >= list->count() && list->count() > 0) t.CurFTime = static_cast<std::uint16_t>(list->count() - 1);
  list->setCurrentIndex(t.CurFTime);
}

void FillCountList(TArrayParameters& t, QComboBox* list) {
  QSignalBlocker quiet(list);
  list->clear();
  for (int i = 0; i < t.NAVR; ++i) list->addItem(QString::number(t.AVR[i]));
  t.SetCurAVR(t.CurAVR);
  list->setCurrentIndex(t.CurAVR);
}

}  // namespace setup_controls
