#pragma once
// One stretch of plain fibre found by the event search, closed by the event that follows it,
// and the owning list of them that the search builds.
#include "core/sor/TArray.h"

class TEventLine {
public:
  double start = 0;         // km
  double end = 0;           // km
  double startLevel = 0;    // dB
  double endLevel = 0;      // dB
  double loss = 0;          // dB: the event closing the stretch; positive a drop, negative a rise
  double peakLevel = 0;     // dB: highest level after the event
  double peakDistance = 0;  // km: where that peak lies

  // Fibre slope in dB/km (positive for a falling trace); 0 for a stretch of no length.
  double Slope() const { return end != start ? (startLevel - endLevel) / (end - start) : 0; }
};

// Owning, with clamped access: the trace library's array, kept for the segments.
using TArrayEL = TArray<TEventLine>;
