#pragma once
// The parameter clipboard of the information dialog: the identification fields copied from
// one trace (kept in a trace of their own) and the name of the trace they came from. It
// outlives the dialog and the run: quorvex._sv in the program folder holds it between runs,
// read when the library loads and written when it unloads. No toolkit.
#include <cstdint>

#include "core/sor/TSorData.h"
#include "core/text/TString.h"

class TTracecardClipboard {
public:
  // The one section of the file and its file name in the program folder.
  static constexpr const char* kSection = "tracecard.save";
  static constexpr const char* kFileName = "quorvex._sv";

  TTracecardClipboard() = default;
  TTracecardClipboard(const TTracecardClipboard&) = delete;
  TTracecardClipboard& operator=(const TTracecardClipboard&) = delete;

  // Sets the nine fields and FileName from the section of the file at path; what is missing
  // (the file, the section, a key, an empty value) takes its default: "" for texts, 652 for
  // FT, "BC" for CDF. An FT that is no 16-bit number takes 652 too. True when the file was read.
  bool Load(const char* path);
  // Writes a new document holding only the section, the keys in a fixed order, replacing
  // the file whole. The TIni save result: 0 written, 1 cannot be written, 4 denied.
  int Save(const char* path);

  TSorData Trace;    // only the GenParams identification fields are used
  TString FileName;  // the name shown beside the buttons: where the fields were copied from
};
