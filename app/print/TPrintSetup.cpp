/*
 * Turns a print set-up document into a TPrintSetup value and can write such a value out as text.
 * LoadPrintSetup loads the file and passes it to ReadPrintSetup, which reads the page settings
 * first and then the bands through ReadBand. ReadBand hands each item text to ParsePrintSetupItem,
 * which cuts it at "|" and leaves the style part of a text item to ParseStyle. Margins, columns,
 * band heights and item counts are clamped on the way in, while item positions and sizes are taken
 * as written.
 */
#include "app/print/TPrintSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "settings/ReportFields.h"
#include "core/config/TIni.h"

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

// "%d" at the start of text (leading blanks skipped); false when no number is there.
bool ScanInt(const std::string& text, int32_t& out) { return TIniKey::ParseInteger(text.c_str(), out); }

// Splits text at the first separator: front (before it) and the rest. False without one.
bool Split(std::string& text, std::string& front, char separator) {
  // With "a|b|c" front becomes "a" and text becomes "b|c", so repeated calls walk along the
  // fields. Without a separator both strings stay as they were.
  size_t at = text.find(separator);
  if (at == std::string::npos) return false;
  front = text.substr(0, at);
  text.erase(0, at + 1);
  return true;
}

// A key's text; "" when the key is missing (the document is not changed by reading it).
std::string Value(const TIniSection& section, const char* key) {
  TIniKey* k = section.FindKey(key);
  return k && k->HasValue() ? std::string(k->Value().c_str(), static_cast<size_t>(k->Value().Length())) : std::string();
}

// Options must be filled in before the call. Fields that the text leaves out are not assigned, so
// the item has to arrive with its defaults.
void ParseStyle(TPrintSetupItem& item) {
  const std::string& o = item.Options;
  item.Bold = o.find('B') != std::string::npos;
  item.Italic = o.find('I') != std::string::npos;
  item.Underline = o.find('U') != std::string::npos;
  item.StrikeOut = o.find('S') != std::string::npos;
  std::string rest = o, part;
  if (!Split(rest, part, '|')) return;
  // After the first "|": the size; after a second, the character set; after a third, the colour.
  std::string size = rest, charset, colour;
  // For "BU|12|204|255" the rest is "12|204|255": this split gives size "12", the next gives
  // charset "204" and colour "255". For "BU|12" it fails and size keeps the whole rest.
  if (Split(size, part, '|')) {
    charset = size;
    size = part;
    std::string tail = charset;
    if (Split(tail, part, '|')) {
      charset = part;
      colour = tail;
      item.FontColour = ParseColor(colour.c_str(), kSetupKeepColour);
    }
    item.HasCharset = ScanInt(charset, item.Charset);
  }
  item.HasSize = ScanInt(size, item.Size);
}

// A missing section returns the default band with Present false, which keeps it apart from a
// section that is there but empty.
TPrintSetupBand ReadBand(TIni& ini, const char* name) {
  TPrintSetupBand band;
  TIniSection* section = ini.FindSection(name);
  if (!section) return band;
  band.Present = true;
  band.Colour = ParseColor(Value(*section, "Color").c_str(), kSetupKeepColour);
  band.Height = Clamp(section->ReadInteger("Height", 1, 0), 0, TPrintSetup::kMaxBandHeight);
  band.PageBreak = section->ReadInteger("PageBreak", 0, 0) != 0;
  std::string frame = Value(*section, "Frame");
  // Any non-empty value sets HasFrame, so "-" means a frame with all four sides off, while an
  // empty value leaves the sides undecided.
  if (!frame.empty()) {
    band.HasFrame = true;
    band.FrameTop = frame.find('T') != std::string::npos;
    band.FrameBottom = frame.find('B') != std::string::npos;
    band.FrameLeft = frame.find('L') != std::string::npos;
    band.FrameRight = frame.find('R') != std::string::npos;
  }
  int32_t count = Clamp(section->ReadInteger("Items", 0, 0), 0, TPrintSetup::kMaxItems);
  for (int32_t i = 1; i <= count; ++i) {
    char key[16];
    // "%02d" is a minimum width: 1 gives "Item01" and 100 gives "Item100". The cap of 999 items
    // keeps the key at seven characters, well within the buffer.
    std::snprintf(key, sizeof key, "Item%02d", static_cast<int>(i));
    TPrintSetupItem item;
    // A text that makes no item is skipped without ending the loop, so Items can be shorter than
    // count and its indexes need not follow the key numbers.
    if (ParsePrintSetupItem(Value(*section, key).c_str(), item)) band.Items.push_back(std::move(item));
  }
  return band;
}

}  // namespace

