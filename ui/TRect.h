#pragma once
// An integer rectangle given by its edges, for plot coordinates and pixels alike. In pixels
// Right and Bottom lie just outside the area, as in the drawing calls that take one.
#include <cstdint>

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
  bool Contains(int32_t x, int32_t y) const {  // edges included
    return x >= Left && x <= Right && y >= Top && y <= Bottom;
  }
};
