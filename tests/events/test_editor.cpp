// The event editor: what it shows for an event, how it moves the plot markers and follows
// them, the move rules, and that it never writes into an event that is gone.
#include <QCheckBox>
#include <cmath>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>

#include "EventsFixture.h"
#include "trace/TrcCalc.h"

using namespace events_test;

namespace {

// Opens the editor on row r of the key events.
void OpenEditor(TTableSetup& f, int row) {
  f.Table->pgcEvents->setCurrentWidget(f.Table->tbsEventsSOR);
  f.Table->grdEventsSOR->setCurrentCell(row, 0);
  f.Table->EventMove();
}

}  // namespace

TEST_F(TTableFixture, EditorShowsTheEventsMarkers) {
  OpenEditor(*this, 2);
  TfrmEventMove& m = Editor();
  ASSERT_TRUE(m.isVisible());
  EXPECT_FALSE(Table->isVisible());  // the table steps aside while the editor is open
  EXPECT_EQ(m.Event, &Key(2));
  EXPECT_EQ(m.windowTitle(), "Event Move");
  const double km[5] = {0.8, 0.9, 1.0, 1.1, 1.2};
  for (int tag = 0; tag < 5; ++tag) {
    EXPECT_DOUBLE_EQ(m.Edits[tag]->value(), km[tag]) << tag;
    EXPECT_EQ(m.Edits[tag]->decimals(), 4) << tag;
    EXPECT_EQ(m.UnitLabels[tag]->text(), "km") << tag;
  }
  EXPECT_FALSE(m.panUpper->isHidden());
  EXPECT_FALSE(m.panLower->isHidden());
  // The edits limit each other in order, within the trace.
  EXPECT_DOUBLE_EQ(m.MinValue[0], 0.0);
  EXPECT_DOUBLE_EQ(m.MaxValue[0], 0.9);
  EXPECT_DOUBLE_EQ(m.MinValue[2], 0.9);
  EXPECT_DOUBLE_EQ(m.MaxValue[2], 1.1);
  EXPECT_DOUBLE_EQ(m.MaxValue[4], Data().TimeToDistance(Data().GetEndTime()));
  // The class: R for a reflective event, not to be changed until asked.
  EXPECT_TRUE(m.rbtnR->isChecked());
  EXPECT_FALSE(m.rbtnR->isEnabled());
  m.cbxChangeReflection->setChecked(true);
  EXPECT_TRUE(m.rbtnR->isEnabled());
  EXPECT_TRUE(m.rbtnS->isEnabled());
  // The plot gives up its keys while the editor is open.
  m.btnCancelClick();
  EXPECT_FALSE(m.isVisible());
  EXPECT_TRUE(Table->isVisible());
}

TEST_F(TTableFixture, EditorPanelsOfTheLaunchAndOfAnEndEvent) {
  OpenEditor(*this, 0);
  EXPECT_TRUE(Editor().panUpper->isHidden());
  EXPECT_FALSE(Editor().panLower->isHidden());
  EXPECT_TRUE(Editor().rbtnS->isChecked());
  Editor().btnCancelClick();
  OpenEditor(*this, 4);
  EXPECT_FALSE(Editor().panUpper->isHidden());
  EXPECT_TRUE(Editor().panLower->isHidden());
  // The last shown edit reaches to the trace end.
  EXPECT_DOUBLE_EQ(Editor().MaxValue[2], Data().TimeToDistance(Data().GetEndTime()));
}

TEST_F(TTableFixture, EditsMoveThePlotMarkersAndFollowThem) {
  OpenEditor(*this, 2);
  TfrmEventMove& m = Editor();
  TMarkersBox& markers = *Window->TrcBox->MarkersBox;
  m.EditMain->setValue(1.02);
  EXPECT_EQ(markers.GetMarker(2)->GetPosition(), 10200);
  // Its neighbours' limits follow.
  EXPECT_DOUBLE_EQ(m.MaxValue[1], 1.02);
  EXPECT_DOUBLE_EQ(m.MinValue[3], 1.02);
  // Beyond its limit an edit stops at it (the central edit's right neighbour is at 1.1 km).
  m.EditMain->setValue(1.5);
  EXPECT_LE(m.EditMain->value(), 1.1);
  EXPECT_GT(m.EditMain->value(), 1.09);
  EXPECT_EQ(markers.GetMarker(2)->GetPosition(), static_cast<int32_t>(std::lround(m.EditMain->value() * 10000)));
  // A marker moved on the plot: the edit follows it.
  markers.SetMarkerPosition(3, 11500);
  Window->TrcBoxMarkerPositionChanged(markers.GetMarker(3), 11500);
  EXPECT_DOUBLE_EQ(m.EditRightMain->value(), 1.15);
  EXPECT_DOUBLE_EQ(m.MinValue[4], 1.15);
  EXPECT_DOUBLE_EQ(m.MaxValue[2], 1.15);
}

