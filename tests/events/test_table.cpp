// The events table bound to a trace window: the texts of its three grids, the clipboard text,
// the device page, comments, row selection and the delete rules.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QWindow>
#include <functional>

#include "EventsFixture.h"
#include "view/TMarkersBox.h"
#include "core/config/TLenUnit.h"
#include "trace/TrcCalc.h"

using namespace events_test;

namespace {

using Rows = std::vector<std::vector<std::string>>;

const Rows kSorRows = {
    {"0", "S", "0.0000", "", "", "", "", "F"},
    {"1", "S", "0.5000", "", "0.120", "0.200", "0.100", "F"},
    // Attenuation above the maker block's threshold (0.300 dB/km) is starred.
    {"2", "R", "1.0000", "-45.000", "0.300", "*0.350", "0.395", "F"},
    // Saturated: the reflectance is a lower bound.
    {"3", "R", "1.2000", ">-14.000", "0.050", "0.210", "0.737", "A"},
    // An end found by the analysis shows the end threshold; one found otherwise its loss.
    {"4", "S", "1.6000", "", ">3.000", "0.200", "0.867", "E"},
    {"5", "R", "1.8000", "-30.000", "0.500", "0.190", "0.905", "O"},
};

const Rows kSectionRows = {
    {"1", "0.2000", "0.6000", "0.150", "*0.375", "GU9999"},
    {"2", "1.1000", "1.5000", "0.040", "0.100", "2U9999"},
    {"3", "1.3000", "1.3000", "0.070", "?", "LS9999"},
};

const Rows kDeviceRows = {
    {"1", "R", "0.2000"},
    {"2", "S", "0.4000"},
    {"3", "", "нет сигнала"},
    {"4", "", "0.1000"},
};

QString TextOfRows(const Rows& rows) {
  QString text;
  for (const auto& row : rows) {
    for (const std::string& cell : row) text += QString::fromStdString(cell) + "\t";
    text += "\r\n";
  }
  return text;
}

}  // namespace

TEST_F(TTableFixture, GridTextsOfATraceWithEvents) {
  EXPECT_EQ(Cells(Table->grdEventsSOR), kSorRows);
  EXPECT_EQ(Cells(Table->grdEventsXKM), kSectionRows);
  EXPECT_EQ(Table->lblEELValue->text(), "1.234");
  EXPECT_EQ(Table->lblORLValue->text(), "35.000");
  EXPECT_EQ(Table->lblEELUnit->text(), "dB");
  EXPECT_EQ(Table->windowTitle(), "Event Table - [fixture.sor]");
  EXPECT_EQ(Table->grdEventsSOR->horizontalHeaderItem(2)->text(), "Distance\nkm");
  EXPECT_EQ(Table->grdEventsSOR->horizontalHeaderItem(5)->text(), "OF loss\ndB/km");
  EXPECT_EQ(Table->grdEventsXKM->horizontalHeaderItem(3)->text(), "Loss\ndB");
  EXPECT_EQ(Table->grdEventsSOR->horizontalHeaderItem(0)->text(), QString::fromUtf8("№"));
  // No device events in this trace: no device page.
  EXPECT_FALSE(Table->pgcEvents->isTabVisible(Table->pgcEvents->indexOf(Table->tbsEventsQN)));
  EXPECT_FALSE(Table->pgcEvents->isTabVisible(Table->pgcEvents->indexOf(Table->tbsRFTSEvents)));
}

TEST_F(TTableFixture, ClipboardTextOfEachPage) {
  Table->CopyTable();
  EXPECT_EQ(QApplication::clipboard()->text(), TextOfRows(kSorRows));
  Table->pgcEvents->setCurrentWidget(Table->tbsEventsXKM);
  Table->CopyTable();
  EXPECT_EQ(QApplication::clipboard()->text(), TextOfRows(kSectionRows));
  // The first line exactly as it goes out.
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("1\t0.2000\t0.6000\t0.150\t*0.375\tGU9999\t\r\n2\t"));
}

