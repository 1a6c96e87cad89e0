#pragma once
// Language texts that are used as printf formats. A language file is outside input: a text
// whose conversions differ from the built-in English text's (another count, another type, a
// "%s" where an integer is passed) would read arguments that were never passed, and a width
// of millions of characters would fill memory and time. Such a text is not used; the
// built-in one is, and the log says why.
#include <cstdint>

#include "core/text/TString.h"

// True when both formats hold the same conversions in the same order (flags, width and
// precision may differ, up to 64 characters each; "%%" is no conversion). A '*' width or
// precision counts as an argument of its own, so it must stand in both.
bool SameConversions(const char* text, const char* builtIn);

// The language text of `id` when it is a format with the conversions of `builtIn`; else
// `builtIn` (with a warning, category 'R', when the language text was there but differed).
// Without a language table the built-in text is the answer.
TString LanguageFormat(int32_t id, const char* builtIn);