TEST_F(TTableFixture, OkWritesTheMovedEvent) {
  OpenEditor(*this, 2);
  TfrmEventMove& m = Editor();
  m.EditLeft->setValue(0.75);
  m.EditMain->setValue(1.02);
  m.EditRight->setValue(1.25);
  m.btnOkClick();
  const TSorBlockKeyEvents1E& e = Key(2);
  EXPECT_EQ(e.EPT, 102000);
  EXPECT_EQ(e.ML[0], 75000);
  EXPECT_EQ(e.ML[1], 90000);
  EXPECT_EQ(e.ML[2], 110000);
  EXPECT_EQ(e.ML[3], 125000);
  EXPECT_EQ(e.EC.c_str()[1], 'M');
  EXPECT_TRUE(Window->Modified);
  EXPECT_FALSE(m.isVisible());
  EXPECT_TRUE(Table->isVisible());
  EXPECT_EQ(Table->grdEventsSOR->item(2, 2)->text(), "1.0200");
  EXPECT_EQ(Table->EditedEvent, nullptr);
}

// Move: an end event becomes 'D', any other 'M'; a class chosen by the user stands over the
// one the recalculation gives.
TEST(EventMoveRules, OriginAndClass) {
  struct Case {
    int row;
    bool changeClass;
    bool reflective;
    char origin;
    char kind;  // 0: whatever the recalculation says
  } cases[] = {
      {0, false, false, 'M', 0},  {1, false, false, 'M', 0}, {2, false, false, 'M', 0}, {4, false, false, 'D', 0},
      {5, false, false, 'D', 0},  {2, true, false, 'M', '0'}, {1, true, true, 'M', '1'},  {4, true, true, 'D', '1'},
      {3, true, false, 'M', '0'},
  };
  for (const Case& c : cases) {
    TTableSetup f;
    f.Open(FixtureTrace());
    OpenEditor(f, c.row);
    TfrmEventMove& m = f.Editor();
    ASSERT_TRUE(m.isVisible()) << c.row;
    if (c.changeClass) {
      m.cbxChangeReflection->setChecked(true);
      (c.reflective ? m.rbtnR : m.rbtnS)->setChecked(true);
    }
    m.btnOkClick();
    const TSorBlockKeyEvents1E& e = f.Key(c.row);
    EXPECT_EQ(e.EC.c_str()[1], c.origin) << c.row;
    if (c.kind) {
      EXPECT_EQ(e.EC.c_str()[0], c.kind) << c.row;
    }
    EXPECT_TRUE(f.Window->Modified) << c.row;
    f.Close();
  }
}

// The editor holds a pointer into a trace it does not own: it writes nothing once the event,
// its trace or its window is gone.
TEST_F(TTableFixture, ClosingTheWindowClosesTheEditorAndOkWritesNothing) {
  OpenEditor(*this, 2);
  Editor().EditMain->setValue(1.02);
  Window->close();  // the window's close lets go of its traces
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_EQ(Table->Trc, nullptr);
  EXPECT_EQ(Table->EditedEvent, nullptr);
  Editor().btnOkClick();  // a late OK
  EXPECT_FALSE(Window->Modified);
  EXPECT_EQ(Main.Log.back(), "HideTable");
}

TEST_F(TTableFixture, OkAfterTheWindowIsDestroyedWritesNothing) {
  OpenEditor(*this, 2);
  Editor().EditMain->setValue(1.02);
  Main.Table = nullptr;  // nothing tells the table
  Window.reset();
  Editor().btnOkClick();
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_EQ(Table->EditedEvent, nullptr);
}

TEST_F(TTableFixture, OkAfterTheEventWasDeletedWritesNothing) {
  OpenEditor(*this, 2);
  Editor().EditMain->setValue(1.02);
  // A command deletes the event behind the editor's back.
  DeleteEvent(&Data(), 2, 1);
  std::vector<int32_t> times;
  for (int i = 0; i < Data().KeyEvents->events.Count(); ++i) times.push_back(Key(i).EPT);
  Editor().btnOkClick();
  for (int i = 0; i < Data().KeyEvents->events.Count(); ++i) EXPECT_EQ(Key(i).EPT, times[i]) << i;
  EXPECT_FALSE(Window->Modified);
  EXPECT_TRUE(Table->isVisible());
}

TEST_F(TTableFixture, DeletingFromTheTableClosesTheEditor) {
  OpenEditor(*this, 2);
  Table->show();  // a command may reach the table while the editor is open
  Table->grdEventsSOR->setCurrentCell(1, 0);
  Table->EventDel();
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_EQ(Table->EditedEvent, nullptr);
  Editor().btnOkClick();
  EXPECT_EQ(Key(1).EPT, 500 * kPointTime);  // the reflective event moved up, untouched
}

TEST_F(TTableFixture, AnotherTraceWindowClosesTheEditor) {
  OpenEditor(*this, 2);
  TfrmChild other(Main);
  other.show();
  auto trc = FixtureTrace();
  other.AddTrace(trc.release(), true);  // active: it binds the table to its trace
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_EQ(Table->Window, &other);
  Editor().btnOkClick();
  EXPECT_EQ(Key(2).EPT, 500 * kPointTime);
  EXPECT_FALSE(Window->Modified);
  Main.Table = nullptr;
}

TEST_F(TTableFixture, RebindingAfterTheEventWentClosesTheEditor) {
  OpenEditor(*this, 3);
  // A command replaces the events and refreshes the window, which binds the table again.
  DeleteEvent(&Data(), 3, 1);
  Window->RebuildEventMarks(true);
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_EQ(Table->EditedEvent, nullptr);
  // The same refresh with the event still there keeps the editor open.
  OpenEditor(*this, 2);
  Window->RebuildEventMarks(true);
  EXPECT_TRUE(Editor().isVisible());
}
