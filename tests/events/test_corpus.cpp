// The events table over every trace of the SOR corpus: the grids list what the trace holds,
// and marking, moving and deleting events of real traces leaves the table and trace in step.
#include <QApplication>
#include <QClipboard>

#include "EventsFixture.h"
#include "tests/support/SorCorpus.h"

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
