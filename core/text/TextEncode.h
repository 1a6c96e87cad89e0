#pragma once
// The way back from UTF-16 to the 8-bit texts of a language: the inverse of
// TStringResource::DecodeCharset, by the same character-set numbers.
#include "core/text/TString.h"

// text as bytes of the character set of that number (0..255, as CharsetNumber gives it); false,
// and out left as it was, when the set has no byte sequence for one of its characters.
bool EncodeCharset(const TwString& text, int charsetNumber, TString& out);
