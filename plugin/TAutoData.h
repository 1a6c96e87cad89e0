#pragma once
// The analysis request the program hands the analysis module with each service call. It
// crosses the module boundary by pointer: the same header on both sides gives the same layout.
#include "core/config/TTH.h"

class TSorData;

struct TAutoData {
  TSorData* trace = nullptr;  // analysed and edited in place
  TTH* th = nullptr;          // filled by service 3 only; the program passes none
  TdTH dth;                   // not read by the analysis
};
