#pragma once
// The events table beside a trace window of a fake main window that hands its events-table
// calls to the real table, over a fixture trace with key events, maker's sections and events
// a handheld instrument stored.
#include <QTableWidget>
#include <QTest>
#include <memory>
#include <string>

#include "tests/child/ChildFixture.h"
#include "view/events/sd_EvMove.h"
#include "view/events/sd_EvTbl.h"

namespace events_test {

using child_test::TFakeMain;

// A main window whose events table is the real one.
struct TTableMain : TFakeMain {
  TfrmEventsTable* Table = nullptr;
  bool EventsTableVisible() const override { return Table && Table->isVisible(); }
  void EventsTableShowTrace(TfrmChild* window, TTrc* trc) override {
    TFakeMain::EventsTableShowTrace(window, trc);
    if (Table) Table->ShowTrace(trc, window);
  }
  void EventsTableSelect(bool keyEvents, int row) override {
    TFakeMain::EventsTableSelect(keyEvents, row);
    if (Table) Table->SelectEvent(keyEvents, row);
  }
  void EventsTableMarkerMoved(TMarker* marker) override {
    TFakeMain::EventsTableMarkerMoved(marker);
    if (Table) Table->MarkerMoved(marker->Index);
  }
  void EventsTableRelease(TfrmChild* window) override {
    TFakeMain::EventsTableRelease(window);
    if (Table) Table->Release(window);
  }
  void EventsTableHide() override {
    TFakeMain::EventsTableHide();
    if (Table) Table->hide();
  }
};

// Times of the fixture trace: points 200 time units (0.002 km) apart.
constexpr int32_t kPointTime = 200;

inline TSorBlockKeyEvents1E* AddKey(TSorData& d, const char* code, int32_t point, int16_t loss, int16_t attenuation,
                                    int32_t reflectance = 0, const char* comment = "") {
  auto* e = new TSorBlockKeyEvents1E();
  e->EC = code;
  e->EPT = point * kPointTime;
  e->EL = loss;
  e->ACI = attenuation;
  e->ER = reflectance;
  e->CMT = comment;
  const int32_t at[5] = {point - 100, point - 50, point + 50, point + 100, point + 25};
  for (int k = 0; k < 5; ++k) e->ML[k] = (at[k] > 0 ? at[k] : 0) * kPointTime;
  d.KeyEvents->events.Add(e);
  d.KeyEvents->TNKE = static_cast<int16_t>(d.KeyEvents->events.Count());
  return e;
}

inline TSorBlockXKMEvents1E* AddSection(TSorData& d, const char* code, int32_t from, int32_t to, int16_t loss,
                                        const char* comment = "") {
  auto* e = new TSorBlockXKMEvents1E();
  e->EC = code;
  e->ML[0] = from * kPointTime;
  e->ML[1] = to * kPointTime;
  e->EL = loss;
  e->CMT = comment;
  e->EN = static_cast<int16_t>(d.XKMEvents->events.Count() + 1);
  d.XKMEvents->events.Add(e);
  d.XKMEvents->TNE = static_cast<int16_t>(d.XKMEvents->events.Count());
  return e;
}

// 1000 points, -10.2 dB to point 500 and -10.5 dB after it, with six key events (launch,
// splice, reflective, saturated, end, end found otherwise), three sections and, when asked,
// four events of a handheld instrument.
inline std::unique_ptr<TTrc> FixtureTrace(int16_t deviceKind = 0) {
  auto trc = child_test::StepTrace("/data/traces/fixture.sor");
  TSorData& d = *trc->Data;
  AddKey(d, "0F9999", 0, 0, 0, 0, "launch");
  AddKey(d, "0F9999", 250, 120, 200, 0, "splice");
  AddKey(d, "1F9999", 500, 300, 350, -45000, "\xec\xf3\xf4\xf2\xe0");  // "муфта" in code page 1251
  AddKey(d, "2A9999", 600, 50, 210, -14000);
  AddKey(d, "0E9999", 800, 0, 200);
  AddKey(d, "1O9999", 900, 500, 190, -30000);
  d.KeyEvents->EEL = 1234;
  d.KeyEvents->ORL = 35000;
  AddSection(d, "GU9999", 100, 300, 150, "first");
  AddSection(d, "2U9999", 550, 750, 40);
  AddSection(d, "LS9999", 650, 650, 70);
  TSorBlockXKMParameters& x = *d.XKMParams;
  x.SetQNFL(deviceKind);
  x.TQN = 4;
  x.deviceEvents = {{1, 100}, {3, 200}, {4, 300}, {7, 50}};
  return trc;
}

// Makes a window active and waits until the platform says so.
inline bool Activate(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window, 2000);
}

// A table and a trace window over one trace; Open and Close may run more than once.
struct TTableSetup {
  TTableMain Main;
  std::unique_ptr<TfrmEventsTable> Table;
  std::unique_ptr<TfrmChild> Window;
  TTrc* Trc = nullptr;

  void Open(std::unique_ptr<TTrc> trc) {
    Table = std::make_unique<TfrmEventsTable>();
    Main.Table = Table.get();
    Table->show();
    Window = std::make_unique<TfrmChild>(Main);
    Window->resize(671, 456);
    Window->show();
    Trc = trc.release();
    Window->AddTrace(Trc, true);
    Window->FitView(true);
    Window->Modified = false;
  }
  void Close() {
    Main.Table = nullptr;
    Table.reset();
    Window.reset();
  }
  TSorData& Data() { return *Trc->Data; }
  TSorBlockKeyEvents1E& Key(int i) { return *Data().KeyEvents->events.Get(i); }
  TfrmEventMove& Editor() { return *Table->EventMoveForm; }
  // The cell texts of a grid, row by row.
  static std::vector<std::vector<std::string>> Cells(const QTableWidget* grid) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
      rows.emplace_back();
      for (int c = 0; c < grid->columnCount(); ++c)
        rows.back().push_back(grid->item(r, c) ? grid->item(r, c)->text().toStdString() : "");
    }
    return rows;
  }
};

struct TTableFixture : ::testing::Test, TTableSetup {
  void SetUp() override { Open(FixtureTrace()); }
  void TearDown() override { Close(); }
};

}  // namespace events_test
