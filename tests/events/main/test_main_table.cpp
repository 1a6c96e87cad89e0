// The events table in the program's main window: made with it, bound by the active trace
// window, and let go (editor first) when that window closes.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTableWidget>
#include <QWindow>
#include <fstream>

#include "tests/events/EventsFixture.h"
#include "app/main/sd_Main.h"
#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"
#include "tests/support/TempDir.h"
#include "ui/TColor.h"
#include "ui/TPrompter.h"

using namespace events_test;

namespace {

struct MainTableTest : ::testing::Test {
  void SetUp() override {
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=0\n";
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nRemindSave=0\nConfirmExit=0\nMaximizeNew=0\n";
    // The program's main window makes and frees its own unit and texts.
    savedUnit = g_LenUnit;
    savedStrings = g_StringResource;
    g_LenUnit = nullptr;
    g_StringResource = nullptr;
  }
  void TearDown() override {
    g_LenUnit = savedUnit;
    g_StringResource = savedStrings;
  }
  // A trace window of the main window over the fixture trace, made active.
  TfrmChild* OpenFixture(TfrmMain& main, TTrc*& trc) {
    TfrmChild* child = main.NewTraceWindow("/data/traces/fixture.sor");
    trc = FixtureTrace().release();
    child->AddTrace(trc, true);
    child->FitView(true);
    child->parentWidget()->resize(560, 330);
    child->parentWidget()->show();
    main.mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
    QApplication::processEvents();
    return child;
  }

  TTempDir dir;
  TRecordingPrompter prompter;
  TLenUnit* savedUnit = nullptr;
  TStringResource* savedStrings = nullptr;
};

}  // namespace

TEST_F(MainTableTest, ActiveWindowBindsTheTableAndClosingReleasesTheEditor) {
  TfrmMain main(dir.Path().string());
  main.resize(900, 600);
  main.show();
  main.FormActivate();
  const size_t boxesAtStart = prompter.requests.size();  // the start's own, about its modules
  TfrmEventsTable* table = main.FEventsTable;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->parentWidget(), &main);
  EXPECT_FALSE(main.EventsTableVisible());
  EXPECT_EQ(table->grdEventsSOR->horizontalHeaderItem(2)->text(),
            "Distance\n" + QString::fromLocal8Bit(g_LenUnit->GetName()));

  TTrc* trc = nullptr;
  TfrmChild* child = OpenFixture(main, trc);
  ASSERT_TRUE(main.IsActive(child));
  EXPECT_EQ(table->Trc, trc);
  EXPECT_EQ(table->Window, child);
  EXPECT_EQ(table->grdEventsSOR->rowCount(), 6);
  table->show();
  EXPECT_TRUE(main.EventsTableVisible());

  // The table beside the trace window, as the user sees them.
  table->grdEventsSOR->setCurrentCell(2, 0);
  QImage traceImage = child->grab().toImage();
  QImage tableImage = table->grab().toImage();
  QImage both(traceImage.width() + tableImage.width() + 8, std::max(traceImage.height(), tableImage.height()),
              QImage::Format_RGB32);
  both.fill(Qt::darkGray);
  {
    QPainter p(&both);
    p.drawImage(0, 0, traceImage);
    p.drawImage(traceImage.width() + 8, 0, tableImage);
  }
  EXPECT_TRUE(both.save(QString::fromStdString(dir.File("events_table.png"))));
  // The trace is drawn in its colour, and the table's current row is highlighted.
  int traceColoured = 0;
  for (int y = 0; y < traceImage.height(); ++y)
    for (int x = 0; x < traceImage.width(); ++x) traceColoured += ColorFromRgb(traceImage.pixel(x, y)) == trc->Color;
  EXPECT_GT(traceColoured, 100);
  const QRect cell = table->grdEventsSOR->visualItemRect(table->grdEventsSOR->item(2, 3));
  const QPoint inTable = table->grdEventsSOR->viewport()->mapTo(table, cell.topLeft() + QPoint(2, 2));
  EXPECT_EQ(tableImage.pixelColor(inTable), table->grdEventsSOR->palette().color(QPalette::Highlight));

  // A plot mark selected in the trace window selects its row in the table.
  bool canDraw = true;
  child->TrcBoxEventMarkSelected(0, canDraw);  // the first mark: key event 1
  EXPECT_EQ(table->grdEventsSOR->currentRow(), 1);

  // The editor on event 2, then the trace window closes under it.
  table->grdEventsSOR->setCurrentCell(2, 0);
  table->EventMove();
  ASSERT_TRUE(table->EventMoveForm->isVisible());
  {
    // The editor as shown: the central edit shows the event's distance inside its box.
    const QImage editor = table->EventMoveForm->grab().toImage();
    EXPECT_TRUE(editor.save(QString::fromStdString(dir.File("events_editor.png"))));
    QDoubleSpinBox& central = *table->EventMoveForm->EditMain;
    const QRect box(central.mapTo(table->EventMoveForm, QPoint(0, 0)), central.size());
    EXPECT_TRUE(QRect(QPoint(0, 0), editor.size()).contains(box));
    EXPECT_LE(central.fontMetrics().horizontalAdvance(central.text()), central.width());
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) dark += qGray(editor.pixel(x, y)) < 110;
    EXPECT_GT(dark, 0);
  }
  table->EventMoveForm->EditMain->setValue(1.02);
  child->parentWidget()->close();
  QApplication::processEvents();
  EXPECT_EQ(main.TraceWindowCount(), 0);
  EXPECT_FALSE(table->EventMoveForm->isVisible());
  EXPECT_EQ(table->EditedEvent, nullptr);
  EXPECT_EQ(table->Trc, nullptr);
  EXPECT_FALSE(main.EventsTableVisible());  // the last window took the table with it
  table->EventMoveForm->btnOkClick();         // a late OK finds nothing to write
  table->EventDel();
  EXPECT_EQ(prompter.requests.size(), boxesAtStart);
}

