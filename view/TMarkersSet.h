#pragma once
// The owning, numbered list of a plot's markers; a marker's index is its number.
#include <cstdint>
#include <memory>
#include <vector>

#include "view/TMarker.h"

class TMarkersSet {
public:
  TMarkersSet() = default;
  explicit TMarkersSet(int count);

  int ReadyForDrawing = 0;

  int GetMarkersCount() const { return int(FMarkers.size()); }
  // Grows with new markers (ready at once, numbered by their place) or frees from the end.
  void SetMarkersCount(int n);
  TMarker* GetMarker(int n) const;  // null outside 0..count-1
  // The first visible marker, in index order, within p - tolerance .. p + tolerance.
  TMarker* FindMarkerAtPosition(int32_t p, int32_t tolerance) const;
  TMarker* GetNextMarker(int n) const;  // first visible marker with an index above n
  TMarker* GetPrevMarker(int n) const;  // nearest visible marker with an index below n
  void SetReadyForDrawing();

private:
  std::vector<std::unique_ptr<TMarker>> FMarkers;
};