TEST_F(TTableFixture, DeviceGridFollowsTheMakerBlock) {
  struct Case {
    int16_t kind;
    bool shown;
    const char* caption;
  } cases[] = {{1, true, "ZTQ : events"}, {2, true, "QN-4 : events"}, {0, false, ""}, {3, false, ""}, {-1, false, ""}};
  for (const Case& c : cases) {
    Close();
    Open(FixtureTrace(c.kind));
    const int page = Table->pgcEvents->indexOf(Table->tbsEventsQN);
    EXPECT_EQ(Table->pgcEvents->isTabVisible(page), c.shown) << c.kind;
    if (!c.shown) continue;
    EXPECT_EQ(Table->pgcEvents->tabText(page), c.caption) << c.kind;
    EXPECT_EQ(Cells(Table->grdEventsQN), kDeviceRows) << c.kind;
    // The device page: nothing to delete, mark or move, no comment.
    Table->pgcEvents->setCurrentWidget(Table->tbsEventsQN);
    EXPECT_FALSE(Table->btnEventDel->isEnabled());
    EXPECT_FALSE(Table->btnEventMarkers->isEnabled());
    EXPECT_FALSE(Table->btnEventMove->isEnabled());
    EXPECT_FALSE(Table->EditComment->isEnabled());
    Table->CopyTable();
    EXPECT_EQ(QApplication::clipboard()->text(), TextOfRows(kDeviceRows));
  }
  // A trace without a device page while that page is shown: the key events come to the front.
  Close();
  Open(FixtureTrace(2));
  Table->pgcEvents->setCurrentWidget(Table->tbsEventsQN);
  auto other = FixtureTrace(0);
  TTrc* plain = other.get();
  Window->AddTrace(other.release(), false);
  Table->ShowTrace(plain, Window.get());
  EXPECT_EQ(Table->pgcEvents->currentWidget(), Table->tbsEventsSOR);
}

TEST(EventsTable, TraceWithoutEvents) {
  TTableMain main;
  TfrmEventsTable table;
  main.Table = &table;
  table.show();
  TfrmChild window(main);
  window.show();
  auto trc = child_test::StepTrace("/data/traces/bare.sor");
  TTrc* t = trc.release();
  window.AddTrace(t, true);
  window.FitView(true);
  EXPECT_EQ(table.Trc, t);
  EXPECT_EQ(table.grdEventsSOR->rowCount(), 0);
  EXPECT_EQ(table.grdEventsXKM->rowCount(), 0);
  EXPECT_FALSE(table.EditComment->isEnabled());
  EXPECT_TRUE(table.EditComment->text().isEmpty());
  EXPECT_EQ(table.lblEELValue->text(), "0.000");
  QApplication::clipboard()->setText("before");
  table.CopyTable();
  EXPECT_EQ(QApplication::clipboard()->text(), "");
  EXPECT_EQ(table.TableText(), "");
  // Nothing to delete, mark or move; nothing breaks.
  table.EventDel();
  table.EventMarkers();
  table.EventMove();
  EXPECT_FALSE(table.EventMoveForm->isVisible());
  EXPECT_EQ(t->Data->KeyEvents->events.Count(), 0);
  main.Table = nullptr;
}

TEST(EventsTable, UnboundTableDoesNothing) {
  TfrmEventsTable table;
  table.show();
  table.EventDel();
  table.EventMarkers();
  table.EventMove();
  table.NotifyChanged();
  table.ApplyEventMove();
  table.SelectCell(0);
  EXPECT_EQ(table.Trc, nullptr);
  EXPECT_FALSE(table.EventMoveForm->isVisible());
  EXPECT_EQ(table.TableText(), "");
}

// Delete: the launch event is kept but the window is marked changed; an end event is kept and
// nothing changes; other rows go.
TEST(EventsTableRules, Delete) {
  enum Page { Sor, Sections, Device };
  struct Case {
    const char* what;
    Page page;
    int row;  // -1: no current row
    int keyAfter, sectionsAfter;
    bool modified;
  } cases[] = {
      {"launch event", Sor, 0, 6, 3, true},
      {"end event", Sor, 4, 6, 3, false},
      {"end event found otherwise", Sor, 5, 6, 3, false},
      {"reflective event", Sor, 2, 5, 3, true},
      {"no row", Sor, -1, 6, 3, true},
      {"section", Sections, 1, 6, 2, true},
      {"no section row", Sections, -1, 6, 3, true},
      {"device page", Device, 0, 6, 3, false},
  };
  for (const Case& c : cases) {
    TTableSetup f;
    f.Open(FixtureTrace(2));
    QWidget* pages[] = {f.Table->tbsEventsSOR, f.Table->tbsEventsXKM, f.Table->tbsEventsQN};
    f.Table->pgcEvents->setCurrentWidget(pages[c.page]);
    QTableWidget* grids[] = {f.Table->grdEventsSOR, f.Table->grdEventsXKM, f.Table->grdEventsQN};
    grids[c.page]->setCurrentCell(c.row, c.row < 0 ? -1 : 0);
    const TSorBlockKeyEvents1E* third = f.Data().KeyEvents->events.Get(3);
    f.Table->EventDel();
    EXPECT_EQ(f.Data().KeyEvents->events.Count(), c.keyAfter) << c.what;
    EXPECT_EQ(f.Data().XKMEvents->events.Count(), c.sectionsAfter) << c.what;
    EXPECT_EQ(f.Window->Modified, c.modified) << c.what;
    // The grids show what the trace holds.
    EXPECT_EQ(f.Table->grdEventsSOR->rowCount(), c.keyAfter) << c.what;
    EXPECT_EQ(f.Table->grdEventsXKM->rowCount(), c.sectionsAfter) << c.what;
    if (c.keyAfter == 5) {
      EXPECT_EQ(f.Data().KeyEvents->events.Get(2), third) << c.what;  // the next one moved up
      EXPECT_EQ(f.Table->grdEventsSOR->item(2, 2)->text(), "1.2000");
    }
    f.Close();
  }
}

