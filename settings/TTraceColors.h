#pragma once
// The colours of the trace elements (markers, grid, event texts, background, ...), kept in
// section "colors" of trc_user.ini. Colours are 0x00BBGGRR integers, red in the low byte, as
// ui/TColor.h keeps them; this header stays free of the toolkit.
#include <cstdint>

#include "core/text/TStringResource.h"

using TColor = int32_t;

// Red, green and blue (each cut to its low byte) as one colour value.
constexpr TColor RgbColor(int32_t r, int32_t g, int32_t b) {
  return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
}

class TTraceColors {
public:
  static constexpr int kCount = 12;
  // Language id of the name of entry 0 (the colour dialog lists the names); the entries
  // follow in order. English names in kTraceColorNames.
  static constexpr int32_t kFirstNameId = 25004;

  TTraceColors();

  void SetDefaults();
  void Assign(const TTraceColors& other);

  // Reads "color_00" .. "color_11" of trc_user.ini (or `path`); an entry whose key is missing
  // or does not hold three numbers keeps its colour.
  void Load(const char* path = nullptr);
  // Writes the twelve keys; other sections and keys of the file stay. A failed save is
  // reported through the settings reporter (UserSettings.h); returns the save result.
  int Save(const char* path = nullptr) const;

  // Out-of-range indexes are ignored (SetColor) or give 0 (GetColor).
  void SetColor(int index, TColor color);
  TColor GetColor(int index) const;

private:
  TColor colors[kCount];
};

extern const TStringResourceItem kTraceColorNames[TTraceColors::kCount];
