#pragma once
// Print set-up files ("._pe"): an INI document that rewrites the built-in trace report. Section
// "report" gives the page (margins, orientation), the report kind (one report per trace, page
// columns) and which event tables show; the band sections "header", "footer", "title",
// "column" and "detail" give each band's colour, height, page break, frame and its items.
// An item is "left, top, width, height | content | options": a picture ("IMG") or a text
// whose content is a template of report field keywords.
//
// The reader turns the document into this plain model; the report printer applies it. No
// toolkit. Values from the file are held to sane ranges here, so no layout can divide by
// zero or run away.
#include <cstdint>
#include <string>
#include <vector>

#include "settings/TTraceColors.h"
#include "ui/TRect.h"

class TIni;

constexpr TColor kSetupKeepColour = -1;  // "Color" missing or unreadable: the band keeps its own

struct TPrintSetupItem {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;  // mm within the band
  bool Image = false;
  std::string Content;  // the template of a text item
  std::string Options;  // the whole options part as written
  // Text items: the style from the options part.
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  bool HasSize = false, HasCharset = false;
  int32_t Size = 0, Charset = 0;
  TColor FontColour = kSetupKeepColour;
};

struct TPrintSetupBand {
  bool Present = false;
  TColor Colour = kSetupKeepColour;
  int32_t Height = 1;  // mm, 0..kMaxBandHeight
  bool PageBreak = false;
  bool HasFrame = false;  // "Frame" not empty: the four sides below replace the band's
  bool FrameTop = false, FrameBottom = false, FrameLeft = false, FrameRight = false;
  std::vector<TPrintSetupItem> Items;
};

struct TPrintSetup {
  bool HasReport = false;  // margins and orientation apply only then
  int32_t MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10;
  bool Portrait = false;
  bool Group = false;  // one report per trace; also set by more than one column
  int32_t Columns = 1;
  bool EventTable = true, SectionTable = true;
  TPrintSetupBand Header, Footer, Title, Column, Detail;

  static constexpr int32_t kMaxMargin = 100;
  static constexpr int32_t kMaxColumns = 8;  // a trace window holds at most eight traces
  static constexpr int32_t kMaxBandHeight = 297;
  static constexpr int32_t kMaxItems = 999;
};

// One item text; false (item left untouched) when the text makes no item: empty, no "|", or
// a placement without a second "|".
bool ParsePrintSetupItem(const char* text, TPrintSetupItem& item);
// The model of a loaded document.
TPrintSetup ReadPrintSetup(TIni& ini);
// Loads the file and reads it. False (and setup untouched) when it cannot be read.
bool LoadPrintSetup(const char* path, TPrintSetup& setup);
// A text dump of the model, one fact per line: what the golden tests compare.
std::string DumpPrintSetup(const TPrintSetup& setup);
