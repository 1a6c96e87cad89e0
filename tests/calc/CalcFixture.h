#pragma once
// Synthetic traces for the calculation and filter tests: one pulse segment, one group of data
// points (scale 1000, so a raw value v is the level -v/1000 dB exactly).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/sor/TSorData.h"

namespace calc_test {

struct Layout {
  int32_t points = 2000;
  int32_t spacing = 2000000;  // DS: 200 time units between points
  int16_t pulseNs = 100;
  double groupIndex = 1.5;
  int32_t offset = 0;  // AO
};

// A trace whose point i holds the raw value raw(i).
inline std::unique_ptr<TSorData> MakeTrace(const Layout& l, const std::function<int32_t(int32_t)>& raw) {
  auto t = std::make_unique<TSorData>();
  TSorBlockFixedParameters* f = t->FxdParams;
  f->SetPulseCount(1);
  f->PWU[0] = l.pulseNs;
  f->DS[0] = l.spacing;
  f->NPPW[0] = l.points;
  f->AO = l.offset;
  f->SetGroupIndex(l.groupIndex);
  f->AR = static_cast<int32_t>(l.points * (l.spacing * 1e-4));
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = l.points;
  g->SF = 1000;
  g->values.resize(l.points);
  for (int32_t i = 0; i < l.points; ++i) g->values[i] = static_cast<uint16_t>(raw(i));
  t->DataPts->AddGroup(std::move(g));
  t->DataPts->TSF = 1;
  t->DataPts->TNDP = l.points;
  t->AfterLoad();
  return t;
}

inline std::vector<uint16_t> RawPoints(const TSorBlockDataPoints* p) {
  std::vector<uint16_t> v;
  for (int32_t k = 0; k < p->GroupCount() && k < p->TSF; ++k) {
    const auto* g = p->Group(k);
    v.insert(v.end(), g->values.begin(), g->values.end());
  }
  return v;
}

inline std::vector<uint8_t> Image(TSorData& t) {
  TSorFile m(nullptr, "m");
  t.Write(m);
  return {m.Buffer(), m.Buffer() + m.BufferSize()};
}

inline std::unique_ptr<TSorData> ReadImage(const std::vector<uint8_t>& image) {
  auto t = std::make_unique<TSorData>();
  TSorFile m(nullptr, "m");
  m.LoadBuffer(image.data(), static_cast<uint32_t>(image.size()));
  t->Read(m);
  EXPECT_EQ(m.error, 0);
  return t;
}

inline TSorBlockKeyEvents1E* NewKeyEvent(int32_t ept, const char* code, const char* comment = " ") {
  auto* e = new TSorBlockKeyEvents1E();
  e->EPT = ept;
  e->EC = code;
  e->CMT = comment;
  return e;
}

// Appends an event as a file would hold it (no recalculation, no alignment).
inline void PutKeyEvent(TSorData& t, TSorBlockKeyEvents1E* e) {
  t.KeyEvents->events.Add(e);
  t.KeyEvents->TNKE = static_cast<int16_t>(t.KeyEvents->events.Count());
  t.KeyEvents->Renumber();
}

inline bool AllLevelsFinite(const TSorData& t) {
  for (int32_t i = 0; i < t.DataPts->TNDP; ++i)
    if (!std::isfinite(t.GetLevel(i))) return false;
  return true;
}

}  // namespace calc_test
