/*
 * Keeps five distance edits and the plot markers of a trace window in step. A typed or stepped
 * value goes through MarkerPosChanged, which moves the marker and reads it back; a marker moved in
 * the plot arrives through MarkerMoved. Both write the edit through SetEditValue, whose flag stops
 * the change signal from starting another round, and then let OnChange adjust the neighbouring
 * limits. Event, Trace, TrcBox, the hide flags and the distance limits must be set before the
 * window is shown, because FormShow fills the edits from them.
 */
#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"
#include "trace/TrcCalc.h"
#include "view/events/sd_EvMove.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <cstdint>
#include <algorithm>
#include <cmath>

#include "view/TMarkersBox.h"
#include "view/events/EventsTexts.h"
#include "view/events/sd_EvTbl.h"
#include "ui/ProgramText.h"

namespace {

// Stands for "no limit"; it is far beyond what a marker position can hold, so MarkerPosChanged has
// to saturate.
constexpr double kMaxValue = 1e20;

char CodeChar(const TString& code, int i) { return code.Length() > i ? code.c_str()[i] : ' '; }

}  // namespace

TfrmEventMove::TfrmEventMove(TfrmEventsTable* table, QWidget* owner) : QDialog(owner), table(table) {
  setObjectName("frmEventMove");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);

  grpMarkers = new QGroupBox(this);
  auto* markers = new QVBoxLayout(grpMarkers);
  panUpper = new QWidget(grpMarkers);
  panLower = new QWidget(grpMarkers);
  auto* upper = new QGridLayout(panUpper);
  auto* lower = new QGridLayout(panLower);
  for (QGridLayout* g : {upper, lower}) g->setContentsMargins(0, 0, 0, 0);
  for (int tag = 0; tag < kEdits; ++tag) {
    // Tags 0 to 2 take rows 0 to 2 of the upper panel, tags 3 and 4 rows 0 and 1 of the lower one.
    // The tag is also the index into the arrays and the plot marker's number.
    QWidget* panel = tag < 3 ? panUpper : panLower;
    QGridLayout* grid = tag < 3 ? upper : lower;
    const int row = tag < 3 ? tag : tag - 3;
    auto* edit = new QDoubleSpinBox(panel);
    // Numbers with a decimal point, whatever the user's locale.
    edit->setLocale(QLocale::c());
    edit->setDecimals(1);
    edit->setRange(0, kMaxValue);
    edit->setKeyboardTracking(false);  // a value counts when the edit is left or stepped
    edit->setMinimumWidth(110);
    edit->setProperty("Tag", tag);
    EditLabels[tag] = new QLabel(panel);
    UnitLabels[tag] = new QLabel(panel);
    EditLabels[tag]->setMinimumWidth(120);  // both panels' edits line up
    grid->addWidget(EditLabels[tag], row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(UnitLabels[tag], row, 2);
    Edits[tag] = edit;
    // valueChanged also fires for values set by the program; the flag lets only the user's changes
    // reach the marker.
    connect(edit, &QDoubleSpinBox::valueChanged, this, [this, edit] {
      if (!updating) MarkerPosChanged(edit);
    });
  }
  EditLeft = Edits[0];
  EditLeftMain = Edits[1];
  EditMain = Edits[2];
  EditRightMain = Edits[3];
  EditRight = Edits[4];
  EditLeft->setObjectName("EditLeft");
  EditLeftMain->setObjectName("EditLeftMain");
  EditMain->setObjectName("EditMain");
  EditRightMain->setObjectName("EditRightMain");
  EditRight->setObjectName("EditRight");
  markers->addWidget(panUpper);
  markers->addWidget(panLower);

  cbxChangeReflection = new QCheckBox(this);
  rbtnR = new QRadioButton(this);
  rbtnS = new QRadioButton(this);
  connect(cbxChangeReflection, &QCheckBox::toggled, this, [this] { cbxChangeReflectionClick(); });
  auto* type = new QHBoxLayout;
  type->addWidget(rbtnR);
  type->addWidget(rbtnS);

  btnOk = new QPushButton(this);
  btnCancel = new QPushButton(this);
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grpMarkers);
  layout->addWidget(cbxChangeReflection);
  layout->addLayout(type);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border: the size follows the panels shown

  // The limit arrays start as zeros, which would clamp each typed value to 0 until real limits are
  // set.
  ResetLimits();
  LocalizeCaptions();
  UpdateUnits();
}

// ---- captions and units --------------------------------------------------------------

void TfrmEventMove::LocalizeCaptions() {
  LocalizeText(this, 30000, "Event Move");
  LocalizeText(grpMarkers, 30001, "Markers:");
  static const char* const texts[kEdits] = {"Additional left:", "Left:", "Central:", "Right:", "Additional right:"};
  // The text ids run in tag order: the central edit, tag 2, uses 30004.
  for (int tag = 0; tag < kEdits; ++tag) LocalizeText(EditLabels[tag], 30002 + tag, texts[tag]);
  LocalizeText(cbxChangeReflection, 30007, "Change event type");
  LocalizeText(rbtnR, 30008, "R (reflective)");
  LocalizeText(rbtnS, 30009, "S (non-reflective)");
  LocalizeText(btnOk, 1000, "&OK");
  LocalizeText(btnCancel, 1001, "&Cancel");
}

