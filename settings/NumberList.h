#pragma once
// Lists of integers as the settings files write them ("557, 31, 676" and the like): read the
// way a "%d, %d, ..." scan reads them, whatever the process's locale, and written back as
// "%d, %d, ...".
#include <cstdint>

#include "core/text/TString.h"

// Reads up to `count` integers separated by commas (blanks allowed before each number) into
// out[0..]. Reading stops at the first number that is missing or not followed by its comma;
// the values not reached stay as they were. Returns how many were read. A number beyond the
// 32-bit range stops at its end.
int ScanIntList(const char* text, int32_t* out, int count);

// "%d, %d, ..." of count values.
TString FormatIntList(const int32_t* values, int count);
