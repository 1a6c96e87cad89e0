#pragma once
// The texts a measurement pass writes into its trace, as plain functions: the instrument
// text of each display, the module serial of the "WQF" family, the program's version mark
// and the thresholds at the end of a pass.
#include <cstdint>

#include "core/text/TString.h"

class TSorData;
class TTH;

// The instrument text as a display keeps it: a text that does not begin with a number of
// at least 1 (read as "%d") becomes empty.
TString DisplayedOtdrText(const TString& otdr);

// Device kind 4 (the "WQF" family) with an optical module serial "A/B": the instrument text
// becomes "XXXXX", the serial B and the module id A, a blank and the former id. Any other
// kind or a serial without '/' changes nothing.
void SplitModuleSerial(std::int32_t deviceKind, TString& otdr, TString& omid, TString& omsn);

// SR with " SWv " and the version appended, unless SR already carries "SWv" or there is
// no version (null).
TString WithVersionMark(const TString& sr, const char* version);

// The thresholds into the trace, each as value x 1000 + 0.5 truncated: ET from THEnd, RT
// from -THRef, LT from THLoss, and XKMParams CT from dBkm.
void WriteThresholds(const TTH& th, TSorData& trace);
