#pragma once
// Trace windows over synthetic traces: a fake main window, a window made by it, and traces
// with a level step, key events and maker's events where a test needs them.
#include <gtest/gtest.h>

#include <memory>

#include "FakeMain.h"
#include "tests/draw/DrawFixture.h"

// Texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace child_test {

// 1000 points 0.002 km apart: -10.2 dB up to point 500, -10.5 dB from there on.
inline std::unique_ptr<TTrc> StepTrace(const char* fileName = "/data/traces/step.sor") {
  auto trc = draw_test::MakeTrc(1000, [](int32_t i) { return i < 500 ? 10200 : 10500; });
  trc->FileName = fileName;
  trc->Data->SetBottomLevel(-30);
  return trc;
}

inline TSorBlockKeyEvents1E* AddKeyEvent(TSorData& d, const char* code, double km, int32_t lossMilliDb,
                                         int32_t reflectance = 0) {
  auto* e = new TSorBlockKeyEvents1E();
  e->EC = code;
  e->EPT = static_cast<int32_t>(d.DistanceToTime(km));
  e->EL = lossMilliDb;
  e->ER = reflectance;
  // Markers: two before the event, two after it, the peak just behind it.
  const double offsets[5] = {-0.2, -0.1, 0.1, 0.2, 0.05};
  for (int k = 0; k < 5; ++k) e->ML[k] = static_cast<int32_t>(d.DistanceToTime(km + offsets[k]));
  d.KeyEvents->events.Add(e);
  d.KeyEvents->TNKE = static_cast<int16_t>(d.KeyEvents->events.Count());
  return e;
}

inline TSorBlockXKMEvents1E* AddMakerEvent(TSorData& d, const char* code, double fromKm, double toKm) {
  auto* e = new TSorBlockXKMEvents1E();
  e->EC = code;
  e->ML[0] = static_cast<int32_t>(d.DistanceToTime(fromKm));
  e->ML[1] = static_cast<int32_t>(d.DistanceToTime(toKm));
  e->EN = static_cast<int16_t>(d.XKMEvents->events.Count() + 1);
  d.XKMEvents->events.Add(e);
  d.XKMEvents->TNE = static_cast<int16_t>(d.XKMEvents->events.Count());
  return e;
}

// A window of its own fake main window, shown offscreen at its designed size.
struct TChildFixture : ::testing::Test {
  TFakeMain Main;
  std::unique_ptr<TfrmChild> Window;

  void SetUp() override {
    Window = std::make_unique<TfrmChild>(Main);
    Window->show();
  }
  // Adds trc as the window's first trace and fits the view, as the main window does.
  TTrc* Open(std::unique_ptr<TTrc> trc) {
    TTrc* t = trc.release();
    Window->AddTrace(t, true);
    Window->FitView(true);
    return t;
  }
  TTrcBox& Box() { return *Window->TrcBox; }
  QString Readout(TReadout r) { return Main.Readout(r); }
  void MoveMarkers(int32_t p1, int32_t p3) {
    Box().MarkersBox->SetMarkerPosition(3, p3);
    Box().MarkersBox->SetMarkerPosition(1, p1);
    Box().MarkersBox->SetMarkerPosition(3, p3);
    Window->TrcBoxMarkerPositionChanged(nullptr, 0);
  }
};

}  // namespace child_test
