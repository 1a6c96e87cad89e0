#pragma once
// Shared pieces of the drawing tests: synthetic traces given as raw point values, and a
// stroke recorder that keeps what a drawing sends to its canvas as text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "view/TrcDraw.h"
#include "trace/TTrc.h"

namespace draw_test {

// The group index at which a point spacing of 200 time units (20 ns) is about 0.002 km.
constexpr double kGroupIndex = 2.99792458;

// A trace whose point i holds raw(i) (the level is -raw/1000 dB), one pulse segment, one
// group of data points of scale 1000, points 0.002 km apart.
inline void FillTrace(TSorData& t, int32_t points, const std::function<int32_t(int32_t)>& raw) {
  TSorBlockFixedParameters* f = t.FxdParams;
  f->SetPulseCount(1);
  f->PWU[0] = 100;
  f->DS[0] = 2000000;  // 200 time units
  f->NPPW[0] = points;
  f->SetGroupIndex(kGroupIndex);
  f->AR = static_cast<int32_t>(points * 200);
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = points;
  g->SF = 1000;
  g->values.resize(points);
  for (int32_t i = 0; i < points; ++i) g->values[i] = static_cast<uint16_t>(raw(i));
  t.DataPts->AddGroup(std::move(g));
  t.DataPts->TSF = 1;
  t.DataPts->TNDP = points;
  t.AfterLoad();
}

inline std::unique_ptr<TTrc> MakeTrc(int32_t points, const std::function<int32_t(int32_t)>& raw,
                                     TColor color = 0x800000) {
  auto trc = std::make_unique<TTrc>();
  FillTrace(*trc->Data, points, raw);
  trc->Color = color;
  return trc;
}

// Hangs a copy of `inner` on `outer` as its first embedded "SOR" item.
inline void Embed(TSorData& outer, const TSorData& inner) {
  auto* item = new TEmbData1E();
  item->SetDescription("SOR");
  item->SetTrace(&inner);
  outer.EmbData->AddItem(item);
}

// The strokes of a drawing as text: "C rrggbb" for a pen colour, "M x,y", "L x,y".
struct TStrokeRecorder : TStrokeSink {
  std::vector<std::string> Strokes;
  int Lines = 0;
  void PenColor(TColor c) override {
    char s[16];
    std::snprintf(s, sizeof s, "C %06X", unsigned(c));
    Strokes.push_back(s);
  }
  void MoveTo(int x, int y) override { Strokes.push_back("M " + std::to_string(x) + "," + std::to_string(y)); }
  void LineTo(int x, int y) override {
    ++Lines;
    Strokes.push_back("L " + std::to_string(x) + "," + std::to_string(y));
  }
  // The LineTo strokes only, as (x, y) pairs.
  std::vector<std::pair<int, int>> LinePoints() const {
    std::vector<std::pair<int, int>> out;
    for (const std::string& s : Strokes)
      if (s[0] == 'L') {
        int x = 0, y = 0;
        std::sscanf(s.c_str() + 2, "%d,%d", &x, &y);
        out.emplace_back(x, y);
      }
    return out;
  }
};

// A view of a trace: visible window in plot units, client size in pixels, Y data range.
inline TTraceView View(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax, int width, int height,
                       int32_t yValueMin = 0, int32_t yValueMax = 0) {
  TTraceView v;
  v.Map.XBorderMin = xMin;
  v.Map.XBorderMax = xMax;
  v.Map.YBorderMin = yMin;
  v.Map.YBorderMax = yMax;
  v.Map.Width = width;
  v.Map.Height = height;
  v.YValueMin = yValueMin;
  v.YValueMax = yValueMax;
  return v;
}

inline std::vector<std::string> Strokes(const TTrc& trc, const TTraceView& view) {
  TStrokeRecorder r;
  DrawTraceStrokes(trc, view, 0.0, 1000.0, 10000.0, r);
  return r.Strokes;
}

}  // namespace draw_test
