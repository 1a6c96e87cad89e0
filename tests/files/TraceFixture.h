#pragma once
// Small synthetic traces for the file tests: one pulse segment, one group of points at scale
// 1000 (raw value v is the level -v/1000 dB exactly).
#include <cstdint>
#include <memory>
#include <vector>

#include "core/sor/TSorData.h"

namespace files_test {

inline void FillTrace(TSorData& t, const std::vector<uint16_t>& raw, int32_t spacing = 2000000) {
  TSorBlockFixedParameters* f = t.FxdParams;
  f->SetPulseCount(1);
  f->PWU[0] = 100;
  f->DS[0] = spacing;
  f->NPPW[0] = static_cast<int32_t>(raw.size());
  f->SetGroupIndex(1.5);
  f->AR = static_cast<int32_t>(raw.size() * (spacing * 1e-4));
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = static_cast<int32_t>(raw.size());
  g->SF = 1000;
  g->values = raw;
  t.DataPts->AddGroup(std::move(g));
  t.DataPts->TSF = 1;
  t.DataPts->TNDP = static_cast<int32_t>(raw.size());
  t.AfterLoad();
}

inline std::unique_ptr<TSorData> MakeTrace(const std::vector<uint16_t>& raw, int32_t spacing = 2000000) {
  auto t = std::make_unique<TSorData>();
  FillTrace(*t, raw, spacing);
  return t;
}

// n points of a straight falling line with a little ripple.
inline std::vector<uint16_t> Ramp(int32_t n) {
  std::vector<uint16_t> raw(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) raw[static_cast<size_t>(i)] = static_cast<uint16_t>(1000 + (i / 4) % 50000 + i % 7);
  return raw;
}

}  // namespace files_test
