/*
 * Fills the controls of a measurement set-up from the parameter tables and thresholds, and reads
 * lengths and thresholds back. Section ends and ranges are held in km and become the current
 * length unit only as text; ReadLength turns typed text back. The list fillers block a box's
 * signals while they rebuild it, so the program's own edits do not look like the user's. Some of
 * them also correct the current index or section in the tables, so the parameters can differ after
 * a fill.
 */
#include "instrument/windows/SetupControls.h"

#include "core/config/TLenUnit.h"
#include "core/config/TTH.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/windows/SetupRules.h"
#include "instrument/windows/WindowTexts.h"
#include "ui/ProgramText.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>

#include <cstdio>

namespace setup_controls {

TLenUnit& LenUnit() { return ProgramLenUnit(); }

QString RangeText(double km) {
  char text[64] = {};
  LenUnit().FormatNiceSelf(text, sizeof text, LenUnit().ToCurrent(km));
  return QString::fromUtf8(text);
}

// ConnectSectionLists compares texts made here with the text in the box, so section ends must go
// into the boxes through this function or they would count as changed.
QString SectionText(double km) {
  char text[64] = {};
  LenUnit().FormatCurrent(text, sizeof text, km, 0);
  return QString::fromUtf8(text);
}

// Takes the number at the start of the text and ignores what follows, so "12.5 km" reads as 12.5;
// text without a leading number reads as 0.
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

// With the signals blocked, the handler runs exactly once per call, even when the value is
// unchanged and the box would have signalled nothing. By then the box holds the value rounded to
// its decimals and held in its range.
void ShowSpin(QDoubleSpinBox* edit, double value, const std::function<void()>& handler) {
  {
    QSignalBlocker quiet(edit);
    edit->setValue(value);
  }
  if (handler) handler();
}

void ShowUnitLabels(const TUnitLabels& l) {
  TLenUnit& u = LenUnit();
  QString name = LanguageToQt(u.GetName());
  SetComponentCaptionPlain(l.lmax, name);
  SetComponentCaptionPlain(l.l1, name);
  SetComponentCaptionPlain(l.l2, name);
  SetComponentCaptionPlain(l.lres, LanguageToQt(u.GetSmallUnitName()));
  SetComponentCaptionPlain(l.pulse, LanguageToQt(u.GetNsName()));
  QString db = LanguageToQt(u.GetDbName());
  for (QLabel* label : {l.bc, l.lt, l.rt, l.et}) SetComponentCaptionPlain(label, db);
  // The attenuation threshold is labelled per unit 0 whatever length unit is current, and its
  // value is shown and taken without conversion.
  SetComponentCaptionPlain(l.ct, db + "/" + LanguageToQt(u.GetNameOf(0)));
}

// The tags are those of TakeThreshold. The edits are filled one after another, so while the
// handler runs for tag 1 the other three still hold their earlier values; it should take the
// tagged one only.
void ShowThresholds(const TTH& th, const TThresholdEdits& e, const std::function<void(int)>& handler) {
  ShowSpin(e.lt, th.THLoss, [&] { handler(1); });
  ShowSpin(e.rt, th.THRef, [&] { handler(2); });
  ShowSpin(e.et, th.THEnd, [&] { handler(3); });
  ShowSpin(e.ct, th.dBkm, [&] { handler(4); });
}

void TakeThreshold(TTH& th, const TThresholdEdits& e, int tag) {
  switch (tag) {
    case 1: th.THLoss = e.lt->value(); break;
    case 2: th.THRef = e.rt->value(); break;
    case 3: th.THEnd = e.et->value(); break;
    case 4: th.dBkm = e.ct->value(); break;
    default: break;
  }
}

void ConnectSectionLists(QObject* owner, QComboBox* l1, QComboBox* l2, std::function<double(int)> shown,
                         std::function<void(int)> change) {
  // Choosing an entry and then leaving the box can report the same text twice, and leaving an
  // untouched box reports it too. Comparing with the text of the value in use drops these;
  // comparing numbers would take the rounding of the display for a change.
  auto take = [l1, l2, shown, change](int tag) {
    QComboBox* box = tag == 1 ? l1 : l2;
    if (box->isEnabled() && box->currentText() != SectionText(shown(tag))) change(tag);
  };
  for (QComboBox* box : {l1, l2}) {
    int tag = box == l1 ? 1 : 2;
    box->setInsertPolicy(QComboBox::NoInsert);
    QObject::connect(box, &QComboBox::activated, owner, [take, tag] { take(tag); });
    // The boxes must already be editable, since lineEdit() is null otherwise.
    QObject::connect(box->lineEdit(), &QLineEdit::editingFinished, owner, [take, tag] { take(tag); });
  }
}

void FillRangeList(const TArrayParameters& t, int count, QComboBox* list) {
  QSignalBlocker quiet(list);
  list->clear();
  for (int k = 0; k < count; ++k) list->addItem(RangeText(t.Lmax[k].Label));
  // With 5 ranges listed and CurLmax at 5 or more, no row is selected; CurLmax itself stays as it
  // is.
  list->setCurrentIndex(t.CurLmax < count ? t.CurLmax : -1);
}

// which is the end whose own list stays as it is: 1 rebuilds only l2, 2 only l1, and another value
// both. CurLmax must be a valid index, as the range's label goes into the check of the section.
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
  // Each list offers only points that keep L1 below L2. With L1 = 2, L2 = 10 and grid points 0, 2,
  // 5, 10 and 15, l1 gets 0, 2 and 5, and l2 gets 5, 10 and 15.
  for (double x : setup_rules::SectionGrid(t)) {
    if (which != 1 && x < t.L2) l1->addItem(SectionText(x));
    if (which != 2 && x > t.L1) l2->addItem(SectionText(x));
  }
  // Adding items must not replace the texts being shown.
  l1->setCurrentIndex(-1);
  l2->setCurrentIndex(-1);
  // Dropping the selection empties the edit, so the texts are written last.
  l1->setEditText(SectionText(t.L1));
  l2->setEditText(SectionText(t.L2));
}

// Row k stands for cycle number result[k], not k: if cycles 1, 3 and 4 are listed, row 1 means
// cycle 3. The caller needs the returned vector to turn a chosen row back into a cycle.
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
  // The corrected index is stored in the table too, so a pulse that this unit cannot use does not
  // stay current there.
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
  // An index past the end moves to the last entry, 5 becoming 2 in a list of three; with an empty
  // list it is left alone.
  if (t.CurFTime >= list->count() && list->count() > 0) t.CurFTime = static_cast<std::uint16_t>(list->count() - 1);
  list->setCurrentIndex(t.CurFTime);
}

void FillCountList(TArrayParameters& t, QComboBox* list) {
  QSignalBlocker quiet(list);
  list->clear();
  for (int i = 0; i < t.NAVR; ++i) list->addItem(QString::number(t.AVR[i]));
  // The index passes through its setter before it is read back, so the row selected is the one the
  // table then holds.
  t.SetCurAVR(t.CurAVR);
  list->setCurrentIndex(t.CurAVR);
}

}  // namespace setup_controls
