#pragma once
// The texts of the flash copy module: the common table the program carries too
// (data/lang/english.txt, compiled into the module), then the module's own ids.
#include <cstdint>

#include "core/text/TStringResource.h"

// The built-in English texts of the module's own ids.
extern const TStringResourceItem kFlashTexts[];
extern const int32_t kFlashTextCount;

// Loads the common table, the distance-unit names and the module's table, in that order.
void LoadFlashTexts(TStringResource& strings);
// The built-in English text of id (common or the module's); "" when none.
const char* FlashBuiltIn(int32_t id);