TEST_F(TTableFixture, CommentsGoToTheEventTheyWereReadFrom) {
  ASSERT_TRUE(Activate(Table.get()));
  Table->grdEventsSOR->setCurrentCell(2, 0);
  EXPECT_EQ(Table->SelectedRow, 2);
  EXPECT_EQ(Table->EditComment->text(), QString::fromUtf8("муфта"));
  // Left without a change: nothing is written, the window stays unchanged.
  Table->EditCommentExit();
  EXPECT_FALSE(Window->Modified);
  Table->EditComment->setFocus();
  Table->EditComment->end(false);
  QTest::keyClick(Table->EditComment, Qt::Key_Space);
  QTest::sendKeyEvent(QTest::Click, Table->EditComment, Qt::Key_unknown, QString::fromUtf8("№"), Qt::NoModifier);
  QTest::keyClick(Table->EditComment, Qt::Key_1);
  Table->EditCommentExit();
  EXPECT_EQ(std::string(Key(2).CMT.c_str()), "\xec\xf3\xf4\xf2\xe0 \xb9" "1");  // code page 1251
  EXPECT_TRUE(Window->Modified);
  EXPECT_FALSE(Table->CommentChanged);

  // The trace window selects another row while the table is not active: what was typed went
  // to event 2 when the table went inactive, and the edit follows the new current row.
  Table->EditComment->setFocus();
  QTest::keyClicks(Table->EditComment, "x");
  ASSERT_TRUE(Activate(Window.get()));
  Table->SelectEvent(true, 3);
  EXPECT_EQ(Table->grdEventsSOR->currentRow(), 3);
  EXPECT_EQ(Table->SelectedRow, 3);
  EXPECT_EQ(Table->EditComment->text(), "");
  EXPECT_EQ(std::string(Key(2).CMT.c_str()), "\xec\xf3\xf4\xf2\xe0 \xb9" "1x");  // written when the table went inactive
  EXPECT_EQ(std::string(Key(3).CMT.c_str()), "");
  // A change now goes to the row the edit shows, event 3, also when another row becomes
  // current while the edit still has the focus.
  ASSERT_TRUE(Activate(Table.get()));
  Table->EditComment->setFocus();
  QTest::keyClicks(Table->EditComment, "y");
  Table->SelectEvent(true, 1);
  EXPECT_EQ(std::string(Key(3).CMT.c_str()), "y");
  EXPECT_EQ(Table->EditComment->text(), QString::fromStdString(Key(1).CMT.c_str()));
  EXPECT_EQ(std::string(Key(2).CMT.c_str()), "\xec\xf3\xf4\xf2\xe0 \xb9" "1x");

  // Sections keep their own comments.
  ASSERT_TRUE(Activate(Table.get()));
  Table->SelectEvent(false, 0);
  EXPECT_EQ(Table->EditComment->text(), "first");
  Table->EditComment->setFocus();
  Table->EditComment->selectAll();
  QTest::keyClicks(Table->EditComment, "renamed");
  QTest::keyClick(Table->EditComment, Qt::Key_Return);  // Enter goes back to the grid
  EXPECT_TRUE(Table->grdEventsXKM->hasFocus());
  EXPECT_EQ(std::string(Data().XKMEvents->events.Get(0)->CMT.c_str()), "renamed");
}