void TfrmEventMove::UpdateUnits() {
  TLenUnit& u = DisplayUnits();
  const QString name = LanguageToQt(u.GetName());
  // Changing the decimals can round a value and so signal a change, which must not move a marker.
  updating = true;
  for (int tag = 0; tag < kEdits; ++tag) {
    UnitLabels[tag]->setText(name);
    Edits[tag]->setDecimals(u.GetDecimals());
  }
  updating = false;
}

void TfrmEventMove::ResetLimits() {
  for (int tag = 0; tag < kEdits; ++tag) {
    Edits[tag]->setRange(0, kMaxValue);
    MinValue[tag] = 0;
    MaxValue[tag] = kMaxValue;
  }
}

// ---- edits and plot markers ----------------------------------------------------------

int TfrmEventMove::TagOf(const QDoubleSpinBox* edit) const {
  for (int tag = 0; tag < kEdits; ++tag)
    if (Edits[tag] == edit) return tag;
  return -1;
}

bool TfrmEventMove::Shown(int tag) const { return tag < 3 ? !HideUpperPanel : !HideLowerPanel; }

// Puts the flag back to what it was instead of clearing it, so a call made during a larger program
// update does not end that update's protection early.
void TfrmEventMove::SetEditValue(int tag, double value) {
  const bool was = updating;
  updating = true;
  Edits[tag]->setValue(value);
  updating = was;
}

double TfrmEventMove::EditKm(int tag) const { return DisplayUnits().FromCurrent(Edits[tag]->value()); }

// The value is clamped in display units first, then converted to km for the marker. Without a plot
// the clamped value is still written back to the edit.
void TfrmEventMove::MarkerPosChanged(QDoubleSpinBox* edit) {
  const int tag = TagOf(edit);
  if (tag < 0) return;
  TLenUnit& u = DisplayUnits();
  // The edit's own limits, as a spin edit keeps its value when it is left.
  const double shown = std::clamp(edit->value(), MinValue[tag], std::max(MinValue[tag], MaxValue[tag]));
  double km = u.FromCurrent(shown);
  // The central edit is also held within the trace's extent. std::clamp requires low <= high, so
  // the inner max makes crossed limits collapse onto the lower one: 5 and 3 give 5.
  if (tag == 2) km = std::clamp(km, minDistance, std::max(minDistance, maxDistance));
  if (TrcBox) {
    // Marker positions count ten-thousandths of a km: 1.2345 km is 12345. Values beyond 32 bits
    // are cut to the nearest end, since converting an out-of-range double to an integer is
    // undefined.
    const double position = km * 10000;
    const int32_t p = position >= 2147483647.0 ? 2147483647 : position <= -2147483648.0 ? INT32_MIN
                                                                                         : static_cast<int32_t>(position);
    TrcBox->MarkersBox->SetMarkerPosition(tag, p);
    const TMarker* marker = TrcBox->MarkersBox->GetMarker(tag);
    if (marker) km = marker->GetPosition() * 0.0001;
  }
  SetEditValue(tag, u.ToCurrent(km));
  OnChange(tag);
}

// The marker's position is taken as it is, without applying the edit's limits; the neighbours'
// limits follow it instead. Tags without an edit are ignored.
void TfrmEventMove::MarkerMoved(int tag) {
  if (tag < 0 || tag >= kEdits || !TrcBox) return;
  const TMarker* marker = TrcBox->MarkersBox->GetMarker(tag);
  if (!marker) return;
  SetEditValue(tag, DisplayUnits().ToCurrent(marker->GetPosition() * 0.0001));
  OnChange(tag);
}

// Keeps the edits from passing each other: with edit 1 at 2.5, edit 0 may go no higher and edit 2
// no lower. The limits are in display units, like the values.
void TfrmEventMove::OnChange(int tag) {
  const double v = Edits[tag]->value();
  switch (tag) {
    case 1:
      MaxValue[0] = v;
      MinValue[2] = v;
      break;
    case 2:
      MaxValue[1] = v;
      // FormShow does not fill edit 3 while the lower panel is hidden, so its limit is left alone
      // too.
      if (!HideLowerPanel) MinValue[3] = v;
      break;
    case 3:
      MaxValue[2] = v;
      MinValue[4] = v;
      break;
    case 4:
      MaxValue[3] = v;
      break;
    default: break;
  }
}

