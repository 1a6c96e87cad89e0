// The events table over every trace of the SOR corpus: the grids list what the trace holds,
// and marking, moving and deleting events of real traces leaves the table and trace in step.
#include <QApplication>
#include <QClipboard>
#include <filesystem>

#include "EventsFixture.h"
#include "tests/support/SorCorpus.h"
#include "view/TMarkersBox.h"

using namespace events_test;

TEST(EventsTableCorpus, EveryTrace) {
  const auto files = sor_corpus::Files();
  if (files.empty()) GTEST_SKIP() << "no SOR corpus";
  for (const auto& file : files) {
    auto trc = std::make_unique<TTrc>(file.c_str());
    if (!sor_corpus::Load(file, *trc->Data)) continue;
    TTableSetup f;
    f.Open(std::move(trc));
    TSorData& d = f.Data();
    const int keys = d.KeyEvents->events.Count();
    ASSERT_EQ(f.Table->grdEventsSOR->rowCount(), keys) << file;
    ASSERT_EQ(f.Table->grdEventsXKM->rowCount(), d.XKMEvents->events.Count()) << file;
    f.Table->CopyTable();
    EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), keys) << file;
    for (int r = 0; r < keys; ++r) {
      f.Table->grdEventsSOR->setCurrentCell(r, 0);
      f.Table->EventMarkers();
    }
    // Move the last event that is not an end, unchanged, then delete the event before it.
    int row = keys - 1;
    while (row > 0 && d.KeyEvents->events.Get(row)->IsEndCode()) --row;
    if (row > 0) {
      f.Table->grdEventsSOR->setCurrentCell(row, 0);
      f.Table->EventMove();
      ASSERT_TRUE(f.Editor().isVisible()) << file;
      f.Editor().btnOkClick();
      EXPECT_EQ(d.KeyEvents->events.Get(row)->EC.c_str()[1], 'M') << file;
      f.Table->grdEventsSOR->setCurrentCell(row, 0);
      f.Table->EventDel();
      EXPECT_EQ(d.KeyEvents->events.Count(), keys - 1) << file;
      EXPECT_EQ(f.Table->grdEventsSOR->rowCount(), keys - 1) << file;
    }
    f.Close();
  }
}

// A maker's file that stores every event's marker positions as 0: "Markers" places the markers
// around the event itself (the left pair up to it, the right pair after it), not at the start
// of the fibre, and the file's events keep their stored zeros.
TEST(EventsTableCorpus, MarkersOfEventsWithoutStoredPositions) {
  const std::filesystem::path file = std::filesystem::path(QV_SOR_CORPUS) / "sid5432_pyOTDR__demo_ab.sor";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no SOR corpus";
  auto trc = std::make_unique<TTrc>(file.c_str());
  ASSERT_TRUE(sor_corpus::Load(file, *trc->Data));
  TTableSetup f;
  f.Open(std::move(trc));
  TSorData& d = f.Data();
  const int keys = d.KeyEvents->events.Count();
  ASSERT_GE(keys, 3);
  TMarkersBox& markers = *f.Window->TrcBox->MarkersBox;
  auto km = [&](int n) { return markers.GetMarker(n)->GetPosition() * 0.0001; };
  const double pulseKm = d.TimeToDistance(NsToTime(d.GetPulseWidthAt(0)));
  const double onePixelKm = markers.PositionsInPixels(1) * 0.0001;
  for (int r = 1; r < keys; ++r) {
    const TSorBlockKeyEvents1E& e = *d.KeyEvents->events.Get(r);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(e.ML[k], 0) << r;
    const double at = d.TimeToDistance(e.EPT);
    const double before = d.TimeToDistance(d.KeyEvents->events.Get(r - 1)->EPT);
    f.Table->grdEventsSOR->setCurrentCell(r, 0);
    f.Table->EventMarkers();
    EXPECT_NEAR(km(2), at, onePixelKm) << r;
    EXPECT_NEAR(km(1), at, 2 * onePixelKm) << r;
    EXPECT_GT(km(0), before) << r;  // after the event before, not at the start of the fibre
    EXPECT_LE(km(0), km(1)) << r;
    if (e.IsEndCode()) continue;  // the end event's right pair goes to the trace end
    EXPECT_NEAR(km(3), at + pulseKm, 2 * onePixelKm) << r;
    if (r + 1 < keys) { EXPECT_NEAR(km(4), d.TimeToDistance(d.KeyEvents->events.Get(r + 1)->EPT), 2 * onePixelKm) << r; }
    for (int k = 0; k < 5; ++k) EXPECT_EQ(e.ML[k], 0) << r;  // shown, not written
  }
}
