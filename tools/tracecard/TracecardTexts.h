#pragma once
// The built-in English texts of the information dialog: the program's common table (loaded
// first, as the program loads it), then the dialog's own table.
#include "core/text/TStringResource.h"

// The dialog's own texts (ids 20000 to 20400).
extern const TStringResourceItem kTracecardTexts[];
extern const int kTracecardTextCount;
// Texts of the common table that the dialog uses and the program's text file does not carry.
extern const TStringResourceItem kTracecardCommonTexts[];
extern const int kTracecardCommonTextCount;

// Every built-in English text the dialog shows, into strings, in that order.
void LoadTracecardTexts(TStringResource& strings);