TEST_F(TTableFixture, SelectingARowHighlightsTheEventOnThePlot) {
  ASSERT_TRUE(Activate(Table.get()));
  const auto& marks = Window->TrcBox->EventBar->Marks;
  Table->grdEventsSOR->setCurrentCell(3, 0);
  ASSERT_GE(Window->TrcBox->EventBar->ActiveMark, 0);
  EXPECT_EQ(marks[Window->TrcBox->EventBar->ActiveMark]->EventNumber, 3);
  EXPECT_LT(marks[Window->TrcBox->EventBar->ActiveMark]->Partner, 0);
  Table->SelectEvent(false, 1);
  ASSERT_GE(Window->TrcBox->EventBar->ActiveMark, 0);
  EXPECT_EQ(marks[Window->TrcBox->EventBar->ActiveMark]->EventNumber, 1);
  EXPECT_GE(marks[Window->TrcBox->EventBar->ActiveMark]->Partner, 0);
  // Hiding the table clears the highlight.
  Table->hide();
  EXPECT_EQ(Window->TrcBox->EventBar->ActiveMark, -1);
}

TEST_F(TTableFixture, SelectingAMarkOnThePlotSelectsTheRow) {
  bool canDraw = true;
  const auto& marks = Window->TrcBox->EventBar->Marks;
  for (int i = 0; i < int(marks.size()); ++i)
    if (marks[i]->Partner >= 0 && marks[i]->EventNumber == 2) {
      Window->TrcBoxEventMarkSelected(i, canDraw);
      break;
    }
  EXPECT_EQ(Table->pgcEvents->currentWidget(), Table->tbsEventsXKM);
  EXPECT_EQ(Table->grdEventsXKM->currentRow(), 2);
}

TEST_F(TTableFixture, MarkersOfAnEventAndOfAnEndEvent) {
  Table->grdEventsSOR->setCurrentCell(2, 0);
  Table->EventMarkers();
  TMarkersBox& markers = *Window->TrcBox->MarkersBox;
  // Marker positions are 0.0001 km; the fixture's times are 0.00001 km.
  EXPECT_EQ(markers.GetMarker(2)->GetPosition(), 10000);
  EXPECT_EQ(markers.GetMarker(1)->GetPosition(), 9000);
  EXPECT_EQ(markers.GetMarker(3)->GetPosition(), 11000);
  // An end event: the last marker at the trace end, the one before it just short of it.
  Table->grdEventsSOR->setCurrentCell(4, 0);
  Table->EventMarkers();
  const int32_t end = SorTrunc(Data().TimeToDistance(Data().GetEndTime()) * 10000);
  EXPECT_EQ(markers.GetMarker(4)->GetPosition(), end);
  // One unit before it, as far as the plot's least marker spacing (one pixel) lets it.
  EXPECT_LT(markers.GetMarker(3)->GetPosition(), end);
  EXPECT_GE(markers.GetMarker(3)->GetPosition(), end - 1 - static_cast<int32_t>(markers.PositionsInPixels(1)));
  EXPECT_EQ(markers.GetMarker(2)->GetPosition(), 16000);
}

TEST_F(TTableFixture, UnitChangeRefillsTheGrids) {
  TLenUnit metres;
  metres.SetType(1);
  metres.LoadNames();
  TLenUnit* before = g_LenUnit;
  g_LenUnit = &metres;
  Table->UpdateUnitLabels();
  g_LenUnit = before;
  EXPECT_EQ(Table->grdEventsSOR->item(1, 2)->text(), "500");
  EXPECT_EQ(Table->grdEventsSOR->horizontalHeaderItem(2)->text(), "Distance\nm");
  EXPECT_EQ(Table->grdEventsXKM->item(0, 1)->text(), "200");
  // Attenuation stays per km.
  EXPECT_EQ(Table->grdEventsSOR->horizontalHeaderItem(5)->text(), "OF loss\ndB/km");
}