// While the box is unticked the radio buttons mirror the event's own class, so unticking it drops
// a choice already made. Ticking it only enables them, starting from that class.
void TfrmEventMove::UpdateTypeControls() {
  const bool change = cbxChangeReflection->isChecked();
  if (!change) {
    const bool reflective = Event && CodeChar(Event->EC, 0) == '1';
    rbtnR->setChecked(reflective);
    rbtnS->setChecked(!reflective);
  }
  rbtnR->setEnabled(change);
  rbtnS->setEnabled(change);
}

void TfrmEventMove::cbxChangeReflectionClick() { UpdateTypeControls(); }

// ---- showing and closing -------------------------------------------------------------

void TfrmEventMove::FormShow() {
  LocalizeCaptions();
  UpdateUnits();
  panUpper->setVisible(true);
  panLower->setVisible(true);
  {
    // Clearing a box that is already clear sends no signal, so the type controls are updated by an
    // explicit call below and the signal is blocked to avoid doing it twice.
    const QSignalBlocker block(cbxChangeReflection);
    cbxChangeReflection->setChecked(false);
  }
  UpdateTypeControls();
  panUpper->setVisible(!HideUpperPanel);
  panLower->setVisible(!HideLowerPanel);
  if (TrcBox) TrcBox->Activate(false);  // the arrow keys belong to the editor meanwhile
  // Without an event and its trace the edits and limits stay as they were.
  if (!Event || !Trace) return;

  TLenUnit& u = DisplayUnits();
  const TSorData& d = *Trace;
  // Stored marker positions, or (a file that stores none) those the plot shows for the event.
  int32_t ml[5] = {Event->ML[0], Event->ML[1], Event->ML[2], Event->ML[3], Event->ML[4]};
  // KeyEventMarkerTimes needs the event's index, so the event is looked up by address; one not in
  // the list keeps its stored positions.
  for (int i = 0; i < d.KeyEvents->events.Count(); ++i)
    if (d.KeyEvents->events.Get(i) == Event) KeyEventMarkerTimes(&d, i, ml);
  // The event time sits between the second and third stored positions, which shifts the rest by
  // one: edits 3 and 4 show ml[2] and ml[3]. No edit shows ml[4].
  const int32_t times[kEdits] = {ml[0], ml[1], Event->EPT, ml[2], ml[3]};
  for (int tag = 0; tag < kEdits; ++tag)
    if (tag < 3 || !HideLowerPanel) SetEditValue(tag, u.ToCurrent(d.TimeToDistance(times[tag])));
  FormActivate();

  // The shown edits limit each other in order, within the trace's extent.
  int previous = -1;
  // Hidden edits are skipped, so the last one shown is bounded by the trace's end. With the lower
  // panel hidden and values 1, 2 and 3, edit 0 runs from minDistance to 2, edit 1 from 1 to 3, and
  // edit 2 from 2 to maxDistance.
  for (int tag = 0; tag < kEdits; ++tag) {
    if (!Shown(tag)) continue;
    if (previous < 0) {
      MinValue[tag] = u.ToCurrent(minDistance);
    } else {
      MaxValue[previous] = Edits[tag]->value();
      MinValue[tag] = Edits[previous]->value();
    }
    previous = tag;
  }
  if (previous >= 0) MaxValue[previous] = u.ToCurrent(maxDistance);
}

void TfrmEventMove::FormActivate() {
  // One step of an edit moves its marker by one pixel of the plot.
  if (!TrcBox) return;
  const double step = DisplayUnits().ToCurrent(TrcBox->MarkersBox->PositionsInPixels(1) * 0.0001);
  // A step that is zero, negative or not finite would make the arrows useless, so 0.1 of the unit
  // is used instead.
  for (QDoubleSpinBox* edit : Edits) edit->setSingleStep(step > 0 && std::isfinite(step) ? step : 0.1);
}

// Undoes the Activate(false) of FormShow, whichever way the window was hidden.
void TfrmEventMove::FormHide() {
  if (TrcBox) TrcBox->Activate(true);
}

void TfrmEventMove::btnOkClick() {
  // The table checks that the event is still there before it writes anything.
  if (table) table->ApplyEventMove();
  // Hidden only after the table has had its chance to read the edits.
  hide();
}

void TfrmEventMove::btnCancelClick() {
  // Hiding comes first because it runs FormHide, which activates the plot; the table must be
  // brought forward after that.
  hide();
  // The table comes back as the window the user works in, as it was before the editor.
  if (table) table->ShowActive();
}

// QDialog calls this for Escape, which thus takes the same path as the Cancel button.
void TfrmEventMove::reject() { btnCancelClick(); }

void TfrmEventMove::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, for example on restoring a minimised window.
  // Refilling the edits then would lose what the user has typed.
  if (!event->spontaneous()) FormShow();
}

void TfrmEventMove::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) FormHide();
}

void TfrmEventMove::closeEvent(QCloseEvent* event) {
  // Closing is Cancel.
  event->ignore();
  btnCancelClick();
}

void TfrmEventMove::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The event also arrives when the window loses activation. The step is refreshed only on gaining
  // it, as the plot's scale may have changed meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}
