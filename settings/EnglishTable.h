#pragma once
// The program's built-in English texts: data/lang/english.txt compiled in, followed by the
// tables the libraries keep beside their code (distance units, trace colours, report
// fields, settings messages).
#include <vector>

#include "core/text/TStringResource.h"

// The texts of data/lang/english.txt, in file order.
const std::vector<TStringResourceItem>& EnglishTexts();
// Loads every built-in table into strings (LoadFromArray, in a fixed order).
void LoadBuiltInTexts(TStringResource& strings);