// However the table was bound (the window's activation, a rebinding after a command, the table
// shown again), the edit shows the current row's comment and that row takes what is typed:
// leaving the row and coming back shows the typed comment, stored in the event.
TEST_F(TTableFixture, CommentTypedIntoTheBoundRowIsKept) {
  struct TCase {
    const char* name;
    std::function<void(TTableSetup&)> bind;
  };
  const TCase cases[] = {
      {"window activated", [](TTableSetup& f) { f.Window->FormActivate(); }},
      {"rebound after a command", [](TTableSetup& f) { f.Table->ShowTrace(f.Trc, f.Window.get()); }},
      {"table shown again",
       [](TTableSetup& f) {
         f.Table->hide();
         f.Table->show();
       }},
  };
  for (const TCase& c : cases) {
    Close();
    Open(FixtureTrace());
    ASSERT_TRUE(Activate(Window.get())) << c.name;
    Table->grdEventsSOR->setCurrentCell(1, 0);  // selected while the table is not active
    c.bind(*this);
    EXPECT_EQ(Table->SelectedRow, 1) << c.name;
    EXPECT_EQ(Table->EditComment->text(), "splice") << c.name;

    ASSERT_TRUE(Activate(Table.get())) << c.name;
    QTest::mouseClick(Table->EditComment, Qt::LeftButton);
    ASSERT_TRUE(Table->EditComment->hasFocus()) << c.name;
    Table->EditComment->selectAll();
    QTest::keyClicks(Table->EditComment, "joint");
    QTest::keyClick(Table->EditComment, Qt::Key_Return);  // back to the grid
    ASSERT_TRUE(Table->grdEventsSOR->hasFocus()) << c.name;
    QTest::keyClick(Table->grdEventsSOR, Qt::Key_Down);
    EXPECT_EQ(Table->EditComment->text(), QString::fromUtf8("муфта")) << c.name;
    QTest::keyClick(Table->grdEventsSOR, Qt::Key_Up);
    EXPECT_EQ(Table->EditComment->text(), "joint") << c.name;
    EXPECT_EQ(std::string(Key(1).CMT.c_str()), "joint") << c.name;
    EXPECT_TRUE(Window->Modified) << c.name;
  }
}

// The plot's key hook, installed again when its window is activated, leaves the keys typed in
// the active events table to the table's controls; the plot's own window still moves markers.
TEST_F(TTableFixture, KeysTypedInTheTableStayInTheTable) {
  ASSERT_TRUE(Activate(Window.get()));
  Window->FormActivate();  // a switch of trace windows: the plot takes the arrow keys
  TMarkersBox& markers = *Window->TrcBox->MarkersBox;
  auto positions = [&] {
    std::vector<int32_t> p;
    for (int n = 0; n < 5; ++n) p.push_back(markers.GetMarker(n)->GetPosition());
    return p;
  };
  const std::vector<int32_t> before = positions();

  ASSERT_TRUE(Activate(Table.get()));
  QWindow* table = Table->windowHandle();
  QTest::mouseClick(Table->EditComment, Qt::LeftButton);
  ASSERT_TRUE(Table->EditComment->hasFocus());
  Table->EditComment->setText("abcdef");
  Table->EditComment->setCursorPosition(3);
  // Keys as the windowing system delivers them: to the active window, then its focused control.
  QTest::keyClick(table, Qt::Key_Left);
  EXPECT_EQ(Table->EditComment->cursorPosition(), 2);
  QTest::keyClick(table, Qt::Key_Right);
  QTest::keyClick(table, Qt::Key_Right);
  EXPECT_EQ(Table->EditComment->cursorPosition(), 4);
  EXPECT_EQ(positions(), before);

  Table->grdEventsSOR->setFocus();
  Table->grdEventsSOR->setCurrentCell(2, 0);
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(Table->grdEventsSOR->currentRow(), 3);
  QTest::keyClick(table, Qt::Key_Up);
  QTest::keyClick(table, Qt::Key_Up);
  EXPECT_EQ(Table->grdEventsSOR->currentRow(), 1);
  EXPECT_EQ(positions(), before);

  // Back in the trace window, Up moves marker 1 to the right.
  ASSERT_TRUE(Activate(Window.get()));
  QTest::keyClick(Window->windowHandle(), Qt::Key_Up);
  EXPECT_GT(markers.GetMarker(1)->GetPosition(), before[1]);
}

// Save As renames the trace: the table's caption names the new file.
TEST_F(TTableFixture, CaptionFollowsSaveAs) {
  EXPECT_EQ(Table->windowTitle(), "Event Table - [fixture.sor]");
  Main.FileLayer.ChosenName = "/data/traces/renamed.sor";
  Window->SaveAs();
  EXPECT_EQ(std::string(Trc->FileName.c_str()), "/data/traces/renamed.sor");
  EXPECT_EQ(Table->windowTitle(), "Event Table - [renamed.sor]");
}
