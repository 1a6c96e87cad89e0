// Typing a comment into the events table of the real main window, connected to an instrument
// so that Enter is a live measurement key: while the comment edit has the focus none of the
// main window's keys acts on the trace or the instrument; Enter stores the comment and moves
// to the grid, and from there the main window's keys work again.
#include <QLineEdit>
#include <QTableWidget>

#include <filesystem>

#include "MainMeasFixture.h"
#include "core/sor/TSorData.h"
#include "tests/support/SorCorpus.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "view/TMarkersBox.h"
#include "view/TTrcBox.h"
#include "view/events/sd_EvTbl.h"
#include "ui/ProgramText.h"

using namespace mainmeas_test;

namespace {

// A trace with nine key events along 4 km: seven of them lie between the markers once the
// markers take the whole trace.
const char* const kTraceFile = "JamesHarrison_otdrs__example4-exfo-ftb4ftbx730c-mfdgainer-1310nm.sor";

// A key as the platform delivers it: to the focused widget of the active window.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, key, modifiers);
}

}  // namespace

class MainCommentKeys : public MainMeasFixture {};

TEST_F(MainCommentKeys, KeysTypedIntoTheCommentStayThereAndEnterStoresItAndMovesToTheGrid) {
  const std::filesystem::path file = std::filesystem::path(QV_SOR_CORPUS) / kTraceFile;
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus beside the project";
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open();
  window->OpenFile(QString::fromStdString(file.string()));
  TfrmChild* child = window->ActiveTraceWindow();
  ASSERT_NE(child, nullptr);
  TSorData& trace = *child->Traces->GetActive()->Data;
  const int events = trace.KeyEvents->events.Count();
  ASSERT_GE(events, 5);
  // The markers take the whole trace: Alt+Del there would delete every event but the ends.
  TMarkersBox& plot = *child->TrcBox->MarkersBox;
  plot.SetMarkerPosition(1, 1);
  plot.SetMarkerPosition(3, child->TrcBox->GetXValueMax() - 1);
  window->UpdateActions();
  ASSERT_TRUE(Act("actMeasFastStart")->isEnabled());
  ASSERT_EQ(Act("actMeasFastStart")->shortcut(), QKeySequence(Qt::Key_Return));
  ASSERT_TRUE(Act("actModeDel")->isEnabled());
  ASSERT_TRUE(Act("actModeFilterFTT")->isEnabled());
  const bool smoothed = trace.XKMParams->IsFiltered();
  const long measurements = measure.Get("initmeasure.calls");

  // T shows the table; the user picks event 2 and clicks into the comment.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Press(Qt::Key_T);
  TfrmEventsTable& table = *window->FEventsTable;
  ASSERT_TRUE(table.isVisible());
  // A tool window counts as active with its owner: wait until it is the active window itself.
  table.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &table; }));
  QTableWidget* grid = table.grdEventsSOR;
  const QModelIndex row2 = grid->model()->index(2, 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(row2).center());
  ASSERT_EQ(grid->currentRow(), 2);
  QTest::mouseClick(table.EditComment, Qt::LeftButton, Qt::NoModifier, table.EditComment->rect().center());
  ASSERT_EQ(QApplication::focusWidget(), table.EditComment);
  table.EditComment->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), "Splice at the hut");
  ASSERT_EQ(table.EditComment->text().toStdString(), "Splice at the hut");

  // While typing the main window's commands are off, also after the idle updater ran.
  window->UpdateActions();
  EXPECT_FALSE(Act("actModeDel")->isEnabled());
  EXPECT_FALSE(Act("actModeFilterFTT")->isEnabled());
  EXPECT_FALSE(Act("actMeasFastStart")->isEnabled());

  // Keys of the main window's commands, pressed while typing: none of them reaches the trace.
  Press(Qt::Key_Delete, Qt::AltModifier);
  EXPECT_EQ(trace.KeyEvents->events.Count(), events);
  EXPECT_EQ(table.EditComment->text().toStdString(), "Splice at the hut");
  Press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(trace.XKMParams->IsFiltered(), smoothed);
  EXPECT_EQ(QApplication::focusWidget(), table.EditComment);

  // Enter: the comment is the event's, the focus is on the grid, no measurement started.
  Press(Qt::Key_Return);
  THandOver::ServeFor(std::chrono::milliseconds(50));
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_EQ(measure.Get("initmeasure.calls"), measurements);
  EXPECT_EQ(window->Measuring.load(), 0);
  EXPECT_EQ(window->TraceWindowCount(), 1);
  EXPECT_EQ(TraceToQt(trace.KeyEvents->events.Get(2)->CMT).toStdString(), "Splice at the hut");
  EXPECT_TRUE(child->Modified);
  EXPECT_EQ(trace.KeyEvents->events.Count(), events);

  // Off the edit, the main window's keys act again: Ctrl+F from the grid smooths the trace.
  window->UpdateActions();
  EXPECT_TRUE(Act("actModeDel")->isEnabled());
  EXPECT_TRUE(Act("actMeasFastStart")->isEnabled());
  Press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_NE(trace.XKMParams->IsFiltered(), smoothed);
}
