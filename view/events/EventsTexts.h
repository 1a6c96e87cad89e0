#pragma once
// The texts of the events table as plain functions of a trace: one row of cell texts per key
// event, per maker's section and per event a handheld instrument stored, the summary values,
// and the text a grid is copied to the clipboard as. Numbers are formatted by the program's
// distance unit (km when none is made yet).
#include <QString>
#include <vector>

#include "core/text/TString.h"

class TSorData;

using TGridRow = std::vector<QString>;

// No, type, distance, reflectance, loss, attenuation, cumulative loss, origin.
std::vector<TGridRow> SorGridRows(const TSorData& d);
// No, begin, end, loss, attenuation, code.
std::vector<TGridRow> XKMGridRows(const TSorData& d);
// No, type, length.
std::vector<TGridRow> QNGridRows(const TSorData& d);

// A value in dB with three decimals, without the unit.
QString DbText(double x);

// Every row as its cells each followed by a tab, the row ended by CR LF.
QString GridText(const std::vector<TGridRow>& rows);

// The 8-bit texts of a trace (code page 1251) and back.
QString TextOf(const TString& s);
TString TextTo(const QString& s);
// An event's comment is typed in the language in use and kept in its character set, as the
// language's own texts are; false, and bytes untouched, for a text that set cannot hold.
QString CommentOf(const TString& s);
bool CommentTo(const QString& s, TString& bytes);

// The distance unit of the program, or the default one before the main window made it.
class TLenUnit;
TLenUnit& DisplayUnits();

// Sets the caption of a control to the language text of id (builtIn without a table), with
// the language's font.
class QObject;
void LocalizeText(QObject* control, int id, const char* builtIn);