bool ParsePrintSetupItem(const char* text, TPrintSetupItem& item) {
  if (!text || !*text) return false;
  std::string rest = text, placement, content;
  // "5,2,60,4|FFN|B|10" gives placement "5,2,60,4", content "FFN" and rest "B|10"; the later bars
  // stay in rest for ParseStyle.
  if (!Split(rest, placement, '|') || !Split(rest, content, '|')) return false;
  TRect r = ParseRect(placement.c_str());
  TPrintSetupItem made;
  made.Left = r.Left;
  made.Top = r.Top;
  made.Width = r.Right;  // the third and fourth numbers are the size
  made.Height = r.Bottom;
  made.Options = rest;
  // The match is exact, including case. A picture gets no style parsing, but its raw Options are
  // still kept.
  if (content == "IMG") {
    made.Image = true;
  } else {
    made.Content = content;
    ParseStyle(made);
  }
  item = std::move(made);
  return true;
}

TPrintSetup ReadPrintSetup(TIni& ini) {
  TPrintSetup s;
  if (TIniSection* r = ini.FindSection("report")) {
    s.HasReport = true;
    s.MarginLeft = Clamp(r->ReadInteger("Margin.Left", 10, 0), 0, TPrintSetup::kMaxMargin);
    s.MarginTop = Clamp(r->ReadInteger("Margin.Top", 10, 0), 0, TPrintSetup::kMaxMargin);
    s.MarginRight = Clamp(r->ReadInteger("Margin.Right", 10, 0), 0, TPrintSetup::kMaxMargin);
    s.MarginBottom = Clamp(r->ReadInteger("Margin.Bottom", 10, 0), 0, TPrintSetup::kMaxMargin);
    s.Portrait = r->ReadInteger("Portrait", 0, 0) != 0;
    s.Group = r->ReadInteger("Group", 0, 0) != 0;
    s.Columns = Clamp(r->ReadInteger("Columns", 1, 0), 1, TPrintSetup::kMaxColumns);
    // Has to come before the bands are read: Columns=3 with Group=0 still turns Group on, and the
    // "column" section is then skipped.
    if (s.Columns > 1) s.Group = true;
    s.EventTable = r->ReadInteger("EvTbl1", 1, 0) != 0;
    s.SectionTable = r->ReadInteger("EvTbl2", 1, 0) != 0;
  }
  s.Header = ReadBand(ini, "header");
  s.Footer = ReadBand(ini, "footer");
  s.Title = ReadBand(ini, "title");
  if (!s.Group) s.Column = ReadBand(ini, "column");  // a per-trace report has no column header
  s.Detail = ReadBand(ini, "detail");
  return s;
}

bool LoadPrintSetup(const char* path, TPrintSetup& setup) {
  TIni ini("");
  // A true result from Load counts as failure here.
  if (!path || !*path || ini.Load(path)) return false;
  setup = ReadPrintSetup(ini);
  return true;
}

namespace {
void DumpBand(std::string& out, const char* name, const TPrintSetupBand& b) {
  if (!b.Present) return;
  char line[256];
  std::snprintf(line, sizeof line, "[%s] colour %d height %d pagebreak %d frame %s%s%s%s%s\n", name, b.Colour, b.Height,
                b.PageBreak ? 1 : 0, b.HasFrame ? "" : "-", b.FrameTop ? "T" : "", b.FrameBottom ? "B" : "",
                b.FrameLeft ? "L" : "", b.FrameRight ? "R" : "");
  out += line;
  for (const TPrintSetupItem& i : b.Items) {
    std::snprintf(line, sizeof line, "  %d,%d %dx%d ", i.Left, i.Top, i.Width, i.Height);
    out += line;
    if (i.Image) {
      out += "IMG " + i.Options + "\n";
      continue;
    }
    // Content is appended straight to out, since going through line would cut a long template at
    // 256 bytes.
    out += "text \"" + i.Content + "\" style ";
    out += std::string(i.Bold ? "B" : "") + (i.Italic ? "I" : "") + (i.Underline ? "U" : "") + (i.StrikeOut ? "S" : "");
    // "-" marks a value that was not given, as opposed to a written 0.
    std::snprintf(line, sizeof line, " size %s charset %s colour %d\n", i.HasSize ? std::to_string(i.Size).c_str() : "-",
                  i.HasCharset ? std::to_string(i.Charset).c_str() : "-", i.FontColour);
    out += line;
  }
}
}  // namespace

std::string DumpPrintSetup(const TPrintSetup& s) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "report %d margins %d %d %d %d portrait %d group %d columns %d tables %d %d\n",
                s.HasReport ? 1 : 0, s.MarginLeft, s.MarginTop, s.MarginRight, s.MarginBottom, s.Portrait ? 1 : 0,
                s.Group ? 1 : 0, s.Columns, s.EventTable ? 1 : 0, s.SectionTable ? 1 : 0);
  out += line;
  DumpBand(out, "header", s.Header);
  DumpBand(out, "footer", s.Footer);
  DumpBand(out, "title", s.Title);
  DumpBand(out, "column", s.Column);
  DumpBand(out, "detail", s.Detail);
  return out;
}