TEST_F(MainTableTest, TwoWindowsEachBindTheTableWhenActive) {
  TfrmMain main(dir.Path().string());
  main.resize(900, 600);
  main.show();
  main.FormActivate();
  TTrc* first = nullptr;
  TTrc* second = nullptr;
  TfrmChild* a = OpenFixture(main, first);
  TfrmChild* b = OpenFixture(main, second);
  TfrmEventsTable* table = main.FEventsTable;
  EXPECT_EQ(table->Trc, second);
  main.mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(a->parentWidget()));
  QApplication::processEvents();
  EXPECT_EQ(table->Trc, first);
  // The inactive window closes: the table keeps the active one.
  b->parentWidget()->close();
  QApplication::processEvents();
  EXPECT_EQ(table->Trc, first);
  EXPECT_EQ(table->Window, a);
  table->grdEventsSOR->setCurrentCell(3, 0);
  table->EventDel();
  EXPECT_EQ(first->Data->KeyEvents->events.Count(), 5);
  EXPECT_TRUE(a->Modified);
}

TEST_F(MainTableTest, TablePlacementIsRestoredWithoutShowingTheTable) {
  struct Case {
    const char* eps;
    bool maximized;
  } cases[] = {{"0,30,40,500,300", false}, {"1,30,40,500,300", true}};
  for (const Case& c : cases) {
    std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nKeepPosSize=1\nRemindSave=0\nConfirmExit=0\nCheckDevice=0\nEPS="
                                            << c.eps << "\n";
    TfrmMain main(dir.Path().string());
    main.FFirstActivation = 1;  // the start-up actions run (without an analysis module they would not)
    main.FormActivate();
    TfrmEventsTable* table = main.FEventsTable;
    EXPECT_FALSE(table->isVisible()) << c.eps;
    EXPECT_EQ(table->isMaximized(), c.maximized) << c.eps;
    if (!c.maximized) {
      EXPECT_EQ(table->geometry(), QRect(30, 40, 500, 300)) << c.eps;
    }
    main.FormClose();
    EXPECT_EQ(main.FPreferences.EPS[0], c.maximized ? 1 : 0) << c.eps;
    EXPECT_EQ(main.FPreferences.EPS[3], 500) << c.eps;
  }
}

// The table is a tool window of the main window, not a window that stays on top of every
// other: the program's modal boxes and windows (the close question, the print preview) open
// above it instead of beneath it.
TEST_F(MainTableTest, TheTableIsAToolWindowOfTheMainWindow) {
  TfrmMain main(dir.Path().string());
  main.resize(900, 600);
  main.show();
  main.FormActivate();
  TfrmEventsTable* table = main.FEventsTable;
  table->show();
  QApplication::processEvents();
  EXPECT_EQ(table->parentWidget(), &main);
  EXPECT_EQ(table->windowType(), Qt::Tool);
  EXPECT_FALSE(table->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  ASSERT_NE(table->windowHandle(), nullptr);
  EXPECT_EQ(table->windowHandle()->transientParent(), main.windowHandle());
  EXPECT_FALSE(table->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  // So is its event editor: a window of the main window that does not stay on top.
  EXPECT_FALSE(table->EventMoveForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(table->EventMoveForm->parentWidget(), &main);
}
