#pragma once
// The trace document: one trace in memory with what the windows need to know about it (its
// file, its pen colour, its vertical shift and a few state flags). It is lent by pointer to
// the information and file-format modules for one call, so the field order and widths below
// are the same on both sides of such a call.
#include <cstdint>

#include "core/sor/TSorData.h"
#include "core/text/TString.h"

class TTrc {
public:
  TTrc();
  explicit TTrc(const char* fileName);
  ~TTrc();
  TTrc(const TTrc&) = delete;
  TTrc& operator=(const TTrc&) = delete;

  // Colour, a deep copy of the trace, file name, Compared and Text; Empty is cleared.
  // Hidden, NoFile and Shift keep their values.
  void Assign(const TTrc& source);
  TSorData* GetSorData() const { return Data; }

  TSorData* Data = nullptr;  // owned; never null while the document lives
  int32_t Hidden = 0;        // not drawn
  int32_t Compared = 0;      // a compared copy, not one of the window's own traces
  int32_t Empty = 0;         // buffer and template documents: holds nothing
  int32_t NoFile = 0;        // no file of its own yet: saving asks for a name
  TString FileName;
  TString Text;
  int32_t Color = 0;  // pen colour, 0x00BBGGRR
  double Shift = 0;   // vertical shift in dB x 1000

private:
  void Init();
};
