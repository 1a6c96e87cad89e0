#pragma once
// The two tables of the trace report, row by row: the key events (number, kind, distance,
// splice loss, reflectance, attenuation, cumulative loss, event class) and the loss sections
// of the maker's event block (number, begin, end, loss, attenuation, method). On a landscape
// page both tables share their rows side by side; on a portrait page the section table
// follows the event table under its own captions (a second master record).
//
// This is the state machine the report engine drives: Start when the report starts,
// NeedMaster for each master record (the captions' enabled states), NextRow for each table
// row. Texts are 8-bit (code page 1251), numbers in the current distance unit. No toolkit.
// The event class is a language text: the row carries its language id (the class letter's
// code, 0 for none), and the report decodes it by the language's character set.
#include <cstdint>
#include <string>

class TSorData;

struct TEventRowTexts {
  std::string No, Kind, Location, Loss, Reflectance, Attenuation, CumulativeLoss;
  int32_t ClassId = 0;
  bool operator==(const TEventRowTexts&) const = default;
};

struct TSectionRowTexts {
  std::string No, Method, Begin, End, Loss, Attenuation;
  bool operator==(const TSectionRowTexts&) const = default;
};

class TReportRows {
public:
  // The report starts: first-table pass, row counter 0, cumulative loss 0.
  void Start(const TSorData* data, bool portrait);
  // One master record: which captions print, and whether there is a record.
  bool NeedMaster(bool& eventCaptions, bool& sectionCaptions) const;
  // One table row: fills Event and Section; false when no row prints.
  bool NextRow();

  // Fill one row's cells for the row counter; `more` false on entry only clears them.
  bool FillEventRow(bool more);
  bool FillSectionRow(bool more);

  int EventCount() const;
  int SectionCount() const;

  const TSorData* Data = nullptr;
  bool Portrait = false;
  bool EventTable = true, SectionTable = true;
  bool FirstPass = true;
  int Row = 0;  // the row counter
  double CumulativeLoss = 0;
  TEventRowTexts Event;
  TSectionRowTexts Section;
};
