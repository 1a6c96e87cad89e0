#pragma once
// What both measurement set-up windows do with their lists and spin edits: the section
// lists, the resolution, pulse and refresh lists of a parameter table, the distance texts
// in the current unit, and spin edits with limits. Combo boxes are filled with their
// signals blocked: a list that code fills runs no handler (the windows call the handler
// themselves where they mean to).
#include <QString>

#include "instrument/windows/WindowTexts.h"

#include <functional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QObject;
class QWidget;
class TArrayParameters;
class TLenUnit;
class TTH;
class TUnitOTDR;

namespace setup_controls {

// The program's distance unit object (a kilometre one when the program has none).
TLenUnit& LenUnit();
// A range length (km) in the current unit, "nice" format.
QString RangeText(double km);
// A section point (km) in the current unit with its decimals, no unit name.
QString SectionText(double km);
// A typed length in the current unit as km; a text that is not a number counts as 0.
double ReadLength(const QString& text);

// A spin edit with the limits, step and decimals of the set-up windows' tables.
QDoubleSpinBox* MakeSpin(QWidget* parent, double lower, double upper, double step, int decimals);
// Shows value (clipped by the edit) and runs handler once, as a shown value does.
void ShowSpin(QDoubleSpinBox* edit, double value, const std::function<void()>& handler);

// The unit labels beside the controls: distances, resolution, pulse, the levels in dB and
// the fibre loss in dB per distance unit.
struct TUnitLabels {
  QLabel *lmax, *l1, *l2, *lres, *pulse, *bc, *lt, *rt, *et, *ct;
};
// Shows the current unit's names in them.
void ShowUnitLabels(const TUnitLabels& labels);

// The four threshold edits; their tags are 1 loss, 2 reflectance, 3 end, 4 fibre loss.
struct TThresholdEdits {
  QDoubleSpinBox *lt, *rt, *et, *ct;
};
// Shows the thresholds, running handler(tag) once for each edit, as a shown value does.
void ShowThresholds(const TTH& th, const TThresholdEdits& edits, const std::function<void(int)>& handler);
// Takes the value of the edit with that tag into the thresholds.
void TakeThreshold(TTH& th, const TThresholdEdits& edits, int tag);

// A section end is taken when it was picked or typed and left; the same text seen twice
// (Enter, then leaving the field) runs change(tag) once. shown(tag) is the section end
// (km) the list with that tag (1 L1, 2 L2) shows now.
void ConnectSectionLists(QObject* owner, QComboBox* l1, QComboBox* l2, std::function<double(int)> shown,
                         std::function<void(int)> change);

// The captions of the controls both windows have under the same names (the window's own
// included); each window captions the rest itself.
template <class Window>
void LocalizeSharedCaptions(Window& w) {
  SetWindowCaption(&w, 26001, "Measurement parameters");
  SetWindowCaption(w.lblGI, 26003, "Refractive &index - n:");
  SetWindowCaption(w.lblLmax, 26004, "&Distance range - Lmax:");
  SetWindowCaption(w.lblL1, 26005, "Section &begin - L1:");
  SetWindowCaption(w.lblL2, 26006, "Section &end - L2:");
  SetWindowCaption(w.lblLres, 26007, "&Resolution - dL:");
  SetWindowCaption(w.lblPulse, 26008, "&Pulse width - Tp:");
  SetWindowCaption(w.lblBC, 26009, "Backscattered Coefficient - BC:");
  SetWindowCaption(w.lblRefresh, 26111, "Trace refresh time:");
  SetWindowCaption(w.lblRefreshUnit, 2011, "sec");
  SetWindowCaption(w.lblCaption, 29001, "Analysis thresholds");
  SetWindowCaption(w.lblLT, 29002, "Event loss - LT:");
  SetWindowCaption(w.lblRT, 29003, "Reflectance - RT:");
  SetWindowCaption(w.lblET, 29004, "End-of-Fiber - ET:");
  SetWindowCaption(w.lblCT, 29005, "Fiber loss - CT:");
  SetWindowCaption(w.gbxMMode, 26200, "");
  SetWindowCaption(w.btnOk, 1000, "&OK");
  SetWindowCaption(w.btnCancel, 1001, "&Cancel");
}

// The first count ranges of the table; CurLmax selected (no item when it is not listed).
void FillRangeList(const TArrayParameters& t, int count, QComboBox* list);
// The L1 and L2 lists and texts for the table's range: which 0 both, 1 all but the L1 list,
// 2 all but the L2 list.
void FillSectionLists(TArrayParameters& t, int which, QComboBox* l1, QComboBox* l2);
// The listed cycle entries as sample spacings; the item of IniCM is selected (item 0 when
// it is not listed). The listed entries, position by position.
std::vector<int> FillResolutionList(const TArrayParameters& t, QComboBox* list);
// The usable pulses; IniTP held below their count and selected.
void FillPulseList(TArrayParameters& t, const TUnitOTDR& unit, QComboBox* list);
// The refresh times in seconds; FTime held below their count and selected.
void FillRefreshList(TArrayParameters& t, QComboBox* list);
// The averaging counts; IniAVR selected and the averaging count field set from it.
void FillCountList(TArrayParameters& t, QComboBox* list);

}  // namespace setup_controls
