#pragma once
// A device record whose every byte shows whether the identification wrote it: filled with
// 0xEE before the exchange, so a byte still 0xEE afterwards was left alone.
#include <cstddef>
#include <cstring>

#include "instrument/TXKMDevInfo.h"

struct MarkedRecord {
  MarkedRecord() { std::memset(static_cast<void*>(&info), 0xEE, sizeof info); }
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(&info); }
  bool Untouched(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i)
      if (Bytes()[i] != 0xEE) return false;
    return true;
  }
  TXKMDevInfo info;
};
