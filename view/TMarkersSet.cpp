/*
 * Owns a plot's markers and finds them by number, position or neighbour. The searches skip hidden
 * markers, so in the plot a hidden marker is neither grabbed nor limits the ones beside it.
 */
#include "view/TMarkersSet.h"

TMarkersSet::TMarkersSet(int count) {
  SetMarkersCount(count);
}

void TMarkersSet::SetMarkersCount(int n) {
  if (n < 0) n = 0;
  while (GetMarkersCount() < n) {
    auto marker = std::make_unique<TMarker>();
    // Read before the push, when the count equals the place the new marker will take.
    marker->Index = GetMarkersCount();
    marker->SetReadyForDrawing();
    FMarkers.push_back(std::move(marker));
  }
  while (GetMarkersCount() > n) FMarkers.pop_back();
}

TMarker* TMarkersSet::GetMarker(int n) const {
  if (n < 0 || n >= GetMarkersCount()) return nullptr;
  return FMarkers[size_t(n)].get();
}

TMarker* TMarkersSet::FindMarkerAtPosition(int32_t p, int32_t tolerance) const {
  // 64-bit bounds do not overflow when p lies near an int32_t limit.
  const int64_t low = int64_t(p) - tolerance, high = int64_t(p) + tolerance;
  for (const auto& m : FMarkers)
    if (m->GetVisible() && m->GetPosition() >= low && m->GetPosition() <= high) return m.get();
  return nullptr;
}

TMarker* TMarkersSet::GetNextMarker(int n) const {
  // Any n below -1 starts at the first marker instead of a negative index.
  for (int i = n < -1 ? 0 : n + 1; i < GetMarkersCount(); ++i)
    if (FMarkers[size_t(i)]->GetVisible()) return FMarkers[size_t(i)].get();
  return nullptr;
}

TMarker* TMarkersSet::GetPrevMarker(int n) const {
  for (int i = (n > GetMarkersCount() ? GetMarkersCount() : n) - 1; i >= 0; --i)
    if (FMarkers[size_t(i)]->GetVisible()) return FMarkers[size_t(i)].get();
  return nullptr;
}

void TMarkersSet::SetReadyForDrawing() {
  ReadyForDrawing = 1;
  for (auto& m : FMarkers) m->SetReadyForDrawing();
}
