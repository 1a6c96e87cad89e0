#pragma once
// Synthetic traces for the batch tests: fibre-model traces written as SOR files, an analysis
// hook that counts its calls, and batch entries with given fibre data.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/batch/Trcbatch.h"
#include "core/sor/TSorData.h"
#include "sim/FibreModel.h"
#include "trace/TTrc.h"

namespace batch_test {

// A 5 km fibre-model trace without noise; `wavelength` in nm, `aci` the third key event's
// attenuation in 0.001 dB/km (no third event when below 0).
inline std::unique_ptr<TTrc> FibreTrace(const std::string& name, double wavelength = 1550, int aci = 210,
                                        double length = 5) {
  TFibreDescription d;
  d.length = length;
  d.wavelength = wavelength;
  d.noise = false;
  d.spacingKm = 0.005;
  d.events = {{length / 2, 0.1, 0}};
  auto trc = std::make_unique<TTrc>(name.c_str());
  TSorData& t = *trc->Data;
  BuildFibreTrace(d, t);
  t.SupParams->MFID = "QX-100";
  t.SupParams->OMSN = "OM-42";
  t.KeyEvents->events.Clear();
  int events = aci >= 0 ? 3 : 2;
  for (int i = 0; i < events; ++i) {
    auto* k = new TSorBlockKeyEvents1E();
    k->EPT = static_cast<int32_t>(t.DistanceToTime(length * i / 2) + 0.5);
    k->EC = i == events - 1 ? "1E9999" : "0F9999";
    k->ACI = static_cast<int16_t>(i == 2 ? aci : 200);
    t.KeyEvents->events.Add(k);
  }
  t.KeyEvents->TNKE = static_cast<int16_t>(events);
  return trc;
}

// Writes a fibre trace to path (the document's file name is path).
inline std::unique_ptr<TTrc> WriteTrace(const std::string& path, double wavelength = 1550, int aci = 210) {
  auto trc = FibreTrace(path, wavelength, aci);
  EXPECT_EQ(trc->Data->SaveToFile(path.c_str(), "wb"), 0) << path;
  return trc;
}

// Counts the analysis runs per trace length (points), and marks each analysed trace by
// setting its event count to 7 so a test sees that the entry's own copy was analysed.
struct CountingAnalysis {
  int calls = 0;
  CountingAnalysis() {
    TBatchData::AnalyseHook = [this](TSorData* t) {
      ++calls;
      t->KeyEvents->TNKE = 7;
    };
  }
  ~CountingAnalysis() { TBatchData::AnalyseHook = nullptr; }
};

// An entry with the given fibre data (module number, module colour, fibre type, fibre colour).
inline TBatchData* Entry(const std::string& module, const std::string& type = "G652", int aci = 210,
                         const std::string& name = "f.sor", double wavelength = 1550) {
  auto trc = FibreTrace(name, wavelength, aci);
  auto* e = new TBatchData();
  e->SetTrace(*trc, false);
  TBatchTexts f = {module, "red", type, "blue"};
  e->SetFields(&f);
  return e;
}

}  // namespace batch_test
