#pragma once
// What both measurement set-up windows do with their lists and spin edits: the section
// lists, the resolution, pulse and refresh lists of a parameter table, the distance texts
// in the current unit, and spin edits with limits. Combo boxes are filled with their
// signals blocked: a list that code fills runs no handler (the windows call the handler
// themselves where they mean to).
#include <QString>

#include <functional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QWidget;
class TArrayParameters;
class TLenUnit;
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
