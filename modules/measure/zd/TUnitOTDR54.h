#pragma once
// An optical unit that describes itself: its unit.ini text is kept in the unit's own
// serial memory and read through the instrument.
#include "instrument/TUnitOTDR.h"

class TPort;

class TUnitOTDR54 : public TUnitOTDR {
public:
  TUnitOTDR54();
  // Reads the text from the unit's memory of that kind and the unit from it. 1 read;
  // 0 the checksum did not match; -1 no mark or a page missing (nothing parsed).
  int ReadFromMemory(TPort* port, int kind);
};
